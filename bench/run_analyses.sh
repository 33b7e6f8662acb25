#!/usr/bin/env bash
# Builds the analysis benchmarks in Release (build-bench-analyses/, or $ORVA_BENCH_BUILD_DIR, with
# the application, which the redraw benchmark needs) and runs them once: the adherence and cohort
# loads against the dashboard's load, then the adherence chart's redraws against a bare QCustomPlot.
# Environment as bench/run.sh: ORVA_BENCH_ROWS (default 200000), ORVA_BENCH_REPS (default 5),
# ORVA_BENCH_FILE.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_build.sh"
bench_build build-bench-analyses ON orva-bench-analyses orva-bench-redraw
"$build/bench/orva-bench-analyses" "$@"
exec "$build/bench/orva-bench-redraw"
