#!/usr/bin/env bash
# Per-user install of the launcher: the executable into ~/.local/bin, a desktop
# entry into ~/.local/share/applications and the icon into the hicolor theme,
# so that the launcher appears in the desktop's menu. The launcher updates this
# executable itself (the folder is the user's own).
#
#   bash scripts/install.sh                 build, then install
#   bash scripts/install.sh --no-build      install what build/ already holds
#   bash scripts/install.sh --binary FILE   install FILE as the executable (implies --no-build)
#   bash scripts/install.sh --remove        remove what an install put in place
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

name=brindlemoor-launcher
bin_dir="$HOME/.local/bin"
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
app_dir="$data_dir/applications"
icon_root="$data_dir/icons/hicolor"
icon_sizes=("32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png")

build=1
binary="$here/build/$name"
remove=0
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --binary) [ $# -ge 2 ] || { echo "--binary needs a file" >&2; exit 2; }; binary="$2"; build=0; shift ;;
    --remove) remove=1 ;;
    *) echo "usage: $0 [--no-build] [--binary FILE] [--remove]" >&2; exit 2 ;;
  esac
  shift
done

refresh_caches() {
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$app_dir" 2>/dev/null || true
  command -v gtk-update-icon-cache >/dev/null 2>&1 && gtk-update-icon-cache -q -t "$icon_root" 2>/dev/null || true
}

if [ "$remove" -eq 1 ]; then
  # The web view's cache and storage (WebKit names them after the program).
  web_cache="${XDG_CACHE_HOME:-$HOME/.cache}/$name"
  web_data="$data_dir/$name"
  rm -f "$bin_dir/$name" "$app_dir/$name.desktop"
  for s in "${icon_sizes[@]}"; do rm -f "$icon_root/${s%%:*}/apps/$name.png"; done
  rm -rf "$web_cache" "$web_data"
  refresh_caches
  echo "Removed $bin_dir/$name, its desktop entry and icons, and the web view's"
  echo "cache $web_cache/ and storage $web_data/."
  echo "Kept: the settings in ${XDG_CONFIG_HOME:-$HOME/.config}/zineskfgtqn-bsmyeskqx/ and the game in"
  echo "$data_dir/BrindlemoorMinecraft/ (unless another game folder was chosen); delete them to remove those too."
  exit 0
fi

if [ "$build" -eq 1 ]; then
  bash "$here/scripts/build.sh" brindlemoor-hosts
fi
[ -f "$binary" ] || { echo "no launcher executable at $binary; build it first" >&2; exit 1; }

# Copied beside the old one and renamed over it, so a running launcher keeps its file.
mkdir -p "$bin_dir" "$app_dir"
tmp="$(mktemp "$bin_dir/.$name.install-XXXXXX")"
trap 'rm -f "$tmp"' EXIT
cp "$binary" "$tmp"
chmod 0755 "$tmp"
mv -f "$tmp" "$bin_dir/$name"
trap - EXIT

for s in "${icon_sizes[@]}"; do
  size="${s%%:*}"
  mkdir -p "$icon_root/$size/apps"
  install -m 0644 "$here/src/platform/icons/${s#*:}" "$icon_root/$size/apps/$name.png"
done

cat > "$app_dir/$name.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Brindlemoor Launcher
Comment=Brindlemoor Minecraft Clockthorne 1.7.10 Launcher
Exec="$bin_dir/$name"
Icon=$name
Terminal=false
Categories=Game;
StartupWMClass=$name
ENTRY
chmod 0644 "$app_dir/$name.desktop"
refresh_caches

echo "Installed $bin_dir/$name with its desktop entry and icon."
case ":$PATH:" in *":$bin_dir:"*) ;; *) echo "Note: $bin_dir is not on PATH; the menu entry works regardless." ;; esac
