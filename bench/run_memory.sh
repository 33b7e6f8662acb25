#!/usr/bin/env bash
# Peak memory of whole orva-batch commands, each in a fresh process, against the uncompressed
# sheet XML of its input: builds the benchmarks in Release (build-bench/, or
# $ORVA_BENCH_BUILD_DIR), writes a universal file of N records (default 200000; ORVA_BENCH_RECORDS)
# a report list of as many reports and the two registries lists of as many rows, runs every command with --json (and with its workbook
# where it writes one) and prints one markdown row per command: peak resident memory, that ÷ the
# sheet XML, and the wall time ÷ the time of `inspect` (the dashboard's load) on the same file;
# then the peak of a run that reads nothing (the process's own memory, which the peaks include).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_build.sh"
bench_build build-bench OFF orva-batch orva-bench-generate orva-bench-pv orva-bench-registries
n=${ORVA_BENCH_RECORDS:-200000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/orva-bench-generate" u.xlsx "$n" >/dev/null
ORVA_BENCH_KEEP=1 ORVA_BENCH_REPORTS="$n" "$build/bench/orva-bench-pv" --benchmark_filter=read \
  2>pv.log >/dev/null || true
pv_file=$(sed -n 's/^Generating .* into \(.*\) \.\.\.$/\1/p' pv.log)
mv "$pv_file" adr.xlsx
rm -rf "$(dirname "$pv_file")"
ORVA_BENCH_WRITE_DIR=. ORVA_BENCH_ROWS="$n" "$build/bench/orva-bench-registries" 2>/dev/null
sheet_bytes() {  # the sheet XML of every file of a '+'-separated list, added up
  local total=0 f
  for f in ${1//+/ }; do total=$((total + $(unzip -l "$f" xl/worksheets/sheet1.xml | awk 'NR==4 {print $1}'))); done
  echo "$total"
}
batch="$build/orva-batch"
run() {  # FILE LABEL ARGS...: prints "peak_kib seconds"
  local file=$1; shift
  /usr/bin/time -f "%M %e" -o time.txt "$batch" "$@" >/dev/null 2>&1 || true
  cat time.txt | tail -1
}
load_s=$(run u.xlsx inspect u.xlsx --json | awk '{print $2}')
printf '| command (%s records) | peak MiB | ÷ sheet XML | time | ÷ load |\n|---|---:|---:|---:|---:|\n' "$n"
while IFS='|' read -r file args; do
  [ -n "$file" ] || continue
  read -r kib secs < <(run "$file" $args)
  xml=$(sheet_bytes "$file")
  awk -v k="$kib" -v x="$xml" -v s="$secs" -v l="$load_s" -v a="$args" \
    'BEGIN { printf "| %s | %.0f | %.2f | %.2f s | %.1f× |\n", a, k/1024, k*1024/x, s, s/l }'
done <<'LIST'
u.xlsx|inspect u.xlsx --json
u.xlsx|read u.xlsx --json
u.xlsx|enrolment u.xlsx --json
u.xlsx|ttd u.xlsx --gap 60 --closing 31-12-2024 --km --json
u.xlsx|ttd u.xlsx --gap 60 --closing 31-12-2024 --xlsx out.xlsx --json
u.xlsx|timeline u.xlsx --json
u.xlsx|adherence u.xlsx --json
u.xlsx|adherence u.xlsx --xlsx out.xlsx --json
u.xlsx|cohort u.xlsx --json
u.xlsx|adherence-deliveries u.xlsx --json
u.xlsx|adherence-deliveries u.xlsx --xlsx out.xlsx --json
u.xlsx|group u.xlsx --group-by code,drug_id --max dos --sum mg --out out.xlsx --json
u.xlsx|pseudonymise u.xlsx --out out.xlsx --json
u.xlsx|join u.xlsx u.xlsx --key1 code --key2 code --group code --sum mg --out out.xlsx --json
adr.xlsx|adr adr.xlsx --json
adr.xlsx|adr adr.xlsx --xlsx out.xlsx --json
adr.xlsx|adr adr.xlsx --drug1 amoxicillina --exclude-concomitants --xlsx out.xlsx --json
chiusi.xlsx+attivi.xlsx|registries chiusi.xlsx --attivi attivi.xlsx --json
LIST
read -r kib _ < <(run none.xlsx inspect none.xlsx --json)
awk -v k="$kib" 'BEGIN { printf "\nPeak of a run that reads nothing (inspect of a missing file): %.1f MiB\n", k/1024 }'
