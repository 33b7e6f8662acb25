#!/usr/bin/env bash
# dist/orva-setup-<version>-x86_64.exe from the stage build-suite.sh made (NSIS, 64-bit Unicode).
#   build-installer.sh [STAGE]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
stage=${1:-$root/${ORVA_WINDOWS_BUILD_DIR:-build-windows}/stage}
[ -f "$stage/orva.exe" ] && [ -f "$stage/orva-batch.exe" ] || { echo "build-installer: no stage at $stage" >&2; exit 1; }
version=$(sed -n 's/^project(orva VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist
out=$root/dist/orva-setup-$version-x86_64.exe
# The uninstaller removes exactly the files installed (deepest folders last).
list=$(mktemp --suffix=.nsh)
trap 'rm -f "$list"' EXIT
(cd "$stage" && find . -type f | sed 's|^\./||' | sort | while read -r f; do
  printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
done
cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | while read -r d; do
  printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
done) >"$list"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DFILELIST="$list" -DOUTFILE="$out" \
  packaging/windows/orva.nsi >&2
echo "$out"
