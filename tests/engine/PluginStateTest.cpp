/*
 * Tests the processor's saved state and preset blocks end to end: the byte framing and XML layout
 * of a save, byte-identical save-restore-save, refusal of unreadable blocks with no change at all,
 * partial replacement when a block holds only some parts, and the different rules for MIDI mapping
 * lists on a state restore and on a preset load. It also covers clamping of non-finite and absurd
 * values, audio that stays finite when filters overflow, the held morph position across a reopen,
 * and a size measure that must bound any save. A fixture primes a processor so that every part
 * differs from its defaults, and the state_test helpers frame, save and fingerprint processors for
 * comparison.
 */
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace state_test;

namespace
{
// Parameter IDs sorted alphabetically, which is the order a save writes the PARAM children in,
// unlike the layout order in which getParameters() returns them.
const char* const paramIdsInIdOrder[] = { "bypass", "in_gain", "mix", "morph", "morph_direction", "morph_easing",
                                          "morph_rate_hz", "morph_rate_sync", "morph_source", "out_gain" };

// One line per slot: the on and analog flags as digits, a space, the type and a colon, then
// freq/gain/q for each point; an on, digital type 4 slot with one point at 500 Hz, 0 dB, Q 2 gives
// "10 4: 500/0/2".
juce::String snapshotText (KRZelkorAudioProcessor& p)
{
    juce::String s;

    for (const auto& def : *p.getSnapshot())
    {
        s << (int) def.on << (int) def.analog << " " << def.type << ":";

        for (const auto& pt : def.points)
            s << " " << juce::String (pt.freq) << "/" << juce::String (pt.gain) << "/" << juce::String (pt.q);

        s << "\n";
    }

    return s;
}

// The text that every save begins with, trailing space included.
juce::String header()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?> )";
}

// Parameters in ID order with the name "From Block" and values unlike the primed ones; mixValue
// replaces mix's value, and extra is placed just before the closing tag, where tests insert
// mapping lists or other children.
juce::String paramsXml (const char* mixValue = "25.0", const char* extra = "")
{
    return juce::String (R"(<PARAMETERS presetName="From Block">)")
         + R"(<PARAM id="bypass" value="0.0"/><PARAM id="in_gain" value="-3.0"/>)"
         + R"(<PARAM id="mix" value=")" + mixValue + R"("/><PARAM id="morph" value="0.5"/>)"
         + R"(<PARAM id="morph_direction" value="2.0"/><PARAM id="morph_easing" value="1.0"/>)"
         + R"(<PARAM id="morph_rate_hz" value="4.0"/><PARAM id="morph_rate_sync" value="9.0"/>)"
         + R"(<PARAM id="morph_source" value="0.0"/><PARAM id="out_gain" value="2.0"/>)"
         + extra + "</PARAMETERS>";
}

// One on, digital filter of type 4 at 500 Hz, 0 dB, Q 2; once restored, it is padded with 19 off
// fillers.
juce::String pathsXml()
{
    return R"(<PATHS><FILTER on="1" analog="0" type="4"><POINT freq="500.0" gain="0.0" q="2.0"/></FILTER></PATHS>)";
}

// A processor whose parameters, name, mappings and patch all differ from the defaults.
class PluginState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prime (p);
    }

    // Prepares at 48 kHz with 512-sample blocks so that blocks can be run, then moves parameters,
    // name, mappings and patch away from their defaults.
    static void prime (KRZelkorAudioProcessor& proc)
    {
        proc.prepareToPlay (48000.0, 512);
        setPlain (proc, "mix", 42.3f);
        setPlain (proc, "morph", 0.7f);
        setPlain (proc, "in_gain", 5.5f);
        setPlain (proc, "morph_source", 2.0f);
        setPlain (proc, "morph_rate_sync", 11.0f);
        // The name holds an ampersand, angle brackets and quotes, so a save has to escape it.
        proc.apvts.state.setProperty ("presetName", "Lyrin & <Co> \"One\"", nullptr);
        // 0xB0 and 0xBF are MIDI control change on channels 1 and 16: CC 7 on channel 1 learns
        // out_gain, CC 10 on channel 16 learns morph_rate_hz.
        learn (proc, 0xB0, 7, "out_gain");
        learn (proc, 0xBF, 10, "morph_rate_hz");
        proc.setFilterType (5, 9);
        proc.setFilterOn (6, true);
        livePaths (proc).getChild (7).setProperty ("analog", false, nullptr);

        std::vector<zelkor::PathPoint> path;

        // 200 points, more than setFilterPath keeps, so they are written into slot 4's tree
        // directly.
        for (int i = 0; i < 200; ++i)
            path.push_back ({ 20.0f + 90.0f * (float) i, (float) (i % 13) - 6.0f, 0.5f + 0.01f * (float) i });

        auto slot = livePaths (proc).getChild (4);
        slot.removeAllChildren (nullptr);

        for (const auto& pt : path)
            slot.appendChild (zelkor::makePointTree (pt), nullptr);

        // Direct tree edits do not publish, so the snapshot is published by hand to match the
        // tree.
        proc.publishSnapshot();
    }

    // The two mappings of prime() are in force.
    static bool mappingsDrive (KRZelkorAudioProcessor& proc)
    {
        // Both start away from where the controllers will send them, so reaching the limits proves
        // the mappings acted.
        setPlain (proc, "out_gain", 3.0f);
        setPlain (proc, "morph_rate_hz", 2.0f);
        // CC 7 at 0 should send out_gain to its minimum of -24 dB, and CC 10 at 127 should send
        // morph_rate_hz to its maximum of 40 Hz.
        runBlock (proc, midiOf ({ { 0xB0, 7, 0 }, { 0xBF, 10, 127 } }));
        // The learn timer runs here as the message thread would, before the values are read.
        proc.midiLearn.timerCallback();
        return std::abs (rawValue (proc, "out_gain") + 24.0f) < 1.0e-3f
            && std::abs (rawValue (proc, "morph_rate_hz") - 40.0f) < 1.0e-3f;
    }

    KRZelkorAudioProcessor p;
};
} // namespace

