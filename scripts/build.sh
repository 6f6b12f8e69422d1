#!/usr/bin/env bash
# Configures and builds everything into build/ (after setup.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
source "$here/scripts/env.sh"
cmake -S "$here" -B "$here/build" -G Ninja ${BRINDLEMOOR_CMAKE_ARGS:-} >/dev/null
cmake --build "$here/build" -j "${BM_JOBS:-$(nproc)}"
