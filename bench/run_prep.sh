#!/usr/bin/env bash
# Builds the data-preparation benchmark in Release (build-bench/, or
# $ORVA_BENCH_BUILD_DIR) and runs it once, printing the times and the ratios
# against their goals. Extra arguments go to orva-bench-prep (Google Benchmark
# flags). Environment: ORVA_BENCH_ROWS (default 200000), ORVA_BENCH_RECORDS
# (default 20000), ORVA_BENCH_REPS (default 5), ORVA_BENCH_FILE.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_build.sh"
bench_build build-bench OFF orva-bench-prep
exec "$build/bench/orva-bench-prep" "$@"