TEST (PluginStateLayout, FreshChunk)
{
    KRZelkorAudioProcessor p;
    const auto block = stateOf (p);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // At least the 4 magic bytes, the 4 length bytes and the trailing zero.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The little-endian length counts only the text: the total minus 8 header bytes and 1 trailing
    // zero.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = textOf (block);
    // The XML is written on one line, without line breaks or tabs.
    EXPECT_FALSE (text.containsAnyOf ("\r\n\t"));
    EXPECT_TRUE (text.startsWith (header() + R"(<ZELKOR_STATE><PARAMETERS><PARAM id="bypass" value="0.0"/>)")) << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const auto root = juce::ValueTree::fromXml (*xml);
    ASSERT_EQ (root.getType().toString(), "ZELKOR_STATE");
    // The root holds exactly PARAMETERS and PATHS, in that order.
    ASSERT_EQ (root.getNumChildren(), 2);

    const auto params = root.getChild (0);
    EXPECT_EQ (params.getType().toString(), "PARAMETERS");
    EXPECT_EQ (params.getNumProperties(), 0) << "no presetName before one is set";
    // Ten PARAM children followed by the mapping list, which always comes last.
    ASSERT_EQ (params.getNumChildren(), 11);

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (params.getChild (i).getType().toString(), "PARAM");
        EXPECT_EQ (params.getChild (i)["id"].toString(), paramIdsInIdOrder[i]);
    }

    const auto mappings = params.getChild (10);
    EXPECT_EQ (mappings.getType().toString(), "MIDI_MAPPINGS");
    EXPECT_EQ (mappings.getNumChildren(), 0);
    // An empty mapping list is still written, as a self-closing element.
    EXPECT_TRUE (text.contains ("<MIDI_MAPPINGS/></PARAMETERS><PATHS>"));

    const auto paths = root.getChild (1);
    EXPECT_EQ (paths.getType().toString(), "PATHS");
    ASSERT_EQ (paths.getNumChildren(), 20);

    for (const auto& filter : paths)
        EXPECT_EQ (filter.getType().toString(), "FILTER");
}

TEST_F (PluginState, SaveRestoreSaveGivesIdenticalBytes)
{
    const auto first = stateOf (p);

    // Prepared like p, so the two differ only in the restored state.
    KRZelkorAudioProcessor q;
    q.prepareToPlay (48000.0, 512);
    q.setStateInformation (first.getData(), (int) first.getSize());
    const auto second = stateOf (q);

    // The restored instance must save the very same bytes, and so the same text.
    EXPECT_EQ (first, second);
    EXPECT_EQ (textOf (first), textOf (second));

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // Normalised values must match for each parameter, not just the ones prime() changed.
        EXPECT_EQ (param->getValue(), q.apvts.getParameter (ranged->getParameterID())->getValue())
            << ranged->getParameterID();
    }

    EXPECT_EQ (q.apvts.state["presetName"].toString(), "Lyrin & <Co> \"One\"");
    EXPECT_EQ (mappingsText (q.midiLearn), mappingsText (p.midiLearn));
    EXPECT_EQ (snapshotText (q), snapshotText (p));
    // The 200-point path from prime() survives a restore uncut.
    EXPECT_EQ (q.getSnapshot()->at (4).points.size(), 200u);
    EXPECT_TRUE (mappingsDrive (q));
}

TEST_F (PluginState, UnreadableBlocksChangeNothing)
{
    // A readable block; each case below damages a copy of it or frames other text.
    const auto valid = frameText (header() + "<ZELKOR_STATE>" + paramsXml() + pathsXml() + "</ZELKOR_STATE>");
    const auto* validBytes = static_cast<const char*> (valid.getData());

    // Copies the valid block and overwrites bytes from the given offset onward.
    const auto patched = [&valid] (size_t offset, std::initializer_list<juce::uint8> bytes)
    {
        juce::MemoryBlock block (valid);

        for (auto b : bytes)
            block[offset++] = (char) b;

        return block;
    };

    // 100000 unclosed elements, nested deeper than the text could ever close.
    const auto deep = juce::String::repeatedString ("<a>", 100000);

    struct Case { const char* name; juce::MemoryBlock block; };
    const Case cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (validBytes, 8) },
        { "other magic", patched (0, { 'V', 'C', '3', '!' }) },
        { "zero length", patched (4, { 0, 0, 0, 0 }) },
        { "negative length", patched (4, { 0xff, 0xff, 0xff, 0xff }) },
        { "text that is not XML", frameText ("Zelkor state, version 2") },
        { "cut text", frameText ((header() + "<ZELKOR_STATE>" + paramsXml() + pathsXml()).dropLastCharacters (40)) },
        { "entity that expands itself", frameText (R"(<!DOCTYPE r [<!ENTITY a "&&a;">]><ZELKOR_STATE x="&a;">)"
                                                   + pathsXml() + "</ZELKOR_STATE>") },
        { "nesting 100000 deep", frameText ("<ZELKOR_STATE>" + pathsXml() + deep) },
        { "unknown reference hiding markup", frameText ("<ZELKOR_STATE>&x<!-- ;" + pathsXml() + " --></ZELKOR_STATE>") },
    };

    // Both entry points must refuse every case; the fingerprint is compared around each attempt.
    for (const bool asPreset : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (asPreset ? ", preset" : ", state"));
            const auto before = fingerprintOf (p);

            if (asPreset)
                p.loadPresetBlock (c.block.getData(), (int) c.block.getSize());
            else
                p.setStateInformation (c.block.getData(), (int) c.block.getSize());

            const auto after = fingerprintOf (p);
            EXPECT_TRUE (after.parametersEqual (before));
            EXPECT_TRUE (after.patchEqual (before));
        }
    }

    // After all twenty refused blocks, the primed mappings still drive their parameters.
    EXPECT_TRUE (mappingsDrive (p));
}

