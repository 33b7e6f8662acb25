#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/, or $ORVA_BENCH_BUILD_DIR) and
# runs them once, printing the times and the ratios against their goals.
# Extra arguments go to orva-bench (Google Benchmark flags). Environment:
# ORVA_BENCH_SIZES (default 100000,200000,500000,1000000), ORVA_BENCH_ROWS
# (primary size, default 200000), ORVA_BENCH_REPS (default 5), ORVA_BENCH_FILE,
# ORVA_BENCH_CPUS (a taskset CPU list such as 0,1 or 0-3: the whole run, unzip
# included, is restricted to those CPUs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVA_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVA_BENCH=ON -DORVA_GUI=OFF -DORVA_TESTS=OFF >/dev/null
cmake --build "$build" --target orva-bench orva-bench-generate
if [ -n "${ORVA_BENCH_CPUS:-}" ]; then
  exec taskset -c "$ORVA_BENCH_CPUS" "$build/bench/orva-bench" "$@"
fi
exec "$build/bench/orva-bench" "$@"
