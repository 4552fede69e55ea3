#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is needed, builds grimvale (and nothing else), then compiles grimvale's sample nodelist in a scratch
# directory and shows the console report and the first lines of the text
# node list and phone list. Usage: scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target grimvale
grimvale="$PWD/build/grimvale/grimvale"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp grimvale/sample/NODELIST.100 grimvale/sample/MYLIST.TXT grimvale/sample/GRIMVALE.CFG "$scratch"/

echo "== grimvale in $scratch"
(cd "$scratch" && "$grimvale")
echo
echo "== first lines of NODELIST.BBS"
head -n 12 "$scratch/NODELIST.BBS" | tr -d '\r'
echo
echo "== first lines of NODELIST.FON"
head -n 12 "$scratch/NODELIST.FON" | tr -d '\r'
echo
echo "== files written"
(cd "$scratch" && ls -l)