TEST_F (PluginState, ReadableBlockReplacesOnlyThePartsItHolds)
{
    struct Case { const char* name; juce::String text; bool hasParameters; bool hasPaths; };
    // The root's name is not checked, and PATHS may come before PARAMETERS; only the parts a block
    // holds are replaced.
    const Case cases[] = {
        { "only PATHS", header() + "<ZELKOR_STATE>" + pathsXml() + "</ZELKOR_STATE>", false, true },
        { "neither", header() + "<ZELKOR_STATE><OTHER/></ZELKOR_STATE>", false, false },
        { "other root name", header() + "<SOMETHING>" + paramsXml() + pathsXml() + "</SOMETHING>", true, true },
        { "PATHS first", header() + "<ZELKOR_STATE>" + pathsXml() + paramsXml() + "</ZELKOR_STATE>", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A newly primed processor for each case, so no case inherits another's load.
        KRZelkorAudioProcessor q;
        prime (q);

        const auto before = fingerprintOf (q);
        const auto block = frameText (c.text);
        q.setStateInformation (block.getData(), (int) block.getSize());
        const auto after = fingerprintOf (q);

        // Parameters change exactly when the block holds PARAMETERS, and the patch exactly when it
        // holds PATHS.
        EXPECT_EQ (after.parametersEqual (before), ! c.hasParameters);
        EXPECT_EQ (after.patchEqual (before), ! c.hasPaths);
        EXPECT_EQ (livePaths (q).getNumChildren(), 20);

        if (c.hasParameters)
        {
            // The block's mix of 25 and its name replace the primed 42.3 and name.
            EXPECT_FLOAT_EQ (rawValue (q, "mix"), 25.0f);
            EXPECT_EQ (q.apvts.state["presetName"].toString(), "From Block");
        }

        if (c.hasPaths)
        {
            const auto snapshot = q.getSnapshot();
            ASSERT_EQ (snapshot->size(), 20u);
            // The first slot is pathsXml's filter; the other 19 are off fillers.
            EXPECT_EQ (snapshotText (q).upToFirstOccurrenceOf ("\n", false, false), "10 4: 500/0/2");

            for (size_t i = 1; i < 20; ++i)
                EXPECT_FALSE (snapshot->at (i).on) << "filler slot " << i;
        }
    }
}

TEST_F (PluginState, ParametersWithoutMappingsClearThemOnRestoreKeepThemOnPresetLoad)
{
    const auto block = frameText (header() + "<ZELKOR_STATE>" + paramsXml() + "</ZELKOR_STATE>");
    const auto mappingsBefore = mappingsText (p.midiLearn);
    // CC 7 on channel 1 to out_gain and CC 10 on channel 16 to morph_rate_hz, as prime() learnt
    // them.
    ASSERT_EQ (mappingsBefore, "7/1/out_gain;10/16/morph_rate_hz;");

    KRZelkorAudioProcessor q;
    prime (q);

    // A preset load keeps mappings the block does not hold, and the list stays in the live tree.
    p.loadPresetBlock (block.getData(), (int) block.getSize());
    EXPECT_EQ (mappingsText (p.midiLearn), mappingsBefore);
    EXPECT_TRUE (p.apvts.state.getChildWithName ("MIDI_MAPPINGS").isValid());
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 25.0f);
    EXPECT_TRUE (mappingsDrive (p));

    // A state restore without a list clears the mappings and removes the list from the tree.
    q.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (mappingsText (q.midiLearn), "");
    EXPECT_FALSE (q.apvts.state.getChildWithName ("MIDI_MAPPINGS").isValid());
    EXPECT_FLOAT_EQ (rawValue (q, "mix"), 25.0f);
    EXPECT_FALSE (mappingsDrive (q));
    // Even with the list gone from the tree, the next save writes an empty one.
    EXPECT_TRUE (textOf (stateOf (q)).contains ("<MIDI_MAPPINGS/></PARAMETERS>"));
}

TEST_F (PluginState, PresetLoadKeepsTwoMappingsInForce)
{
    // A factory preset: no name, no mappings, ten PARAM in ID order, 20 slots.
    juce::String paths = "<PATHS>";

    // Slots 0 and 1 are on; every slot is analog type 1, with slot i at 100 * (i + 1) Hz, 6 dB, Q
    // 0.5.
    for (int i = 0; i < 20; ++i)
        paths << R"(<FILTER on=")" << (i < 2 ? 1 : 0) << R"(" analog="1" type="1"><POINT freq=")" << 100 * (i + 1)
              << R"(.0" gain="6.0" q="0.5"/></FILTER>)";

    paths << "</PATHS>";
    // The same parameters with mix at 60 and no presetName attribute.
    const auto preset = paramsXml ("60.0").replace (R"( presetName="From Block")", "");
    const auto block = frameText (header() + "<ZELKOR_STATE>" + preset + paths + "</ZELKOR_STATE>");

    p.loadPresetBlock (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 60.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "morph_source"), 0.0f);
    // A preset without a name removes the primed name rather than keeping it.
    EXPECT_FALSE (p.apvts.state.hasProperty ("presetName"));
    // Slot 0 reads on, analog, type 1 at 100 Hz, 6 dB, Q 0.5.
    EXPECT_EQ (snapshotText (p).upToFirstOccurrenceOf ("\n", false, false), "11 1: 100/6/0.5");
    // The primed mappings stay and still drive their parameters, and the next save writes them.
    EXPECT_EQ (mappingsText (p.midiLearn), "7/1/out_gain;10/16/morph_rate_hz;");
    EXPECT_TRUE (mappingsDrive (p));
    EXPECT_TRUE (textOf (stateOf (p)).contains (R"(<MIDI_MAPPINGS><MAP cc="7" ch="1" param="out_gain"/>)"
                                                R"(<MAP cc="10" ch="16" param="morph_rate_hz"/></MIDI_MAPPINGS>)"));
}

TEST (PluginStateFresh, PresetLoadTakesTheBlocksMappingsOnlyWhileThereAreNone)
{
    // The block carries one mapping: CC 3 on channel 2 to mix.
    const auto block = frameText (header() + "<ZELKOR_STATE>"
                                  + paramsXml ("25.0", R"(<MIDI_MAPPINGS><MAP cc="3" ch="2" param="mix"/></MIDI_MAPPINGS>)")
                                  + "</ZELKOR_STATE>");

    KRZelkorAudioProcessor p;
    // A fresh instance has no list yet, so it takes the block's.
    p.loadPresetBlock (block.getData(), (int) block.getSize());
    EXPECT_EQ (mappingsText (p.midiLearn), "3/2/mix;");

    KRZelkorAudioProcessor q;
    // Once cleared, the instance counts as having a list, empty as it is, and the block's list is
    // not taken.
    q.midiLearn.clearAllMappings();
    q.loadPresetBlock (block.getData(), (int) block.getSize());
    EXPECT_EQ (mappingsText (q.midiLearn), "");

    // A saved state counts as a list of its own, until a state without one is restored.
    KRZelkorAudioProcessor r;
    // A save alone is enough to make the instance count as having a list.
    stateOf (r);
    r.loadPresetBlock (block.getData(), (int) block.getSize());
    EXPECT_EQ (mappingsText (r.midiLearn), "");

    const auto noList = frameText (header() + "<ZELKOR_STATE>" + paramsXml ("25.0") + "</ZELKOR_STATE>");
    // Restoring a state without a list returns the instance to having none, so the next preset's
    // list is taken.
    r.setStateInformation (noList.getData(), (int) noList.getSize());
    r.loadPresetBlock (block.getData(), (int) block.getSize());
    EXPECT_EQ (mappingsText (r.midiLearn), "3/2/mix;");
}

