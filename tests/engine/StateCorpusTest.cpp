#include "StateBlockCheck.h"
#include "support/HangWatchdog.h"

#include <gtest/gtest.h>

using namespace state_test;
using testing_support::HangWatchdog;

namespace
{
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
    HangWatchdog watchdog;

    for (const auto& file : files)
    {
        watchdog.watch (file.getFileName());
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));

        if (file.getFileName().startsWith ("unreadable_"))
        {
            EXPECT_EQ (zelkor::readStateXml (block.getData(), (int) block.getSize()), nullptr) << file.getFileName();
        }

        expectRulesHold (block, file.getFileName());
    }
}

// The framework's reader skips an instruction inside an element as white space,
// then rolls back over it to read text and stops at its '<' again, for ever.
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
        { "<R><?p?>x</R>", false },
        { "<R><?p?> <P/></R>", false },
        { "<R><?p?>\n</R>", false },
        { "<R><P/><?p?><!-- c -->x</R>", false },
        { "<R><?p?><?q?>x</R>", false },
        { "<R><P>text<?>x?>more</P></R>", false },
        { "<R a=\"<?p?>x\"><?p?></R>", true },
    };

    HangWatchdog watchdog;

    for (const auto& c : cases)
    {
        watchdog.watch (c.text);
        const auto block = frameText (c.text);
        EXPECT_EQ (zelkor::readStateXml (block.getData(), (int) block.getSize()) != nullptr, c.readable) << c.text;
    }
}

TEST (StateCorpus, VeryLargeBlocks)
{
    const juce::String head = R"(<?xml version="1.0" encoding="UTF-8"?> <ZELKOR_STATE>)";
    const juce::String tail = "</ZELKOR_STATE>";

    juce::MemoryOutputStream points;
    points << R"(<PATHS><FILTER on="1" analog="0" type="0">)";

    for (int i = 0; i < 100000; ++i)
        points << R"(<POINT freq=")" << 20 + (i % 2000) * 10 << R"(" gain=")" << (i % 49) - 24 << R"(" q="0.7"/>)";

    points << "</FILTER></PATHS>";

    const auto longPath = frameText (head + points.toString() + tail);
    expectRulesHold (longPath, "a path of 100000 points", false);

    KRZelkorAudioProcessor p;
    p.setStateInformation (longPath.getData(), (int) longPath.getSize());
    EXPECT_EQ (p.getSnapshot()->at (0).points.size(), 100000u);

    const auto name = "&lt;" + juce::String::repeatedString ("x", 1 << 20) + "&gt;";
    expectRulesHold (frameText (head + R"(<PARAMETERS presetName=")" + name + R"("/>)" + tail), "a 1 MB attribute");

    const auto deep = frameText (head + juce::String::repeatedString ("<a>", 100000) + tail);
    EXPECT_EQ (zelkor::readStateXml (deep.getData(), (int) deep.getSize()), nullptr);
    expectRulesHold (deep, "nesting 100000 deep");
}

TEST (StateCorpus, SeededMutationsOfAValidChunk)
{
    const auto base = primedChunk();
    juce::Random rng (0x5eed);
    int readable = 0;
    HangWatchdog watchdog;

    for (int i = 0; i < 300; ++i)
    {
        watchdog.watch ("mutation " + juce::String (i));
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
