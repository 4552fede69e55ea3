#!/usr/bin/env bash
# Configures and builds the project. Usage: scripts/build.sh [--sanitize]
# Builds into build/ (or build-sanitize/ with --sanitize) using every core.
# VELMORA_WERROR=ON in the environment makes compiler warnings errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  flags=(-DVELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
if [ -n "${VELMORA_WERROR:-}" ]; then
  flags+=("-DVELMORA_WERROR=$VELMORA_WERROR")
fi
cmake -S . -B "$build_dir" "${flags[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
