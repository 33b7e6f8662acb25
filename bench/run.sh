#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/, or $ORVA_BENCH_BUILD_DIR) and
# runs them once, printing the times and the ratios against their goals.
# Extra arguments go to orva-bench (Google Benchmark flags). Environment:
# ORVA_BENCH_SIZES (default 100000,200000,500000,1000000), ORVA_BENCH_ROWS
# (primary size, default 200000), ORVA_BENCH_REPS (default 5), ORVA_BENCH_FILE,
# ORVA_BENCH_CPUS (a taskset CPU list such as 0,1 or 0-3: the whole run, unzip
# included, is restricted to those CPUs).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_build.sh"
bench_build build-bench OFF orva-bench orva-bench-generate
if [ -n "${ORVA_BENCH_CPUS:-}" ]; then
  exec taskset -c "$ORVA_BENCH_CPUS" "$build/bench/orva-bench" "$@"
fi
exec "$build/bench/orva-bench" "$@"
