/*
 * Helpers shared by the preset tests: reading the embedded factory presets into plain values,
 * making deterministic test noise, setting parameters in plain units, writing preset files, and
 * scoping process-wide state. ScopedTemporaryHome redirects HOME so that the preset list and every
 * written file land in a throw-away folder, and it must be alive before a processor or preset
 * manager looks up its folders. ScopedFileSizeLimit lowers the process's file-size limit for one
 * scope, so a write fails partway instead of ending the process. readFactoryPresets parses the
 * embedded resources directly, independently of PresetManager, so tests can compare the two.
 */
#pragma once

#include "PluginProcessor.h"
#include "PresetManager.h"
#include "support/LivePaths.h"
#include "support/Watchdog.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace zelkor::test
{
// One factory preset as its embedded file holds it, read straight from the XML.
struct PresetFile
{
    // One child of the PATHS element; its attributes are read as they stand, and a missing type
    // stays -1.
    struct Slot
    {
        bool on = false;
        bool analog = false;
        int type = -1;
        std::vector<PathPoint> points;
    };

    int index = 0;
    juce::String fileName;
    juce::String name;
    const char* data = nullptr;
    int size = 0;
    std::unique_ptr<juce::XmlElement> xml;
    std::map<juce::String, double> params;
    std::vector<Slot> slots;

    // Counts slots whose on attribute was true; 0 when the preset had no PATHS element.
    int slotsOn() const
    {
        int n = 0;

        for (auto& s : slots)
            n += s.on ? 1 : 0;

        return n;
    }

    int param (const char* id) const
    {
        // Throws std::out_of_range when the preset has no PARAM with this id; the stored double is
        // truncated toward zero.
        return (int) params.at (id);
    }

    juce::String category() const
    {
        // The second space-separated word of the name, for example "005 Lyrin Warm" gives "Lyrin";
        // a name with no space gives an empty string.
        return name.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
    }
};

inline std::vector<PresetFile> readFactoryPresets()
{
    std::vector<PresetFile> presets;

    // One PresetFile per embedded resource, in resource order, even when its data cannot be
    // parsed; such an entry then has a null xml and empty params and slots.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        PresetFile p;
        p.index = i;
        p.fileName = BinaryData::originalFilenames[i];
        // The file name without its last extension.
        p.name = p.fileName.upToLastOccurrenceOf (".", false, false);
        p.data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], p.size);

        // Parses only the bytes after the first eight and leaves out the last one; the size check
        // guarantees that at least one byte remains.
        if (p.data != nullptr && p.size > 9)
            p.xml = juce::parseXML (juce::String::fromUTF8 (p.data + 8, p.size - 9));

        if (p.xml != nullptr)
        {
            if (auto* params = p.xml->getChildByName ("PARAMETERS"))
                for (auto* param : params->getChildWithTagNameIterator ("PARAM"))
                    p.params[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");

            if (auto* paths = p.xml->getChildByName ("PATHS"))
            {
                for (auto* filter : paths->getChildIterator())
                {
                    PresetFile::Slot s;
                    s.on = filter->getBoolAttribute ("on");
                    s.analog = filter->getBoolAttribute ("analog");
                    s.type = filter->getIntAttribute ("type", -1);

                    for (auto* point : filter->getChildWithTagNameIterator ("POINT"))
                        s.points.push_back ({ (float) point->getDoubleAttribute ("freq"),
                                              (float) point->getDoubleAttribute ("gain"),
                                              (float) point->getDoubleAttribute ("q") });

                    p.slots.push_back (std::move (s));
                }
            }
        }

        presets.push_back (std::move (p));
    }

    return presets;
}

