#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the X11 tests (CTest label x11: every test added with
# velmora_add_x11_test) over and over on one and on two cores, to find tests
# that race the program they drive before CI's small machine does. CI runs the
# suite once; this loop is for developers before they stop.
#
# Usage: scripts/stress-x11.sh [options] [runs]      runs: default 50
#   --build-dir DIR   test the build in DIR (default: $BUILD_DIR, else build/,
#                     configured with scripts/build.sh when it does not exist)
#   --no-build        run the tests as built, without bringing DIR up to date
#   --whole-suite     second round: the whole suite under -j2, not the x11 label
#
# Round 1: `runs` times  taskset -c 0   ctest -L x11        (one core, in turn)
# Round 2: `runs` times  taskset -c 0,1 ctest -L x11 -j2    (two cores, two at once)
# Round 2 runs the x11 label by default: that keeps 50 runs to minutes, and two
# X11 tests at once, each with its own Xvfb and program, are what load the two
# cores most. --whole-suite puts the other tests beside them as CI does.
# Stops after the first run with a failure and shows its failed tests with
# their output; otherwise prints one summary line of the runs that passed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=50
build_dir="${BUILD_DIR:-build}"
build=1
whole_suite=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --build-dir=*) build_dir="${1#*=}"; shift ;;
    --no-build) build=0; shift ;;
    --whole-suite) whole_suite=1; shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *[!0-9]*|'') echo "stress-x11: unknown argument \"$1\" (see --help)" >&2; exit 2 ;;
    *) runs="$1"; shift ;;
  esac
done
[ "$runs" -ge 1 ] || { echo "stress-x11: runs must be at least 1" >&2; exit 2; }

if [ "$build" -eq 1 ]; then
  if [ -f "$build_dir/CMakeCache.txt" ]; then
    cmake --build "$build_dir" -j "$(nproc)"
  elif [ "$build_dir" = build ]; then
    bash scripts/build.sh
  else
    echo "stress-x11: $build_dir is not a configured build directory" >&2
    exit 2
  fi
fi

count=$(ctest --test-dir "$build_dir" -N -L x11 | sed -n 's/^Total Tests: //p')
if [ -z "$count" ] || [ "$count" -eq 0 ]; then
  echo "stress-x11: no tests labelled x11 in $build_dir (is pm/ among its folders?)" >&2
  exit 2
fi

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

two_cores="0,1"
if [ "$(nproc --all)" -lt 2 ]; then
  two_cores="0"
  echo "stress-x11: one CPU only; round 2 runs -j2 on that one" >&2
fi
second_label=(-L x11)
second_what="x11 tests"
if [ "$whole_suite" -eq 1 ]; then
  second_label=()
  second_what="whole suite"
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# round <name> <cpus> <ctest arguments...>: `runs` runs, stops at a failure.
round() {
  local name="$1" cpus="$2"
  shift 2
  local i
  for ((i = 1; i <= runs; i++)); do
    if ! taskset -c "$cpus" ctest --test-dir "$build_dir" --output-on-failure "$@" >"$log" 2>&1; then
      # Everything but the tests that passed: the failed ones with their output.
      grep -v ' Passed ' "$log" | tail -300 >&2
      echo "stress-x11: run $i of $runs $name FAILED (above)" >&2
      echo "stress-x11: $((i - 1)) of $runs runs passed $name before the failure" >&2
      return 1
    fi
    if [ -t 1 ]; then
      printf '\r%s: %d/%d' "$name" "$i" "$runs"
      [ "$i" -eq "$runs" ] && printf '\n'
    elif [ $((i % 10)) -eq 0 ] || [ "$i" -eq "$runs" ]; then
      echo "$name: $i/$runs"
    fi
  done
}

start=$(date +%s)
round "on one core (taskset -c 0, ctest -L x11)" 0 -L x11
round "on cores $two_cores (ctest -j2, $second_what)" "$two_cores" -j2 "${second_label[@]}"
echo "stress-x11: all passed: $runs/$runs runs of $count x11 tests on one core," \
  "$runs/$runs runs under -j2 on cores $two_cores ($second_what), in $(($(date +%s) - start)) s"
