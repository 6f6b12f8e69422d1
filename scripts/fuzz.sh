#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/ and runs each for a bounded
# time: BM_FUZZ_SECONDS (default 60) per target, or only the targets named as
# arguments. Seeds come from fuzz/seeds/<target>/; the growing corpus stays in
# build-fuzz/corpus/<target>/. A finding is kept as build-fuzz/findings/<target>/
# crash-* (or leak-*, timeout-*) and makes the script fail.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
source "$here/scripts/env.sh"

clang_version=16
out="$here/build-fuzz"
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# libstdc++ 12 offers std::expected only to compilers that announce C++20
# concepts in full; clang 16 implements what it needs without saying so.
concepts="-Wno-macro-redefined -D__cpp_concepts=202002L"
cmake -S "$here" -B "$out" -G Ninja \
  -DCMAKE_C_COMPILER="clang-$clang_version" -DCMAKE_CXX_COMPILER="clang++-$clang_version" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize $concepts" \
  -DBRINDLEMOOR_BUILD_DESKTOP=OFF -DBRINDLEMOOR_BUILD_TESTS=OFF -DBRINDLEMOOR_BUILD_FUZZERS=ON -DBRINDLEMOOR_WERROR=ON \
  ${BRINDLEMOOR_CMAKE_ARGS:-} >/dev/null
cmake --build "$out" -j "${BM_JOBS:-$(nproc)}" --target fuzzers

seconds="${BM_FUZZ_SECONDS:-60}"
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$here"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
printf '%-22s %10s %12s %8s %s\n' target runs "execs/s" corpus result
for t in "${targets[@]}"; do
  corpus="$out/corpus/$t"
  findings="$out/findings/$t"
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "$here/fuzz/seeds/$t" ] && seeds=("$here/fuzz/seeds/$t")
  log="$out/$t.log"
  result=ok
  # -rss_limit_mb: a reader that grows without bound is a finding too.
  if ! "$out/$t" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len=80000 -timeout=10 \
       -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1; then
    result="FINDING (see $log and $findings/)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  files=$(find "$corpus" -type f | wc -l)
  printf '%-22s %10s %12s %8s %s\n' "$t" "${runs:-?}" "${speed:-?}" "$files" "$result"
done
exit $status
