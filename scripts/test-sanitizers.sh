#!/usr/bin/env bash
# Builds the core and its C++ tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs them (CTest). Called by
# scripts/test.sh after the normal suites; runs alone too.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/env.sh"

out="$here/build-asan"
# Warnings are the normal build's business: instrumented code makes g++ warn
# falsely (maybe-uninitialized inside std::regex), so they are not errors here.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DBRINDLEMOOR_BUILD_DESKTOP=OFF -DBRINDLEMOOR_WERROR=OFF ${BRINDLEMOOR_CMAKE_ARGS:-} >/dev/null
cmake --build "$out" -j "${BM_JOBS:-$(nproc)}"

# The headless binary the tests start is the instrumented one; its reports end
# it with a failure like any test's.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$out" && ctest --output-on-failure -j "${BM_JOBS:-$(nproc)}" --timeout 900
