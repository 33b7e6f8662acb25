#!/usr/bin/env bash
# Builds the MinGW-w64 prefix the Windows suite is compiled against: Qt and every library, from
# Debian's own source packages (apt-get source), into a cache folder outside the checkout:
#   ${ORVA_MINGW_CACHE:-/var/cache/orva-mingw}/<hash of this recipe>/
# A complete prefix is reused as it is; a change of this script, the toolchain file or the shims
# beside it gives a new hash and so a new prefix. Prints the prefix's path last. Needs the
# packages of scripts/windows/packages.txt and a deb-src entry (setup.sh windows sees to both).
#   build-prefix.sh            every stage not yet built
#   build-prefix.sh STAGE...   only these stages (development)
# ORVA_MINGW_PREFIX names the prefix instead of the hash; ORVA_PREFIX_JOBS the jobs (default 8).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${ORVA_MINGW_CACHE:-/var/cache/orva-mingw}
jobs=${ORVA_PREFIX_JOBS:-8}
toolchain=$here/mingw-w64-x86_64.cmake
host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib STRIP=$host-strip \
  WINDRES=$host-windres RC=$host-windres

recipe_hash() {
  cat "$here/build-prefix.sh" "$toolchain" "$here"/shims/* | sha256sum | cut -c1-16
}
prefix=${ORVA_MINGW_PREFIX:-$cache/$(recipe_hash)}
if [ -f "$prefix/.complete" ] && [ $# -eq 0 ]; then echo "$prefix"; exit 0; fi
export ORVA_MINGW_PREFIX=$prefix
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
sources=$cache/sources
work=$cache/work-$(basename "$prefix")
stamps=$prefix/.stamps
mkdir -p "$sources" "$work" "$stamps" "$prefix/lib/pkgconfig" "$prefix/include" "$prefix/bin"

log() { echo "build-prefix: $*" >&2; }

# The Debian source package NAME, unpacked with Debian's patches applied, into $work/NAME.
unpack() {
  local name=$1
  if [ ! -d "$work/$name" ]; then
    if ! ls "$sources/${name}"_*.dsc >/dev/null 2>&1; then
      (cd "$sources" && apt-get source --download-only -qq "$name" >/dev/null 2>&1) ||
        { log "apt-get source $name failed: a deb-src entry for bookworm is needed"; exit 1; }
    fi
    local dsc
    dsc=$(ls "$sources/${name}"_*.dsc | sort | tail -n1)
    rm -rf "$work/$name.tmp"
    (cd "$work" && dpkg-source -x --no-check "$dsc" "$name.tmp" >/dev/null)
    rm -f "$work"/*.orig*.tar.* "$work"/*.debian.tar.* "$work"/*.diff.gz
    mv "$work/$name.tmp" "$work/$name"
  fi
  echo "$work/$name"
}

cmake_build() {  # SOURCE_DIR BUILD_NAME [cmake options...]
  local src=$1 bld=$work/build-$2
  shift 2
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$bld.configure.log" 2>&1 ||
    { mkdir -p "$bld"; tail -40 "$bld.configure.log" >&2; return 1; }
  cmake --build "$bld" -j "$jobs" >"$bld.build.log" 2>&1 || { tail -40 "$bld.build.log" >&2; return 1; }
  cmake --install "$bld" >/dev/null
}

# ---------------------------------------------------------------- stages
# Static archives everywhere but Qt: the programs carry their libraries, and only Qt's DLLs and
# plugins (and the compiler's runtime) go beside them.
compile_archive() {  # ARCHIVE FLAGS... -- SOURCES...
  local archive=$1 flags=() objs=()
  shift
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  local odir
  odir=$(mktemp -d "$work/objs.XXXXXX")
  local i=0 c
  for c in "$@"; do
    i=$((i + 1))
    objs+=("$odir/$i.o")
  done
  # One compiler per source, $jobs at a time; any failure fails the stage. (The flags hold no
  # blanks: they travel as one word list.)
  i=0
  for c in "$@"; do
    i=$((i + 1))
    printf '%s\0%s\0' "$c" "$odir/$i.o"
  done | ORVA_FLAGS="${flags[*]}" xargs -0 -n 2 -P "$jobs" sh -c 'exec "$0" -O2 $ORVA_FLAGS -c "$1" -o "$2"' "$CC" ||
    { log "compiling $(basename "$archive") failed"; return 1; }
  rm -f "$archive"
  $AR rcs "$archive" "${objs[@]}"
  rm -rf "$odir"
}

pc_file() {  # NAME VERSION LIBS [CFLAGS] [PRIVATE_LIBS]
  cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: $1
Description: $1 (static, for the Windows suite)
Version: $2
Libs: -L\${libdir} $3 ${5:-}
Cflags: -I\${includedir} ${4:-}
PC
}

stage_zlib() {
  local src
  src=$(unpack zlib)
  compile_archive "$prefix/lib/libz.a" -I"$src" -- "$src"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  pc_file zlib 1.2.13 -lz
}

stage_qt() {
  local src
  src=$(unpack qt6-base)
  cmake_build "$src" qt -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DBUILD_WITH_PCH=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=ON \
    -DFEATURE_vulkan=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_xml=ON -DFEATURE_printsupport=ON -DFEATURE_testlib=ON
}

stage_freetype() {
  cmake_build "$(unpack freetype)" freetype -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=TRUE \
    -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
}

stage_harfbuzz() {
  cmake_build "$(unpack harfbuzz)" harfbuzz -DBUILD_SHARED_LIBS=OFF -DHB_HAVE_FREETYPE=ON \
    -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF
}

stage_libjpeg() {
  cmake_build "$(unpack libjpeg-turbo)" libjpeg -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include"
}

stage_jbig2dec() {
  local src
  src=$(unpack jbig2dec)
  compile_archive "$prefix/lib/libjbig2dec.a" -I"$src" -DHAVE_STDINT_H -Dinline=inline -- \
    "$src"/jbig2{,_arith,_arith_iaid,_arith_int,_generic,_halftone,_huffman,_hufftab,_image,_mmr,_page,_refinement,_segment,_symbol_dict,_text}.c
  cp "$src/jbig2.h" "$prefix/include/"
  pc_file jbig2dec 0.19 -ljbig2dec
}

stage_gumbo() {
  local src
  src=$(unpack gumbo-parser)
  compile_archive "$prefix/lib/libgumbo.a" -I"$src/src" -std=c99 -- "$src"/src/*.c
  cp "$src/src/gumbo.h" "$src/src/tag_enum.h" "$prefix/include/"
  pc_file gumbo 0.10.1 -lgumbo
}

# MuPDF's PDF part only (the suite reads PDFs and nothing else): no JavaScript, HTML, XPS, SVG,
# EPUB, ICC colour management or JPEG 2000, so neither mujs, lcms2 nor openjpeg (gumbo only for
# its XML parser's HTML mode, which is always built); the
# base-14 fonts rebuilt from Debian's fonts-urw-base35 as Debian's own package does.
stage_mupdf() {
  local src out
  src=$(unpack mupdf)
  out=$work/build-mupdf
  rm -rf "$out"
  mkdir -p "$out/fonts"
  (
    cd "$src/resources/fonts/urw"
    rm -rf input && mkdir input
    for f in /usr/share/fonts/type1/urw-base35/*.t1 /usr/share/fonts/type1/urw-base35/*.afm; do
      ln -sf "$f" "input/$(basename "$f")"
    done
    mv input/D050000L.afm input/Dingbats.afm
    mv input/D050000L.t1 input/Dingbats.t1
    PATH=$PATH:/usr/libexec/afdko bash tocff.sh >/dev/null 2>&1
    mv D050000L.cff Dingbats.cff 2>/dev/null || true
  )
  ls "$src"/resources/fonts/urw/*.cff >/dev/null || { log "no CFF fonts made (afdko-bin, fonts-urw-base35)"; return 1; }
  local fonts=()
  for f in "$src"/resources/fonts/urw/*.cff; do
    bash "$src/scripts/hexdump.sh" "$f" >"$out/fonts/$(basename "$f").c"
    fonts+=("$out/fonts/$(basename "$f").c")
  done
  local flags=(-I"$src/include" -I"$src/include/mupdf" -I"$prefix/include" -DSHARE_JPEG -I"$prefix/include/freetype2" -I"$prefix/include/harfbuzz"
    -DTOFU -DTOFU_CJK -DFZ_ENABLE_XPS=0 -DFZ_ENABLE_SVG=0 -DFZ_ENABLE_CBZ=0 -DFZ_ENABLE_IMG=0
    -DFZ_ENABLE_HTML=0 -DFZ_ENABLE_EPUB=0 -DFZ_ENABLE_JS=0 -DFZ_ENABLE_ICC=0 -DFZ_ENABLE_JPX=0
    -DFZ_ENABLE_OCR_OUTPUT=0 -DFZ_ENABLE_DOCX_OUTPUT=0 -DFZ_ENABLE_ODT_OUTPUT=0 -DHAVE_ANDROID=0
    -DFZ_ENABLE_BROTLI=0 -DHAVE_LIBCRYPTO=0 -DNOCJK)
  compile_archive "$prefix/lib/libmupdf.a" "${flags[@]}" -- \
    $(ls "$src"/source/fitz/*.c "$src"/source/pdf/*.c | grep -v -e 'tessocr' -e 'leptonica' -e 'output-docx') "${fonts[@]}"
  rm -rf "$prefix/include/mupdf"
  cp -r "$src/include/mupdf" "$prefix/include/"
  pc_file mupdf 1.21.1 "-lmupdf -lharfbuzz -lfreetype -ljpeg -ljbig2dec -lgumbo -lz" "" ""
}

# expat: a Debian security patch tests `#if XML_DTD == 1`, which its CMake template leaves
# defined as empty: it is defined as 1 instead.
stage_expat() {
  local src
  src=$(unpack expat)/expat
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine01 XML_DTD/' "$src/expat_config.h.cmake"
  cmake_build "$src" expat -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_DTD=ON -DEXPAT_NS=ON
  sed -i 's/^Cflags:.*/& -DXML_STATIC/' "$prefix/lib/pkgconfig/expat.pc"
}

