#!/usr/bin/env bash
# Builds the Debian package velmora-utils with CPack and prints its path.
# Usage: scripts/package.sh [build-dir]   (default build-release/, a Release build)
# The build directory is configured as a Release build when it is new, built,
# and packed; an existing build directory (CI's Release build) is reused as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-release}
bash scripts/setup.sh dpkg-dev file >&2
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >&2
fi
cmake --build "$build_dir" -j "$(nproc)" >&2
(cd "$build_dir" && cpack -G DEB >&2)
ls -t "$build_dir"/velmora-utils_*.deb | head -n 1
