#!/usr/bin/env bash
# Installs what is missing (Debian packages from scripts/packages.txt, the npm
# packages pinned in package-lock.json), builds the suite into build/, then:
#   setup.sh start   starts the suite
#   setup.sh test    runs every test
#   setup.sh build   only builds
#   setup.sh windows builds the suite for Windows x86_64 (MinGW-w64, from Debian's packages and
#                    source packages), runs its tests under Wine and writes
#                    dist/orva-setup-<version>-x86_64.exe (scripts/windows/)
#   setup.sh package builds an installable suite (no source path in it) into build-package/ and
#                    writes its Debian package into dist/
# Idempotent: with everything installed it only rebuilds what changed.
# ORVA_JOBS sets the parallel jobs of the build and the tests (default: the number of cores).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
action=${1:-build}
build_dir=${ORVA_BUILD_DIR:-build}
jobs=${ORVA_JOBS:-$(nproc 2>/dev/null || echo 2)}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

install_system_packages() {
  local list=${1:-scripts/packages.txt}
  local missing=()
  while read -r pkg; do
    pkg=${pkg%%#*}; pkg=${pkg//[[:space:]]/}
    [ -n "$pkg" ] || continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$list"
  if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

install_npm_packages() {
  [ -f package-lock.json ] || return 0
  local stamp=node_modules/.orva-lock-stamp
  if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then return 0; fi
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
}

configure_and_build() {
  local extra=()
  if [ "${CI:-}" = "true" ]; then extra+=(-DORVA_WERROR=ON); fi
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
  elif [ ${#extra[@]} -gt 0 ]; then
    cmake -S . -B "$build_dir" "${extra[@]}" >/dev/null
  fi
  cmake --build "$build_dir" -j "$jobs"
}

# The packaged suite: a separate Release build without the build tree's look-ups, installed under
# /usr by the .deb.
build_package() {
  local pkg_dir=${ORVA_PACKAGE_BUILD_DIR:-build-package}
  local extra=()
  if [ "${CI:-}" = "true" ]; then extra+=(-DORVA_WERROR=ON); fi
  # -O2 as Debian builds its packages (GCC 12's -O3 warns falsely about string copies).
  cmake -S . -B "$pkg_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" -DCMAKE_INSTALL_PREFIX=/usr \
    -DORVA_SOURCE_TREE_ASSETS=OFF -DORVA_TESTS=OFF "${extra[@]}" >/dev/null
  cmake --build "$pkg_dir" -j "$jobs"
  mkdir -p dist
  (cd "$pkg_dir" && cpack -G DEB -B "$here/dist" >/dev/null)
  rm -rf dist/_CPack_Packages
  ls dist/*.deb
}

# The Windows chain's packages, and Debian's source packages (a deb-src entry for bookworm in a
# sources file of its own when the system has none).
install_windows_chain() {
  if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "setup: adding Debian's source packages (deb-src) for bookworm"
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/orva-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi
  install_system_packages scripts/windows/packages.txt
}

install_system_packages
install_npm_packages
if [ "$action" = package ]; then
  build_package
  exit 0
fi
configure_and_build

case "$action" in
  build) ;;
  start)
    if [ -x "$build_dir/app/orva" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
      exec "$build_dir/app/orva" "${@:2}"
    fi
    echo "setup: no display (or no dashboard build): showing the example file as the dashboard would"
    exec "$build_dir/orva-batch" inspect examples/universal_example.xlsx
    ;;
  test)
    # Sources in the project's style, so that no change carries another's reformatting.
    bash scripts/format.sh --check
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
    if [ "${ORVA_SKIP_SANITIZE:-}" != "1" ]; then
      # The core tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
      san_dir=${build_dir}-sanitize
      if [ ! -f "$san_dir/CMakeCache.txt" ]; then
        cmake -S . -B "$san_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVA_SANITIZE=ON -DORVA_GUI=OFF \
          ${CI:+-DORVA_WERROR=ON}
      fi
      cmake --build "$san_dir" -j "$jobs"
      ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$san_dir" --output-on-failure -j "$jobs" -L core
    fi
    ;;
  windows)
    install_windows_chain
    ORVA_JOBS=$jobs bash scripts/windows/build-suite.sh
    ORVA_JOBS=$jobs bash scripts/windows/run-tests.sh
    bash scripts/windows/build-installer.sh
    bash scripts/windows/test-installer.sh
    ;;
  *) echo "usage: $0 [build|start|test|package|windows]" >&2; exit 1 ;;
esac
