#include "LargeStateBlocks.h"
#include "StateBlockCheck.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

using namespace state_test;

namespace
{
// A block that loads longer than this is taken as a hang; the largest blocks take a few
// seconds, several times that under the sanitizers. Memory may grow to a small multiple
// of a 16 MiB block.
struct Watched : zelkor::test::Watchdog
{
    explicit Watched (const juce::String& name)
        : zelkor::test::Watchdog (name.toStdString(), std::chrono::seconds (60), 4LL << 30) {}
};

void expectRulesHold (const juce::MemoryBlock& block, const juce::String& name, bool alsoAsPreset = true)
{
    for (const bool asPreset : { false, true })
    {
        if (asPreset && ! alsoAsPreset)
            break;

        const auto problems = checkBlock (block.getData(), block.getSize(), asPreset);
        EXPECT_TRUE (problems.isEmpty()) << name << (asPreset ? " as a preset:\n" : " as a state:\n") << problems;
    }
}

juce::MemoryBlock primedChunk()
{
    KRZelkorAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    p.apvts.state.setProperty ("presetName", "Seed", nullptr);
    learn (p, 0xB0, 7, "mix");
    learn (p, 0xB3, 20, "morph_source");
    setPlain (p, "in_gain", -6.5f);
    p.setFilterPath (3, { { 100.0f, 6.0f, 1.0f }, { 900.0f, -3.0f, 4.0f }, { 5000.0f, 12.0f, 0.5f } });
    p.setFilterOn (3, true);
    return stateOf (p);
}

// One deterministic change of a valid chunk: raw bytes, the length field, or
// the text (reframed, so that it is usually still read).
juce::MemoryBlock mutate (const juce::MemoryBlock& base, juce::Random& rng)
{
    static const char* const hostileTokens[] = { "nan", "-inf", "inf", "1e39", "-1e300", "2147483648", "-2147483648",
                                                 "4294967303", "", "abc", "0x10", "&amp;", "1e-45", "-0" };

    juce::MemoryBlock block (base);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    const auto size = (int) block.getSize();

    switch (rng.nextInt (8))
    {
        case 0:
            for (int i = rng.nextInt (8) + 1; --i >= 0;)
                bytes[rng.nextInt (size)] = (juce::uint8) rng.nextInt (256);
            break;

        case 1:
            block.setSize ((size_t) rng.nextInt (size));
            break;

        case 2:
        {
            const int at = rng.nextInt (size);
            juce::MemoryBlock extra ((size_t) rng.nextInt (64) + 1);

            for (size_t i = 0; i < extra.getSize(); ++i)
                extra[i] = (char) rng.nextInt (256);

            block.insert (extra.getData(), extra.getSize(), (size_t) at);
            break;
        }

        case 3:
        {
            const int at = rng.nextInt (size);
            block.removeSection ((size_t) at, (size_t) rng.nextInt (size - at) + 1);
            break;
        }

        case 4:
        {
            const juce::uint32 lengths[] = { 0, 1, 8, 0x7fffffff, 0x80000000, 0xffffffff, (juce::uint32) rng.nextInt() };
            const auto length = juce::ByteOrder::swapIfBigEndian (lengths[rng.nextInt (7)]);
            std::memcpy (bytes + 4, &length, 4);
            break;
        }

        default:
        {
            // Replace one attribute value of the text with a hostile one.
            auto text = textOf (base);
            int quote = -1;

            for (int tries = 0; tries < 8 && quote < 0; ++tries)
                quote = text.indexOfChar (rng.nextInt (text.length()), '"');

            if (quote >= 0)
            {
                const int end = text.indexOfChar (quote + 1, '"');

                if (end > quote)
                {
                    const auto token = rng.nextInt (4) == 0 ? juce::String::repeatedString ("9", rng.nextInt (400))
                                                            : juce::String (hostileTokens[rng.nextInt (14)]);
                    text = text.replaceSection (quote + 1, end - quote - 1, token);
                }
            }

            block = frameText (text);
            break;
        }
    }

    return block;
}
} // namespace

TEST (StateCorpus, CommittedBlocks)
{
    const juce::File folder (ZELKOR_STATE_CORPUS_DIR);
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.bin");
    files.sort();
    ASSERT_GE (files.size(), 40) << folder.getFullPathName();

    for (const auto& file : files)
    {
        const Watched watchdog (file.getFileName());
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));

        if (file.getFileName().startsWith ("unreadable_"))
        {
            EXPECT_EQ (zelkor::readStateXml (block.getData(), (int) block.getSize()), nullptr) << file.getFileName();
        }

        expectRulesHold (block, file.getFileName());
    }
}

