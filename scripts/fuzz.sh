#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer and leak detection), replays every committed
# regression input, then fuzzes the targets from their seed corpora.
#
# Usage: scripts/fuzz.sh [seconds]          short run: each target for the given
#                                           time (default 60), as many at once as
#                                           there are cores (CI: scripts/fuzz.sh 20)
#        scripts/fuzz.sh --long [seconds]   long run: every target at once for the
#                                           given time (default 600), the cores
#                                           shared out among them, and a summary
#                                           table of executions, coverage and
#                                           findings at the end
#        scripts/fuzz.sh --rates [seconds] [target...]
#                                           rates: each target (default every
#                                           one) for the given time (default 30)
#                                           from a copy of its committed seeds
#                                           only, each pinned to a core of its
#                                           own, then one table of exec/s (also
#                                           per second of processor time, what a
#                                           core of its own would give) and edges
#                                           (cov/ft) at the seeds and at the end
# Environment:
#   FUZZ_BUILD_DIR  build directory (default build-fuzz)
#   FUZZ_BUILD_JOBS parallel compile jobs (default: the cores)
#   FUZZ_JOBS       short run: targets fuzzed at the same time (default: the cores)
#   FUZZ_CPUS       rates: the cores to pin targets to, one target on each at a
#                   time (default: every core but the first)
#   FUZZ_CORES      long run: cores to share out (default: the cores)
#   FUZZ_TARGETS    names of the targets to run (default: every target built)
#   FUZZ_NICE       niceness of the fuzzing processes (default 0)
#   FUZZ_FOLDERS    program folders to build (default: every one that is there)
#   FUZZ_DATA       the real sample data (default ../shared/data beside the
#                   project); when it is there, pieces of it join each run's
#                   corpus, cut afresh for the run and never committed
# Findings land in $FUZZ_BUILD_DIR/findings/<target>/ with the fuzzer's log;
# the script then ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=short
case ${1:-} in
  --long) mode=long; shift ;;
  --rates) mode=rates; shift ;;
esac
case $mode in
  long) seconds=600 ;;
  rates) seconds=30 ;;
  *) seconds=60 ;;
