#!/usr/bin/env bash
# Builds the analysis benchmarks in Release (build-bench-analyses/, or $ORVA_BENCH_BUILD_DIR, with
# the application, which the redraw benchmark needs) and runs them once: the adherence and cohort
# loads against the dashboard's load, then the adherence chart's redraws against a bare QCustomPlot.
# Environment as bench/run.sh: ORVA_BENCH_ROWS (default 200000), ORVA_BENCH_REPS (default 5),
# ORVA_BENCH_FILE.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVA_BENCH_BUILD_DIR:-$root/build-bench-analyses}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVA_BENCH=ON -DORVA_GUI=ON -DORVA_TESTS=OFF >/dev/null
cmake --build "$build" --target orva-bench-analyses orva-bench-redraw
"$build/bench/orva-bench-analyses" "$@"
exec "$build/bench/orva-bench-redraw"
