#!/usr/bin/env bash
# Twelve 20 MB screenshots read at once through the desktop window's page
# bridge (the real launcher under its own Xvfb, driven by the window flows'
# page driver): per round the time until every data URL has arrived in the
# page and the longest gap between two of the page's frames meanwhile, then
# the peak resident memory of the launcher and its web processes.
# Other work on the machine shows in the figures: compare runs of one sitting.
# Usage: bench/screenshot_bridge.sh [build-dir] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
rounds="${2:-3}"
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja >/dev/null
ninja -C "$build" bench_screenshot_bridge >/dev/null
"$build/bench_screenshot_bridge" "$rounds" 2> >(grep -v '^dbus-daemon' >&2)
