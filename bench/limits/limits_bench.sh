#!/usr/bin/env bash
# Bounded resources: each program fed an input far beyond everyday sizes must
# finish, or stop with a clear message, in memory that does not grow with the
# input beyond what the design keeps. Prints, for each case, the exit status,
# the program's last console line, the time and the peak resident memory.
# Asserts nothing.
#
#   grimvale  a nodelist of 1,000,000 lines, every output on
#   corvane   an AREAS.BBS of 100,000 lines (the table keeps 500 areas)
#   tessaron  an ARC archive of 100,000 members, sorted (the member table
#             grows with the archive, 20-odd bytes and a name per member)
#   tessaron  an ARC archive whose header claims a 2 GB member
#   scryvel   a snoop server flooding the viewer for a minute (headless); the
#             history keeps at most its configured number of lines
#
# Usage: bench/limits/limits_bench.sh [build directory] [flood seconds]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
flood_seconds=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a program under /usr/bin/time and prints one result line.
measure() {  # name, directory, program, arguments...
  local name=$1 dir=$2
  shift 2
  local status=0
  (cd "$dir" && /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt") || status=$?
  local last
  last=$(tr '\r' '\n' <"$work/out.txt" | grep -v '^\s*$' | tail -1 || true)
  read -r seconds peak_kb < <(tail -1 "$work/time.txt")
  printf '%-36s status %-3s %8ss  peak %7.1f MB  last line: %s\n' "$name" "$status" "$seconds" \
    "$(echo "$peak_kb / 1024" | bc -l)" "$last"
}

have() { [ -x "$build/$1" ]; }

if have grimvale/grimvale; then
  mkdir -p "$work/nodelist"
  awk 'BEGIN {
    printf ";A Limits Nodelist -- Day number 100 : 0\r\n"
    for (i = 1; i < 1000000; i++) {
      if (i % 100000 == 1)     printf "Zone,%d,Zone_%d,Somewhere,Zone_Sysop,1-555-555-%04d,9600,CM\r\n", ++z, z, z
      else if (i % 5000 == 2)  printf "Region,%d,Region_%d,Somewhere,Region_Sysop,1-555-556-%04d,9600,CM\r\n", ++r, r, r
      else if (i % 100 == 3)   printf "Host,%d,Net_%d,Some_City,Host_Sysop,1-555-557-%04d,9600,CM,XA\r\n", ++h, h, h % 10000
      else                     printf ",%d,Board_%d,City_%d,Sysop_%d,1-%03d-555-%04d,9600,CM,XA\r\n", i % 30000, i, i % 97, i, i % 900 + 100, i % 10000
    }
  }' >"$work/nodelist/NODELIST.100"
  printf 'node 1:1/1\nversion6\nversion5\nquillist\ntbbslist\nquickbbslist\nfidoprn\nfidotxt\ninterlist\n' \
    >"$work/nodelist/GRIMVALE.CFG"
  measure "grimvale, 1,000,000 lines" "$work/nodelist" "$build/grimvale/grimvale" /nNODELIST.100
  ls -l "$work/nodelist" | awk 'NR > 1 { printf "    %-14s %12d bytes\n", $9, $5 }'
  # The sysop list is sorted in memory: without it, what the compile itself keeps.
  sed -i 's/^interlist$/nouserlist/' "$work/nodelist/GRIMVALE.CFG"
  measure "grimvale, same without sysop list" "$work/nodelist" "$build/grimvale/grimvale" /nNODELIST.100
  rm -rf "$work/nodelist"
fi

