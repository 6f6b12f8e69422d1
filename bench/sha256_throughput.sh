#!/usr/bin/env bash
# Makes 200 MB of files in a temporary folder (a modpack-like mix: a few large
# jars and many small files), then hashes them with the launcher's SHA-256
# and with sha256sum, and prints both throughputs. Both read from a warm page
# cache, so the figures compare the hashing, not the disk.
# Usage: bench/sha256_throughput.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja >/dev/null
ninja -C "$build" bench_sha256 >/dev/null

dir="$(mktemp -d "${TMPDIR:-/tmp}/bm-sha-bench-XXXXXX")"
trap 'rm -rf "$dir"' EXIT
for i in $(seq 1 16); do head -c $((10 * 1000 * 1000)) /dev/urandom >"$dir/large-$i.jar"; done   # 160 MB
for i in $(seq 1 400); do head -c $((100 * 1000)) /dev/urandom >"$dir/small-$i.bin"; done       # 40 MB
files=("$dir"/*)
total=$(du -cb "${files[@]}" | tail -1 | cut -f1)
cat "${files[@]}" >/dev/null   # warm the page cache

"$build/bench_sha256" "${files[@]}" >"$dir/ours.txt" 2>"$dir/ours.log"
cat "$dir/ours.log"

start=$(date +%s.%N)
sha256sum "${files[@]}" >"$dir/theirs.txt"
end=$(date +%s.%N)
awk -v b="$total" -v s="$start" -v e="$end" -v n="${#files[@]}" \
  'BEGIN { t = e - s; printf "sha256sum:            %d files, %.1f MB in %.3f s = %.1f MB/s\n", n, b / 1e6, t, b / 1e6 / t }'

if diff -q <(sort "$dir/ours.txt") <(sort "$dir/theirs.txt") >/dev/null; then
  echo "digests: identical"
else
  echo "digests: DIFFER" >&2
  exit 1
fi
