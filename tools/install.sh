#!/usr/bin/env bash
# Sets up, builds the plug-in in Release and installs it as ~/.vst3/Zelkor.vst3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh

bash tools/configure.sh build-release -DCMAKE_BUILD_TYPE=Release -DZELKOR_BUILD_TESTS=OFF
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake --build build-release --parallel "$(nproc)" --target Zelkor_VST3 zelkor_host

bundle=build-release/Zelkor_artefacts/Release/VST3/Zelkor.vst3
dest="$HOME/.vst3/Zelkor.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$dest"
cp -a "$bundle" "$dest"
echo "Installed $dest"

# Load the installed bundle as a host does and run a test signal through it.
build-release/tools/host/zelkor_host_artefacts/Release/zelkor_host report "$dest"
