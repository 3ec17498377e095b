#!/usr/bin/env bash
# classify-death.sh BACKTRACE: whose death the backtrace that ardour-death.gdb wrote shows, so
# that a scenario runs again only after a death of Ardour's own. Prints one line and ends with
#   0  Ardour's own: no frame of the crashing thread is in Zelkor.so
#   1  the plug-in's: a frame is in Zelkor.so, named so or (built with debug information, where
#      gdb names the source file instead) inside its address range from "info sharedlibrary"
#   2  unreadable: no backtrace, or not one frame that names a function or a library
set -uo pipefail

file=${1:?usage: classify-death.sh BACKTRACE}
[ -r "$file" ] || { echo "unreadable: no backtrace file $file"; exit 2; }

# mawk has no 64-bit hex arithmetic: addresses compare as zero-padded hex strings.
awk '
    function hex (a) { a = tolower (a); sub (/^0x/, "", a); while (length (a) < 16) a = "0" a; return a }
    function inPlugin (i,    k) {
        if (line[i] ~ / (from|at) ([^ ]*\/)?Zelkor\.so$/) return 1
        for (k = 1; k <= ranges; ++k)
            if (address[i] != "" && address[i] >= low[k] && address[i] < high[k]) return 1
        return 0
    }
    BEGIN { thread = "(not named)" }
    /^\* +[0-9]+ / && match ($0, /"[^"]*"/) { thread = substr ($0, RSTART, RLENGTH) }
    /^0x[0-9a-fA-F]+ +0x[0-9a-fA-F]+ / && $NF ~ /(^|\/)Zelkor\.so$/ { low[++ranges] = hex($1); high[ranges] = hex($2) }
    /^#[0-9]+ / {
        line[++frames] = $0
        address[frames] = $2 ~ /^0x[0-9a-fA-F]+$/ ? hex($2) : ""
        if ($0 !~ / in (\?\?)? \(\)$/) ++known
    }
    END {
        if (frames == 0) { print "unreadable: no backtrace"; exit 2 }
        for (i = 1; i <= frames; ++i)
            if (inPlugin(i)) { print "the plug-in'"'"'s: a frame of thread " thread " is in Zelkor.so: " line[i]; exit 1 }
        if (known == 0) { print "unreadable: no frame of thread " thread " names a function or a library"; exit 2 }
        print "Ardour'"'"'s own: thread " thread ", " frames " frames, none in Zelkor.so"
        exit 0
    }' "$file"