esac
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
named_targets=("$@")
[ "$mode" = rates ] || [ ${#named_targets[@]} -eq 0 ] || { echo "fuzz: targets are named only with --rates" >&2; exit 2; }
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
cores=${FUZZ_CORES:-$(nproc)}
niceness=${FUZZ_NICE:-0}
data_dir=${FUZZ_DATA:-../shared/data}

bash scripts/setup.sh

# Only folders that are there take part (common is always built).
folders=()
for dir in ${FUZZ_FOLDERS:-msgbase grimvale tessaron corvane sequara pm scryvel tools}; do
  [ -f "$dir/CMakeLists.txt" ] && folders+=("$dir")
done
folders+=(fuzz)
folder_list=$(IFS=';'; echo "${folders[*]}")

CC=clang CXX=clang++ cmake -S . -B "$build_dir" \
  -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=ON -DVELMORA_WERROR=OFF \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link" \
  -DCMAKE_C_FLAGS="-O1 -g -fsanitize=fuzzer-no-link" \
  -DVELMORA_FOLDERS="$folder_list" >/dev/null
cmake --build "$build_dir" --target fuzz_targets -j "${FUZZ_BUILD_JOBS:-$(nproc)}"

targets=()
if [ ${#named_targets[@]} -gt 0 ]; then
  targets=("${named_targets[@]}")
elif [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for bin in "$build_dir"/fuzz/*_fuzz; do
    [ -x "$bin" ] && targets+=("$(basename "$bin" _fuzz)")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets were built" >&2; exit 1; }

# The targets work in a scratch directory of their own; in memory where possible.
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The programs print progress on their console; the fuzzer keeps its own
# output and the sanitizer reports on a copy of standard error.
common_flags=(-close_fd_mask=3 -timeout=20 -rss_limit_mb=2048)

for t in "${targets[@]}"; do
  [ -x "$build_dir/fuzz/${t}_fuzz" ] || { echo "fuzz: no target $t in $build_dir/fuzz" >&2; exit 2; }
done

# The cov and ft figures of a fuzzer's log line: "cov/ft".
edges_of() {
  sed -nE 's/.*cov: ([0-9]+) ft: ([0-9]+).*/\1\/\2/p' | tail -1
}

# Rates: how fast each target runs from its seeds alone, each on a core of
# its own, with the flags of the short run.
if [ "$mode" = rates ]; then
  command -v taskset >/dev/null || { echo "fuzz: --rates needs taskset (util-linux)" >&2; exit 2; }
  if [ -n "${FUZZ_CPUS:-}" ]; then
    read -r -a cpus <<<"$FUZZ_CPUS"
  else
    read -r -a cpus <<<"$(seq -s ' ' 1 $(( $(nproc) - 1 )))"
  fi
  [ ${#cpus[@]} -gt 0 ] || cpus=(0)
  rates_dir=$build_dir/rates
  rm -rf "$rates_dir"
  # The corpus copies in memory (TMPDIR) like the scratch directories, so that
  # a slow disk does not stall a target writing a new input.
  corpus_root=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-rates-XXXXXX")
  trap 'rm -rf "$corpus_root"' EXIT
  echo "fuzz: rates of ${#targets[@]} targets, $seconds s each, on cores ${cpus[*]}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  slot_pid=()
  for t in "${targets[@]}"; do
    slot=-1
    while [ "$slot" -lt 0 ]; do
      for i in "${!cpus[@]}"; do
        if [ -z "${slot_pid[$i]:-}" ] || ! kill -0 "${slot_pid[$i]}" 2>/dev/null; then
          slot=$i
          break
        fi
      done
      [ "$slot" -ge 0 ] || sleep 0.2
    done
    out=$rates_dir/$t
    corpus=$corpus_root/$t
    mkdir -p "$out" "$corpus"
    [ -d "fuzz/corpus/$t" ] && cp -r "fuzz/corpus/$t/." "$corpus/"
    largest=$(find "$corpus" -type f -printf '%s\n' | sort -n | tail -1)
    flags=("${common_flags[@]}" "-max_len=$(( ${largest:-0} > 8192 ? largest : 8192 ))"
           -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$(realpath "$out")/")
    [ -f "fuzz/dict/$t.dict" ] && flags+=("-dict=fuzz/dict/$t.dict")
    # The processor time too: on a shared machine a target gets less than its
    # core, and executions per second of processor time tell what it would
    # do on a core of its own.
    (
      TIMEFORMAT='%R %U %S'
      time taskset -c "${cpus[$slot]}" "$build_dir/fuzz/${t}_fuzz" "${flags[@]}" "$corpus" >"$out/fuzz.log" 2>&1
    ) 2>"$out/time" &
    slot_pid[$slot]=$!
  done
  wait || true
  echo "fuzz: load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-20s %6s %10s %8s %10s %12s %12s %8s\n' target seeds executions exec/s exec/cpu-s seeds:cov/ft end:cov/ft findings
  failed=0
  for t in "${targets[@]}"; do
    log=$rates_dir/$t/fuzz.log
    execs=$(sed -nE 's/^stat::number_of_executed_units:[[:space:]]+([0-9]+)/\1/p' "$log" | tail -1)
    rate=$(sed -nE 's/^stat::average_exec_per_sec:[[:space:]]+([0-9]+)/\1/p' "$log" | tail -1)
    seeds=$(grep -E 'INITED' "$log" | edges_of || true)
    end=$(grep -E '^#[0-9]+' "$log" | edges_of || true)
    found=$(find "$rates_dir/$t" -maxdepth 1 -type f -regextype egrep -regex '.*/(crash|leak|timeout|oom|slow-unit)-.*' | wc -l)
    [ "$found" -eq 0 ] && [ -n "$rate" ] || failed=1
    count=$(find "fuzz/corpus/$t" -type f 2>/dev/null | wc -l)
    per_cpu=$(awk -v n="${execs:-0}" 'NF == 3 && $2 + $3 > 0 { printf "%d", n / ($2 + $3) }' "$rates_dir/$t/time" 2>/dev/null || true)
    printf '%-20s %6s %10s %8s %10s %12s %12s %8s\n' "$t" "$count" "${execs:--}" "${rate:--}" "${per_cpu:--}" "${seeds:--}" "${end:--}" "$found"
  done
  for t in "${targets[@]}"; do
    awk -v t="$t" -v s="$seconds" 'NF == 3 && $1 > s + 10 + s / 2 {
      printf "fuzz: %s ran %d s for %d s asked: it was held up (exec/s is low, exec/cpu-s still holds)\n", t, $1, s }' \
      "$rates_dir/$t/time" 2>/dev/null || true
  done
  [ "$failed" -eq 0 ] || echo "fuzz: a target failed or found a fault (see $rates_dir/<target>/)" >&2
  exit "$failed"
fi

# Replays the committed inputs that once found a fault.
failed=0
for t in "${targets[@]}"; do
  dir=fuzz/regressions/$t
  [ -d "$dir" ] || continue
  mapfile -t inputs < <(find "$dir" -type f | sort)
  [ ${#inputs[@]} -gt 0 ] || continue
  if "$build_dir/fuzz/${t}_fuzz" "${common_flags[@]}" "${inputs[@]}" >"$build_dir/replay-$t.log" 2>&1; then
    echo "fuzz: $t replays ${#inputs[@]} regression inputs"
  else
    echo "fuzz: $t FAILS on a regression input (see $build_dir/replay-$t.log)" >&2
    failed=1
  fi
done

marker=$'\n%%%%\n'
piece_bytes=16384

# A piece of a text file: its first line, then the whole lines of about
# piece_bytes bytes from the offset on (none when the file is shorter).
text_piece() {
  local file=$1 offset=$2
  head -n 1 "$file"
  tail -c +"$((offset + 1))" "$file" | head -c "$piece_bytes" | sed '1d;$d' || true
}

# Writes pieces of the real data that fit the target into the directory.
add_real_data() {
  local t=$1 out=$2
  [ -d "$data_dir" ] || return 0
  local lists=() arcs=() file size
  for file in "$data_dir"/NODELIST.* "$data_dir"/*/NODELIST.*; do [ -f "$file" ] && lists+=("$file"); done
  for file in "$data_dir"/arc/*.arc; do [ -f "$file" ] && arcs+=("$file"); done
  case $t in
    grimvale_nodelist | grimvale_records | grimvale_run)
      for file in "${lists[@]}"; do
        size=$(stat -c %s "$file")
        head -c "$piece_bytes" "$file" | sed '$d' >"$out/real-$(basename "$file")-start"
        text_piece "$file" $((size / 2)) >"$out/real-$(basename "$file")-middle"
        text_piece "$file" $((size > piece_bytes ? size - piece_bytes : 0)) >"$out/real-$(basename "$file")-end"
      done
      ;;
    grimvale_nodediff)
      # Each difference file after the list it applies to.
      for file in "$data_dir"/*/NODEDIFF.*; do
        [ -f "$file" ] || continue
        local day=${file##*.} base
        base=$(find "$(dirname "$file")" -name 'NODELIST.*' | sort | awk -F. -v d="$day" '$NF + 0 < d + 0' | tail -1 || true)
        [ -n "$base" ] && { cat "$base"; printf '%s' "$marker"; cat "$file"; } >"$out/real-$(basename "$file")"
      done
      ;;
    arc_scan | tessaron_identify | tessaron_run)
      for file in "${arcs[@]}"; do cp "$file" "$out/real-$(basename "$file")"; done
      ;;
    pipe_reader | snoopserve_lines)
      # Nodelist lines as messages, a few dozen at a time.
      for file in "${lists[@]}"; do
        { head -n 48 "$file" | tail -n 24 | awk -v m="$marker" 'NR > 1 { printf "%s", m } { printf "%s", $0 }' || true; } \
          >"$out/real-$(basename "$file")-lines"
      done
      ;;
  esac
}

# The fuzzing flags of a target whose corpus is in the directory: its
# dictionary, and a length limit that takes the largest input.
target_flags() {
  local t=$1 work=$2 largest
  largest=$(find "$work" "fuzz/corpus/$t" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -1)
  echo "-max_len=$(( ${largest:-0} > 8192 ? largest : 8192 ))"
  [ -f "fuzz/dict/$t.dict" ] && echo "-dict=fuzz/dict/$t.dict"
  return 0
}

# Fuzzes one target from its seeds and the real data for the given time,
# with the given number of worker processes.
fuzz_one() {
  local t=$1 workers=$2
  local work=$build_dir/corpus/$t findings=$build_dir/findings/$t
  mkdir -p "$work" "$findings"
  # Absolute: a target is in its scratch directory when it fails.
  findings=$(realpath "$findings")
  add_real_data "$t" "$work"
  mapfile -t extra < <(target_flags "$t" "$work")
  local flags=("${common_flags[@]}" "${extra[@]}" -max_total_time="$seconds" -print_final_stats=1
               -artifact_prefix="$findings/")
  [ "$workers" -gt 1 ] && flags+=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  local seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  local status=0
  nice -n "$niceness" "$build_dir/fuzz/${t}_fuzz" "${flags[@]}" "$work" "${seeds[@]}" >"$findings/fuzz.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && ! ls "$findings" | grep -qE '^(crash|leak|timeout|oom|slow-unit)-'; then
    local stats
    stats=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$findings/fuzz.log" | tail -1 || true)
    echo "fuzz: $t ok: $stats"
  else
    echo "fuzz: $t FOUND A FAULT (see $findings/)" >&2
    return 1
  fi
}

# One line of the long run's summary: executions, their rate, edges at the
# seeds and at the end, the corpus and the findings of a target.
summary_line() {
  local t=$1 log=$build_dir/findings/$1/fuzz.log
  local first last execs rate corpus findings
  first=$(grep -m1 -oE 'cov: [0-9]+' "$log" | awk '{print $2}' || true)
  last=$(grep -E '^#[0-9]+' "$log" | grep -oE 'cov: [0-9]+' | tail -1 | awk '{print $2}' || true)
  execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  [ -n "$execs" ] || execs=$(grep -E '^#[0-9]+' "$log" | tail -1 | sed -E 's/^#([0-9]+).*/\1/' || true)
  rate=$(grep -E '^#[0-9]+' "$log" | grep -oE 'exec/s:? [0-9]+' | tail -1 | awk '{print $2}' || true)
  corpus=$(find "$build_dir/corpus/$t" -type f | wc -l)
  findings=$(find "$build_dir/findings/$t" -type f -regextype egrep -regex '.*/(crash|leak|timeout|oom|slow-unit)-.*' | wc -l)
  printf '%-22s %12s %8s %9s %9s %8s %8s\n' "$t" "${execs:--}" "${rate:--}" "${first:--}" "${last:--}" "$corpus" "$findings"
}

pids=()
if [ "$mode" = short ]; then
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
    fuzz_one "$t" 1 &
    pids+=($!)
  done
else
  # The cores shared out: every target at least one worker, the rest in turn.
  count=${#targets[@]}
  for i in "${!targets[@]}"; do
    workers=$(( cores / count + (i < cores % count ? 1 : 0) ))
    fuzz_one "${targets[$i]}" $(( workers > 0 ? workers : 1 )) &
    pids+=($!)
  done
fi
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
done

if [ "$mode" = long ]; then
  echo
  printf '%-22s %12s %8s %9s %9s %8s %8s\n' target executions exec/s "edges@0" edges corpus findings
  for t in "${targets[@]}"; do summary_line "$t"; done
fi
exit "$failed"
