#pragma once

#include "Facts.h"
#include "HostedPlugin.h"
#include "SignalTools.h"

namespace zelkor::host
{

enum ExitCode
{
    exitOk = 0,
    exitCheckFailed = 1,
    exitLoadFailed = 2,
    exitUsage = 3
};

struct Options
{
    juce::String command;
    juce::File bundle;

    juce::StringArray settings;           // --set KEY=TEXT
    juce::StringArray normalisedSettings; // --set-normalised KEY=VALUE

    double sampleRate = 48000.0;
    int maxBlock = 512;
    juce::String layout = "stereo:stereo";
    juce::Array<int> blockSizes;          // empty: the default pattern
    double tempo = 0.0;                   // above 0: a rolling transport at this tempo

    SignalKind signal = SignalKind::noise;
    double frequency = 1000.0;
    double levelDb = -20.0;
    double seconds = 2.0;
    double settleSeconds = 0.1;
    juce::int64 seed = 1;

    juce::File wavFile;
    juce::File startState;                // --from FILE: state the original starts from
    juce::StringArray bands;              // LO:HI, reported
    juce::StringArray expectedBands;      // LO:HI:GAIN:TOL, checked
    double expectedMaxDifference = -1.0;  // checked when not negative
    juce::StringArray expectedAccepted;   // exact set of accepted layouts
    bool checkAccepted = false;
    bool showAll = false;

    int windowCycles = 20;                // window: how often the editor opens and closes
    juce::File grabDir;                   // window: writes what it grabs here as PNG files
    bool dialogs = true;                  // window: works the menus and dialogs too

    Checks checks;
};

/** Loads the bundle and makes its first instance; says why on stderr when it cannot. */
bool openBundle (const Options&, std::unique_ptr<HostedPlugin>&, std::unique_ptr<juce::AudioPluginInstance>&);

/** Evaluates the expectations against the facts; the exit code of a command. */
int finish (Options&, const Facts&, bool builtInChecksPassed);

int runInfo (Options&);
int runLayouts (Options&);
int runProcess (Options&);
int runState (Options&);
int runReport (Options&);
int runWindow (Options&);

} // namespace zelkor::host
