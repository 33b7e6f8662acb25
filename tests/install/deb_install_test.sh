#!/usr/bin/env bash
# Installs the suite's Debian package on this machine and runs the installed programs as a user
# would: from a folder outside the source tree, with the package's build folder moved away, so that
# whatever they find (chart bundle, fonts, Qt's Italian texts) comes from the installation.
#   tests/install/deb_install_test.sh [dist/orva_*.deb]
# Needs root (dpkg). Removes the package again at the end unless ORVA_KEEP_INSTALLED=1.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
deb=${1:-$(ls -t "$here"/dist/orva_*.deb 2>/dev/null | head -n1)}
[ -f "$deb" ] || { echo "deb_install_test: no package (run: bash scripts/setup.sh package)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "deb_install_test: needs root for dpkg -i" >&2; exit 2; }

pkg_dir="$here/${ORVA_PACKAGE_BUILD_DIR:-build-package}"
work=$(mktemp -d /tmp/orva-deb-test.XXXXXX)
moved=""
failures=0
cleanup() {
  if [ -n "$moved" ] && [ -d "$moved" ]; then mv "$moved" "$pkg_dir"; fi
  if [ "${ORVA_KEEP_INSTALLED:-}" != 1 ]; then dpkg -r orva >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# apt resolves the dependencies dpkg-shlibdeps wrote into the package.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
if [ -d "$pkg_dir" ]; then moved="$pkg_dir.away-$$"; mv "$pkg_dir" "$moved"; fi

cp "$here/examples/universal_example.xlsx" "$work/esempio_città.xlsx"
printf 'ADR (PT),Grand Total\nNausea,5\nCefalea àèìòù ≥,3\n' > "$work/segnalazioni.csv"
cd "$work"

[ -x /usr/bin/orva-batch ] && [ -x /usr/bin/orva ] || fail "programs not installed in /usr/bin"
for f in /usr/share/orva/plotly.min.js /usr/share/orva/plotly-locale-it.js /usr/share/orva/fonts/DejaVuSans.ttf /usr/share/orva/fonts/DejaVuSans-Bold.ttf \
         /usr/share/applications/orva.desktop /usr/share/icons/hicolor/scalable/apps/orva.svg; do
  [ -f "$f" ] || fail "missing $f"
done
# No path of the source tree or of a build folder is compiled into the installed programs.
for exe in /usr/bin/orva-batch /usr/bin/orva; do
  if grep -aqF "$here" "$exe"; then fail "$exe holds the source path $here"; fi
done

# A workbook with a non-ASCII name, read and summarised.
out=$(orva-batch inspect "esempio_città.xlsx" --json) || fail "inspect exited $?"
grep -q '"rows"\|"hospitals"\|"records"' <<<"$out" || fail "inspect gave no summary: ${out:0:300}"

# An interactive page: the chart bundle is found beside the installed program.
orva-batch enrolment "esempio_città.xlsx" --html "curva.html" --json >/dev/null || fail "enrolment --html exited $?"
if [ -f curva.html ]; then
  grep -q 'Plotly' curva.html || fail "curva.html has no chart bundle"
else
  fail "curva.html not written"
fi

# A PDF report: the fonts are found beside the installed program and embedded.
orva-batch severity segnalazioni.csv --pdf report.pdf --json >/dev/null || fail "severity --pdf exited $?"
if [ -f report.pdf ]; then
  qpdf --check report.pdf >/dev/null 2>&1 || fail "report.pdf does not pass qpdf --check"
  pdffonts report.pdf 2>/dev/null | grep -q DejaVuSans || fail "report.pdf does not embed DejaVu Sans"
  pdftotext report.pdf - 2>/dev/null | grep -q 'àèìòù ≥' || fail "report.pdf lost the accents"
else
  fail "report.pdf not written"
fi

# The dashboard starts from the installed program and keeps running until it is ended: still
# up after a few seconds (timeout's status 124) means Qt, its plugins and the window came up.
set +e
QT_QPA_PLATFORM=offscreen timeout 8 orva >orva.log 2>&1
code=$?
set -e
[ "$code" -eq 124 ] || fail "orva did not keep running (status $code): $(head -c 400 orva.log)"

if [ "$failures" -ne 0 ]; then echo "deb_install_test: $failures failure(s)" >&2; exit 1; fi
echo "deb_install_test: the installed package works from $work"
