#!/usr/bin/env bash
# Install, launch and desktop benchmark. Builds a loopback world (seeded,
# incompressible: about 1,027 assets of 10-100 KB, 105 modpack files of
# 0.2-3 MB, the client, the libraries, a 40 MB runtime archive), serves it with
# nginx and prints, as medians:
#   - a cold install through the headless host beside one curl process
#     fetching the same addresses over one connection;
#   - a warm launch (nothing changed) beside openssl's SHA-256 of the same
#     files across all cores;
#   - the desktop window's first frame with content after exec (Xvfb);
#   - the PSS of the launcher and its web processes with the window shown,
#     and while a game runs with the window hidden;
#   - the same first frame and PSS of the floor: a bare GTK window with one
#     web view showing a small static page (bench/webview_floor.c);
#   - the idle cost: cores (CPU seconds per second) of the launcher and its
#     web processes at rest on the dashboard, with the skin figure scrolled out
#     of view, and hidden while the game runs;
# and each figure against its reference and target, with the load average. Everything runs in a network
# namespace of its own with only loopback, so nothing can reach further.
# Other work on the machine shows in the figures: compare runs of one sitting.
# Usage: bench/launcher_bench.sh [build-dir] [rounds]
#   rounds 0: the desktop figures only; BM_BENCH_DESKTOP=0: no desktop figures.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
rounds="${2:-5}"

need=()
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need+=(nginx-light)
command -v curl >/dev/null || need+=(curl)
command -v openssl >/dev/null || need+=(openssl)
command -v unshare >/dev/null || need+=(util-linux)
command -v ip >/dev/null || need+=(iproute2)
command -v xvfb-run >/dev/null || need+=(xvfb xauth)
command -v dbus-run-session >/dev/null || need+=(dbus)
dpkg -s libx11-dev >/dev/null 2>&1 || need+=(libx11-dev)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  # The package's own server is not needed: the benchmark starts its own.
  if [[ " ${need[*]} " == *" nginx-light "* ]] && command -v systemctl >/dev/null; then
    $sudo systemctl disable --now nginx >/dev/null 2>&1 || true
  fi
fi
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

if [ ! -f "$build/build.ninja" ]; then
  bash "$here/scripts/build.sh"
fi
cmake --build "$build" -j "${BM_JOBS:-$(nproc)}" --target brindlemoor-headless brindlemoor-launcher bench_launcher bench_webview_floor >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/bm-launcher-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

args=(--headless "$build/brindlemoor-headless" --nginx "$nginx_bin" --work "$work" --rounds "$rounds")
# BM_BENCH_DESKTOP=0 measures the install and launch only; rounds 0 the desktop only.
[ "${BM_BENCH_DESKTOP:-1}" = 0 ] || args+=(--desktop "$build/brindlemoor-launcher" --floor "$build/bench_webview_floor")
inner="ip link set lo up && exec xvfb-run -a -s '-screen 0 1280x800x24' dbus-run-session -- \"\$0\" \"\$@\""
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo unshare --net sh -c "$inner" "$build/bench_launcher" "${args[@]}" 2> >(grep -v '^dbus-daemon' >&2)