if have corvane/corvane; then
  mkdir -p "$work/areas/MSGS"
  printf 'origin line\r\n' >"$work/areas/AREAS.BBS"
  awk 'BEGIN { for (i = 0; i < 100000; i++) printf "MSGS TAG%d\r\n", i }' >>"$work/areas/AREAS.BBS"
  printf 'TAG1\r\nTAG99999\r\n' >"$work/areas/AREAS.LST"
  measure "corvane, AREAS.BBS 100,000 lines" "$work/areas" "$build/corvane/corvane" -f AREAS.LST -q
  awk 'BEGIN { for (i = 0; i < 100000; i++) printf "NOWHERE%d TAG%d\r\n", i, i }' >"$work/areas/AREAS.BBS"
  measure "corvane, 100,000 unusable lines" "$work/areas" "$build/corvane/corvane" -f AREAS.LST -q
  rm -rf "$work/areas"
fi

if have tessaron/tessaron; then
  mkdir -p "$work/arc"
  printf 'BEGIN TESSARON\nARC 9 "" "" true %%3\nEND TESSARON\n' >"$work/arc/TESSARON.CFG"
  python3 - "$work/arc" <<'PY'
import struct, sys
def member(name, date, time, data, claimed=None):
    size = len(data) if claimed is None else claimed
    return (bytes([0x1A, 2]) + name.encode().ljust(13, b'\0') + struct.pack('<iHHHi', size, date, time, 0, size)
            + data)
out = bytearray()
for i in range(100000):  # newest first: the sort has to move every member
    out += member('M%07d.PKT' % i, 0x5000 + (99999 - i) // 1000, (99999 - i) % 1000 * 16, b'0123456789')
out += b'\x1a\x00'
open(sys.argv[1] + '/BIG.ARC', 'wb').write(out)
open(sys.argv[1] + '/HUGE.ARC', 'wb').write(member('HUGE.PKT', 0x5000, 0, b'tiny', claimed=0x7FFFFFFF) + b'\x1a\x00')
PY
  measure "tessaron, ARC of 100,000 members" "$work/arc" "$build/tessaron/tessaron" BIG.ARC -CTESSARON.CFG -Q
  measure "tessaron, ARC claiming a 2 GB member" "$work/arc" "$build/tessaron/tessaron" HUGE.ARC -CTESSARON.CFG -Q
  rm -rf "$work/arc"
fi

if have scryvel/scryvel && have tools/snoopserve/snoopserve; then
  export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
  # On a display of its own (Xvfb) the viewer draws as it does for a user; the
  # headless backend would keep every drawing operation for its tests.
  xvfb=
  if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    for ((i = 0; i < 100; i++)); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$work/display")
    backend="Xvfb"
  else
    export PM_BACKEND=headless
    backend="headless, which records every drawing operation"
  fi
  # A slot table directory open to others is refused, so the viewer takes no
  # slot and starts with its defaults instead of asking for a pipe name.
  mkdir -p "$XDG_RUNTIME_DIR/os2"
  chmod 0777 "$XDG_RUNTIME_DIR/os2"
  pipe='\PIPE\LIMITS'
  yes 'A line of the flooding snoop server, long enough to be a real line of text' |
    "$build/tools/snoopserve/snoopserve" -p "$pipe" >/dev/null 2>&1 &
  server=$!
  "$build/scryvel/scryvel" "$pipe" >/dev/null 2>&1 &
  viewer=$!
  for ((s = 1; s <= flood_seconds; s++)); do
    sleep 1
    if ((s % 15 == 0)) && [ -r "/proc/$viewer/status" ]; then
      printf '    viewer after %3ds: resident %s\n' "$s" "$(awk '/VmRSS/ { print $2, $3 }' "/proc/$viewer/status")"
    fi
  done
  if [ -r "/proc/$viewer/status" ]; then
    printf '%-34s running after %ss on %s, peak %s, %s threads (2 when the reader runs)\n' "scryvel, flooded" \
      "$flood_seconds" "$backend" "$(awk '/VmHWM/ { print $2, $3 }' "/proc/$viewer/status")" \
      "$(awk '/Threads/ { print $2 }' "/proc/$viewer/status")"
  else
    echo "scryvel, flooded: the viewer ended before the flood did"
  fi
  kill "$viewer" "$server" $xvfb 2>/dev/null || true
  wait "$viewer" "$server" $xvfb 2>/dev/null || true
fi
