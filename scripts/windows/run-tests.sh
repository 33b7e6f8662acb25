#!/usr/bin/env bash
# The Windows build's tests under Wine, through ctest (the build's emulator is wine-run.sh), with
# a persistent wineserver so that each test program starts in a fraction of a second.
#   run-tests.sh [ctest options...]   (default: the core and command tests, -L core)
# The window tests (-L gui) run too but do not all pass under Wine yet: Wine draws no text without
# Windows fonts, so the checks that look at painted labels fail there.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bld=$root/${ORVA_WINDOWS_BUILD_DIR:-build-windows}
prefix=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$bld/CMakeCache.txt")
export ORVA_MINGW_PREFIX=$prefix
export WINEPREFIX=${WINEPREFIX:-${ORVA_MINGW_CACHE:-/var/cache/orva-mingw}/wine}
/usr/lib/wine/wineserver -p 2>/dev/null || true
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
# Wine's own services start with the first program and keep its output open: they are started
# here, away from ctest's pipes, or ctest would wait on them after the first test.
"$root/scripts/windows/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1 || true
[ $# -gt 0 ] || set -- -L core
ctest --test-dir "$bld" -j "${ORVA_JOBS:-4}" --output-on-failure "$@"