// The framework's reader skips an instruction inside an element, with the white
// space and comments after it, then rolls back over them to read text and stops
// at its '<' again, for ever, unless a tag comes next.
TEST (StateCorpus, InstructionsInsideElementsOnlyBeforeATag)
{
    struct Case
    {
        const char* text;
        bool readable;
    };

    const Case cases[] = {
        { R"(<?xml version="1.0" encoding="UTF-8"?> <R><P a="1"/></R>)", true },
        { R"(<?xml version="1.0"?><?other x?> <!-- c --> <R><P/></R>)", true },
        { "<R><?p?><P/><?p?></R>", true },
        { "<R><P/><?p x?><![CDATA[text]]></R>", true },
        { "<R><P>text <?p?><Q/></P></R>", true },
        { "<R><?p?> <P/></R>", true },
        { "<R><?p?>\n<P/></R>", true },
        { "<R><?p?><!-- c --><P/></R>", true },
        { "<R><?p?> <!-- c -->\r\n\t<?q?><P/></R>", true },
        { "<R><?p?>\n</R>", true },
        { "<R><?p?>\v<P/></R>", true },
        { "<R><?p?> <![CDATA[text]]></R>", true },
        { "<R><?p?>x</R>", false },
        { "<R><?p?> x<P/></R>", false },
        { "<R><?p?><!-- c --> x</R>", false },
        { "<R><?p?><!-- c </R>", false },
        { "<R><?p?> <?q </R>", false },
        { "<R><!-- c --><?p?>x</R>", false },
        { "<R><P/><?p?><!-- c -->x</R>", false },
        { "<R><?p?><?q?>x</R>", false },
        { "<R><P>text<?>x?>more</P></R>", false },
        { "<R a=\"<?p?>x\"><?p?></R>", true },
    };


    for (const auto& c : cases)
    {
        const Watched watchdog (c.text);
        const auto block = frameText (c.text);
        EXPECT_EQ (zelkor::readStateXml (block.getData(), (int) block.getSize()) != nullptr, c.readable) << c.text;
    }

    // A run of instructions is looked past once, not once for each.
    for (const auto* end : { "<P/></R>", "x</R>" })
    {
        const Watched watchdog (juce::String ("a million instructions before ") + end);
        const auto block = frameText ("<R>" + juce::String::repeatedString ("<?p?> ", 1000000) + end);
        EXPECT_EQ (zelkor::readStateXml (block.getData(), (int) block.getSize()) != nullptr, end[0] == '<') << end;
    }
}

TEST (StateCorpus, VeryLargeBlocks)
{
    const juce::String head = R"(<?xml version="1.0" encoding="UTF-8"?> <ZELKOR_STATE>)";
    const juce::String tail = "</ZELKOR_STATE>";

    juce::MemoryOutputStream points;
    points << R"(<PATHS><FILTER on="1" analog="0" type="0">)";

    // Each point costs about 1.5 kB of memory loaded and saved: a block may hold some
    // 40000 of these short ones (the editor writes up to 96 a slot).
    for (int i = 0; i < 30000; ++i)
        points << R"(<POINT freq=")" << 20 + (i % 2000) * 10 << R"(" gain=")" << (i % 49) - 24 << R"(" q="0.7"/>)";

    points << "</FILTER></PATHS>";

    const auto longPath = frameText (head + points.toString() + tail);
    expectRulesHold (longPath, "a path of 30000 points", false);

    KRZelkorAudioProcessor p;
    p.setStateInformation (longPath.getData(), (int) longPath.getSize());
    EXPECT_EQ (p.getSnapshot()->at (0).points.size(), 30000u);

    const auto name = "&lt;" + juce::String::repeatedString ("x", 1 << 20) + "&gt;";
    expectRulesHold (frameText (head + R"(<PARAMETERS presetName=")" + name + R"("/>)" + tail), "a 1 MB attribute");

    const auto deep = frameText (head + juce::String::repeatedString ("<a>", 100000) + tail);
    EXPECT_EQ (zelkor::readStateXml (deep.getData(), (int) deep.getSize()), nullptr);
    expectRulesHold (deep, "nesting 100000 deep");
}