// Deterministic pink noise (Kellett's filter on white noise), scaled to an exact RMS.
inline juce::AudioBuffer<float> makePinkNoise (int numChannels, int numSamples, float rmsDb = -18.0f, juce::int64 seed = 1234)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Seven filter states per channel, reset for each channel; the random generator is not
        // reset, so channels differ while the same seed always gives the same buffer.
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        auto* d = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const double white = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            d[i] = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362);
            // b6 is set after the sample is written, so it contributes only to the next sample.
            b6 = white * 0.115926;
        }

        const double rms = buffer.getRMSLevel (ch, 0, numSamples);
        // Scales the measured RMS to the target: at -18 dB the gain factor is about 0.126 divided
        // by the measured RMS, so the channel's RMS becomes about 0.126.
        buffer.applyGain (ch, 0, numSamples, (float) (juce::Decibels::decibelsToGain ((double) rmsDb) / rms));
    }

    return buffer;
}

inline void setPlainValue (KRZelkorAudioProcessor& p, const char* id, float value)
{
    // The id must name a parameter of apvts; the value is given in the parameter's own units and
    // mapped to 0..1 before the host is notified.
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Points HOME, and with it the user application-data folder, at a fresh
// temporary folder for as long as it lives; the real user's folders stay untouched.
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
    {
        if (const char* old = std::getenv ("HOME"))
        {
            hadHome = true;
            oldHome = old;
        }

        // A unique path in the temporary folder, which the next line makes into a directory.
        home = juce::File::createTempFile ("zelkor-home");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTemporaryHome()
    {
        // Restores the earlier HOME, or removes it if there was none, then deletes everything
        // written under the temporary home.
        if (hadHome)
            ::setenv ("HOME", oldHome.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");

        home.deleteRecursively();
    }

    juce::File home;

    // Where the preset list looks for the user's presets under this home.
    juce::File presetFolder() const
    {
        return home.getChildFile (".config/Kestrava/Zelkor/Presets");
    }

private:
    bool hadHome = false;
    juce::String oldHome;

    JUCE_DECLARE_NON_COPYABLE (ScopedTemporaryHome)
};

inline juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

// A preset file: another processor's preset block with one value changed.
inline juce::File writePresetFile (const juce::File& f, float inGain = 6.0f)
{
    KRZelkorAudioProcessor source;
    setPlainValue (source, "in_gain", inGain);
    juce::MemoryBlock block;
    source.writePresetBlock (block);
    // Creates missing parent folders; failures are reported without stopping the test, and f is
    // returned either way.
    EXPECT_TRUE (f.getParentDirectory().createDirectory().wasOk()) << f.getFullPathName();
    EXPECT_TRUE (f.replaceWithData (block.getData(), block.getSize())) << f.getFullPathName();
    return f;
}

// The names the list holds after its 250 factory presets.
inline juce::StringArray userNames (const PresetManager& pm)
{
    juce::StringArray names;

    // Assumes the first 250 entries are the factory presets; with 250 entries or fewer the result
    // is empty.
    for (size_t i = 250; i < pm.entries.size(); ++i)
        names.add (pm.entries[i].name);

    return names;
}

// Limits the size of files this process may write, as a nearly full disk would:
// a write past the limit is cut short, then fails with EFBIG instead of killing
// the process with SIGXFSZ. Both are restored at the end of the scope.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;

        // SIGXFSZ is ignored before the limit is lowered, so a write past the limit fails with
        // EFBIG instead of killing the process.
        if (::sigaction (SIGXFSZ, &ignore, &oldAction) != 0 || ::getrlimit (RLIMIT_FSIZE, &oldLimit) != 0)
        {
            ADD_FAILURE() << "cannot limit the file size";
            return;
        }

        auto limit = oldLimit;
        // Only the soft limit is lowered; the hard limit stays as it was, so the destructor can
        // raise the soft limit again.
        limit.rlim_cur = bytes;

        if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
            ADD_FAILURE() << "cannot limit the file size";
    }

    ~ScopedFileSizeLimit()
    {
        // The limit is restored before the signal's old action, so no write in between can be
        // killed by the lowered limit.
        if (::setrlimit (RLIMIT_FSIZE, &oldLimit) != 0 || ::sigaction (SIGXFSZ, &oldAction, nullptr) != 0)
            ADD_FAILURE() << "cannot restore the file size limit";
    }

private:
    struct sigaction oldAction {};
    struct rlimit oldLimit {};

    JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeLimit)
};

} // namespace zelkor::test
