#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/, or $ORVA_BENCH_BUILD_DIR) and runs the protocol
# tool's benchmark once, printing the times and the ratios against their goals. Extra arguments
# go to orva-bench-pv (Google Benchmark flags). Environment: ORVA_BENCH_REPORTS (default 20000),
# ORVA_BENCH_REPS (default 5), ORVA_BENCH_KEEP.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_build.sh"
bench_build build-bench OFF orva-bench-pv
if [ $# -gt 0 ]; then exec "$build/bench/orva-bench-pv" "$@"; fi
# Two groups, each interleaved within itself: the exports leave a heap of freed megabytes behind
# that slows the reads interleaved with them (read: 0.3 s alone, 0.9 s among the exports).
"$build/bench/orva-bench-pv" --benchmark_filter='read|expand|load|filter'
exec "$build/bench/orva-bench-pv" --benchmark_filter='xlsx|pdf'
