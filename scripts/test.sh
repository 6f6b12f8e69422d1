#!/usr/bin/env bash
# Sets up, builds and runs every test suite: C++ (CTest), the C++ tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/) and under
# ThreadSanitizer (build-tsan/), both skipped with BM_SANITIZERS=0, and, when
# the front end exists, its Vitest and browser suites.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
source "$here/scripts/env.sh"
status=0
(cd "$here/build" && ctest --output-on-failure -j "${BM_JOBS:-$(nproc)}" --timeout 600) || status=1
if [ "${BM_SANITIZERS:-1}" != 0 ]; then
  bash "$here/scripts/test-sanitizers.sh" address || status=1
  bash "$here/scripts/test-sanitizers.sh" thread || status=1
fi
if [ -f "$here/frontend/package.json" ] && grep -q '"test"' "$here/frontend/package.json"; then
  (cd "$here/frontend" && npm test) || status=1
fi
exit $status
