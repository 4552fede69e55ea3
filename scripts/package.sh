#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages velmora-utils and velmora-scryvel with CPack and
# prints their paths, one a line.
# Usage: scripts/package.sh [build-dir [cmake-option...]]   (default build-package/)
# The build takes Debian's compiler and linker flags from dpkg-buildflags
# (hardening, -g), builds the programs and what they install but no tests (no
# GoogleTest needed), and dates every packed file with the last commit, so two
# builds of one commit give the same packages.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-package}
shift || true
bash scripts/setup.sh dpkg-dev file >&2
mkdir -p "$build_dir"
build_abs=$(cd "$build_dir" && pwd)

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)
fi
export SOURCE_DATE_EPOCH
# The flags Debian builds its packages with. CMake takes no CPPFLAGS, so they
# go with the compiler flags; the build directory's name is kept out of the
# programs (dpkg-buildflags already does so for the source directory).
# Stack-clash and control-flow protection are not among Debian 12's defaults
# yet (they are in later releases); hardening-check asks for them, so they
# are added.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
extra="$CPPFLAGS -fstack-clash-protection -fcf-protection -ffile-prefix-map=$build_abs=build"
export CFLAGS="$CFLAGS $extra"
export CXXFLAGS="$CXXFLAGS $extra"

# GoogleTest is kept out of sight, so the build shows it does not need it.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=None -DVELMORA_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@" >&2
cmake --build "$build_dir" -j "$(nproc)" --target install_contents >&2
rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB >&2)
ls "$build_abs"/*.deb
