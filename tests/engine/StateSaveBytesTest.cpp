/*
 * Checks that saving a processor's state gives exactly the bytes that formerSave builds by hand,
 * and that saving changes neither the parameter tree nor the paths tree. Each case prepares a
 * fresh processor, puts it into some state, and then calls expectFormerBytes. That function builds
 * the expected block, attaches a ChangeCounter to both live trees, saves twice and compares bytes
 * and XML text. The cases are mapping states built from learned controllers and from restored
 * texts, plus every embedded .zlkr preset and every .bin file in the corpus folder.
 */
#include "StateTestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <functional>

using namespace state_test;

// The save builds its mapping list into the copy, from the live tree's list, and no longer
// writes the list into the live tree first. The bytes must be what the former save wrote,
// for every kind of state an instance may hold.
namespace
{
// The former save, kept here only to hold the bytes to it: the live tree's list replaced by
// one written from the manager's mappings, appended last, then the copies.
juce::MemoryBlock formerSave (KRZelkorAudioProcessor& p)
{
    // copyState returns a copy, so removing and appending below leaves apvts.state as it was. Any
    // list the copy holds, whether restored or written earlier, is dropped so the list comes only
    // from the manager.
    auto params = p.apvts.copyState();
    params.removeChild (params.getChildWithName ("MIDI_MAPPINGS"), nullptr);
    juce::ValueTree list ("MIDI_MAPPINGS");

    // One MAP per mapping, in the manager's order, with properties set as cc, ch, param; that
    // order fixes the attribute order in the XML. With no mappings the copy still gets an empty
    // MIDI_MAPPINGS element.
    for (const auto& m : p.midiLearn.getMappings())
    {
        juce::ValueTree map ("MAP");
        map.setProperty ("cc", m.cc, nullptr);
        map.setProperty ("ch", m.channel, nullptr);
        map.setProperty ("param", m.paramID, nullptr);
        list.appendChild (map, nullptr);
    }

    // Appended after every other child, so the list sits last in PARAMETERS even when a restored
    // text placed it before or between the PARAM elements.
    params.appendChild (list, nullptr);
    juce::ValueTree root ("ZELKOR_STATE");
    root.appendChild (params, nullptr);
    // The paths tree goes in as a copy, so root holds no reference into the live paths tree.
    root.appendChild (livePaths (p).createCopy(), nullptr);
    juce::MemoryBlock block;

    // If createXml yields nothing the block stays empty, and the expected value is then an empty
    // block.
    if (auto xml = root.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return block;
}

// Counts every change of the trees it listens to.
struct ChangeCounter : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++changes; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++changes; }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { ++changes; }
    void valueTreeRedirected (juce::ValueTree&) override { ++changes; }

    // Starts at zero for each call of expectFormerBytes; every kind of callback, including a
    // redirect, adds one.
    int changes = 0;
};

// Saves p twice and holds both to the former save; the live trees must not change.
void expectFormerBytes (KRZelkorAudioProcessor& p, const juce::String& what)
{
    // Labels every failure below with the case description or file name.
    SCOPED_TRACE (what.toStdString());
    p.apvts.copyState(); // the framework's pending values written, as any save does first
    // The reference is built after the flush and before any listener is attached, so it sees the
    // same trees the save will see.
    const auto expected = formerSave (p);
    // Text snapshots give a second check beside the listener: the XML of both live trees must read
    // the same afterwards.
    const auto parametersBefore = p.apvts.state.toXmlString();
    const auto pathsBefore = livePaths (p).toXmlString();

    ChangeCounter counter;
    p.apvts.state.addListener (&counter);
    // withPaths hands the live paths tree to the lambda, so the listener is attached inside it;
    // one counter watches both trees.
    p.trees.withPaths ([&counter] (juce::ValueTree& paths) { paths.addListener (&counter); });

    // Two saves in a row: a save that changed live state would show up as a listener call or as a
    // second block that differs from expected.
    for (int i = 0; i < 2; ++i)
    {
        const auto saved = stateOf (p);
        // MemoryBlock equality compares every byte. On failure only the first 4000 characters of
        // each text are printed, to keep the output bounded.
        EXPECT_TRUE (saved == expected) << "save " << i << ":\n" << textOf (saved).substring (0, 4000)
                                        << "\nformerly:\n" << textOf (expected).substring (0, 4000);
    }

    // Both listeners come off before the counter on the stack goes away.
    p.apvts.state.removeListener (&counter);
    p.trees.withPaths ([&counter] (juce::ValueTree& paths) { paths.removeListener (&counter); });

    EXPECT_EQ (counter.changes, 0) << "the save changed a live tree";
    EXPECT_EQ (p.apvts.state.toXmlString(), parametersBefore);
    EXPECT_EQ (livePaths (p).toXmlString(), pathsBefore);
}