// Each class at a size that the reader and the framework once took more than a
// minute over: refused, or loaded and saved back to what was read.
TEST (StateCorpus, BlocksOnceSlowInTheSquareOfTheirSize)
{
    struct Case
    {
        LargeBlockKind kind;
        int count;
        bool readable;
    };

    const Case cases[] = {
        { LargeBlockKind::attributesOnOneElement, 200000, false },
        { LargeBlockKind::referencesInOneValue, 2500000, true },
        { LargeBlockKind::distinctElementNames, 1000000, false },
        { LargeBlockKind::repeatedMappingLists, 1000000, true },
        // Saved, each byte is "&#65533;": 12 MB, read back in the checker.
        { LargeBlockKind::invalidUtf8InOneValue, 1500000, true },
        // Its save would pass the size a block may have.
        { LargeBlockKind::invalidUtf8InOneValue, 2200000, false },
    };


    for (const auto& c : cases)
    {
        const auto name = juce::String (nameOf (c.kind)) + " " + juce::String (c.count);
        const Watched watchdog (name);
        const auto block = largeBlock (c.kind, c.count);
        ASSERT_LE (block.getSize(), (size_t) zelkor::kMaxStateBytes) << name;
        EXPECT_EQ (zelkor::readStateXml (block.getData(), (int) block.getSize()) != nullptr, c.readable) << name;
        expectRulesHold (block, name, false);
    }

    const Watched watchdog ("what the processor keeps of the large blocks");
    KRZelkorAudioProcessor p;
    const auto lists = largeBlock (LargeBlockKind::repeatedMappingLists, 1000000);
    p.setStateInformation (lists.getData(), (int) lists.getSize());
    int mappingLists = 0;

    for (const auto& child : p.apvts.state)
        mappingLists += child.hasType ("MIDI_MAPPINGS") ? 1 : 0;

    EXPECT_EQ (mappingLists, 1);
    EXPECT_EQ (rawValue (p, "mix"), 25.0f);

    const auto references = largeBlock (LargeBlockKind::referencesInOneValue, 2500000);
    p.setStateInformation (references.getData(), (int) references.getSize());
    EXPECT_EQ (p.apvts.state["presetName"].toString(), juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 2500000));
}

