#!/usr/bin/env bash
# Builds the benchmark of adherence from the deliveries in Release (build-bench-adherence/, or
# $ORVA_BENCH_BUILD_DIR) and runs it once on 200k rows and once on 1M rows: the command's work
# against the dashboard's load of the same file, and the time per thousand rows of both sizes.
# Environment as bench/run.sh: ORVA_BENCH_REPS (default 5), ORVA_BENCH_FILE (one given file instead).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_build.sh"
bench_build build-bench-adherence OFF orva-bench-adherence-deliveries
if [ -n "${ORVA_BENCH_FILE:-}" ]; then
  exec "$build/bench/orva-bench-adherence-deliveries" "$@"
fi
for rows in 200000 1000000; do
  ORVA_BENCH_ROWS=$rows "$build/bench/orva-bench-adherence-deliveries" "$@"
done
