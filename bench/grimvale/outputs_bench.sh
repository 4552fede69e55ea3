#!/usr/bin/env bash
# What each output family costs in a whole grimvale run on the 30,000-line
# benchmark list (the list and configuration that grimvale_bench generates).
#
# For the run with no optional output (only NODELIST.BBS and NODELIST.FON),
# for each output keyword on its own and for every output at once, it prints
# the wall time (best of several tries), the peak resident memory, the bytes
# written, the time cat takes to write the same bytes into a fresh directory,
# and the ratio of the two. Prints figures only; asserts nothing.
#
# Usage: bench/grimvale/outputs_bench.sh [build-dir] [tries]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tries=${2:-5}
grimvale=$build/grimvale/grimvale
generator=$build/bench/grimvale/grimvale_bench
for program in "$grimvale" "$generator"; do
  [ -x "$program" ] || { echo "$program not found (build grimvale and grimvale_bench first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# grimvale_bench leaves its last (30,000-line) list and configuration here.
GRIMVALE_BENCH_DIR=$work/list "$generator" "$grimvale" 1 > /dev/null
[ -f "$work/list/NODELIST.100" ] || { echo "the generator left no list in $work/list" >&2; exit 1; }

keywords="version6 version5 quillist tbbslist quickbbslist fidoprn fidotxt interlist"
# The configuration without any optional output keyword.
grep -v -i -E "^($(echo $keywords | tr ' ' '|'))" "$work/list/GRIMVALE.CFG" > "$work/base.cfg"

now_ns() { date +%s%N; }

# Runs grimvale in a fresh directory with the given configuration; prints
# "<best ms> <peak KB> <output bytes>".
measure_grimvale() {
  local cfg=$1 best="" peak=0 bytes=0
  for _ in $(seq "$tries"); do
    local dir=$work/run
    rm -rf "$dir" && mkdir "$dir"
    cp "$work/list/NODELIST.100" "$dir/" && cp "$cfg" "$dir/GRIMVALE.CFG"
    local start end ms kb
    start=$(now_ns)
    (cd "$dir" && /usr/bin/time -f "%M" -o "$work/time.out" "$grimvale" /nNODELIST.100 > /dev/null 2>&1)
    end=$(now_ns)
    ms=$(( (end - start) / 1000 ))
    kb=$(tail -n 1 "$work/time.out")
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
    bytes=$(find "$dir" -maxdepth 1 -type f ! -name NODELIST.100 ! -name GRIMVALE.CFG -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  done
  echo "$best $peak $bytes"
}

# cat writing the given number of bytes (the outputs of the last run) into a fresh directory.
measure_cat() {
  local best=""
  local files
  files=$(find "$work/run" -maxdepth 1 -type f ! -name NODELIST.100 ! -name GRIMVALE.CFG | sort)
  for _ in $(seq "$tries"); do
    rm -rf "$work/copy" && mkdir "$work/copy"
    local start end us
    start=$(now_ns)
    # shellcheck disable=SC2086
    cat $files > "$work/copy/ALL.OUT"
    end=$(now_ns)
    us=$(( (end - start) / 1000 ))
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  echo "$best"
}

echo "grimvale outputs benchmark: 30,000-line list, best of $tries"
echo
printf "%-14s %10s %9s %11s %10s %7s\n" "outputs" "grimvale" "peak RSS" "out bytes" "cat same" "ratio"
report() {
  local name=$1 cfg=$2
  read -r us kb bytes < <(measure_grimvale "$cfg")
  local cat_us
  cat_us=$(measure_cat)
  awk -v n="$name" -v us="$us" -v kb="$kb" -v b="$bytes" -v c="$cat_us" \
    'BEGIN { printf "%-14s %8.1fms %7dKB %11d %8.1fms %6.1fx\n", n, us / 1000, kb, b, c / 1000, (c > 0 ? us / c : 0) }'
}
report "BBS+FON only" "$work/base.cfg"
for keyword in $keywords; do
  { cat "$work/base.cfg"; printf '%s\r\n' "$keyword"; } > "$work/one.cfg"
  report "+ $keyword" "$work/one.cfg"
done
report "every output" "$work/list/GRIMVALE.CFG"
