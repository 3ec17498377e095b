#!/usr/bin/env bash
# run-daw-scenario.sh BUNDLE SCENARIO: drives the built bundle through Ardour 7 headless
# (ardour7-lua on the Dummy backend). Each run has a temporary HOME with the bundle in ~/.vst3,
# Ardour's own scan of it, and a session made here: a stereo track with a 10 kHz test tone and
# Zelkor after it. Every Ardour process exports at most once (a second export corrupts Ardour
# 7.3's heap); the steps are in zelkor_session.lua. Scenarios:
#   scan          Ardour's scanner and plug-in list see "Zelkor" by "Kestrava" in "Fx|EQ"
#   parameters    the parameters Ardour lists, in order, with their defaults
#   default_patch the default patch leaves the tone within 0.5 dB of the input
#   input_gain    "Input Gain" at +6 dB raises the dry tone by 6 dB
#   mix_zero      "Mix" at 0 gives the input back bit for bit
#   automation    automation of "Input Gain" steps the exported level at the right time
#   reopen        a saved session reopened in a new process: same parameters, same export
# The two scenarios whose export would pass without Zelkor (default_patch, mix_zero) also check
# that Zelkor made it: active, run by Ardour's engine during the export, its parameters read
# back as set.
# Headless Ardour 7.3 sometimes dies in an export with the plug-in inserted (heap corruption in
# its export code, also seen with a plain JUCE 7.0.5 plug-in), and now and then on a loaded
# machine after a step has done its work, while it shuts down (its butler thread reading the
# tempo map in Temporal::TempoMap::metric_at as the transport stops). Every step runs under gdb
# (ardour-death.gdb), which keeps the crashing thread's backtrace of a death; classify-death.sh
# reads it. When Ardour dies of a signal in a step that exports, or after a step has finished,
# and no frame of the crashing thread is in Zelkor.so, the scenario runs once more from the
# start in a fresh HOME and session, and a second death fails it. A death with a frame in
# Zelkor.so or without a backtrace that tells, or anywhere else (the scanner, a step that has
# not finished), fails at once.
# Every death is told where it happens (in a step, with the crashing thread's backtrace), and
# the last line counts them, so that they show in the output of a passing test too.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundle=${1:?usage: run-daw-scenario.sh BUNDLE SCENARIO}
scenario=${2:?usage: run-daw-scenario.sh BUNDLE SCENARIO}

for tool in ardour7-lua sox gdb; do
    command -v "$tool" >/dev/null || { echo "error: $tool is missing (bash tools/setup.sh installs it)"; exit 1; }
done
[ -d "$bundle" ] || { echo "error: no bundle at $bundle (build Zelkor_VST3 first)"; exit 1; }

scanner=/usr/lib/ardour7/ardour-vst3-scanner
died=3      # status of a scenario whose Ardour died of a signal in a step that exports
work=
deaths=()   # "signal N in step TAG", one per death

fail() { echo "FAIL: $*"; return 1; }
pass() { echo "ok: $*"; }

# Tells of a death by a signal (an exit status above 128) in a step and counts it.
died_in() {
    local step=$1 status=$2
    deaths+=("signal $((status - 128)) in step $step")
    echo "Ardour died of signal $((status - 128)) in step $step"
}

# Runs one step of zelkor_session.lua; EXPORTS says whether it exports ("exports" or
# "no-export"); extra arguments are VAR=value settings for it.
ardour_step() {
    local tag=$1 exports=$2; shift 2
    # ardour7-lua is a shell script that execs Ardour; gdb follows the exec.
    env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u DEBUGINFOD_URLS HOME="$work/home" \
        ZELKOR_DAW_SESSION="$work/session" ZELKOR_DAW_OUT="$work/out" ZELKOR_DAW_TAG="$tag" "$@" \
        timeout 120 gdb -q -batch -nx -ex "set logging file $work/out/$tag.bt" -x "$here/ardour-death.gdb" \
        --args /bin/sh "$(command -v ardour7-lua)" "$here/zelkor_session.lua" >"$work/out/$tag.out" 2>&1 </dev/null
    local status=$?

    if [ $status -gt 128 ]; then
        died_in "$tag" $status
        echo "how far it got, and its last words:"
        cat "$work/out/$tag.log" 2>/dev/null
        tail -n 15 "$work/out/$tag.out"
        echo "the crashing thread:"
        sed '/^From  *To  /,$d' "$work/out/$tag.bt" 2>/dev/null
        local whose
        whose=$(bash "$here/classify-death.sh" "$work/out/$tag.bt")
        local own=$?
        echo "whose death: $whose"
        if [ $own -ne 0 ]; then
            fail "Ardour died in step $tag, and the backtrace does not show a death of Ardour's own"
            return 1
        fi
        [ "$exports" = exports ] && return $died
        [ -e "$work/out/$tag.done" ] && { echo "(after the step had finished)"; return $died; }
        fail "Ardour died in step $tag, which exports nothing, before it finished"
        return 1
    fi

    if [ $status -ne 0 ] || [ ! -e "$work/out/$tag.done" ]; then
        echo "FAIL: step $tag ended with status $status"
        cat "$work/out/$tag.log" 2>/dev/null
        tail -n 30 "$work/out/$tag.out"
        return 1
    fi
}

