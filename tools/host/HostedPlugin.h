#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Facts.h"

namespace zelkor::host
{

/** One VST3 bundle, scanned and instantiated the way a host does it:
    VST3PluginFormat::findAllTypesForFile, then createInstanceFromDescription.
*/
class HostedPlugin
{
public:
    explicit HostedPlugin (const juce::File& bundle);

    /** False when the bundle held no plug-in; error() says why. */
    bool wasFound() const noexcept    { return ! descriptions.isEmpty(); }
    const juce::String& error() const noexcept    { return lastError; }

    const juce::PluginDescription& description() const    { return *descriptions.getFirst(); }
    const juce::OwnedArray<juce::PluginDescription>& allDescriptions() const noexcept    { return descriptions; }

    /** A fresh instance of the first description; nullptr (and error() set) on failure. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0, int blockSize = 512);

    /** The classes of the module's factory, read directly through its entry point. */
    void addFactoryFacts (Facts& facts) const;

    const juce::File& getBundle() const noexcept    { return bundle; }

private:
    juce::File bundle;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    juce::String lastError;

    juce::File findModuleBinary() const;
};

//==============================================================================
/** Where a parameter comes from, as far as a host can tell. */
enum class ParameterRole
{
    plugin,     // automatable and not the bypass: the plug-in's own
    hostBypass, // the parameter flagged as the bypass
    hidden      // not automatable: the wrapper's MIDI-controller parameters
};

ParameterRole roleOf (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter);
juce::String roleName (ParameterRole role);

/** The parameter with this index, VST3 ID or name; nullptr if none. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& key);

juce::String parameterIdOf (juce::AudioProcessorParameter& parameter);

/** "0.5" style: enough digits to tell normalised values apart, none to spare. */
juce::String formatNormalised (double value);

//==============================================================================
/** A transport that rolls from bar 1 at a fixed tempo, for plug-ins that follow the host's tempo. */
class RollingPlayHead : public juce::AudioPlayHead
{
public:
    RollingPlayHead (double bpmToUse, double sampleRateToUse)
        : bpm (bpmToUse), sampleRate (sampleRateToUse) {}

    juce::Optional<PositionInfo> getPosition() const override;

    void advance (int numSamples) noexcept    { samplesPlayed += numSamples; }

private:
    double bpm, sampleRate;
    juce::int64 samplesPlayed = 0;
};

} // namespace zelkor::host
