#!/usr/bin/env bash
# Builds the registry browsers' benchmark in Release (build-bench/, or $ORVA_BENCH_BUILD_DIR) and
# runs it once. Extra arguments go to orva-bench-registries (Google Benchmark flags). Environment:
# ORVA_BENCH_ROWS (merged rows, default 100000), ORVA_BENCH_REPS (default 5).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_build.sh"
bench_build build-bench OFF orva-bench-registries
exec "$build/bench/orva-bench-registries" "$@"
