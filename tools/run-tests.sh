#!/usr/bin/env bash
# Sets up, builds everything and runs every test with CTest.
# ZELKOR_SANITIZE=address or =thread selects a sanitizer build in its own folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Ardour, sox and gdb (for the backtrace of a death) only for the tests that host the bundle in
# a real DAW; the cross compiler and the emulator for the check of the DSP sources on 64-bit ARM.
bash tools/setup.sh ardour sox gdb g++-aarch64-linux-gnu qemu-user

sanitize=${ZELKOR_SANITIZE:-}
dir=build${sanitize:+-$sanitize}
type=Release
[ -n "$sanitize" ] && type=RelWithDebInfo

bash tools/configure.sh "$dir" -DCMAKE_BUILD_TYPE=$type -DZELKOR_SANITIZE="$sanitize"
if [ -n "${CCACHE_BASEDIR:-}" ] || command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
fi
cmake --build "$dir" --parallel "$(nproc)"
ctest --test-dir "$dir" --parallel "$(nproc)" --output-on-failure --timeout 600