stage_pcre2() {
  cmake_build "$(unpack pcre2)" pcre2 -DBUILD_SHARED_LIBS=OFF -DPCRE2_BUILD_PCRE2_8=ON \
    -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
  sed -i 's/^Cflags:.*/& -DPCRE2_STATIC/' "$prefix/lib/pkgconfig/libpcre2-8.pc"
}

stage_libzip() {
  cmake_build "$(unpack libzip)" libzip -DBUILD_SHARED_LIBS=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  sed -i 's/^Cflags:.*/& -DZIP_STATIC/; s/^Libs:.*/& -lbcrypt -ladvapi32 -lz/' "$prefix/lib/pkgconfig/libzip.pc"
}

stage_xlsxwriter() {
  cmake_build "$(unpack libxlsxwriter)" xlsxwriter -DBUILD_SHARED_LIBS=OFF -DUSE_SYSTEM_MINIZIP=OFF \
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  [ -f "$prefix/lib/pkgconfig/xlsxwriter.pc" ] || pc_file xlsxwriter 1.1.4 "-lxlsxwriter -lz"
  sed -i 's/^Libs:.*/& -lz/' "$prefix/lib/pkgconfig/xlsxwriter.pc"
}

stage_libharu() {
  cmake_build "$(unpack libharu)" libharu -DLIBHPDF_SHARED=OFF -DLIBHPDF_STATIC=ON -DLIBHPDF_EXAMPLES=OFF \
    -DCMAKE_C_FLAGS=-DLIBHPDF_HAVE_NOPNGLIB -DPNG_FOUND=OFF -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
}

