#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds the project. Usage: scripts/build.sh [--sanitize|--release|--clang]
# Builds into build/ (or the variant's directory, see scripts/build-variant.sh)
# using every core.
# VELMORA_WERROR=ON in the environment makes compiler warnings errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/build-variant.sh
build_variant "$@"
if [ -n "${VELMORA_WERROR:-}" ]; then
  flags+=("-DVELMORA_WERROR=$VELMORA_WERROR")
fi
cmake -S . -B "$build_dir" "${flags[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
