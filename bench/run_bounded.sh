#!/usr/bin/env bash
# The figures of "Commands in bounded memory" in docs/performance.md in one run, one part after
# the other on the same build: the peak memory of every command (bench/run_memory.sh) and the
# workbook writers against the load plus a bare write (bench/run_writers.sh), both at 200,000 and
# 1,000,000 records (ORVA_BENCH_SIZES, space-separated), then the load against `unzip -p` on 4 and
# on 2 cores (bench/run.sh under `taskset -c 0-3` and `taskset -c 0,1`, the load benchmarks only,
# ORVA_BENCH_REPS repetitions, default 3). About 30 minutes on a quiet machine.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
sizes=${ORVA_BENCH_SIZES:-"200000 1000000"}
for n in $sizes; do
  echo "== peak memory, $n records"
  ORVA_BENCH_RECORDS=$n bash "$here/run_memory.sh"
done
for n in $sizes; do
  echo "== writers, $n records"
  ORVA_BENCH_RECORDS=$n bash "$here/run_writers.sh"
done
for cpus in 0-3 0,1; do
  echo "== load / unzip on CPUs $cpus"
  ORVA_BENCH_CPUS=$cpus ORVA_BENCH_REPS=${ORVA_BENCH_REPS:-3} ORVA_BENCH_SIZES=${sizes// /,} \
    bash "$here/run.sh" --benchmark_filter='unzip|load'
done
