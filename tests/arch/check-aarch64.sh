#!/usr/bin/env bash
# check-aarch64.sh CXX QEMU SOURCE_DIR XSIMD_INCLUDE_DIR OUT_DIR
# Builds the framework-free DSP sources for 64-bit ARM, checks that the saturation pass
# works on NEON64 vectors of doubles, and runs its check under user-mode emulation when
# QEMU (qemu-aarch64) is given. Exits 77 (skipped) without the cross compiler.
set -euo pipefail
cxx=$1 qemu=$2 src=$3 xsimd=$4 out=$5

if ! command -v "$cxx" >/dev/null; then
    echo "no $cxx: apt-get install g++-aarch64-linux-gnu"
    exit 77
fi

mkdir -p "$out"
# -idirafter: the cross compiler's own headers come first, xsimd (arch-independent) after.
flags=(-std=c++17 -O2 -ffp-contract=off -Wall -Wextra -Wshadow -idirafter "$xsimd" -I"$src/engine" -I"$src/tests")

"$cxx" "${flags[@]}" -c "$src/engine/AnalogSaturation.cpp" -o "$out/AnalogSaturation.o"

"${cxx%g++}objdump" -d "$out/AnalogSaturation.o" > "$out/AnalogSaturation.s"

if ! grep -qE 'v[0-9]+\.2d' "$out/AnalogSaturation.s"; then
    echo "the saturation pass does not use NEON64's vectors of two doubles"
    exit 1
fi

"$cxx" "${flags[@]}" -static "$src/tests/arch/SaturationCheck.cpp" "$out/AnalogSaturation.o" -o "$out/saturation_check"

if [ -n "$qemu" ]; then
    "$qemu" "$out/saturation_check"
else
    echo "built for aarch64; not run (no qemu-aarch64: apt-get install qemu-user)"
fi
