/*
 * Turns the host tool's command line into an Options value and passes it to one of the run
 * commands, whose result becomes the process exit code. main starts JUCE's GUI runtime first and
 * gathers the arguments as UTF-8 strings. parseArguments then fills Options flag by flag,
 * rejecting unknown flags, bad signal names, malformed bands, unreadable expectations and
 * out-of-range numbers. A failed parse or an unknown command prints the usage text on stderr and
 * exits with exitUsage.
 */
#include "HostCommands.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Printed on stderr whenever the arguments do not parse or the command is not one of the six
// dispatched in main.
const char* const usage = R"(usage: zelkor_host COMMAND BUNDLE [options]

Loads a VST3 bundle as a host does and reports on it as key=value lines.

Commands:
  info      classes, buses, MIDI, latency, tail, programs and every parameter
  layouts   which bus layouts the plug-in accepts (accepted ones also process noise)
  process   runs a test signal through it in blocks of varying size, prints levels
  state     saves state, restores it into a new instance and compares them
  report    a short summary: what was loaded, its parameters, levels of a test signal
  window    opens the editor in a window on the display while audio runs: its sizes,
            what it shows, its menus and dialogs worked with the mouse and keyboard
            (presets saved under a temporary HOME), its value fields typed into while
            the host keeps the keyboard, and opening and closing it again and again

Options:
  --rate HZ                 sample rate (48000)
  --max-block N             largest block (512)
  --blocks A,B,...          block sizes, repeated (512,0,1,17,256,0,480,64,511,3,333,128)
  --layout IN:OUT           process in this layout (stereo:stereo);
                            sets: none mono stereo LCR quad 5.0 5.1 7.1
  --tempo BPM               a transport rolling from bar 1 at this tempo (none)
  --signal noise|sine       test signal (noise)
  --freq HZ                 sine frequency (1000)
  --level DB                RMS level in dBFS (-20)
  --seconds S               length (2)
  --settle S                left out of the measurements at the start (0.1)
  --seed N                  noise seed (1)
  --set KEY=TEXT            sets a parameter (index, name or JUCE ID) from its text
  --set-normalised KEY=V    sets a parameter's normalised value
  --band LO:HI              reports the gain of the plug-in in a band, per channel
  --wav FILE                writes the output as a 32-bit float WAV
  --from FILE               state: the original first restores this state (a state block,
                            or the XML text of one)
  --all                     info: lists the not-automatable parameters too
  --cycles N                window: opens and closes the editor N times (20)
  --grab-dir DIR            window: writes the grabbed window at each size, and each menu
                            and dialog, as PNG files
  --no-dialogs              window: leaves out working the menus, dialogs and value fields

Checks (any failed check gives exit code 1):
  --expect KEY=VALUE        a reported key must have this value
  --expect-file FILE        one KEY=VALUE per line; '#' starts a comment
  --expect-band LO:HI:DB:TOL  gain in the band within TOL dB of DB on every channel
  --expect-max-diff X       output differs from input by at most X (per sample)
  --expect-accepted A,B     layouts: exactly these are accepted, all others refused

Exit codes: 0 ok, 1 a check failed, 2 the plug-in could not be loaded, 3 bad arguments.
)";

// Passes only when the text splits on colons into exactly numFields fields, each non-empty and
// made only of digits, '.', '-', '+' and 'e'. For example, "100:200" passes with 2 fields, and
// "100:2k" fails on the 'k'.
bool isBand (const juce::String& text, int numFields)
{
    const auto fields = juce::StringArray::fromTokens (text, ":", "");

    if (fields.size() != numFields)
        return false;

    for (auto& field : fields)
        if (field.isEmpty() || ! field.containsOnly ("0123456789.-+e"))
            return false;

    return true;
}

