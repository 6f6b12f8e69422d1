#!/usr/bin/env bash
# Sets up, builds the two hosts (not the tests) and starts the launcher: the
# desktop binary when it is built, else the headless host on this terminal.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh" brindlemoor-hosts
source "$here/scripts/env.sh"
if [ -x "$here/build/brindlemoor-launcher" ]; then
  exec "$here/build/brindlemoor-launcher" "$@"
fi
exec "$here/build/brindlemoor-headless" "$@"
