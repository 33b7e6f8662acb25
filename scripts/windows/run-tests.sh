#!/usr/bin/env bash
# The Windows build's tests under Wine, through ctest (the build's emulator is wine-run.sh), with
# a persistent wineserver so that each test program starts in a fraction of a second.
#   run-tests.sh [ctest options...]
# Without options: the core and command tests (-L core), then the dashboard's smoke test on
# Windows' own platform plugin (it opens, loads the example file and opens every sidebar tool).
# The other window tests are built only with ORVA_WINDOWS_CMAKE_ARGS=-DORVA_WINDOWS_GUI_TESTS=ON
# and then run with -L gui; they do not all pass under Wine: Wine draws text with other fonts
# than Windows does, so the checks that look at painted labels fail there.
# Everything runs on a virtual display (Xvfb), which the windows platform plugin needs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${ORVA_UNDER_XVFB:-}" ]; then
  ORVA_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "${BASH_SOURCE[0]}" "$@"
fi
bld=$root/${ORVA_WINDOWS_BUILD_DIR:-build-windows}
prefix=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$bld/CMakeCache.txt")
export ORVA_MINGW_PREFIX=$prefix
export WINEPREFIX=${WINEPREFIX:-${ORVA_MINGW_CACHE:-/var/cache/orva-mingw}/wine}
/usr/lib/wine/wineserver -p 2>/dev/null || true
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
# Wine's own services start with the first program and keep its output open: they are started
# here, away from ctest's pipes, or ctest would wait on them after the first test.
"$root/scripts/windows/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1 || true
if [ $# -gt 0 ]; then
  ctest --test-dir "$bld" -j "${ORVA_JOBS:-4}" --output-on-failure "$@"
  exit
fi
# Wine, with many programs starting at once, now and then fails to start one (the test ends in
# a hundredth of a second with no output): such a test is run again, up to three times in all.
# A test that fails on its own checks fails every time, and so still fails the run.
ctest --test-dir "$bld" -j "${ORVA_JOBS:-4}" --output-on-failure --repeat until-pass:3 -L core
echo "run-tests: the dashboard's smoke test on the windows platform plugin"
# With Qt's FreeType font engine: under Wine, Qt's default (GDI) engine crashes on the fallback font
# of the sidebar's emoji (Wine hands it the Linux colour-emoji font), which a Windows PC, with
# its own emoji font, does not do. Fonts and emoji stay a check for a real PC.
# Its report goes to a file: a Windows GUI test program under Wine has no console to print to.
rm -f "$bld/tests/gui/smoke.txt"
set +e
(cd "$bld/tests/gui" && WINEQT_QPA_PLATFORM=windows:fontengine=freetype timeout 600 \
  "$root/scripts/windows/wine-run.sh" gui_smoke_test.exe -o smoke.txt,txt)
code=$?
set -e
tr -d '\r' <"$bld/tests/gui/smoke.txt" 2>/dev/null || true
if [ "$code" -ne 0 ]; then
  echo "run-tests: the dashboard's smoke test failed (status $code)" >&2
  exit 1
fi
echo "run-tests: the dashboard's smoke test passed"