// args[0] is the command and args[1] the bundle, and both are required. The bundle and any file
// option resolve against the current working directory. Returns false at the first flag it cannot
// use.
bool parseArguments (const juce::StringArray& args, zelkor::host::Options& options)
{
    using zelkor::host::SignalKind;

    if (args.size() < 2)
        return false;

    options.command = args[0];
    options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    for (int i = 2; i < args.size(); ++i)
    {
        const auto& flag = args[i];

        // The two flags that take no value are handled before the value check, so they may come
        // last.
        if (flag == "--all")
        {
            options.showAll = true;
            continue;
        }

        if (flag == "--no-dialogs")
        {
            options.dialogs = false;
            continue;
        }

        // Every other flag needs a following value, so a trailing flag on its own fails the parse.
        if (i + 1 >= args.size())
            return false;

        // Advancing i consumes the value so the loop does not read it as a flag. getDoubleValue
        // yields 0 for non-numeric text, which the final range check rejects for --rate and
        // --seconds.
        const auto value = args[++i];
        const auto number = value.getDoubleValue();

        // Repeated scalar flags overwrite, so the last one wins, while --set and --set-normalised
        // accumulate.
        if (flag == "--rate")                      options.sampleRate = number;
        else if (flag == "--max-block")            options.maxBlock = value.getIntValue();
        else if (flag == "--layout")               options.layout = value;
        else if (flag == "--tempo")                options.tempo = number;
        else if (flag == "--freq")                 options.frequency = number;
        else if (flag == "--level")                options.levelDb = number;
        else if (flag == "--seconds")              options.seconds = number;
        else if (flag == "--settle")               options.settleSeconds = number;
        else if (flag == "--seed")                 options.seed = value.getLargeIntValue();
        else if (flag == "--set")                  options.settings.add (value);
        else if (flag == "--set-normalised")       options.normalisedSettings.add (value);
        else if (flag == "--wav")                  options.wavFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--from")                 options.startState = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--expect-max-diff")      options.expectedMaxDifference = number;
        else if (flag == "--cycles")               options.windowCycles = value.getIntValue();
        else if (flag == "--grab-dir")             options.grabDir = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--signal")
        {
            // Only the two signal names in the usage are accepted, and anything else is a usage
            // error.
            if (value != "noise" && value != "sine")
                return false;

            options.signal = value == "sine" ? SignalKind::sine : SignalKind::noise;
        }
        else if (flag == "--blocks")
        {
            // Each comma-separated size is appended, so repeated --blocks flags build one longer
            // pattern. Non-numeric entries become 0.
            for (auto& size : juce::StringArray::fromTokens (value, ",", ""))
                options.blockSizes.add (size.getIntValue());
        }
        else if (flag == "--band" || flag == "--expect-band")
        {
            // --band needs LO:HI (2 fields) and --expect-band needs LO:HI:DB:TOL (4 fields).
            if (! isBand (value, flag == "--band" ? 2 : 4))
                return false;

            (flag == "--band" ? options.bands : options.expectedBands).add (value);
        }
        else if (flag == "--expect-accepted")
        {
            // A later --expect-accepted replaces the earlier list rather than adding to it.
            options.checkAccepted = true;
            options.expectedAccepted = juce::StringArray::fromTokens (value, ",", "");
        }
        else if (flag == "--expect")
        {
            if (! options.checks.addExpectation (value))
                return false;
        }
        else if (flag == "--expect-file")
        {
            // The file is resolved from the current directory, as the bundle is.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);

            if (! options.checks.addExpectationsFromFile (file))
            {
                std::cerr << "error: cannot read expectations from " << file.getFullPathName() << "\n";
                return false;
            }
        }
        else
        {
            return false;
        }
    }

    // Zero-sized blocks are allowed in the pattern as long as at least one is positive. For
    // example, "512,0,1" gives 512 and passes, but "0,0" gives 0 and fails.
    auto largestBlock = 0;

    for (auto size : options.blockSizes)
        largestBlock = juce::jmax (largestBlock, size);

    // An empty blockSizes skips the block test because the commands then use the default pattern.
    return options.sampleRate > 0.0 && options.maxBlock > 0 && options.seconds > 0.0 && options.windowCycles >= 0
        && (options.blockSizes.isEmpty() || largestBlock > 0);
}
} // namespace

// Returns an ExitCode value: either exitUsage from here, or whatever the chosen command returns.
int main (int argc, char* argv[])
{
    using namespace zelkor::host;

    // Owns the message manager for the whole run: the format and its instances need it.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;

    // argv[0] is the program name and is left out, so args[0] is the command.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;

    if (! parseArguments (args, options))
    {
        std::cerr << usage;
        return exitUsage;
    }

    // Arguments are fully parsed and checked before any command runs, so a bad flag never loads
    // the bundle.
    if (options.command == "info")     return runInfo (options);
    if (options.command == "layouts")  return runLayouts (options);
    if (options.command == "process")  return runProcess (options);
    if (options.command == "state")    return runState (options);
    if (options.command == "report")   return runReport (options);
    if (options.command == "window")   return runWindow (options);

    std::cerr << usage;
    return exitUsage;
}