# The session with its tone, exported as input.wav, then Zelkor inserted (insert.params, scan.txt).
make_session() {
    ardour_step make exports ZELKOR_DAW_STEP=make && ardour_step insert no-export ZELKOR_DAW_STEP=insert
}

play() {
    local tag=$1; shift
    ardour_step "$tag" exports ZELKOR_DAW_STEP=play "$@"
}

# RMS level in dB of each channel, "L R", of a file or of a part of it (sox trim arguments).
levels() {
    local file=$1; shift
    sox -V1 "$file" -n trim "${@:-0}" stats 2>&1 | awk '/^RMS lev dB/ { print $5, $6 }'
}

# Passes when every channel of B is A + GAIN dB within TOLERANCE dB; "A:trim" measures a part.
expect_gain() {
    local what=$1 a=$2 b=$3 gain=$4 tolerance=$5; shift 5
    local la lb
    la=$(levels "$work/out/$a" "$@") || return 1
    lb=$(levels "$work/out/$b" "$@") || return 1
    if awk -v a="$la" -v b="$lb" -v g="$gain" -v t="$tolerance" 'BEGIN {
            split (a, x, " "); split (b, y, " ");
            if (length (x) != 2 || length (y) != 2) exit 1;
            for (c = 1; c <= 2; ++c) { d = y[c] - x[c] - g; if (d < -t || d > t) exit 1 }
        }'; then
        pass "$what: $b at $lb dB against $a at $la dB (expected $gain +/- $tolerance)"
    else
        fail "$what: $b at $lb dB against $a at $la dB, expected a gain of $gain +/- $tolerance dB"
    fi
}

expect_identical() {
    local what=$1 a=$2 b=$3
    sox -V1 "$work/out/$a" -t f32 "$work/out/$a.raw" && sox -V1 "$work/out/$b" -t f32 "$work/out/$b.raw" || return 1
    if [ -s "$work/out/$a.raw" ] && cmp -s "$work/out/$a.raw" "$work/out/$b.raw"; then
        pass "$what: $b is bit-identical to $a"
    else
        fail "$what: $b differs from $a ($(cmp "$work/out/$a.raw" "$work/out/$b.raw" 2>&1 | head -n 1))"
    fi
}

# Zelkor made the export of step TAG: the insert was active and the engine ran it while it
# rendered the export, and the values read back from the inserted plug-in are NAME=VALUE as
# given, both bypasses (the plug-in's and the framework's for the host) off.
expect_zelkor_played() {
    local tag=$1; shift
    local ran
    ran=$(cat "$work/out/$tag.ran" 2>/dev/null)
    if [[ $ran != *$'active\ttrue'* || $ran != *$'ran\ttrue'* ]]; then
        fail "Zelkor did not process the export $tag.wav (${ran//$'\n'/, })"
        return 1
    fi
    if awk -F '\t' -v settings="Bypass=0.000000;$(IFS=';'; echo "$*")" '
            BEGIN { n = split (settings, s, ";"); for (i = 1; i <= n; ++i) if (split (s[i], kv, "=") == 2) want[kv[1]] = kv[2] }
            ($2 in want) { seen[$2] = 1; if ($3 != want[$2]) { print "  " $2 " read back as " $3 ", expected " want[$2]; bad = 1 } }
            END { for (k in want) if (! (k in seen)) { print "  no parameter " k; bad = 1 }; exit bad }' "$work/out/$tag.params"; then
        pass "Zelkor processed the export $tag.wav: active, run by the engine (${ran##*average_us$'\t'} us a cycle), parameters as set"
    else
        fail "the parameters read back from Zelkor for $tag.wav differ from the ones set"
    fi
}

#==============================================================================
scenario_scan() {
    make_session || return
    local cache
    cache=$(cat "$work/home/.cache/ardour7/vst/"*.v3i 2>/dev/null)
    for field in 'name="Zelkor"' 'vendor="Kestrava"' 'category="Fx|EQ"' 'n_inputs="2"' 'n_outputs="2"'; do
        [[ $cache == *"$field"* ]] || { fail "the scanner's cache lacks $field:"; echo "$cache"; return 1; }
    done
    pass "the scanner's cache: Zelkor by Kestrava in Fx|EQ, stereo"

    local listed
    listed=$(cat "$work/out/scan.txt")
    [ "$(printf '%s\n' "$listed" | cut -f1-3)" = "$(printf 'Zelkor\tKestrava\tFx|EQ')" ] \
        || { fail "Ardour's plug-in list: '$listed'"; return 1; }
    pass "Ardour lists Zelkor by Kestrava in Fx|EQ, once"
}

