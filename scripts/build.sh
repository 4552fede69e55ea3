#!/usr/bin/env bash
# Configures and builds the project. Usage: scripts/build.sh [--sanitize]
# Builds into build/ (or build-sanitize/ with --sanitize) using every core.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  flags=(-DVELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$build_dir" "${flags[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
