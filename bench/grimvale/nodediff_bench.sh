#!/usr/bin/env bash
# Benchmark of the difference step and of a compile with the indexed files on.
#
# Generates a 30,000-line nodelist and a difference file that copies it with a
# few hundred delete and add commands, then reports, in the same run:
#   - the time of grimvale applying the difference file (a whole run whose
#     compile step is trivial), next to cp of the same list;
#   - the time of compiling the new list with NODELIST.DAT, .SYS, .EXT and .IDX on.
# Each figure is the best of several tries. Prints figures only; asserts nothing.
#
# Usage: bench/grimvale/nodediff_bench.sh [path/to/grimvale] [lines]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
grimvale=${1:-$root/build/grimvale/grimvale}
lines=${2:-30000}
tries=5
[ -x "$grimvale" ] || { echo "grimvale binary not found at $grimvale (build first, or pass its path)" >&2; exit 1; }
grimvale=$(cd "$(dirname "$grimvale")" && pwd)/$(basename "$grimvale")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The base list, day 100: zones, regions, hosts and nodes, CR LF, 0x1A at the end.
awk -v n="$lines" 'BEGIN {
  printf ";A Bench Nodelist for Friday -- Day number 100 : 0\r\n"
  for (i = 1; i < n; i++) {
    if (i % 5000 == 1)      printf "Zone,%d,Zone_%d,Somewhere,Zone_Sysop,1-555-555-%04d,9600,CM\r\n", ++zone, zone, zone
    else if (i % 500 == 2)  printf "Region,%d,Region_%d,Somewhere,Region_Sysop,1-555-556-%04d,9600,CM\r\n", ++region, region, region
    else if (i % 50 == 3)   printf "Host,%d,Net_%d,Some_City,Host_Sysop,1-555-557-%04d,9600,CM,XA\r\n", ++host, host, host
    else                    printf ",%d,Board_Number_%d,City_%d,Sysop_%d,1-%03d-555-%04d,9600,CM,XA,V32b,HST\r\n", i, i, i % 97, i, i % 900 + 100, i % 10000
  }
}' > NODELIST.100
printf '\032' >> NODELIST.100

# The difference file to day 107: new header, then blocks of copy 96, delete 2, add 3.
make_diff() {  # $1 = CRC announced by the new header
  awk -v n="$lines" -v crc="$1" 'BEGIN {
    printf ";A Bench Nodelist for Friday -- Day number 100 : 0\r\n"
    printf "D1\r\nA1\r\n;A Bench Nodelist for Friday -- Day number 107 : %s\r\n", crc
    left = n - 1
    while (left > 0) {
      c = left < 96 ? left : 96
      printf "C%d\r\n", c; left -= c
      if (left >= 2) {
        printf "D2\r\nA3\r\n"; left -= 2
        for (k = 0; k < 3; k++) printf ",%d,Added_Board_%d,New_City,New_Sysop,1-555-558-%04d,2400,XA\r\n", 30000 + ++added, added, added % 10000
      }
    }
  }' > NODEDIFF.107
}

printf 'nonodelist\r\nnoroute\r\nnoreport\r\n' > APPLY.CFG
printf ';A tiny list\r\n,1,One,Here,Jo,1-555-555-0001,300,\r\n' > TINY.LST
printf 'version6\r\nversion5\r\nquillist\r\n' > INDEXED.CFG

# First pass: grimvale reports the running CRC of the new list; announce it.
make_diff 0
crc=$("$grimvale" /cAPPLY.CFG /nTINY.LST 2>/dev/null | sed -n 's/^This nodelist does not have the proper CRC \([0-9]*\)\/0!$/\1/p' || true)
[ -n "$crc" ] || { echo "could not learn the new list's CRC" >&2; exit 1; }
make_diff "$crc"
rm -f NODELIST.107

now() { date +%s%N; }
best() {  # runs "$@" $tries times (after the preparation in $prepare), prints the best time in ms
  local best_ns="" start end
  for _ in $(seq "$tries"); do
    eval "$prepare"
    start=$(now); "$@" >/dev/null 2>&1; end=$(now)
    if [ -z "$best_ns" ] || [ $((end - start)) -lt "$best_ns" ]; then best_ns=$((end - start)); fi
  done
  awk -v ns="$best_ns" 'BEGIN { printf "%.1f", ns / 1e6 }'
}

prepare='rm -f COPY.TMP'
cp_ms=$(best cp NODELIST.100 COPY.TMP)
prepare='rm -f NODELIST.107'
apply_ms=$(best "$grimvale" /cAPPLY.CFG /nTINY.LST)
rm -f NODELIST.107
applied=$("$grimvale" /cAPPLY.CFG /nTINY.LST 2>/dev/null || true)
case "$applied" in
  *"proper CRC"*) check="CRC does not match (benchmark fault)";;
  *Applying*) check="applied, CRC $crc matches";;
  *) check="not applied: $applied";;
esac
prepare=':'
compile_ms=$(best "$grimvale" /cINDEXED.CFG /nNODELIST.107)

list_bytes=$(wc -c < NODELIST.100)
new_lines=$(tr -cd '\n' < NODELIST.107 | wc -c)
commands=$(grep -c '^[ACD][0-9]' NODEDIFF.107)
echo "nodediff benchmark: $lines-line list ($list_bytes bytes), $commands commands, new list $new_lines lines"
echo "  new list check: $check"
echo "  cp of the list:                       $cp_ms ms"
echo "  grimvale applying the difference:     $apply_ms ms ($(awk -v a="$apply_ms" -v c="$cp_ms" 'BEGIN { printf "%.1f", a / c }') x cp; target within 3 x)"
echo "  grimvale compile, indexed files on:   $compile_ms ms (NODELIST.BBS, .FON, .DAT, .SYS, .EXT, .IDX)"
echo "  NODELIST.DAT $(wc -c < NODELIST.DAT) bytes, NODELIST.IDX $(wc -c < NODELIST.IDX) bytes"
