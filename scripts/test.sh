#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is needed, builds, and runs the whole test suite.
# Usage: scripts/test.sh [--sanitize|--release|--clang]   (--sanitize: ASan + UBSan
# build in build-sanitize/; the build variants are in scripts/build-variant.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh "$@"
source scripts/build-variant.sh
build_variant "$@"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