TEST_F (PluginState, OnlyTheFirstOfTwoMappingListsCounts)
{
    const juce::String lists = R"(<MIDI_MAPPINGS><MAP cc="3" ch="2" param="mix"/></MIDI_MAPPINGS>)"
                               R"(<MIDI_MAPPINGS><MAP cc="4" ch="2" param="morph"/></MIDI_MAPPINGS>)";
    const auto block = frameText (header() + "<ZELKOR_STATE>" + paramsXml ("25.0", lists.toRawUTF8()) + "</ZELKOR_STATE>");
    const auto before = mappingsText (p.midiLearn);

    // The instance already has mappings, so a preset load keeps them, whichever list the block
    // holds.
    p.loadPresetBlock (block.getData(), (int) block.getSize());
    EXPECT_EQ (mappingsText (p.midiLearn), before) << "a preset's second list replaced the mappings";

    p.setStateInformation (block.getData(), (int) block.getSize());
    // A state restore takes the first list, CC 3 to mix, and ignores the second.
    EXPECT_EQ (mappingsText (p.midiLearn), "3/2/mix;");

    // The next chunk carries the mappings in force, once.
    const auto saved = stateOf (p);
    // The first and last index of the opening tag agree, so the tag occurs just once.
    EXPECT_EQ (textOf (saved).indexOf ("<MIDI_MAPPINGS>"), textOf (saved).lastIndexOf ("<MIDI_MAPPINGS>"));

    KRZelkorAudioProcessor q;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (mappingsText (q.midiLearn), "3/2/mix;");
}