stage_freexl() {
  local src
  src=$(unpack freexl)
  cp "$here/shims/iconv.h" "$here/shims/localcharset.h" "$prefix/include/"
  compile_archive "$prefix/lib/libiconv.a" -I"$here/shims" -- "$here/shims/iconv.c"
  printf '#define HAVE_ICONV_H 1\n#define HAVE_MATH_H 1\n#define HAVE_STDINT_H 1\n#define HAVE_STDLIB_H 1\n#define HAVE_STRING_H 1\n#define VERSION "1.0.6"\n' >"$src/config.h"
  compile_archive "$prefix/lib/libfreexl.a" -I"$src" -I"$src/headers" -I"$here/shims" -- "$src/src/freexl.c"
  cp "$src/headers/freexl.h" "$prefix/include/"
  pc_file freexl 1.0.6 "-lfreexl -liconv"
}

stage_curl() {
  cmake_build "$(unpack curl)" curl -DBUILD_SHARED_LIBS=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_ZLIB=ON -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF
}

stage_json() {
  cmake_build "$(unpack nlohmann-json3)" json -DJSON_BuildTests=OFF -DJSON_Install=ON
}

stage_gtest() {
  cmake_build "$(unpack googletest)" gtest -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
}

stage_qcustomplot() {
  local src
  src=$(unpack qcustomplot)
  mkdir -p "$work/qcp-cmake"
  cat >"$work/qcp-cmake/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.16)
project(qcustomplot CXX)
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
add_library(QCustomPlotQt6 STATIC $src/qcustomplot.cpp)
set_target_properties(QCustomPlotQt6 PROPERTIES AUTOMOC ON PUBLIC_HEADER $src/qcustomplot.h OUTPUT_NAME qcustomplot)
target_link_libraries(QCustomPlotQt6 PUBLIC Qt6::Widgets Qt6::PrintSupport)
target_include_directories(QCustomPlotQt6 INTERFACE \$<INSTALL_INTERFACE:include>)
install(TARGETS QCustomPlotQt6 EXPORT QCustomPlotQt6Targets ARCHIVE DESTINATION lib PUBLIC_HEADER DESTINATION include)
install(EXPORT QCustomPlotQt6Targets NAMESPACE QCustomPlotQt6:: DESTINATION lib/cmake/QCustomPlotQt6
        FILE QCustomPlotQt6Config.cmake)
CM
  cmake_build "$work/qcp-cmake" qcustomplot
}

stage_qtkeychain() {
  cmake_build "$(unpack qtkeychain)" qtkeychain -DBUILD_WITH_QT6=ON -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF -DQT_HOST_PATH=/usr
}

all_stages=(zlib qt freetype harfbuzz libjpeg jbig2dec gumbo mupdf expat pcre2 libzip xlsxwriter libharu freexl curl json gtest qcustomplot qtkeychain)
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=("${all_stages[@]}")
for s in "${stages[@]}"; do
  if [ -f "$stamps/$s" ] && [ $# -eq 0 ]; then continue; fi
  log "building $s"
  start=$(date +%s)
  "stage_$s"
  touch "$stamps/$s"
  log "$s built in $(($(date +%s) - start)) s"
done
if [ $# -eq 0 ]; then touch "$prefix/.complete"; fi
echo "$prefix"
