#!/usr/bin/env bash
# Installs what the build needs from Debian's packages; does nothing when all are present.
set -euo pipefail

packages=(juce-modules-source g++ cmake ninja-build pkg-config libgtest-dev libxsimd-dev libxtst-dev ccache xvfb xauth fonts-dejavu-core "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