scenario_parameters() {
    # The plug-in's ten, then the framework's host bypass.
    make_session || return
    if diff -u "$here/parameters.expect" "$work/out/insert.params"; then
        pass "Ardour lists the parameters in order with their defaults"
    else
        fail "the parameters Ardour lists differ from parameters.expect"
    fi
}

scenario_default_patch() {
    make_session && play default || return
    expect_zelkor_played default || return
    diff -u "$here/parameters.expect" "$work/out/default.params" || { fail "Zelkor's parameters are not at their defaults"; return 1; }
    expect_gain "default patch" input.wav default.wav 0 0.5
}

scenario_input_gain() {
    # Normalised 0.625 is +6 dB on the -24..24 dB range. Dry, so that the gain is exact: the
    # analog slots of the default patch saturate a little at the higher level.
    make_session && play gain ZELKOR_DAW_SET="Input Gain=0.625;Mix=0" || return
    expect_gain "input gain +6 dB" input.wav gain.wav 6 0.01
}

scenario_mix_zero() {
    make_session && play dry ZELKOR_DAW_SET="Mix=0" || return
    expect_zelkor_played dry "Mix=0.000000" &&
    expect_identical "mix 0" input.wav dry.wav
}

scenario_automation() {
    # Dry, so that the level follows the input gain alone: 0 dB for the first second, then +12 dB.
    make_session && play automated ZELKOR_DAW_SET="Mix=0" \
        ZELKOR_DAW_AUTOMATE="Input Gain=0:0.5,1:0.5,1.001:0.75,2:0.75" || return
    expect_gain "automation, first second" input.wav automated.wav 0 0.01 0.1 0.8 &&
    expect_gain "automation, second second" input.wav automated.wav 12 0.01 1.1 0.8
}

scenario_reopen() {
    # Every parameter away from its default but "Bypass", which holds the morph at a position
    # that depends on when it was switched on: the saved state does not keep that position.
    local settings="Input Gain=0.5625;Output Gain=0.4375;Mix=0.8;Morph=0.3;Morph Source=0"
    settings+=";Morph Rate (Sync)=0.5263158;Morph Rate (Free)=0.7;Morph Direction=0.5;Morph Easing=1"
    make_session && play before ZELKOR_DAW_SAVE=1 ZELKOR_DAW_SET="$settings" \
        && play after || return

    local changed
    changed=$(diff "$work/out/insert.params" "$work/out/before.params" | grep -c '^>')
    [ "$changed" -eq 9 ] || { fail "$changed parameters moved away from their defaults, expected 9"; return 1; }

    # The plug-in keeps values on its own grid of plain values: allow its rounding, nothing more.
    if paste "$work/out/before.params" "$work/out/after.params" | awk -F '\t' '
            $2 != $5 || $3 - $6 > 1e-5 || $6 - $3 > 1e-5 { print "  " $2 ": saved " $3 ", reopened " $6; bad = 1 }
            END { exit bad || NR != 11 }'; then
        pass "the reopened session has every parameter as saved"
    else
        fail "the reopened session's parameters differ from the saved ones"
        return 1
    fi
    expect_identical "reopened session" before.wav after.wav
}

#==============================================================================
attempt() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/zelkor-daw.XXXXXX")
    mkdir -p "$work/home/.vst3" "$work/home/.config/ardour7/scripts" "$work/home/.config/ardour7/export" "$work/out"

    cp -a "$bundle" "$work/home/.vst3/"
    # Ardour uses its scan cache only when the cache is strictly newer than the module.
    find "$work/home/.vst3" -exec touch -h -d '1 minute ago' {} +
    cp "$here/zelkor_tone.lua" "$work/home/.config/ardour7/scripts/"
    cp "$here/zelkor_float.format" "$here/zelkor_float.preset" "$work/home/.config/ardour7/export/"

    HOME="$work/home" LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q "$work/home/.vst3/$(basename "$bundle")" \
        >"$work/out/scan.out" 2>&1
    local status=$?
    if [ $status -gt 128 ]; then
        died_in scan $status
        fail "Ardour's scanner died"
        return 1
    fi
    [ $status -eq 0 ] || { fail "the scanner ended with status $status"; cat "$work/out/scan.out"; return 1; }

    "scenario_$scenario"
}

declare -F "scenario_$scenario" >/dev/null || { echo "error: no scenario $scenario"; exit 1; }

for run in 1 2; do
    attempt
    status=$?
    [ -n "$work" ] && rm -rf "$work"
    [ $status -eq $died ] || break

    if [ $run -eq 1 ]; then
        echo "Ardour died of its own fault in a step that exports or after a step had finished: running the scenario once more from the start"
    else
        fail "Ardour died twice"
        status=1
    fi
done

summary="Ardour deaths: ${#deaths[@]}"
[ ${#deaths[@]} -gt 0 ] && summary+=" ($(IFS=';'; echo "${deaths[*]}" | sed 's/;/, /g'))"
echo "$summary"
echo "<CTestMeasurement type=\"numeric/double\" name=\"ardour_deaths\">${#deaths[@]}</CTestMeasurement>"
exit $status
