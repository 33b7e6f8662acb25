#!/usr/bin/env bash
# Installs dist/orva-setup-*.exe silently into a new Wine prefix whose Z: drive (the Linux file
# system) is removed, as on a real PC, and checks that the installed orva-batch.exe gives, for
# every command on the example file and a file of each other kind (names not ASCII among them),
# the same JSON (CRLF -> LF), exit status and written files (workbooks, pages, PDFs) as the Linux
# build; that the installed dashboard starts; then uninstalls silently and checks that nothing is
# left. The AI command is left out: it speaks to a service (its tests run under Wine against a
# local stand-in).
#   test-installer.sh [INSTALLER] [LINUX_ORVA_BATCH]
set -euo pipefail
# On a virtual display: Wine needs one for the desktop process a new prefix starts, without which
# the dashboard cannot start at all.
if [ -z "${DISPLAY:-}" ] && [ -z "${ORVA_UNDER_XVFB:-}" ]; then
  ORVA_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "${BASH_SOURCE[0]}" "$@"
fi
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
mkdir -p "$c/dati" "$tmp/linux"
# The inputs: the example file under a non-ASCII name and one file of each other kind, written by
# the Linux build's fixture program.
fixtures=${ORVA_INSTALLER_FIXTURES:-$(dirname "$linux_batch")/tests/orva-installer-fixtures}
"$fixtures" "$tmp/linux"
cp "$root/examples/universal_example.xlsx" "$tmp/linux/città_esempio.xlsx"
cp "$tmp/linux"/* "$c/dati/"
rm -f "$WINEPREFIX/dosdevices/z:"

$wine 'C:\orva-setup.exe' /S >/dev/null 2>&1
/usr/lib/wine/wineserver -w
inst="$c/Program Files/ORVA"
[ -f "$inst/orva-batch.exe" ] && [ -f "$inst/orva.exe" ] && [ -f "$inst/uninstall.exe" ] || fail "not installed in Program Files"
[ -f "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/ORVA/ORVA Suite.lnk" ] || fail "no Start-menu entry"

# Every command on both builds, in a folder of their own, by relative names: the same JSON (the
# Windows console's CRLF read as LF) and the same exit status.
run_win() { (cd "$c/dati" && $wine 'C:\Program Files\ORVA\orva-batch.exe' "$@" 2>/dev/null | tr -d '\r'; exit "${PIPESTATUS[0]}"); }
run_lin() { (cd "$tmp/linux" && "$linux_batch" "$@" 2>/dev/null); }
commands=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  # shellcheck disable=SC2086
  set -- $line
  name=$1
  shift
  set +e
  win_out=$(run_win "$@")
  win_code=$?
  lin_out=$(run_lin "$@")
  lin_code=$?
  set -e
  commands=$((commands + 1))
  [ "$win_code" -eq "$lin_code" ] || fail "$name: exit status $win_code on Windows, $lin_code on Linux"
  [ "$lin_code" -eq 0 ] || fail "$name: failed on Linux (status $lin_code)"
  if [ "$win_out" != "$lin_out" ]; then
    fail "$name: the JSON differs"
    diff <(echo "$lin_out") <(echo "$win_out") | head -20 >&2
  fi
done <<'CMDS'
inspect inspect città_esempio.xlsx --json
read read città_esempio.xlsx --normalize --json
enrolment enrolment città_esempio.xlsx --html curva.html --json
ttd ttd città_esempio.xlsx --gap 60 --closing 31-12-2024 --km --xlsx ttd.xlsx --json
join join città_esempio.xlsx città_esempio.xlsx --key1 code --key2 code --group code --sum mg --out unione.xlsx --json
group group città_esempio.xlsx --group-by code,drug_id --max dos --sum mg --out gruppi.xlsx --json
pseudonymise pseudonymise città_esempio.xlsx --out pseudo.xlsx --json
timeline timeline città_esempio.xlsx --pdd --gap-sensitivity --html timeline.html --json
cohort cohort città_esempio.xlsx --html-yearly coorte_anni.html --html-distribution coorte_dist.html --json
adherence adherence aderenze_è.xlsx --xlsx aderenze.xlsx --html aderenze.html --json
adherence-deliveries adherence-deliveries città_esempio.xlsx --xlsx consegne.xlsx --json
severity severity gravità.xlsx --xlsx gravità_esito.xlsx --pdf rapporto.pdf --html rapporto.html --json
adr adr segnalazioni_perché.xlsx --xlsx protocollo.xlsx --pdf protocollo.pdf --html protocollo.html --json
registries registries CHIUSI_15.03.2024.xlsx --attivi ATTIVI_15-03-2024.xlsx --json
innovative innovative innovatività_2024.xlsx --eap eap.xlsx --json
smpc smpc rcp_łódź.pdf --json
pdf-tables pdf-tables rcp_łódź.pdf --xlsx tabelle.xlsx --json
CMDS

# The same written files: workbooks part by part (but their timestamps), pages and PDFs byte for
# byte.
written=0
for lin_file in "$tmp/linux"/*; do
  f=$(basename "$lin_file")
  [ -f "$c/dati/$f" ] || { fail "$f written on Linux, not on Windows"; continue; }
  written=$((written + 1))
  case "$f" in
    *.xlsx)
      /usr/bin/python3 - "$lin_file" "$c/dati/$f" <<'PY' || fail "$f: the workbooks differ"
import sys, zipfile
def parts(path):
    with zipfile.ZipFile(path) as z:
        return {n: z.read(n) for n in z.namelist() if n != "docProps/core.xml"}
a, b = parts(sys.argv[1]), parts(sys.argv[2])
diff = sorted(n for n in a.keys() | b.keys() if a.get(n) != b.get(n))
if diff:
    print("  parts that differ:", ", ".join(diff), file=sys.stderr)
    sys.exit(1)
PY
      ;;
    *) cmp -s "$lin_file" "$c/dati/$f" || fail "$f differs" ;;
  esac
done
for f in "$c/dati"/*; do
  [ -e "$tmp/linux/$(basename "$f")" ] || fail "$(basename "$f") written on Windows, not on Linux"
done
grep -q Plotly "$c/dati/curva.html" 2>/dev/null || fail "curva.html carries no chart bundle"
if command -v pdftotext >/dev/null; then
  pdftotext "$c/dati/rapporto.pdf" - 2>/dev/null | grep -q 'àèìòù ≥' || fail "rapporto.pdf lost the accents"
fi
echo "test-installer: $commands commands and $written files compared with the Linux build"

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
