#!/usr/bin/env bash
# Starts the launcher against a demo world on loopback (tools/demo_server): the
# sign-in, the web API, the game stores, a Java that plays a short game and a
# newer signed release. Everything lives in a temporary folder (HOME and the
# XDG folders point there), removed with the demo server when the launcher ends.
#   bash scripts/demo.sh [--headless] [--no-build]
# --headless runs the headless host on this terminal (JSON lines) instead of
# the window; --no-build uses what build/ (or BM_BUILD_DIR) already holds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=window
build=1
for arg in "$@"; do
  case "$arg" in
    --headless) mode=headless ;;
    --no-build) build=0 ;;
    *) echo "usage: bash scripts/demo.sh [--headless] [--no-build]" >&2; exit 2 ;;
  esac
done
if [ "$build" = 1 ]; then bash "$here/scripts/build.sh" brindlemoor-demo >&2; fi
source "$here/scripts/env.sh"

out="${BM_BUILD_DIR:-$here/build}"
binary="$out/brindlemoor-launcher"
[ "$mode" = headless ] || [ -x "$binary" ] || mode=headless
[ "$mode" = window ] || binary="$out/brindlemoor-headless"
server="$out/brindlemoor-demo-server"
for f in "$binary" "$server"; do
  [ -x "$f" ] || { echo "demo: $f is not built" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/brindlemoor-demo.XXXXXX")"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

home="$work/home"
mkdir -p "$home/.config" "$home/.local/share/applications" "$home/.cache" "$home/run" "$work/bin"
chmod 700 "$home/run"
# The launcher runs as a copy, so the demo release replaces only the copy.
cp "$binary" "$work/bin/"
launcher="$work/bin/$(basename "$binary")"

# The system browser for the sign-in, in both modes: a real one when there is
# a display, else the address is followed here (the demo console signs in at
# once). A browser that ends at once with an error (Debian's chromium refuses
# root without --no-sandbox) is followed here as well.
cat > "$work/bin/demo-browser" <<'SH'
#!/bin/bash
echo "demo: sign-in address $1" >&2
ended() {
  local state
  state="$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null)" || return 0
  [ -z "$state" ] || [ "${state:0:1}" = Z ]
}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${BM_DEMO_NO_BROWSER:-}" ]; then
  for b in x-www-browser sensible-browser firefox chromium; do
    command -v "$b" >/dev/null 2>&1 || continue
    "$b" "$1" </dev/null &
    pid=$!
    for _ in $(seq 30); do ended "$pid" && break; sleep 0.1; done
    ended "$pid" || exit 0  # still open: the player signs in there
    wait "$pid" && exit 0    # handed to a browser that was already open
    echo "demo: $b ended at once with status $?; following the address here" >&2
    break
  done
fi
exec curl -fsSL -o /dev/null "$1"
SH
chmod 755 "$work/bin/demo-browser"
cat > "$home/.local/share/applications/brindlemoor-demo-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Demo browser
Exec=$work/bin/demo-browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
DESKTOP
cat > "$home/.config/mimeapps.list" <<'LIST'
[Default Applications]
x-scheme-handler/http=brindlemoor-demo-browser.desktop
x-scheme-handler/https=brindlemoor-demo-browser.desktop
LIST

"$server" --home "$home" --endpoints-out "$work/endpoints.json" --package "$launcher" \
  > "$work/server.log" 2>&1 < /dev/null &
server_pid=$!
for _ in $(seq 1 200); do
  grep -q '^ready' "$work/server.log" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; echo "demo: the demo server did not start" >&2; exit 1; }
  sleep 0.1
done
grep -q '^ready' "$work/server.log" || { echo "demo: the demo server did not get ready" >&2; exit 1; }
echo "demo: world at $(sed -n 's/^ready //p' "$work/server.log"), home $home" >&2

run_launcher() {
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" XDG_DATA_DIRS="${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
    "$launcher" --endpoints "$work/endpoints.json"
}
if [ "$mode" = window ]; then
  run_launcher && status=0 || status=$?
else
  # The headless host only announces the sign-in address on its output
  # ({"host":"open_uri","uri":...}); a copy of the output goes to a reader that
  # hands each address to the demo's browser.
  mkfifo "$work/host-out"
  grep -a --line-buffered -o '"host":"open_uri","uri":"https\?://[^"]*"' < "$work/host-out" | {
    while IFS= read -r found; do
      uri="${found#*\"uri\":\"}"
      "$work/bin/demo-browser" "${uri%\"}" </dev/null >&2 &
    done
    wait
  } &
  follower=$!
  run_launcher | tee -p "$work/host-out" && status=0 || status=$?
  wait "$follower" || true
fi
# An installed update starts the new copy and ends this one: the demo lasts
# while a launcher runs from the copy.
launcher_running() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$launcher" ] && return 0
  done
  return 1
}
while launcher_running; do sleep 1; done
exit "$status"