// What the framework makes of an attribute value; a reference to no character
// reads as U+FFFD, so that the next save keeps what follows it.
TEST (StateCorpus, AttributeValuesReadAsTheFrameworkReadsThem)
{
    struct Case
    {
        const char* value;
        const char* expected;
    };

    const Case cases[] = {
        { R"("keep&#x400000;lost part")", "keep\xef\xbf\xbdlost part" },
        { R"("&#xD800;&#xdfff;&#x110000;&#xFFFFFFFF;&#999999999999;")", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { R"("&#x10FFFF;&#65;&#0;&#xe9;")", "\xf4\x8f\xbf\xbf" "A\xc3\xa9" },
        { R"("&LT;&Quot;&amp;&apos;&gT;")", "<\"&'>" },
        { R"("&#60;&#38;&#34;&#39;&#x3e;")", "<&\"'>" },
        { R"('say "&apos;&amp;&#39;" <&#10;>')", "say \"'&'\" <\n>" },
        { R"("&quot;&quot;'")", "\"\"'" },
        { R"("raw < > é")", "raw < > \xc3\xa9" },
    };

    for (const auto& c : cases)
    {
        const auto block = frameText (juce::String ("<R a=") + c.value + " b=\"&amp;\"/>");
        const auto xml = zelkor::readStateXml (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr) << c.value;
        EXPECT_STREQ (xml->getStringAttribute ("a").toRawUTF8(), c.expected) << c.value;
        EXPECT_EQ (xml->getStringAttribute ("b"), "&") << c.value;
    }

    // Through the plug-in: what loads saves back whole.
    for (const auto* text : { R"(<ZELKOR_STATE><PARAMETERS presetName="keep&#x400000;lost part"/></ZELKOR_STATE>)",
                              R"(<ZELKOR_STATE><PARAMETERS><PARAM id="mix" value="25&#x400000;9"/></PARAMETERS></ZELKOR_STATE>)" })
    {
        KRZelkorAudioProcessor p, q;
        const auto block = frameText (text);
        p.setStateInformation (block.getData(), (int) block.getSize());
        const auto saved = stateOf (p);
        q.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (sameTreeBytes (savedFormOf (q.apvts.state), savedFormOf (p.apvts.state))) << text;
        EXPECT_TRUE (textOf (saved).contains (juce::CharPointer_UTF8 ("\xef\xbf\xbd")) || textOf (saved).contains ("&#65533;"))
            << textOf (saved);
    }
}

// The limits that keep the reader linear, at and past their bounds; none counts
// the writer's own names, which a load or an edit may add to a tree.
TEST (StateCorpus, LimitsOfTheReader)
{
    const auto attributes = [] (int from, int count)
    {
        juce::MemoryOutputStream s;

        for (int i = from; i < from + count; ++i)
            s << " a" << i << "=\"\"";

        return s.toString();
    };

    const auto elements = [] (int count)
    {
        juce::MemoryOutputStream s;

        for (int i = 0; i < count; ++i)
            s << "<e" << i << "/>";

        return s.toString();
    };

    const auto own = juce::String (R"( id="" value="" presetName="" cc="" ch="" param="" on="" analog="" type="")");
    const auto limit = zelkor::kMaxAttributesPerElement;
    const auto names = (int) zelkor::kMaxDistinctNames;

    struct Case
    {
        juce::String text;
        bool readable;
    };

    const Case cases[] = {
        { R"(<R><P base64:a="-1."/></R>)", false },
        { R"(<R base64:presetName="300000000."/>)", false },
        { R"(<R><P base64:a="2147483647." x="1"/></R>)", false },
        { R"(<R><P base64="1" x-base64:a="1" BASE64:a="1"/><base64:e/></R>)", true },
        { "<R><P" + attributes (0, limit) + own + "/></R>", true },
        { "<R><P" + attributes (0, limit + 1) + "/></R>", false },
        { "<R><P" + attributes (0, limit) + "/><P" + attributes (0, limit) + "/></R>", true },
        { "<R>" + elements (names - 4) + "<P" + attributes (0, 2) + own + "/></R>", true }, // R and P count too
        { "<R>" + elements (names - 4) + "<P" + attributes (0, 3) + "/></R>", false },
        { "<R>" + elements (names) + "</R>", false },
        { "<R a=\"" + juce::String::repeatedString ("&amp;", 1 << 14) + "\"/>", true },
        { "<R a=\"" + juce::String::repeatedString ("&amp;", (1 << 14) + 1) + "\"/>", false },
        // Written back with the other quote, so only one kind counts.
        { "<R a='" + juce::String::repeatedString ("\"", 20000) + juce::String::repeatedString ("&apos;", 10000) + "'/>", false },
        { "<R a='" + juce::String::repeatedString ("\"", 20000) + juce::String::repeatedString ("&apos;", 8000) + "'/>", true },
        { "<R a='" + juce::String::repeatedString ("\"", 20000) + "'/>", true },
        { "<R a=\"" + juce::String::repeatedString ("&quot;", 20000) + "\"/>", true },
        // Each "\u012c" is saved as "&#300;": what counts is the size of the state it would save to.
        { "<R a=\"" + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc4\xac"), 2790000) + "\"/>", true },
        { "<R a=\"" + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc4\xac"), 2800000) + "\"/>", false },
    };

    for (const auto& c : cases)
    {
        const auto block = frameText (c.text);
        EXPECT_EQ (zelkor::readStateXml (block.getData(), (int) block.getSize()) != nullptr, c.readable)
            << c.text.substring (0, 120);
    }

    // Elements and attributes weigh 16 bytes each against the text, with 1 MiB to spare.
    const auto emptyElements = [] (int count) { return "<R>" + juce::String::repeatedString ("<a/>", count) + "</R>"; };
    const auto emptyAttributes = [&attributes] (int count)
    {
        return "<R>" + juce::String::repeatedString ("<P" + attributes (0, limit) + "/>", count) + "</R>";
    };

    const Case heavy[] = {
        { emptyElements (87000), true },
        { emptyElements (88000), false },
        { emptyAttributes (450), true },
        { emptyAttributes (500), false },
    };

    for (const auto& c : heavy)
    {
        const auto block = frameText (c.text);
        EXPECT_EQ (zelkor::readStateXml (block.getData(), (int) block.getSize()) != nullptr, c.readable)
            << c.text.substring (0, 120) << " (" << c.text.length() << " characters)";
    }

    // Each entry of a mapping list is saved whole, so bare ones would grow the next save
    // many times over: the processor refuses a block with more than it allows.
    for (const int count : { zelkor::kMaxMappings, zelkor::kMaxMappings + 1 })
    {
        const auto block = frameText (R"(<ZELKOR_STATE><PARAMETERS presetName="Mapped"><MIDI_MAPPINGS>)"
                                      + juce::String::repeatedString ("<a/>", count)
                                      + "</MIDI_MAPPINGS></PARAMETERS><PATHS/></ZELKOR_STATE>");
        KRZelkorAudioProcessor p;
        p.apvts.state.setProperty ("presetName", "Before", nullptr);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.apvts.state["presetName"].toString(), count > zelkor::kMaxMappings ? "Before" : "Mapped") << count;
        EXPECT_EQ (p.midiLearn.getMappings().size(), count > zelkor::kMaxMappings ? 0u : (size_t) count) << count;
        expectRulesHold (block, juce::String (count) + " bare mappings");
    }

    // A block past the size a preset file may have is refused before it is read.
    const auto big = frameText ("<R a=\"" + juce::String::repeatedString ("x", zelkor::kMaxStateBytes) + "\"/>");
    EXPECT_EQ (zelkor::readStateXml (big.getData(), (int) big.getSize()), nullptr);
}

// Whatever loads saves to a block that loads again, up to the size cap: the next save
// adds the declaration, every parameter, the slots, each bare mapping whole and values
// at full precision, and the editor may add more before it. The largest blocks that
// still load lie some 200 to 400 kB under the cap.
TEST (StateCorpus, WhatLoadsNearTheCapSavesToABlockThatLoadsAgain)
{
    const auto cap = (size_t) zelkor::kMaxStateBytes;

    for (const auto kind : { FullBlockKind::noDeclarationNoChildren, FullBlockKind::bareMappings,
                             FullBlockKind::valuesAtFullPrecision })
    {
        for (const auto size : { cap - 512 * 1024, cap })
        {
            // A preset load keeps the mappings in force in place of the block's list.
            for (const bool asPreset : { false, true })
            {
                if (asPreset && kind != FullBlockKind::bareMappings)
                    continue;

                const auto name = juce::String (nameOf (kind)) + " " + juce::String ((juce::int64) size)
                                + (asPreset ? " as a preset" : " as a state");
                const auto block = fullBlock (kind, size);
                ASSERT_EQ (block.getSize(), size);

                KRZelkorAudioProcessor p;
                juce::MemoryBlock saved;

                {
                    const Watched watchdog (name);

                    if (asPreset)
                        p.loadPresetBlock (block.getData(), (int) block.getSize());
                    else
                        p.setStateInformation (block.getData(), (int) block.getSize());

                    saved = stateOf (p);
                }

                const bool loaded = p.apvts.state["presetName"].toString() == "x";
                EXPECT_TRUE (loaded || size == cap) << name << ": a block under the cap is refused";
                EXPECT_LE (saved.getSize(), cap) << name;

                const Watched watchdog (name + ", its save");
                KRZelkorAudioProcessor q;
                q.setStateInformation (saved.getData(), (int) saved.getSize());
                EXPECT_EQ (q.apvts.state["presetName"].toString(), p.apvts.state["presetName"].toString()) << name;
                EXPECT_TRUE (stateOf (q) == saved) << name << ": the save does not load again";
            }
        }
    }
}

TEST (StateCorpus, SeededMutationsOfAValidChunk)
{
    const auto base = primedChunk();
    juce::Random rng (0x5eed);
    int readable = 0;

    for (int i = 0; i < 300; ++i)
    {
        const Watched watchdog ("mutation " + juce::String (i));
        const auto block = mutate (base, rng);
        readable += zelkor::readStateXml (block.getData(), (int) block.getSize()) != nullptr ? 1 : 0;

        const auto problems = checkBlock (block.getData(), block.getSize(), (i & 1) != 0);
        EXPECT_TRUE (problems.isEmpty()) << "mutation " << i << ":\n" << problems;
    }

    EXPECT_GT (readable, 60) << "the mutations no longer reach the readers";
}

// The framework's number reader overflows on an exponent of more than nine digits.
TEST (StateCorpus, OverlongExponentsReadAsZeroOrInfinity)
{
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* text;
        double expected;
    };

    const Case cases[] = {
        { "1e-45222222222222", 0.0 },  { "-2.5E+99999999999", -inf }, { " 3e0000000000012", 3e12 },
        { "0e99999999999", 0.0 },      { "1.5e3", 1500.0 },            { "1e-999999999", 0.0 },
        { "abc", 0.0 },                { "250", 250.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (zelkor::doubleFromVar (juce::var (c.text)), c.expected) << c.text;

    EXPECT_EQ (zelkor::doubleFromVar (juce::var (7.25)), 7.25);
}
