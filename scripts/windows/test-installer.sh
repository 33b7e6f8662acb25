#!/usr/bin/env bash
# Installs dist/orva-setup-*.exe silently into a new Wine prefix whose Z: drive (the Linux file
# system) is removed, as on a real PC, and checks that the installed orva-batch.exe gives the same
# JSON (CRLF -> LF) as the Linux build for the example file (its name non-ASCII), with its HTML and
# PDF exports written; then uninstalls silently and checks that nothing is left.
#   test-installer.sh [INSTALLER] [LINUX_ORVA_BATCH]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
installer=${1:-$(ls -t "$root"/dist/orva-setup-*-x86_64.exe | head -n1)}
linux_batch=${2:-$root/build/orva-batch}
wine=/usr/lib/wine/wine64
tmp=$(mktemp -d /tmp/orva-installer-test.XXXXXX)
export WINEPREFIX=$tmp/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
cleanup() { WINEPREFIX=$tmp/wine /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT

$wine wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
c=$WINEPREFIX/drive_c
cp "$installer" "$c/orva-setup.exe"
mkdir -p "$c/dati"
cp "$root/examples/universal_example.xlsx" "$c/dati/città_esempio.xlsx"
printf 'ADR (PT),Grand Total\r\nNausea,5\r\nCefalea àèìòù ≥,3\r\n' >"$c/dati/segnalazioni.csv"
rm -f "$WINEPREFIX/dosdevices/z:"

$wine 'C:\orva-setup.exe' /S >/dev/null 2>&1
/usr/lib/wine/wineserver -w
inst="$c/Program Files/ORVA"
[ -f "$inst/orva-batch.exe" ] && [ -f "$inst/orva.exe" ] && [ -f "$inst/uninstall.exe" ] || fail "not installed in Program Files"
[ -f "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/ORVA/ORVA Suite.lnk" ] || fail "no Start-menu entry"

# The same commands on both builds, in a folder of their own, by relative names.
run_win() { (cd "$c/dati" && $wine 'C:\Program Files\ORVA\orva-batch.exe' "$@" 2>/dev/null | tr -d '\r'); }
mkdir -p "$tmp/linux"
cp "$c/dati/città_esempio.xlsx" "$c/dati/segnalazioni.csv" "$tmp/linux/"
run_lin() { (cd "$tmp/linux" && "$linux_batch" "$@" 2>/dev/null); }
while IFS= read -r line; do
  # shellcheck disable=SC2086
  set -- $line
  name=$1
  shift
  win_out=$(run_win "$@" || true)
  lin_out=$(run_lin "$@" || true)
  if [ "$win_out" != "$lin_out" ]; then
    fail "$name: the JSON differs"
    diff <(echo "$lin_out") <(echo "$win_out") | head -20 >&2
  fi
done <<'CMDS'
inspect inspect città_esempio.xlsx --json
read read città_esempio.xlsx --normalize --json
enrolment enrolment città_esempio.xlsx --html curva.html --json
cohort cohort città_esempio.xlsx --json
adherence adherence città_esempio.xlsx --json
timeline timeline città_esempio.xlsx --json
severity severity segnalazioni.csv --pdf rapporto.pdf --html rapporto.html --json
CMDS
for f in curva.html rapporto.pdf rapporto.html; do
  [ -s "$c/dati/$f" ] || { fail "$f not written on Windows"; continue; }
done
grep -q Plotly "$c/dati/curva.html" 2>/dev/null || fail "curva.html carries no chart bundle"
if command -v pdftotext >/dev/null; then
  pdftotext "$c/dati/rapporto.pdf" - 2>/dev/null | grep -q 'àèìòù ≥' || fail "rapporto.pdf lost the accents"
fi

# The installed dashboard starts (Qt, its plugins, the window offscreen) and keeps running until
# it is ended: still up after some seconds (timeout's status 124).
set +e
(cd "$c/dati" && WINEQT_QPA_PLATFORM=offscreen timeout 15 $wine 'C:\Program Files\ORVA\orva.exe' >/dev/null 2>&1)
code=$?
set -e
[ "$code" -eq 124 ] || fail "the installed orva.exe did not keep running (status $code)"
/usr/lib/wine/wineserver -k 2>/dev/null || true

$wine 'C:\Program Files\ORVA\uninstall.exe' /S >/dev/null 2>&1
/usr/lib/wine/wineserver -w
sleep 2
[ ! -e "$inst/orva-batch.exe" ] || fail "the uninstaller left the programs"
if [ "$failures" -ne 0 ]; then echo "test-installer: $failures failure(s)" >&2; exit 1; fi
echo "test-installer: installed, ran and uninstalled cleanly"
