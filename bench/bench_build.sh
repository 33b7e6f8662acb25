# Sourced by the bench/run*.sh scripts: bench_build DEFAULT_DIR GUI TARGET... configures the
# benchmarks in Release in $ORVA_BENCH_BUILD_DIR (or DEFAULT_DIR under the source root), with the
# application when GUI is ON, builds the targets and leaves the folder in $build.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench_build() {
  local default=$1 gui=$2
  shift 2
  build="${ORVA_BENCH_BUILD_DIR:-$root/$default}"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORVA_BENCH=ON -DORVA_GUI="$gui" -DORVA_TESTS=OFF >/dev/null
  cmake --build "$build" -j"${ORVA_BENCH_JOBS:-6}" --target "$@"
}
