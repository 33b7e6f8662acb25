#!/usr/bin/env bash
# Builds the drug-timeline benchmark in Release (build-bench-gui/, or
# $ORVA_BENCH_BUILD_DIR) with the application library, and runs it once.
# Extra arguments go to orva-bench-timeline (Google Benchmark flags).
# Environment: ORVA_BENCH_PATIENTS (5000), ORVA_BENCH_DELIVERIES (150000),
# ORVA_BENCH_REPS (5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVA_BENCH_BUILD_DIR:-$root/build-bench-gui}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVA_BENCH=ON -DORVA_GUI=ON -DORVA_TESTS=OFF >/dev/null
cmake --build "$build" -j6 --target orva-bench-timeline
exec "$build/bench/orva-bench-timeline" "$@"
