#!/usr/bin/env bash
# configure.sh BUILD_DIR [cmake args...]: configures a Ninja build, with ccache when present.
set -euo pipefail
dir=$1; shift
root=$(cd "$(dirname "$0")/.." && pwd)

launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$root/$dir" -G Ninja "${launcher[@]}" "$@"