juce::String parametersWith (const juce::String& inside)
{
    // Wraps the given elements in a full state: PARAMETERS with a presetName attribute, then a
    // fixed PATHS with one filter of two points. For example, parametersWith(mix) gives
    // "...<PARAMETERS presetName="Table"><PARAM id="mix" value="40.0"/></PARAMETERS><PATHS>...".
    return R"(<?xml version="1.0" encoding="UTF-8"?><ZELKOR_STATE><PARAMETERS presetName="Table">)" + inside
         + R"(</PARAMETERS><PATHS><FILTER on="1" analog="0" type="3"><POINT freq="700.0" gain="2.0" q="1.5"/>)"
           R"(<POINT freq="2000.0" gain="-1.0" q="0.9"/></FILTER></PATHS></ZELKOR_STATE>)";
}

void loadText (KRZelkorAudioProcessor& p, const juce::String& text)
{
    // Framed as a host block, so setStateInformation reads the text exactly as it reads a saved
    // state.
    const auto block = frameText (text);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

void learnTwo (KRZelkorAudioProcessor& p)
{
    // Two controllers learned on different status bytes: 7 to mix and 21 to morph_rate_hz.
    learn (p, 0xB0, 7, "mix");
    learn (p, 0xB5, 21, "morph_rate_hz");
}
} // namespace

TEST (StateSaveBytes, MappingStatesSaveAsTheyAlwaysHave)
{
    const juce::String mix = R"(<PARAM id="mix" value="40.0"/>)";
    const juce::String map = R"(<MAP cc="7" ch="1" param="mix"/>)";
    const juce::String list = "<MIDI_MAPPINGS>" + map + "</MIDI_MAPPINGS>";
    // Builds a list of count entries, with cc cycling through 0 to 127 and ch through 1 to 16. For
    // example, i = 130 gives cc 2 and ch 3.
    const auto many = [] (int count)
    {
        juce::MemoryOutputStream s;
        s << "<MIDI_MAPPINGS>";

        for (int i = 0; i < count; ++i)
            s << "<MAP cc=\"" << i % 128 << "\" ch=\"" << 1 + i % 16 << "\" param=\"mix\"/>";

        s << "</MIDI_MAPPINGS>";
        return s.toString();
    };

    struct Case
    {
        const char* what;
        std::function<void (KRZelkorAudioProcessor&)> make;
    };

    // Each case leaves a fresh processor in one mapping state: learned, cleared, relearned,
    // restored from odd or duplicate lists, or loaded from presets.
    const Case cases[] = {
        { "new", [] (auto&) {} },
        { "learned", [] (auto& p) { learnTwo (p); } },
        { "learned, then cleared", [] (auto& p) { learnTwo (p); p.midiLearn.clearAllMappings(); } },
        { "learned, then a controller learned again for another parameter",
          [] (auto& p) { learnTwo (p); learn (p, 0xB0, 7, "out_gain"); } },
        { "restored list", [&] (auto& p) { loadText (p, parametersWith (mix + list)); } },
        { "restored list before the parameters", [&] (auto& p) { loadText (p, parametersWith (list + mix)); } },
        { "restored list between the parameters",
          [&] (auto& p) { loadText (p, parametersWith (mix + list + R"(<PARAM id="morph" value="0.25"/>)")); } },
        { "restored empty list", [&] (auto& p) { loadText (p, parametersWith (mix + "<MIDI_MAPPINGS/>")); } },
        { "restored state without a list", [&] (auto& p) { learnTwo (p); loadText (p, parametersWith (mix)); } },
        { "restored list with attributes of its own and of its entries",
          [&] (auto& p) { loadText (p, parametersWith (R"(<MIDI_MAPPINGS note="x"><MAP param="morph" x="1" ch="2" cc="9"/>)"
                                                       R"(<MAP cc="3" ch="4" param="mix" cc2="5"/></MIDI_MAPPINGS>)")); } },
        { "restored entries of other types, bare and with text",
          [&] (auto& p) { loadText (p, parametersWith (R"(<MIDI_MAPPINGS>text<OTHER cc="7" ch="1" param="mix"/><MAP/>)"
                                                       R"(<MAP cc="1"></MAP></MIDI_MAPPINGS>)")); } },
        { "restored values the reader converts",
          [&] (auto& p) { loadText (p, parametersWith (R"(<MIDI_MAPPINGS><MAP cc="seven" ch=" 1x" param="mix"/>)"
                                                       R"(<MAP cc="4294967303" ch="-2147483648" param=""/>)"
                                                       R"(<MAP cc="7.9" ch="1e1" param="in_gain"/></MIDI_MAPPINGS>)")); } },
        { "restored two lists", [&] (auto& p) { loadText (p, parametersWith (list + R"(<MIDI_MAPPINGS><MAP cc="8" ch="2" param="morph"/></MIDI_MAPPINGS>)")); } },
        { "restored list of the most entries a block may hold", [&] (auto& p) { loadText (p, parametersWith (many (zelkor::kMaxMappings))); } },
        { "restored list, then learned", [&] (auto& p) { loadText (p, parametersWith (list)); learn (p, 0xB2, 30, "morph"); } },
        { "restored list, then a state without parameters",
          [&] (auto& p) { loadText (p, parametersWith (list)); loadText (p, "<ZELKOR_STATE><PATHS/></ZELKOR_STATE>"); } },
        { "restored list, then a preset",
          [&] (auto& p)
          {
              // The restored entry carries an extra attribute x; the preset loaded next has no
              // list of its own.
              loadText (p, parametersWith (R"(<MIDI_MAPPINGS><MAP cc="9" ch="3" x="y" param="out_gain"/></MIDI_MAPPINGS>)"));
              const auto preset = frameText (parametersWith (mix));
              p.loadPresetBlock (preset.getData(), (int) preset.getSize());
          } },
        { "new, then a preset with a list of its own",
          [&] (auto& p)
          {
              const auto preset = frameText (parametersWith (R"(<MIDI_MAPPINGS><MAP cc="9" ch="3" x="y" param="out_gain"/></MIDI_MAPPINGS>)"));
              p.loadPresetBlock (preset.getData(), (int) preset.getSize());
          } },
        { "saved, then a preset with a list of its own",
          [&] (auto& p)
          {
              // One save runs before the preset load, so the second and third saves in
              // expectFormerBytes follow an earlier save.
              stateOf (p);
              const auto preset = frameText (parametersWith (list));
              p.loadPresetBlock (preset.getData(), (int) preset.getSize());
          } },
    };

    for (const auto& c : cases)
    {
        // A new processor for every case, prepared at 48 kHz with 64-sample blocks before make
        // runs, because learn processes a block.
        KRZelkorAudioProcessor p;
        p.prepareToPlay (48000.0, 64);
        c.make (p);
        expectFormerBytes (p, c.what);
    }
}

