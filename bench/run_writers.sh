#!/usr/bin/env bash
# Each orva-batch command that writes a workbook, against the load of its input plus one bare
# libxlsxwriter write of the same cells, side by side in one run: builds the benchmarks in Release
# (build-bench/, or $ORVA_BENCH_BUILD_DIR), writes a universal file of N records (default 200000;
# ORVA_BENCH_RECORDS) and a report list of as many reports, then, ORVA_BENCH_REPS times (default 3)
# with the commands in a new random order each time, runs
#   - the command with its workbook (wall time of the whole process),
#   - the load alone: `inspect` on the same input (both inputs for join); for adr the same command
#     without its workbook,
#   - orva-bench-bare-write on the workbook the command wrote (only the write is timed),
# and prints one markdown row per command with the medians and command ÷ (load + bare write),
# goal ≤ 2×.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_build.sh"
bench_build build-bench OFF orva-batch orva-bench-generate orva-bench-pv orva-bench-bare-write
n=${ORVA_BENCH_RECORDS:-200000}
reps=${ORVA_BENCH_REPS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/orva-bench-generate" u.xlsx "$n" >/dev/null
ORVA_BENCH_KEEP=1 ORVA_BENCH_REPORTS="$n" "$build/bench/orva-bench-pv" --benchmark_filter=read \
  2>pv.log >/dev/null || true
pv_file=$(sed -n 's/^Generating .* into \(.*\) \.\.\.$/\1/p' pv.log)
mv "$pv_file" adr.xlsx
rm -rf "$(dirname "$pv_file")"
batch="$build/orva-batch"

ms() {  # ARGS...: wall milliseconds of one orva-batch run (output discarded)
  local start end
  start=$(date +%s%N)
  "$batch" "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A sheet holds 1,048,576 rows: past 209,715 reports of 5 reactions the whole protocol list does
# not fit (the command says so and writes nothing), and the workbook is that of one drug's rows.
adr_rows=""
if ((n * 5 > 1048575)); then adr_rows="--drug1 amoxicillina --exclude-concomitants "; fi
# name|command|load (';' between the runs that make it)
commands=(
  "ttd|ttd u.xlsx --gap 60 --closing 31-12-2024 --xlsx out.xlsx|inspect u.xlsx --json"
  "adherence|adherence u.xlsx --xlsx out.xlsx|inspect u.xlsx --json"
  "adherence-deliveries|adherence-deliveries u.xlsx --xlsx out.xlsx|inspect u.xlsx --json"
  "group|group u.xlsx --group-by code,drug_id --max dos --sum mg --out out.xlsx|inspect u.xlsx --json"
  "pseudonymise|pseudonymise u.xlsx --out out.xlsx|inspect u.xlsx --json"
  "join|join u.xlsx u.xlsx --key1 code --key2 code --group code --sum mg --out out.xlsx|inspect u.xlsx --json;inspect u.xlsx --json"
  "adr|adr adr.xlsx ${adr_rows}--xlsx out.xlsx|adr adr.xlsx ${adr_rows% }"
)
for ((rep = 1; rep <= reps; rep++)); do
  for i in $(seq 0 $((${#commands[@]} - 1)) | shuf); do
    IFS='|' read -r name cmd load <<<"${commands[$i]}"
    rm -f out.xlsx
    # shellcheck disable=SC2086
    ms $cmd >>"$name.cmd"
    [ -s out.xlsx ] || { echo "$name: no workbook written" >&2; exit 1; }
    "$build/bench/orva-bench-bare-write" out.xlsx bare.xlsx >>"$name.bare"
    total=0
    IFS=';' read -ra parts <<<"$load"
    for part in "${parts[@]}"; do
      # shellcheck disable=SC2086
      total=$((total + $(ms $part)))
    done
    echo "$total" >>"$name.load"
  done
done
printf '| command (%s records, median of %s) | command | load | bare write | ÷ (load + bare write) |\n' "$n" "$reps"
printf '|---|---:|---:|---:|---:|\n'
for entry in "${commands[@]}"; do
  IFS='|' read -r name cmd load <<<"$entry"
  c=$(median <"$name.cmd")
  l=$(median <"$name.load")
  b=$(median <"$name.bare")
  awk -v a="$cmd" -v c="$c" -v l="$l" -v b="$b" \
    'BEGIN { printf "| %s | %.2f s | %.2f s | %.2f s | %.2f× |\n", a, c/1000, l/1000, b/1000, c/(l+b) }'
done
