#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages needed to build and test the utilities.
# Uses sudo when not run as root; does nothing when everything is present.
# Usage: scripts/setup.sh [package...]   (further packages a script needs, such
# as the packaging tools of scripts/package-check.sh)
set -euo pipefail

packages=(
  g++ cmake make libgtest-dev
  libx11-dev xvfb xauth x11-utils xfonts-base xfonts-75dpi xfonts-100dpi zlib1g-dev
  arc nomarch lhasa zip unzip arj p7zip-full binkd
  clang libclang-rt-14-dev clang-format-14
  crashmail
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