TEST (StateSaveBytes, FactoryPresetsAndTheCorpusSaveAsTheyAlwaysHave)
{
    // Counts only the .zlkr resources, checked against 250 after the loop.
    int presets = 0;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::originalFilenames[i]);

        if (! name.endsWith (".zlkr"))
            continue;

        int size = 0;
        // Looked up by its registered name; size receives the resource's byte count.
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        ASSERT_NE (data, nullptr) << name;

        // Loaded as the preset list loads it, by an instance with and without mappings, and
        // restored as a host would restore a preset's bytes.
        for (int way = 0; way < 3; ++way)
        {
            KRZelkorAudioProcessor p;
            p.prepareToPlay (48000.0, 64);

            // Way 0 is a preset load into a fresh instance, way 1 the same after two learned
            // mappings, and way 2 a host restore of the same bytes.
            if (way == 1)
                learnTwo (p);

            if (way < 2)
                p.loadPresetBlock (data, size);
            else
                p.setStateInformation (data, size);

            expectFormerBytes (p, name + " way " + juce::String (way));
        }

        ++presets;
    }

    // The embedded set must hold exactly 250 presets, the figure FactorySetTest also checks.
    EXPECT_EQ (presets, 250);

    // The corpus folder comes from the build definition ZELKOR_STATE_CORPUS_DIR.
    const juce::File folder (ZELKOR_STATE_CORPUS_DIR);
    // Only .bin files directly in the folder are taken, not those in subfolders.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.bin");
    // Sorted so the files run in the same order on every file system.
    files.sort();
    // At least 40 files must be found; the message shows the folder, so a missing corpus fails
    // here rather than passing empty.
    ASSERT_GE (files.size(), 40) << folder.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block)) << file.getFileName();

        // Every file is loaded both ways, always into an instance that already holds two learned
        // mappings.
        for (const bool asPreset : { false, true })
        {
            KRZelkorAudioProcessor p;
            p.prepareToPlay (48000.0, 64);
            learnTwo (p);

            if (asPreset)
                p.loadPresetBlock (block.getData(), (int) block.getSize());
            else
                p.setStateInformation (block.getData(), (int) block.getSize());

            expectFormerBytes (p, file.getFileName() + (asPreset ? " as a preset" : " as a state"));
        }
    }
}
