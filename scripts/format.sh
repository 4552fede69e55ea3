#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks or applies the house style of .clang-format to the C and C++ files
# git tracks. Usage: scripts/format.sh [--check|--fix] [file...]
#   --check  (the default, for CI) lists each file whose layout differs and
#            ends with 1 when there is one, changing nothing
#   --fix    rewrites those files in place
# Without files, every tracked source file of the tree is taken.
# The layout is that of clang-format 14, Debian 12's: other versions lay the
# same code out differently, so they are refused. CLANG_FORMAT names another
# binary of version 14.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=check
case "${1:-}" in
  --check) shift ;;
  --fix) mode=fix; shift ;;
  -*) echo "usage: scripts/format.sh [--check|--fix] [file...]" >&2; exit 2 ;;
esac

tool="${CLANG_FORMAT:-}"
if [ -z "$tool" ]; then
  tool=clang-format-14
  command -v "$tool" >/dev/null 2>&1 || tool=clang-format
fi
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "format.sh: clang-format 14 is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
version="$("$tool" --version 2>/dev/null | head -n 1 || true)"
if ! [[ "$version" =~ version\ 14\. ]]; then
  echo "format.sh: $tool is not clang-format 14 (it says: $version);" \
       "the house layout is that of version 14, Debian 12's clang-format" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
fi

if [ "$mode" = fix ]; then
  [ ${#files[@]} -eq 0 ] || "$tool" -i --style=file -- "${files[@]}"
  exit 0
fi

status=0
for file in "${files[@]}"; do
  if ! "$tool" --style=file --dry-run -Werror -- "$file" >/dev/null 2>&1; then
    echo "$file"
    status=1
  fi
done
if [ $status -ne 0 ]; then
  echo "format.sh: the files above differ from the house style; scripts/format.sh --fix lays them out" >&2
fi
exit $status
