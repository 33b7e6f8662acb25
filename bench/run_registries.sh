#!/usr/bin/env bash
# Builds the registry browsers' benchmark in Release (build-bench/, or $ORVA_BENCH_BUILD_DIR) and
# runs it once. Extra arguments go to orva-bench-registries (Google Benchmark flags). Environment:
# ORVA_BENCH_ROWS (merged rows, default 100000), ORVA_BENCH_REPS (default 5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVA_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVA_BENCH=ON -DORVA_GUI=OFF -DORVA_TESTS=OFF >/dev/null
cmake --build "$build" --target orva-bench-registries -j 6
exec "$build/bench/orva-bench-registries" "$@"
