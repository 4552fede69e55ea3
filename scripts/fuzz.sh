#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer), replays every committed regression input, then
# fuzzes each target for the given time from its seed corpus.
#
# Usage: scripts/fuzz.sh [seconds]      (default 60 seconds a target)
# Environment:
#   FUZZ_BUILD_DIR  build directory (default build-fuzz)
#   FUZZ_JOBS       targets fuzzed at the same time (default: the number of cores)
#   FUZZ_TARGETS    names of the targets to run (default: every target built)
#   FUZZ_NICE       niceness of the fuzzing processes (default 0)
#   FUZZ_FOLDERS    program folders to build (default: every one that is there)
# Findings land in $FUZZ_BUILD_DIR/findings/<target>/ with the fuzzer's log;
# the script then ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
seconds=${1:-60}
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
niceness=${FUZZ_NICE:-0}

# Only folders that are there take part (common is always built).
folders=()
for dir in ${FUZZ_FOLDERS:-msgbase grimvale tessaron corvane sequara pm scryvel}; do
  [ -f "$dir/CMakeLists.txt" ] && folders+=("$dir")
done
folders+=(fuzz)
folder_list=$(IFS=';'; echo "${folders[*]}")

CC=clang CXX=clang++ cmake -S . -B "$build_dir" \
  -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=ON -DVELMORA_WERROR=OFF \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link" \
  -DCMAKE_C_FLAGS="-O1 -g -fsanitize=fuzzer-no-link" \
  -DVELMORA_FOLDERS="$folder_list" >/dev/null
cmake --build "$build_dir" --target fuzz_targets -j "$(nproc)"

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for bin in "$build_dir"/fuzz/*_fuzz; do
    [ -x "$bin" ] && targets+=("$(basename "$bin" _fuzz)")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets were built" >&2; exit 1; }

# The targets work in a scratch directory of their own; in memory where possible.
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The programs print progress on their console; the fuzzer keeps its own
# output and the sanitizer reports on a copy of standard error.
common_flags=(-close_fd_mask=3 -timeout=20 -rss_limit_mb=2048)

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

# Fuzzes one target from its seeds for the given time.
fuzz_one() {
  local t=$1
  local work=$build_dir/corpus/$t findings=$build_dir/findings/$t
  mkdir -p "$work" "$findings"
  local flags=("${common_flags[@]}" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1
               -artifact_prefix="$findings/")
  [ -f "fuzz/dict/$t.dict" ] && flags+=(-dict="fuzz/dict/$t.dict")
  local seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  if nice -n "$niceness" "$build_dir/fuzz/${t}_fuzz" "${flags[@]}" "$work" "${seeds[@]}" >"$findings/fuzz.log" 2>&1; then
    local stats
    stats=$(grep -E '^#[0-9]+.*DONE' "$findings/fuzz.log" | tail -1 || true)
    echo "fuzz: $t ok: $stats"
  else
    echo "fuzz: $t FOUND A FAULT (see $findings/)" >&2
    return 1
  fi
}

pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  fuzz_one "$t" &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
done
exit "$failed"
