#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures of the snoop viewer again: on a private Xvfb
# server, snoopserve sends a BBS node's log to a viewer in slot 1, and the
# viewer's window and its Set Font dialog are written to
# docs/scryvel-window.png and docs/scryvel-set-font.png.
# Usage: scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build --target scryvel_screenshots -j "$(nproc)"
build/scryvel/scryvel_screenshots docs
echo "written: docs/scryvel-window.png docs/scryvel-set-font.png"