TEST_F (PluginState, MissingParamKeepsItsValueAndComesBackLast)
{
    // The block holds nine parameters, without mix.
    const auto params = paramsXml().replace (R"(<PARAM id="mix" value="25.0"/>)", "");
    const auto block = frameText (header() + "<ZELKOR_STATE>" + params + "</ZELKOR_STATE>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    // mix keeps the primed 42.3 while the others take the block's values.
    EXPECT_NEAR (rawValue (p, "mix"), 42.3f, 1.0e-4f);
    EXPECT_FLOAT_EQ (rawValue (p, "in_gain"), -3.0f);

    const auto xml = juce::parseXML (textOf (stateOf (p)));
    ASSERT_NE (xml, nullptr);
    const auto saved = juce::ValueTree::fromXml (*xml).getChildWithName ("PARAMETERS");
    // The missing parameter comes back after those the block held, so mix is saved at index 9,
    // after out_gain, and the list stays last at 10.
    ASSERT_EQ (saved.getNumChildren(), 11);
    EXPECT_EQ (saved.getChild (9)["id"].toString(), "mix");
    EXPECT_NEAR ((double) saved.getChild (9)["value"], 42.3, 1.0e-4);
    EXPECT_EQ (saved.getChild (10).getType().toString(), "MIDI_MAPPINGS");
}

// The framework sets a parameter from a child of any type that carries its "id"; a
// mapping list is written afresh by the save, so it names none. A preset's list is
// dropped when too long, a state's is refused whole.
TEST_F (PluginState, ChildrenThatNameParametersAndOverlongMappingLists)
{
    const auto withoutMix = paramsXml().replace (R"(<PARAM id="mix" value="25.0"/>)", "");
    // One mapping more than kMaxMappings allows.
    const auto tooMany = "<MIDI_MAPPINGS>" + juce::String::repeatedString (R"(<MAP cc="3" ch="2" param="mix"/>)", zelkor::kMaxMappings + 1)
                       + "</MIDI_MAPPINGS>";
    const auto primedMappings = mappingsText (p.midiLearn);

    struct Case
    {
        const char* name;
        juce::String parameters;
        bool asPreset;
        float mix;
        const char* presetName;
        juce::String mappings;
    };

    // A later child wins: OTHER after mix's PARAM gives 50. A mapping list's own id and value set
    // nothing, so mix stays 20 with the list taken, or 42.3 when no PARAM names mix. An overlong
    // preset list is dropped while its parameters load; an overlong state list refuses the whole
    // state, name and patch included.
    const Case cases[] = {
        { "another type", withoutMix.replace ("</PARAMETERS>", R"(<OTHER id="mix" value="50.0"/></PARAMETERS>)"), false,
          50.0f, "From Block", "" },
        { "another type after a PARAM", paramsXml ("20.0", R"(<OTHER id="mix" value="50.0"/>)"), false, 50.0f,
          "From Block", "" },
        { "a mapping list", paramsXml ("20.0", R"(<MIDI_MAPPINGS id="mix" value="50.0"><MAP cc="3" ch="2" param="mix"/></MIDI_MAPPINGS>)"),
          false, 20.0f, "From Block", "3/2/mix;" },
        { "a mapping list alone", withoutMix.replace ("</PARAMETERS>", R"(<MIDI_MAPPINGS id="mix" value="50.0"/></PARAMETERS>)"),
          false, 42.3f, "From Block", "" },
        { "too many mappings, a preset", paramsXml ("25.0", tooMany.toRawUTF8()), true, 25.0f, "From Block", primedMappings },
        { "too many mappings, a state", paramsXml ("25.0", tooMany.toRawUTF8()), false, 42.3f,
          "Lyrin & <Co> \"One\"", primedMappings },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KRZelkorAudioProcessor q;
        prime (q);
        const auto block = frameText (header() + "<ZELKOR_STATE>" + c.parameters + pathsXml() + "</ZELKOR_STATE>");

        if (c.asPreset)
            q.loadPresetBlock (block.getData(), (int) block.getSize());
        else
            q.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_NEAR (rawValue (q, "mix"), c.mix, 1.0e-4f);
        EXPECT_EQ (q.apvts.state["presetName"].toString(), c.presetName);
        EXPECT_EQ (mappingsText (q.midiLearn), c.mappings);
        // The patch is read exactly when the parameters were read, which the "From Block" name
        // marks.
        EXPECT_EQ (snapshotText (q).startsWith ("10 4: 500/0/2"), juce::String (c.presetName) == "From Block")
            << "the patch is read with the parameters";

        // What loaded comes back from the next save.
        const auto saved = stateOf (q);
        KRZelkorAudioProcessor r;
        r.setStateInformation (saved.getData(), (int) saved.getSize());
        // A second instance restored from that save has the same mix and saves the same bytes.
        EXPECT_EQ (rawValue (r, "mix"), rawValue (q, "mix"));
        EXPECT_EQ (stateOf (r), saved);
    }
}

TEST_F (PluginState, PresetSaveBlockHoldsNoMappings)
{
    juce::MemoryBlock block;
    p.writePresetBlock (block);

    const auto text = textOf (block);
    // A preset block leaves the mappings out, yet keeps the name escaped as XML entities.
    EXPECT_FALSE (text.contains ("MIDI_MAPPINGS"));
    EXPECT_TRUE (text.contains (R"(<PARAMETERS presetName="Lyrin &amp; &lt;Co&gt; &quot;One&quot;">)")) << text;
    EXPECT_TRUE (p.apvts.state.getChildWithName ("MIDI_MAPPINGS").isValid()) << "the live tree lost its mappings";

    KRZelkorAudioProcessor q;
    q.loadPresetBlock (block.getData(), (int) block.getSize());
    EXPECT_EQ (snapshotText (q), snapshotText (p));
    // The patch travels with the preset, and a fresh instance gets no mappings from it.
    EXPECT_EQ (mappingsText (q.midiLearn), "");
}

TEST_F (PluginState, NonFiniteAndAbsurdValuesNeverReachTheAudio)
{
    // NaN in mix and morph, infinities in the two gains, and 1e39, beyond the float range, as the
    // rate.
    const auto params = paramsXml ("nan")
                            .replace (R"("in_gain" value="-3.0")", R"("in_gain" value="inf")")
                            .replace (R"("out_gain" value="2.0")", R"("out_gain" value="-inf")")
                            .replace (R"("morph_rate_hz" value="4.0")", R"("morph_rate_hz" value="1e39")")
                            .replace (R"("morph" value="0.5")", R"("morph" value="NaN")");

    juce::String paths = "<PATHS>";

    for (int i = 0; i < 20; ++i)
        paths << R"(<FILTER on="yes" analog=")" << (i % 2) << R"(" type=")" << (i % 3 == 0 ? "-2147483648" : "3")
              << R"("><POINT freq="nan" gain="1e30" q="inf"/><POINT freq="-1e300" gain="-inf" q="1e-30"/>)"
              << R"(<POINT freq="1e300" gain="1e300" q="1e300"/></FILTER>)";

    paths << "</PATHS>";

    const auto block = frameText (header() + "<ZELKOR_STATE>" + params + paths + "</ZELKOR_STATE>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    // NaN gives each parameter its default: mix 100, morph 0.
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 100.0f) << "NaN takes the default";
    EXPECT_FLOAT_EQ (rawValue (p, "morph"), 0.0f);
    // Infinities and 1e39 clamp to their range's ends: 24 and -24 dB, and 40 Hz.
    EXPECT_FLOAT_EQ (rawValue (p, "in_gain"), 24.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "out_gain"), -24.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "morph_rate_hz"), 40.0f);

    for (const auto& def : *p.getSnapshot())
    {
        EXPECT_TRUE (def.on);

        for (const auto& pt : def.points)
        {
            // Every point reaches the snapshot finite, with gain and Q within the reader's limits.
            EXPECT_TRUE (std::isfinite (pt.freq) && std::isfinite (pt.gain) && std::isfinite (pt.q));
            EXPECT_LE (std::abs (pt.gain), zelkor::kMaxPointGainDb);
            EXPECT_LE (pt.q, zelkor::kMaxPointQ);
        }
    }

    // The tree keeps what was stored.
    EXPECT_EQ (livePaths (p).getChild (0).getChild (0)["freq"].toString(), "nan");

    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);

    // 200 blocks of a sine with the right channel inverted, while morph steps through 0 to 1 in
    // tenths.
    for (int n = 0; n < 200; ++n)
    {
        for (int s = 0; s < 512; ++s)
        {
            const float x = 0.5f * std::sin (0.13f * (float) (n * 512 + s));
            buffer.setSample (0, s, x);
            buffer.setSample (1, s, -x);
        }

        setPlain (p, "morph", (float) (n % 11) / 10.0f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        // Stops at the first block holding a non-finite sample.
        ASSERT_TRUE (allFinite (buffer)) << "block " << n;
    }
}

