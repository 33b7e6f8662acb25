#!/usr/bin/env bash
# Builds the drug-timeline benchmark in Release (build-bench-gui/, or
# $ORVA_BENCH_BUILD_DIR) with the application library, and runs it once.
# Extra arguments go to orva-bench-timeline (Google Benchmark flags).
# Environment: ORVA_BENCH_PATIENTS (5000), ORVA_BENCH_DELIVERIES (150000),
# ORVA_BENCH_REPS (5).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_build.sh"
bench_build build-bench-gui ON orva-bench-timeline
exec "$build/bench/orva-bench-timeline" "$@"
