#!/usr/bin/env bash
# Runs a Windows program of the suite under Wine, as ctest's emulator and for the checks: the
# compiler's runtime and the prefix's DLLs on the search path, Qt offscreen, Wine quiet.
#   wine-run.sh PROGRAM.exe [ARGS...]
# ORVA_MINGW_PREFIX names the prefix; WINEPREFIX the Wine prefix (default: a private one in the cache).
set -euo pipefail
prefix=${ORVA_MINGW_PREFIX:?ORVA_MINGW_PREFIX names the MinGW prefix}
export WINEPREFIX=${WINEPREFIX:-${ORVA_MINGW_CACHE:-/var/cache/orva-mingw}/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Wine passes no QT_* variable on: WINE-prefixed ones arrive without the prefix.
export WINEQT_QPA_PLATFORM=${WINEQT_QPA_PLATFORM:-offscreen}
to_win() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(to_win "$prefix/bin");$(to_win /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(to_win /usr/x86_64-w64-mingw32/lib)"
exec /usr/lib/wine/wine64 "$@"
