#!/usr/bin/env bash
# The suite for Windows x86_64: builds (or reuses) the MinGW prefix, cross-compiles the programs
# and the tests into build-windows/, and stages what the installer installs in
# build-windows/stage/ (programs, the DLLs they load, Qt's plugins, fonts, translations, the
# chart bundle).
#   build-suite.sh   (ORVA_JOBS: jobs for the suite; the prefix uses ORVA_PREFIX_JOBS)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
jobs=${ORVA_JOBS:-4}
prefix=$(bash scripts/windows/build-prefix.sh | tail -n1)
export ORVA_MINGW_PREFIX=$prefix PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
bld=${ORVA_WINDOWS_BUILD_DIR:-build-windows}
host=x86_64-w64-mingw32

if [ ! -f "$bld/CMakeCache.txt" ]; then
  cmake -S . -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DORVA_SOURCE_TREE_ASSETS=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-run.sh" \
    -DCMAKE_INSTALL_PREFIX="$root/$bld/stage" ${ORVA_WINDOWS_CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$bld" -j "$jobs"

# Programs run from the build tree find what the suite ships beside them, as installed ones do:
# the fonts and the chart bundle go beside every program and test program.
for d in "$bld" "$bld/app" "$bld/tests" "$bld/tests/gui"; do
  [ -d "$d" ] || continue
  mkdir -p "$d/fonts"
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$d/fonts/"
  cp node_modules/plotly.js-dist-min/plotly.min.js "$d/"
  if [ -f node_modules/plotly.js-locales/it.js ]; then cp node_modules/plotly.js-locales/it.js "$d/plotly-locale-it.js"; fi
done

# The stage: what cmake --install puts there, the DLLs the programs load (found with objdump, as
# there is no windeployqt here) and Qt's plugins.
stage=$root/$bld/stage
rm -rf "$stage"
cmake --install "$bld" >/dev/null
dll_dirs=("$prefix/bin" /usr/lib/gcc/$host/12-posix /usr/$host/lib)
mkdir -p "$stage/platforms" "$stage/styles"
cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
todo=("$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll)
declare -A seen=()
while [ ${#todo[@]} -gt 0 ]; do
  f=${todo[0]}
  todo=("${todo[@]:1}")
  for dll in $($host-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'); do
    [ -n "${seen[$dll]:-}" ] && continue
    seen[$dll]=1
    for d in "${dll_dirs[@]}"; do
      if [ -f "$d/$dll" ]; then
        cp "$d/$dll" "$stage/"
        todo+=("$stage/$dll")
        break
      fi
    done
  done
done
# Stripped, as an installer ships them.
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec $host-strip --strip-unneeded {} \;
echo "$stage"
