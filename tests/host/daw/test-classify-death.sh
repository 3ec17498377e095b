#!/usr/bin/env bash
# classify-death.sh on backtraces as ardour-death.gdb writes them: only a death of Ardour's own
# may run a scenario again. The recorded ones come from Debian's Ardour 7.3 running the steps of
# run-daw-scenario.sh, their library lists cut to the libraries in or near the frames.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# BACKTRACE (in deaths/) and the status expected: 0 Ardour's own, 1 the plug-in's, 2 unreadable.
cases=(
    # Recorded at a breakpoint on Temporal::TempoMap::metric_at in Ardour's butler thread as the
    # transport stops after the insert step: the thread and function of the deaths seen there.
    "ardour_butler_metric_at.bt 0"
    # Recorded: Zelkor.so built to crash in a static destructor as Ardour leaves after a step.
    "plugin_static_destructor.bt 1"
    # The same with that source built with debug information: the frame names the source file,
    # not the library, and lies in Zelkor.so's address range.
    "plugin_debug_info.bt 1"
    "empty.bt 2"
    # What ardour-death.gdb writes when Ardour is killed without a stop.
    "killed_without_stop.bt 2"
    # Written as gdb prints a call through a bad pointer on a corrupt stack.
    "unknown_frames.bt 2"
    "no_such_file.bt 2"
)

failed=0
for entry in "${cases[@]}"; do
    read -r name expected <<<"$entry"
    verdict=$(bash "$here/classify-death.sh" "$here/deaths/$name")
    status=$?
    if [ $status -eq "$expected" ]; then
        echo "ok: $name: $verdict"
    else
        echo "FAIL: $name: status $status, expected $expected: $verdict"
        failed=1
    fi
done
exit $failed
