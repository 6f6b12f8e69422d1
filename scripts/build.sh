#!/usr/bin/env bash
# Configures and builds into build/ (after setup.sh): the targets named as
# arguments, else everything. Warnings are errors here (BRINDLEMOOR_CMAKE_ARGS
# comes last, so it may say otherwise).
#   bash scripts/build.sh [TARGET...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
source "$here/scripts/env.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DBRINDLEMOOR_WERROR=ON ${BRINDLEMOOR_CMAKE_ARGS:-} >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$here/build" -j "${BM_JOBS:-$(nproc)}" "${targets[@]}"