// Patches loud enough to pass the float range: values the editor itself can reach (20 high
// shelves at +24 dB, Q 18, overshoot) and the corpus's stored state of bells stacked at the
// reader's gain limit. No block hands the host a non-finite sample: where the filters
// overflow, the block's wet signal counts as silence, so the dry one goes out at its share
// of the mix (all of it at mix 0, half at 50, none at 100), and no filter is left past the
// float range; once a sane state is back, so is the sound.
TEST_F (PluginState, AnOverflowingPatchLeavesTheDrySignalAndNothingBehind)
{
    juce::String shelves = "<PATHS>";

    // 20 type 2 filters at 1 kHz, +24 dB, Q 18, alternating analog and digital.
    for (int i = 0; i < 20; ++i)
        shelves << R"(<FILTER on="1" analog=")" << (i % 2) << R"(" type="2"><POINT freq="1000.0" gain="24.0" q="18.0"/></FILTER>)";

    shelves << "</PATHS>";

    juce::MemoryBlock stackedBells;
    ASSERT_TRUE (juce::File (ZELKOR_STATE_CORPUS_DIR "/points_stacked_gain.bin").loadFileAsData (stackedBells));

    p.setFilterOn (19, true); // a slot behind the overflow
    // The sane state also has slot 19 on, so a slot past the overflowing ones is in play.
    const auto sane = stateOf (p);

    // Silent means each channel's minimum and maximum are both zero, an empty range.
    auto silent = [] (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (b.findMinMax (c, 0, b.getNumSamples()) != juce::Range<float>())
                return false;

        return true;
    };

    // Exact comparison: every output sample must equal the input times the share, so share 0
    // requires all zeros.
    auto isShareOf = [] (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, float share)
    {
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int s = 0; s < out.getNumSamples(); ++s)
                if (out.getSample (c, s) != in.getSample (c, s) * share)
                    return false;

        return true;
    };

    // Checks both integrator states of the analog and digital filter in every slot and both
    // channels against the float maximum; the negated test also fails on NaN.
    auto statesWithinFloatRange = [this]
    {
        const double limit = std::numeric_limits<float>::max();

        for (int i = 0; i < zelkor::kNumSlots; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& a = p.getAnalogFilter (i);
                const auto& d = p.getDigitalFilter (i);

                for (double v : { a.ic1eq[ch], a.ic2eq[ch], d.z1[ch], d.z2[ch] })
                    if (! (std::abs (v) <= limit))
                        return false;
            }

        return true;
    };

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } patches[] = { { "shelves the editor can make", frameText (header() + "<ZELKOR_STATE>" + shelves + "</ZELKOR_STATE>") },
                    { "stacked bells", stackedBells } };

    const struct
    {
        float mix;
        float dryShare;
    } mixes[] = { { 0.0f, 1.0f }, { 50.0f, 0.5f }, { 100.0f, 0.0f } };

    for (const auto& patch : patches)
        for (const auto& mix : mixes)
        {
            SCOPED_TRACE (::testing::Message() << patch.name << ", mix " << mix.mix);
            // Each case starts from the same sane state before the loud patch loads.
            p.setStateInformation (sane.getData(), (int) sane.getSize());
            p.setStateInformation (patch.block.getData(), (int) patch.block.getSize());
            // Set after the load, so mix and unity gains hold whatever the block carries.
            setPlain (p, "mix", mix.mix);
            setPlain (p, "in_gain", 0.0f);
            setPlain (p, "out_gain", 0.0f);
            p.prepareToPlay (48000.0, 512);

            juce::AudioBuffer<float> buffer (2, 512);
            // A fixed seed gives every case the same noise.
            juce::Random noise (7);
            int overflowedBlocks = 0;

            for (int n = 0; n < 24; ++n)
            {
                if (n == 12)
                {
                    // With any wet share there must have been an overflowed block by now, or the
                    // dry-share check below would prove nothing.
                    if (mix.dryShare < 1.0f)
                    {
                        ASSERT_GT (overflowedBlocks, 0) << "the patch never overflowed, so this shows nothing";
                    }

                    // Halfway through, a sane state comes back; the later blocks must carry sound
                    // again.
                    p.setStateInformation (sane.getData(), (int) sane.getSize());
                }

                for (int s = 0; s < 512; ++s)
                {
                    buffer.setSample (0, s, 0.5f * (noise.nextFloat() - 0.5f));
                    buffer.setSample (1, s, 0.5f * (noise.nextFloat() - 0.5f));
                }

                const juce::AudioBuffer<float> input (buffer);
                juce::MidiBuffer midi;
                p.processBlock (buffer, midi);
                ASSERT_TRUE (allFinite (buffer)) << "block " << n;

                // The blocks after the switch are only checked for finite output and, at the end,
                // for sound.
                if (n >= 12)
                    continue;

                // Fully dry, every block is the input whatever the filters do.
                if (mix.dryShare == 1.0f)
                {
                    ASSERT_TRUE (isShareOf (buffer, input, 1.0f)) << "block " << n;
                }
                else if (isShareOf (buffer, input, mix.dryShare))
                {
                    ++overflowedBlocks;
                    ASSERT_TRUE (statesWithinFloatRange()) << "block " << n;
                }
            }

            EXPECT_FALSE (silent (buffer)) << "no sound from the sane state";
        }
}

