#pragma once

#include "PluginProcessor.h"
#include "StateReader.h"
#include "support/LivePaths.h"

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace state_test
{
// A block in the framework's format around any text.
inline juce::MemoryBlock frameText (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    const auto* utf8 = text.toRawUTF8();
    const auto length = std::strlen (utf8);
    out.writeInt (0x21324356);
    out.writeInt ((int) length);
    out.write (utf8, length);
    out.writeByte (0);
    out.flush();
    return block;
}

inline juce::MemoryBlock stateOf (KRZelkorAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline juce::String textOf (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

inline juce::String mappingsText (const MidiLearnManager& manager)
{
    // A stream: appending to a String copies it each time.
    juce::MemoryOutputStream s;

    for (const auto& m : manager.getMappings())
        s << m.cc << "/" << m.channel << "/" << m.paramID << ";";

    return s.toString();
}

// Trees compared by the bytes of every type, property name and value: the
// framework's own string compare stops at a character it cannot decode.
inline bool sameTreeBytes (const juce::ValueTree& a, const juce::ValueTree& b)
{
    const auto same = [] (const juce::String& x, const juce::String& y)
    { return std::strcmp (x.toRawUTF8(), y.toRawUTF8()) == 0; };

    if (! same (a.getType().toString(), b.getType().toString()) || a.getNumProperties() != b.getNumProperties()
        || a.getNumChildren() != b.getNumChildren())
        return false;

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);

        if (! same (name.toString(), b.getPropertyName (i).toString())
            || ! same (a.getProperty (name).toString(), b.getProperty (name).toString()))
            return false;
    }

    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! sameTreeBytes (a.getChild (i), b.getChild (i)))
            return false;

    return true;
}

// A parameter tree as a save writes it: the live tree keeps a restored mapping list as it
// was read, the save writes it last and in the manager's own form.
inline juce::ValueTree savedFormOf (const juce::ValueTree& parameters)
{
    auto copy = parameters.createCopy();
    MidiLearnManager::writeMappingList (copy);
    return copy;
}

// Everything a state or preset load may change, in two parts.
struct Fingerprint
{
    std::vector<juce::uint32> valueBits;
    juce::String parameterTree;
    juce::String mappings;
    juce::String paths;
    const void* snapshot = nullptr;

    bool parametersEqual (const Fingerprint& other) const
    {
        return valueBits == other.valueBits && parameterTree == other.parameterTree && mappings == other.mappings;
    }

    bool patchEqual (const Fingerprint& other) const
    {
        return paths == other.paths && snapshot == other.snapshot;
    }
};

inline Fingerprint fingerprintOf (KRZelkorAudioProcessor& p)
{
    Fingerprint f;

    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        juce::uint32 bits;
        std::memcpy (&bits, &v, sizeof (bits));
        f.valueBits.push_back (bits);
    }

    // As the framework's timer leaves it: its flush of the values is no change of a load's.
    f.parameterTree = p.apvts.copyState().toXmlString();
    f.mappings = mappingsText (p.midiLearn);
    f.paths = livePaths (p).toXmlString();
    f.snapshot = p.getSnapshot().get();
    return f;
}

// Mappings put straight into the live tree, as a restored block would bring them.
inline void restoreMappings (KRZelkorAudioProcessor& p, const juce::String& mappingsXml)
{
    auto& tree = p.apvts.state;
    tree.removeChild (tree.getChildWithName ("MIDI_MAPPINGS"), nullptr);

    if (auto xml = juce::parseXML (mappingsXml))
        tree.appendChild (juce::ValueTree::fromXml (*xml), nullptr);

    p.midiLearn.restoreFromState();
}

inline void runBlock (KRZelkorAudioProcessor& p, juce::MidiBuffer midi, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    p.processBlock (buffer, midi);
}

inline juce::MidiBuffer midiOf (std::initializer_list<std::array<int, 3>> messages)
{
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& m : messages)
    {
        const juce::uint8 bytes[] = { (juce::uint8) m[0], (juce::uint8) m[1], (juce::uint8) m[2] };
        midi.addEvent (bytes, juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]), position++);
    }

    return midi;
}

inline float rawValue (KRZelkorAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

inline void setPlain (KRZelkorAudioProcessor& p, const char* id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// Maps a controller through the learn steps, as the overlay does.
inline void learn (KRZelkorAudioProcessor& p, int status, int cc, const juce::String& paramID)
{
    p.midiLearn.beginLearn();
    runBlock (p, midiOf ({ { status, cc, 0 } }));
    p.midiLearn.timerCallback();
    p.midiLearn.assignLearnedCC (paramID);
    p.midiLearn.stopLearn();
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            if (! std::isfinite (buffer.getSample (c, s)))
                return false;

    return true;
}
} // namespace state_test
