#!/usr/bin/env bash
# Pictures of the real desktop window (GTK + WebKitGTK under a virtual X
# server) for a signed-in player whose services run on loopback: the dashboard
# and the optional-mods panel, in the light and the dark theme. Needs a build
# (bash scripts/build.sh) and xdotool (scripts/setup.sh). Usage: bash scripts/window-shots.sh [DIR]
# (default frontend/test-results/window). BM_SHOT_CLICK="x y" is the point of
# the optional-mods card in the window with the dashboard scrolled to its end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$here/frontend/test-results/window}")"
launcher="$here/build/brindlemoor-launcher"
[ -x "$launcher" ] || { echo "build the launcher first: bash scripts/build.sh" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed: apt-get install xdotool" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d)"
services_pid=""
cleanup() {
  [ -n "$services_pid" ] && kill "$services_pid" 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT

# The loopback sign-in, session, manifest and cabinet services of the browser suites.
(cd "$here/frontend/tests/browser" && exec node --input-type=module -e "
  import { startFakeServices } from './fake-services.mjs';
  import { optionalMods } from './fixtures.mjs';
  const s = await startFakeServices({ nickname: 'Steve_CT', optionalMods });
  console.log(s.base);
  setInterval(() => {}, 1 << 30);
") > "$work/services.txt" &
services_pid=$!
for _ in $(seq 50); do [ -s "$work/services.txt" ] && break; sleep 0.1; done
base="$(head -1 "$work/services.txt")"
[ -n "$base" ] || { echo "the loopback services did not start" >&2; exit 1; }

for theme in light dark; do
  home="$work/$theme"
  mkdir -p "$home/.config/zineskfgtqn-bsmyeskqx" "$home/run" "$home/game"
  chmod 700 "$home/run"
  cat > "$home/.config/zineskfgtqn-bsmyeskqx/state.json" <<JSON
{"settings": {"gameDir": "$home/game", "ramMb": 4096, "mcAuthUrl": "$base", "theme": "$theme", "autoConnect": false,
  "closeOnLaunch": true, "discordRpc": false, "notifyPlayerJoin": false, "graphicsPreset": "balanced",
  "javaOverride": null, "enabledOptionalMods": null},
 "tokens": {"accessToken": "stored-access", "refreshToken": null, "accessExpiresAt": 4102444800}}
JSON
  dead="http://127.0.0.1:9"
  cat > "$home/endpoints.json" <<JSON
{"webHost": "127.0.0.1:9", "formerWebHost": "127.0.0.2:9", "authConsoleBase": "$base", "tokenBase": "$base",
 "mojangManifestUrl": "$dead/manifest.json", "forgeMavenBase": "$dead", "minecraftLibrariesBase": "$dead",
 "mavenCentralBase": "$dead", "resourcesBase": "$dead", "adoptiumApiBase": "$dead", "releaseFeedUrl": "$dead/latest.json"}
JSON
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
  XDG_RUNTIME_DIR="$home/run" SHOT_OUT="$out" SHOT_THEME="$theme" SHOT_CLICK="${BM_SHOT_CLICK:-220 115}" \
    xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- bash -c '
      "$0" --endpoints "$HOME/endpoints.json" 2>"$HOME/stderr.txt" &
      pid=$!
      sleep 6
      win="$(xdotool search --sync --onlyvisible --name "Brindlemoor" | head -1)"
      import -window "$win" "$SHOT_OUT/dashboard-$SHOT_THEME.png"
      read -r x y <<<"$SHOT_CLICK"
      xdotool windowfocus --sync "$win" || true
      # To the end of the dashboard: the cards below the mods card decide where it is.
      xdotool mousemove --window "$win" 220 400 click --repeat 40 --delay 20 5
      sleep 1
      import -window "$win" "$SHOT_OUT/dashboard-end-$SHOT_THEME.png"
      xdotool mousemove --window "$win" "$x" "$y"
      sleep 0.3
      xdotool mousedown 1
      sleep 0.15
      xdotool mouseup 1
      sleep 3.5
      import -window "$win" "$SHOT_OUT/mods-$SHOT_THEME.png"
      kill "$pid"; wait "$pid" || true
    ' "$launcher"
  echo "$out/dashboard-$theme.png $out/dashboard-end-$theme.png $out/mods-$theme.png"
done