TEST (StateText, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case { const char* name; std::string bytes; std::string expected; };
    const std::string r = "\xef\xbf\xbd"; // U+FFFD

    // Each byte of a broken sequence becomes one replacement character: two stray bytes give two,
    // five bytes of rejected sequences give five. Reading stops at the first zero byte even though
    // the size says four.
    const Case cases[] = {
        { "well-formed", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z" },
        { "lead byte at the end", "ab\xf4", "ab" + r },
        { "sequence cut short", "a\xe2\x82", "a" + r + r },
        { "bytes that never lead", "\xff\xfe\x80", r + r + r },
        { "overlong and surrogate", "\xc0\xaf\xed\xa0\x80", r + r + r + r + r },
        { "stops at a zero byte", std::string ("ab\0\xff", 4), "ab" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (std::string (zelkor::wellFormedUtf8 (c.bytes.data(), (int) c.bytes.size()).toRawUTF8()), c.expected)
            << c.name;

    // A damaged chunk: the length runs past the end, the text ends inside a sequence.
    // The name loses its broken bytes; the block is still read.
    const std::string text = std::string (R"(<?xml version="1.0" encoding="UTF-8"?> <ZELKOR_STATE>)")
                           + R"(<PARAMETERS presetName="Broken )" + "\xf0\x9f name\xff" + R"("/></ZELKOR_STATE>)" + "\xf4";
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // The first four bytes, then a length that claims 100 bytes more than follow.
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 100);
    out.write (text.data(), text.size());
    out.flush();

    KRZelkorAudioProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    // The cut sequence inside the name gives two replacement characters and the stray byte one,
    // while the rest of the name is kept.
    EXPECT_EQ (std::string (p.apvts.state["presetName"].toString().toRawUTF8()), "Broken " + r + r + " name" + r);
}

// A project saved with the morph held reopens in a new instance at the held position and
// sounds as the saved one goes on to sound, sample for sample; a state without the
// position (an older one) holds at 0 as before.
TEST (PluginStateHold, HeldMorphReopensWhereItWas)
{
    struct Case
    {
        const char* name;
        int source;
        float morph;
        float rateHz;
        int direction;
    };

    // Manual holds at the set morph; the free cases start at 0 and move at 1.95 Hz, forward or
    // backward.
    const Case cases[] = {
        { "Manual", zelkor::Manual, 0.37f, 1.0f, zelkor::Forward },
        { "Auto (Free)", zelkor::AutoFree, 0.0f, 1.95f, zelkor::Forward },
        { "Auto (Free), backward", zelkor::AutoFree, 0.0f, 1.95f, zelkor::Backward },
    };

    // 480 samples is 10 ms at 48 kHz, so ten blocks play 100 ms.
    constexpr int blockSize = 480;
    juce::Random random (27);
    juce::AudioBuffer<float> noise (2, blockSize * 10);

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < noise.getNumSamples(); ++s)
            noise.setSample (c, s, random.nextFloat() - 0.5f);

    // The output of ten blocks of the same noise.
    const auto listen = [&] (KRZelkorAudioProcessor& proc)
    {
        juce::AudioBuffer<float> out (noise);

        for (int b = 0; b < 10; ++b)
        {
            // Each part refers to out's own channel data at offset b * blockSize, so processing
            // writes into out in place.
            juce::AudioBuffer<float> part (out.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
            juce::MidiBuffer midi;
            proc.processBlock (part, midi);
        }

        return out;
    };

    // Compares the bytes of each channel, so the two outputs must match sample for sample exactly.
    const auto sameSound = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KRZelkorAudioProcessor saved;
        saved.prepareToPlay (48000.0, blockSize);
        setPlain (saved, "morph_source", (float) c.source);
        setPlain (saved, "morph", c.morph);
        setPlain (saved, "morph_rate_hz", c.rateHz);
        setPlain (saved, "morph_direction", (float) c.direction);
        // The source plays for ten blocks, then bypass holds the morph where it stopped and ten
        // more blocks run.
        listen (saved);
        setPlain (saved, "bypass", 1.0f);
        listen (saved);

        const float held = saved.getMorphModulator().getLastPosition();
        // Past 0.1, so a reopen that simply fell back to 0 would fail.
        ASSERT_GT (held, 0.1f);
        const auto state = stateOf (saved);
        // The held position is the root's first attribute.
        EXPECT_TRUE (textOf (state).startsWith (header() + "<ZELKOR_STATE heldMorph=\"")) << textOf (state).substring (0, 80);

        // From here on the saved instance plays on from filters at rest, as a new one starts.
        saved.reset();
        const auto expected = listen (saved);

        KRZelkorAudioProcessor reopened;
        // Restored before preparing, as a host does when it reopens a project.
        reopened.setStateInformation (state.getData(), (int) state.getSize());
        reopened.prepareToPlay (48000.0, blockSize);
        EXPECT_EQ (reopened.getMorphModulator().getLastPosition(), held);
        EXPECT_TRUE (sameSound (listen (reopened), expected)) << "the reopened project sounds different";
        // Reopened and saved again, the state comes out byte for byte the same.
        EXPECT_EQ (stateOf (reopened), state);

        // Restored while prepared, the position reaches the next block.
        KRZelkorAudioProcessor running;
        running.prepareToPlay (48000.0, blockSize);
        running.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (stateOf (running), state) << "a save before the next block keeps the restored position";
        listen (running);
        EXPECT_EQ (running.getMorphModulator().getLastPosition(), held);
        // The morph it plays with must equal the saved instance's too.
        EXPECT_EQ (running.liveMorph.load(), saved.liveMorph.load());

        // An older state, without the position: held at 0, as before.
        const auto text = textOf (state);
        const int attribute = text.indexOf (" heldMorph=");
        // The cut runs from the attribute's leading space to the closing quote of its value;
        // attribute + 12 starts the search past the 12 characters of the space, the name, "=" and
        // the opening quote.
        const auto older = frameText (text.replaceSection (attribute, text.indexOf (attribute + 12, "\"") + 1 - attribute, ""));
        KRZelkorAudioProcessor old;
        old.setStateInformation (older.getData(), (int) older.getSize());
        old.prepareToPlay (48000.0, blockSize);
        EXPECT_FALSE (textOf (older).contains ("heldMorph"));
        listen (old);
        // With no position in the state, the hold is at 0.
        EXPECT_EQ (old.getMorphModulator().getLastPosition(), 0.0f);
    }
}

// Every state load sets or clears the position that waits for the next block: a held state
// plays at its own position, and one without (saved before there was one) holds where the
// instance played last, whatever an earlier load left waiting. A save before that block
// keeps where it will play.
TEST (PluginStateHold, ALoadStartsFromItsOwnHold)
{
    // The state of an instance held at the position, with or without the position in it.
    const auto heldState = [] (float position, bool withPosition)
    {
        KRZelkorAudioProcessor saved;
        saved.prepareToPlay (48000.0, 512);
        setPlain (saved, "morph_source", (float) zelkor::Manual);
        setPlain (saved, "morph", position);
        runBlock (saved, {});
        setPlain (saved, "bypass", 1.0f);
        auto text = textOf (stateOf (saved));
        const int attribute = text.indexOf (" heldMorph=\"");

        // The attribute is removed only when asked and only if present.
        if (! withPosition && attribute >= 0)
            text = text.replaceSection (attribute, text.indexOf (attribute + 12, "\"") + 1 - attribute, "");

        return frameText (text);
    };

    const auto a = heldState (0.8f, true);
    const auto b = heldState (0.4f, false);
    ASSERT_TRUE (textOf (a).contains ("heldMorph"));
    ASSERT_FALSE (textOf (b).contains ("heldMorph"));

    // -1 marks a value that was never measured.
    struct Played
    {
        float between = -1.0f;
        float saved = -1.0f;
        float after = -1.0f;
    };

    const auto play = [] (const juce::MemoryBlock* first, bool blockBetween, const juce::MemoryBlock& second)
    {
        KRZelkorAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        Played played;

        if (first != nullptr)
            p.setStateInformation (first->getData(), (int) first->getSize());

        if (blockBetween)
        {
            runBlock (p, {});
            played.between = p.getMorphModulator().getLastPosition();
        }

        p.setStateInformation (second.getData(), (int) second.getSize());
        const auto xml = juce::parseXML (textOf (stateOf (p)));
        // -1 also stands for a save that fails to parse or has no held position.
        played.saved = xml != nullptr ? (float) xml->getDoubleAttribute ("heldMorph", -1.0) : -1.0f;
        runBlock (p, {});
        played.after = p.getMorphModulator().getLastPosition();
        return played;
    };

    const float aloneA = play (nullptr, false, a).after;
    const float aloneB = play (nullptr, false, b).after;
    // Alone, A plays at its own 0.8; B, without a position, plays at 0 because a new instance has
    // played nowhere.
    EXPECT_FLOAT_EQ (aloneA, 0.8f);
    EXPECT_EQ (aloneB, 0.0f);

    const struct
    {
        const char* name;
        const juce::MemoryBlock* first;
        const juce::MemoryBlock* second;
        bool blockBetween;
        float firstAlone;
        float expected;
    } cases[] = {
        { "A then B", &a, &b, false, aloneA, aloneB },
        { "A, a block, then B", &a, &b, true, aloneA, aloneA },
        { "B then A", &b, &a, false, aloneB, aloneA },
        { "B, a block, then A", &b, &a, true, aloneB, aloneA },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto played = play (c.first, c.blockBetween, *c.second);

        if (c.blockBetween)
        {
            EXPECT_EQ (played.between, c.firstAlone);
        }

        // A save before the next block already reports the position that block will play.
        EXPECT_EQ (played.saved, c.expected);
        EXPECT_EQ (played.after, c.expected);
    }
}

namespace
{
// Adds the measures of the frame, the parameters in ID order, the mapping list and the paths; each
// part contributes its least, most and weight.
zelkor::StateMeasure measureOf (KRZelkorAudioProcessor& p)
{
    juce::StringArray ids;

    for (const auto* id : paramIdsInIdOrder)
        ids.add (id);

    const auto parameters = p.apvts.copyState();
    auto m = zelkor::measureStateFrame();
    m += zelkor::measureParameters (parameters, ids);
    m += zelkor::measureMappings (parameters.getChildWithName ("MIDI_MAPPINGS"), ids);
    m += zelkor::measurePaths (p.trees.copyPaths());
    return m;
}
} // namespace

// The framework's text of any float widened to a double fits the room the measure gives it.
TEST (StateMeasure, LongestNumberText)
{
    juce::Random random (108);
    // Boundary values: the smallest normal and denormal, the most negative float, and values with
    // many digits.
    std::vector<float> values { std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                                -std::numeric_limits<float>::max(), -1.0e-5f, -0.00012345678f, 123456.79f, -999999.94f };

    for (int i = 0; i < 200000; ++i)
    {
        // Random bit patterns taken as floats reach every exponent; NaN and infinities are
        // skipped.
        const auto bits = (juce::uint32) random.nextInt();
        float f;
        std::memcpy (&f, &bits, sizeof (f));

        if (std::isfinite (f))
            values.push_back (f);
    }

    for (const float f : values)
        EXPECT_LE (juce::var ((double) f).toString().length(), zelkor::kLongestNumberText) << f;
}

// The measure holds the real save between its least and its most, and its most still
// holds after whatever the editor does: every path redrawn at full length, every
// parameter learnt on the longest controller and channel, the longest preset name.
TEST_F (PluginState, MeasureBoundsTheSaveAfterAnyEdit)
{
    const auto measure = measureOf (p);
    const auto size = (juce::int64) stateOf (p).getSize();
    // The real save of the primed instance lies between least and most.
    EXPECT_GE (measure.most, size);
    EXPECT_LE (measure.least, size);

    KRZelkorAudioProcessor fresh;
    EXPECT_GE (measureOf (fresh).most, (juce::int64) stateOf (fresh).getSize());
    EXPECT_LE (measureOf (fresh).least, (juce::int64) stateOf (fresh).getSize());

    // A block of short values, bare mappings and a few slots, which the editor then grows.
    juce::String bare = "<ZELKOR_STATE>" + paramsXml ("1", "<MIDI_MAPPINGS><a/><a/><MAP cc=\"1\" ch=\"1\" param=\"mix\"/></MIDI_MAPPINGS>")
                      + R"(<PATHS><a/><FILTER><POINT/><POINT freq="1" gain="1" q="1"/></FILTER></PATHS></ZELKOR_STATE>)";
    // Parameters with the short value "1", a list with two junk children and one mapping, a junk
    // child and a bare filter with a bare point.
    const auto block = frameText (bare);
    KRZelkorAudioProcessor q;
    q.prepareToPlay (48000.0, 512);
    q.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (q.apvts.state["presetName"].toString(), "From Block");
    // Taken right after the load; the edits below must not outgrow it.
    const auto loaded = measureOf (q);

    std::vector<zelkor::PathPoint> path;

    // kMaxPathPoints points with many digits, in each slot.
    for (int i = 0; i < zelkor::kMaxPathPoints; ++i)
        path.push_back ({ 12345.678f - (float) i, -12.345678f, 0.70710677f });

    for (int slot = 0; slot < zelkor::kNumSlots; ++slot)
    {
        q.setFilterPath (slot, path);
        // A five-digit type makes the longest type text in every slot.
        q.setFilterType (slot, 12345);
        q.setFilterOn (slot, true);
    }

    for (const auto* id : paramIdsInIdOrder)
    {
        // CC 127 on channel 16, the longest controller and channel text, for each parameter.
        learn (q, 0xBF, 127, id);
        setPlain (q, id, -0.00012345678f);
    }

    // 255 ampersands, each written out escaped as five characters.
    q.apvts.state.setProperty ("presetName", juce::String::repeatedString ("&", 255), nullptr);
    // Bypass and one block so the save can also carry a held morph position.
    setPlain (q, "bypass", 1.0f);
    runBlock (q, {});

    const auto edited = stateOf (q);
    // The edits more than triple the size of the block that was loaded.
    EXPECT_GT ((juce::int64) edited.getSize(), 3 * (juce::int64) block.getSize());
    // The edited save stays within the most measured at load, and neither the weight nor the most
    // grows from the edits.
    EXPECT_LE ((juce::int64) edited.getSize(), loaded.most);
    EXPECT_LE (measureOf (q).weight, loaded.weight);
    EXPECT_LE (measureOf (q).most, loaded.most);
}
