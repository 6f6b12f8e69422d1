#!/usr/bin/env bash
# Builds the core and its C++ tests with a sanitizer and runs them (CTest).
#   address (default): AddressSanitizer and UndefinedBehaviorSanitizer, build-asan/
#   thread:            ThreadSanitizer, build-tsan/
# Called by scripts/test.sh after the normal suites, once for each; runs alone too.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/env.sh"

kind="${1:-address}"
case "$kind" in
  address)
    out="$here/build-asan"
    sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    link="-fsanitize=address,undefined"
    # The headless binary the tests start is the instrumented one; its reports end
    # it with a failure like any test's.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ;;
  thread)
    out="$here/build-tsan"
    sanitize="-fsanitize=thread -fno-omit-frame-pointer"
    link="-fsanitize=thread"
    # A report ends the process at once (the headless binary the tests start
    # too), so a race fails the test that met it.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    ;;
  *) echo "usage: $0 [address|thread]" >&2; exit 2 ;;
esac

# Warnings are the normal build's business: instrumented code makes g++ warn
# falsely (maybe-uninitialized inside std::regex), so they are not errors here.
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$link" \
  -DBRINDLEMOOR_BUILD_DESKTOP=OFF -DBRINDLEMOOR_WERROR=OFF ${BRINDLEMOOR_CMAKE_ARGS:-} >/dev/null
cmake --build "$out" -j "${BM_JOBS:-$(nproc)}"

cd "$out" && ctest --output-on-failure -j "${BM_JOBS:-$(nproc)}" --timeout 900
