// The factory set as the plug-in embeds it: names, resource table, file
// structure, the figures of each category block and the five telling members.

#include "PresetTestSupport.h"

#include <algorithm>
#include <functional>

using zelkor::test::PresetFile;

namespace
{
// The 250 names in resource order. Each number prefix is the index plus one, which the category
// blocks use to index factory().
const char* const kFactoryNames[] = {
    "001 Lyrin Presence Lift", "002 Lyrin Air Sheen", "003 Lyrin De-Mud", "004 Lyrin Radio", "005 Lyrin Warm",
    "006 Lyrin Bright Clear", "007 Lyrin De-Ess Prep", "008 Lyrin Telephone", "009 Lyrin Podcast Clarity",
    "010 Lyrin Rap", "011 Lyrin Soul RnB", "012 Lyrin Rock", "013 Lyrin Vintage Croon", "014 Lyrin Airy Female",
    "015 Lyrin Full Male", "016 Lyrin Whisper Lift", "017 Lyrin Nasal Cut", "018 Lyrin Boxy Fix",
    "019 Lyrin Sibilance Tame", "020 Lyrin Body", "021 Lyrin Lead Cut", "022 Drum Kick Punch",
    "023 Drum Kick Sub", "024 Drum Kick Click", "025 Drum Snare Crack", "026 Drum Snare Body",
    "027 Drum Snare Fat", "028 Drum Hat Tame", "029 Drum Hat Bright", "030 Drum Hat Sizzle",
    "031 Drum Tom Punch", "032 Drum Ride Shimmer", "033 Drum Cymbal Tame", "034 Drum Bus Glue",
    "035 Drum Bus Punch", "036 Drum Room Bright", "037 Drum Room Dark", "038 Drum Clap Crisp",
    "039 Drum Perc Cut", "040 Drum Conga Warm", "041 Drum 808 Tight", "042 Drum Break Lo-Fi",
    "043 Drum Snare Verb Prep", "044 Drum Kick Carve", "045 Drum Full Kit Air", "046 Bass Tighten",
    "047 Bass Define", "048 Bass Sub Control", "049 Bass DI Clank", "050 Bass Warm Sub",
    "051 Bass Grovane Growl", "052 Bass Finger", "053 Bass Slap Bright", "054 Bass 808", "055 Bass Mud Cut",
    "056 Bass Synth Punch", "057 Bass Upright Warm", "058 Bass Cut-Through", "059 Bass Deep Sub",
    "060 Bass Harmonic Air", "061 Bass Mono Tight", "062 Inst Gtr De-Harsh", "063 Inst Gtr Presence",
    "064 Inst Gtr Tubby Fix", "065 Inst Acoustic Sparkle", "066 Inst Acoustic Warm", "067 Inst Rhythm Gtr Cut",
    "068 Inst Lead Gtr Sing", "069 Inst Piano Bright", "070 Inst Piano Warm", "071 Inst Piano Cut",
    "072 Inst Tinorel Bell", "073 Inst Organ Body", "074 Inst Synth Mud-Cut", "075 Inst Synth Poke",
    "076 Inst Pad Air", "077 Inst Pad Warm", "078 Inst Lead Bright", "079 Inst Pluck Tighten",
    "080 Inst Strings Silk", "081 Inst Strings Rich", "082 Inst Brass Bite", "083 Inst Brass Warm",
    "084 Mstr Air Tilt", "085 Mstr Low Glue", "086 Mstr Mid Focus", "087 Mstr De-Harsh 3k",
    "088 Mstr Gentle Smile", "089 Mstr Warm", "090 Mstr Bright", "091 Mstr Sub Lift", "092 Mstr Presence Bump",
    "093 Mstr Mud Control", "094 Mstr Tilt Bright", "095 Mstr Tilt Warm", "096 Mstr Vinyl Warm",
    "097 Mstr Streaming Prep", "098 Mstr Wide Air", "099 Mstr De-Ess", "100 Mstr Bass Tighten",
    "101 Mstr Final Sheen", "102 Tone Warm Tape", "103 Tone Bright Modern", "104 Tone Vintage Console",
    "105 Tone Lo-Fi Cassette", "106 Tone Telephone", "107 Tone Boombox", "108 Tone AM Radio",
    "109 Tone Megaphone", "110 Tone Underwater", "111 Tone Muffled", "112 Tone Vinyl", "113 Tone Old Film",
    "114 Tone Bright Air", "115 Tone Dark Moody", "116 Tone Tube Warmth", "117 Tone Crunch",
    "118 Tone Smooth Silk", "119 Tone Retro Game", "120 Tone Intercom", "121 Tone Warm Radio Voice",
    "122 Tone Bright Cut", "123 Tone Nasal", "124 Tone Hollow", "125 Tone Distant", "126 Tone Presence Boost",
    "127 Tone Analog Glue", "128 Filt Resonant LP", "129 Filt Resonant HP", "130 Filt Bandpass",
    "131 Filt Narrow BP", "132 Filt Deep Notch", "133 Filt Comb Notches", "134 Filt Formant",
    "135 Filt Telephone BP", "136 Filt Radio BP", "137 Filt Wide Open LP", "138 Filt Sub Only",
    "139 Filt Air Only", "140 Filt Resonant Sweep", "141 Filt HP Sweep", "142 Filt Bandpass Sweep",
    "143 Filt Vowel Sweep", "144 Filt Notch Sweep", "145 Filt Double Reso", "146 Filt Metallic",
    "147 Filt Phone to Full", "148 Filt Wah Static", "149 Filt Sub Kill", "150 Draw Wave LP", "151 Draw Arc Up",
    "152 Draw Arc Down", "153 Draw Mountain Bell", "154 Draw Valley Gain", "155 Draw Steps Up",
    "156 Draw Steps Down", "157 Draw Sine Gain", "158 Draw Zigzag", "159 Draw Tilt Waves",
    "160 Draw Bright Bloom", "161 Draw Sub Pulse", "162 Draw Formant Walk", "163 Draw Double Hump",
    "164 Draw Ramp Reso", "165 Draw Ripple", "166 Draw Wide Sweep", "167 Draw Q Pulse", "168 Draw Notch Walk",
    "169 Draw Air Waves", "170 Draw Moving Scoop", "171 Draw Bell March", "172 Draw Smooth Bloom",
    "173 Draw Chaos Tone", "174 Rhy Quarter Wobble", "175 Rhy 8th Wobble", "176 Rhy 16th Wobble",
    "177 Rhy 8th Bell Bounce", "178 Rhy Gate Quarter", "179 Rhy Gate 8th", "180 Rhy Gate 16th",
    "181 Rhy Tremolo 8th", "182 Rhy Tremolo 16th", "183 Rhy Bar Sweep Up", "184 Rhy Bar Sweep Down",
    "185 Rhy 2-Bar Riser", "186 Rhy Half-Bar Wobble", "187 Rhy Triplet Quarter", "188 Rhy Triplet 8th",
    "189 Rhy Dotted 8th Groove", "190 Rhy 16th Chop", "191 Rhy Sub Pump Quarter", "192 Rhy Air Shimmer 8th",
    "193 Rhy Formant Wobble", "194 Rhy Notch Sweep Quarter", "195 Rhy Dubstep 8th", "196 Rhy Dubstep Quarter",
    "197 Rhy Slow Swell 4-Bar", "198 Rhy Backwards Sweep", "199 Rhy Accel Sweep", "200 Rhy Decel Sweep",
    "201 Rhy Draw Groove", "202 Rhy Draw Bounce", "203 Vowel Ah", "204 Vowel Eh", "205 Vowel Ee", "206 Vowel Oh",
    "207 Vowel Oo", "208 Vowel Ah Color", "209 Vowel Ee Color", "210 Vowel Oo Color", "211 Vowel Ah to Ee",
    "212 Vowel Ee to Oo", "213 Vowel Ah to Oo", "214 Vowel Talking Filter", "215 Vowel Wah 8th",
    "216 Vowel Draw Walk", "217 Vowel Robot", "218 Vowel Choir Ah", "219 Rise Uplifter 1-Bar",
    "220 Rise Uplifter 2-Bar", "221 Rise Uplifter 4-Bar", "222 Rise Uplifter 8-Bar", "223 Rise Downshift 1-Bar",
    "224 Rise Downshift 2-Bar", "225 Rise Drop Prep", "226 Rise Build Tension", "227 Rise Filter Drop",
    "228 Rise Free Sweep", "229 Rise Manual Riser", "230 Rise Manual Fade", "231 Rise Impact Prep",
    "232 Rise Reverse Riser", "233 Rise Air Riser", "234 Rise Sub Drop", "235 Abst Metallic Comb",
    "236 Abst Alien Formant", "237 Abst Ringy Notches", "238 Abst Glitch 16th", "239 Abst Drastic Morph",
    "240 Abst Screaming Reso", "241 Abst Underwater Wob", "242 Abst Broken Radio", "243 Abst Warp",
    "244 Abst Extreme Comb", "245 Abst Crush Tone", "246 Abst Space Sweep", "247 Abst Formant Scream",
    "248 Abst Reverse Vowel", "249 Abst Hyper Reso", "250 Abst Draw Chaos"
};

// Read once on first use and shared by every test. CategoryBlock indexes it by preset number minus
// one, so it must hold the presets in resource order.
const std::vector<PresetFile>& factory()
{
    static const auto presets = zelkor::test::readFactoryPresets();
    return presets;
}

// Linear search by exact name. A name that is absent throws, and gtest reports the exception as a
// failure of the calling test.
const PresetFile& presetNamed (const char* name)
{
    for (auto& p : factory())
        if (p.name == name)
            return p;

    throw std::runtime_error (std::string ("no factory preset ") + name);
}

// Resource names as the named-resource table registers them.
juce::String expectedResourceName (const juce::String& fileName)
{
    // Spaces and dots become underscores, other non-alphanumeric characters are dropped, and a
    // leading digit gets an underscore prefix. For example, "003 Lyrin De-Mud.zlkr" becomes
    // "003_Lyrin_DeMud_zlkr" and then "_003_Lyrin_DeMud_zlkr".
    juce::String r;

    for (auto c : fileName)
    {
        if (c == ' ' || c == '.')
            r << '_';
        else if (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_')
            r << juce::String::charToString (c);
    }

    return juce::CharacterFunctions::isDigit (r[0]) ? "_" + r : r;
}

// Exact float equality, so values in the file must parse to the same floats as the literals the
// tests pass.
bool samePoint (const zelkor::PathPoint& p, float freq, float gain, float q)
{
    return p.freq == freq && p.gain == gain && p.q == q;
}
} // namespace

TEST (FactorySet, ResourceTableHoldsTheNamesInOrder)
{
    // Both the resource table and the name list must hold 250 entries before the loop indexes
    // them.
    ASSERT_EQ (BinaryData::namedResourceListSize, 250);
    ASSERT_EQ ((int) std::size (kFactoryNames), 250);

    for (int i = 0; i < 250; ++i)
    {
        const juce::String fileName = juce::String (kFactoryNames[i]) + ".zlkr";
        SCOPED_TRACE (fileName);

        // File names must match in order, not just as a set.
        EXPECT_EQ (juce::String (BinaryData::originalFilenames[i]), fileName);
        EXPECT_EQ (juce::String (BinaryData::namedResourceList[i]), expectedResourceName (fileName));

        // Starts at -1, so the bounds below fail unless the lookup writes a size.
        int size = -1;
        EXPECT_NE (BinaryData::getNamedResource (BinaryData::namedResourceList[i], size), nullptr);
        // Every preset block lies between 2416 and 2939 bytes.
        EXPECT_GE (size, 2416);
        EXPECT_LE (size, 2939);
    }

    // Preset 003 shows both rules of expectedResourceName: the hyphen is dropped and the
    // underscore prefix is added.
    EXPECT_STREQ (BinaryData::namedResourceList[2], "_003_Lyrin_DeMud_zlkr");

    int size = -1;
    // Neither the name without the prefix nor an empty name finds a resource.
    EXPECT_EQ (BinaryData::getNamedResource ("003_Lyrin_DeMud_zlkr", size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
}

TEST (FactorySet, EveryFileIsAPresetBlockWithTheCommonSettings)
{
    // The ten parameter IDs in the sorted order the PARAM elements must follow.
    const juce::StringArray ids { "bypass", "in_gain", "mix", "morph", "morph_direction", "morph_easing",
                                  "morph_rate_hz", "morph_rate_sync", "morph_source", "out_gain" };

    for (auto& p : factory())
    {
        SCOPED_TRACE (p.fileName);
        ASSERT_NE (p.data, nullptr);

        // The block is the magic "VC2!", then a 4-byte little-endian length, the text and one zero
        // byte. The length is the size minus 9: 8 header bytes plus the terminator. For example,
        // size 2416 gives length 2407.
        const auto* bytes = reinterpret_cast<const uint8_t*> (p.data);
        EXPECT_EQ (juce::String::fromUTF8 (p.data, 4), "VC2!");
        EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (bytes + 4), p.size - 9);
        EXPECT_EQ (bytes[p.size - 1], 0);

        // The framework's single-line form: declaration, one space, root.
        const auto text = juce::String::fromUTF8 (p.data + 8, p.size - 9);
        // Declaration, one space, then the root, with no line breaks anywhere in the text.
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ZELKOR_STATE>"));
        EXPECT_FALSE (text.containsAnyOf ("\r\n"));

        ASSERT_NE (p.xml, nullptr);
        EXPECT_TRUE (p.xml->hasTagName ("ZELKOR_STATE"));
        // The root has no attributes and exactly two children, PARAMETERS then PATHS.
        EXPECT_EQ (p.xml->getNumAttributes(), 0);
        ASSERT_EQ (p.xml->getNumChildElements(), 2);

        auto* params = p.xml->getChildElement (0);
        auto* paths = p.xml->getChildElement (1);
        EXPECT_TRUE (params->hasTagName ("PARAMETERS"));
        EXPECT_TRUE (paths->hasTagName ("PATHS"));

        // No "presetName", no "MIDI_MAPPINGS": ten PARAMs in ID order and nothing else.
        EXPECT_EQ (params->getNumAttributes(), 0);
        ASSERT_EQ (params->getNumChildElements(), 10);

        for (int i = 0; i < 10; ++i)
        {
            auto* param = params->getChildElement (i);
            EXPECT_TRUE (param->hasTagName ("PARAM"));
            EXPECT_EQ (param->getStringAttribute ("id"), ids[i]);
        }

        // These five parameters hold the same values in every factory preset.
        EXPECT_EQ (p.params.at ("bypass"), 0.0);
        EXPECT_EQ (p.params.at ("in_gain"), 0.0);
        EXPECT_EQ (p.params.at ("out_gain"), 0.0);
        EXPECT_EQ (p.params.at ("morph"), 0.0);
        EXPECT_EQ (p.params.at ("mix"), 100.0);

        // Twenty FILTER elements in the file, matched by twenty parsed slots.
        ASSERT_EQ (paths->getNumChildElements(), 20);
        ASSERT_EQ ((int) p.slots.size(), 20);

        for (int i = 0; i < 20; ++i)
        {
            SCOPED_TRACE ("slot " + juce::String (i + 1));
            auto* filter = paths->getChildElement (i);
            EXPECT_TRUE (filter->hasTagName ("FILTER"));
            // Exactly three attributes, in the order on, analog, type.
            ASSERT_EQ (filter->getNumAttributes(), 3);
            EXPECT_EQ (filter->getAttributeName (0), "on");
            EXPECT_EQ (filter->getAttributeName (1), "analog");
            EXPECT_EQ (filter->getAttributeName (2), "type");
            // The number of POINT children in the file must equal the slot's parsed point count.
            EXPECT_EQ (filter->getNumChildElements(), (int) p.slots[(size_t) i].points.size());

            const auto& slot = p.slots[(size_t) i];
            // Every slot is analog, and its type lies in 0 to 6.
            EXPECT_TRUE (slot.analog);
            EXPECT_GE (slot.type, 0);
            EXPECT_LE (slot.type, 6);

            // A slot that is on holds 1 to 9 points. A slot that is off holds one default point
            // for its type: bell 1000/0/0.707, low shelf 80/0/0.7 or high shelf 8000/0/0.7.
            if (slot.on)
            {
                EXPECT_GE (slot.points.size(), 1u);
                EXPECT_LE (slot.points.size(), 9u);
            }
            else
            {
                ASSERT_EQ (slot.points.size(), 1u);
                const auto& pt = slot.points[0];
                const bool flatBell = slot.type == 0 && samePoint (pt, 1000.0f, 0.0f, 0.707f);
                const bool defaultLowShelf = slot.type == 1 && samePoint (pt, 80.0f, 0.0f, 0.7f);
                const bool defaultHighShelf = slot.type == 2 && samePoint (pt, 8000.0f, 0.0f, 0.7f);
                EXPECT_TRUE (flatBell || defaultLowShelf || defaultHighShelf);
            }
        }

        // Each preset has between one and five slots on.
        EXPECT_GE (p.slotsOn(), 1);
        EXPECT_LE (p.slotsOn(), 5);
    }
}

TEST (FactorySet, SourceTotalsAndUsualSettings)
{
    int sources[3] {}, fiveSlots = 0, rateSync1Bar = 0, rateHz1 = 0, forward = 0, linear = 0;

    for (auto& p : factory())
    {
        // jlimit keeps the index in 0 to 2, so an out-of-range source is counted as Manual or
        // AutoFree instead of writing past the array; for example, 5 counts as 2.
        ++sources[juce::jlimit (0, 2, p.param ("morph_source"))];
        fiveSlots += p.slotsOn() == 5 ? 1 : 0;
        // Sync index 5, the value TellingMembers also expects of preset 001.
        rateSync1Bar += p.param ("morph_rate_sync") == 5 ? 1 : 0;
        // Compared within 1e-5 because the rate is a double parsed from text.
        rateHz1 += std::abs (p.params.at ("morph_rate_hz") - 1.0) < 1.0e-5 ? 1 : 0;
        forward += p.param ("morph_direction") == zelkor::Forward ? 1 : 0;
        linear += p.param ("morph_easing") == zelkor::Linear ? 1 : 0;
    }

    // 176 + 57 + 17 = 250, so every preset has one of the three sources.
    EXPECT_EQ (sources[zelkor::Manual], 176);
    EXPECT_EQ (sources[zelkor::AutoSync], 57);
    EXPECT_EQ (sources[zelkor::AutoFree], 17);
    // Only one preset has five slots on, and it is preset 244.
    EXPECT_EQ (fiveSlots, 1);
    EXPECT_EQ (presetNamed ("244 Abst Extreme Comb").slotsOn(), 5);

    // "Most" presets keep these at their usual values.
    EXPECT_GT (rateSync1Bar, 125);
    EXPECT_GT (rateHz1, 125);
    EXPECT_GT (forward, 125);
    EXPECT_GT (linear, 125);
}

//==============================================================================
namespace
{
using Block = std::vector<const PresetFile*>;

// One block of consecutive presets with its expected figures. first and last are inclusive preset
// numbers, and manual, sync and free must add up to the block's size.
struct Category
{
    const char* word;
    int first, last;
    int manual, sync, free;
    int minSlots, maxSlots;    // slots on, both reached in the block
    int minPoints, maxPoints;  // points per slot that is on, both reached
    int slowestSync = -1, fastestSync = -1;  // synced-rate indices at both ends of the block's range
    // Free-rate bounds are checked only when the block has AutoFree presets and slowestFree is
    // above zero.
    float slowestFree = 0, fastestFree = 0;
    // Extra checks for one block; empty for the blocks that have none.
    std::function<void (const Block&)> more = {};
};

// Lets gtest print a Category by its word in failure messages and test names.
void PrintTo (const Category& c, std::ostream* os) { *os << c.word; }

// Counts the presets in the block for which f holds.
int countIf (const Block& block, std::function<bool (const PresetFile&)> f)
{
    return (int) std::count_if (block.begin(), block.end(), [&] (auto* p) { return f (*p); });
}

// Point counts of the slots that are on, in slot order; off slots are skipped. For example, two on
// slots with 2 points each give {2, 2}.
std::vector<int> pointCounts (const PresetFile& p)
{
    std::vector<int> counts;

    for (auto& s : p.slots)
        if (s.on)
            counts.push_back ((int) s.points.size());

    return counts;
}

// Fields run word, first, last, manual, sync, free, minSlots, maxSlots, minPoints, maxPoints, then
// the optional rates and checks. Omitted rates keep -1 or 0, which turns their checks off. For
// example, Draw covers 150 to 173: 24 presets, 9 synced plus 15 free.
const Category categories[] = {
    { "Lyrin", 1, 21, 21, 0, 0, 1, 4, 1, 1 },
    { "Drum", 22, 45, 24, 0, 0, 1, 3, 1, 1 },
    { "Bass", 46, 61, 16, 0, 0, 1, 3, 1, 1 },
    { "Inst", 62, 83, 22, 0, 0, 1, 3, 1, 1 },
    { "Mstr", 84, 101, 18, 0, 0, 1, 3, 1, 1 },
    { "Tone", 102, 127, 26, 0, 0, 1, 3, 1, 1 },
    { "Filt", 128, 149, 22, 0, 0, 1, 4, 1, 2 },
    { "Draw", 150, 173, 0, 9, 15, 1, 2, 4, 9, 4, 6, 0.08f, 0.2f, [] (const Block& b)
      {
          // Of the Draw presets, exactly one has two slots on.
          EXPECT_EQ (countIf (b, [] (auto& p) { return p.slotsOn() == 2; }), 1);
      } },
    { "Rhy", 174, 202, 0, 29, 0, 1, 2, 2, 8, 3, 15, 0, 0, [] (const Block& b)
      {
          EXPECT_EQ (countIf (b, [] (auto& p) { return p.slotsOn() == 2; }), 1);
          // Two Rhy presets have a single on slot with eight points, and 27 have every on slot
          // with two points.
          EXPECT_EQ (countIf (b, [] (auto& p) { return pointCounts (p) == std::vector<int> { 8 }; }), 2);
          EXPECT_EQ (countIf (b, [] (auto& p) { auto c = pointCounts (p); return std::all_of (c.begin(), c.end(), [] (int n) { return n == 2; }); }), 27);
          EXPECT_EQ (countIf (b, [] (auto& p) { return p.param ("morph_direction") == zelkor::PingPong; }), 17);
      } },
    { "Vowel", 203, 218, 14, 2, 0, 1, 3, 1, 7, -1, -1, 0, 0, [] (const Block& b)
      {
          // More than half of the 16 Vowel presets have two slots on.
          EXPECT_GT (countIf (b, [] (auto& p) { return p.slotsOn() == 2; }), 8);
      } },
    { "Rise", 219, 234, 2, 13, 1, 1, 2, 2, 2, 2, 6, 0, 0, [] (const Block& b)
      {
          EXPECT_EQ (countIf (b, [] (auto& p) { return p.slotsOn() == 2; }), 1);
          // Three Rise presets use Accelerate easing.
          EXPECT_EQ (countIf (b, [] (auto& p) { return p.param ("morph_easing") == zelkor::Accelerate; }), 3);
      } },
    { "Abst", 235, 250, 11, 4, 1, 1, 5, 1, 9 },
};

// Runs HoldsItsFigures once per entry of categories.
class CategoryBlock : public ::testing::TestWithParam<Category> {};
} // namespace

TEST_P (CategoryBlock, HoldsItsFigures)
{
    const auto& c = GetParam();
    Block block;

    // Converts preset numbers to indices; for example, Drum 22 to 45 becomes indices 21 to 44.
    for (int n = c.first; n <= c.last; ++n)
        block.push_back (&factory()[(size_t) n - 1]);

    int sources[3] {};
    // Start values that the first preset always replaces; slowest stays 99 when there is no synced
    // preset, but that check runs only when slowestSync is set.
    int minSlots = 99, maxSlots = 0, minPoints = 99, maxPoints = 0, slowest = 99, fastest = -1;
    float slowestFree = 1e9f, fastestFree = 0;

    for (auto* p : block)
    {
        SCOPED_TRACE (p->name);
        // Checking the category word also confirms that the indexed presets belong to this block.
        EXPECT_EQ (p->category(), c.word);

        const int source = p->param ("morph_source");
        ++sources[juce::jlimit (0, 2, source)];
        minSlots = std::min (minSlots, p->slotsOn());
        maxSlots = std::max (maxSlots, p->slotsOn());

        for (int n : pointCounts (*p))
        {
            minPoints = std::min (minPoints, n);
            maxPoints = std::max (maxPoints, n);
        }

        // Rates are gathered only for the matching source; Manual presets add to neither range.
        if (source == zelkor::AutoSync)
        {
            slowest = std::min (slowest, p->param ("morph_rate_sync"));
            fastest = std::max (fastest, p->param ("morph_rate_sync"));
        }
        else if (source == zelkor::AutoFree)
        {
            slowestFree = std::min (slowestFree, (float) p->params.at ("morph_rate_hz"));
            fastestFree = std::max (fastestFree, (float) p->params.at ("morph_rate_hz"));
        }
    }

    EXPECT_EQ (sources[zelkor::Manual], c.manual);
    EXPECT_EQ (sources[zelkor::AutoSync], c.sync);
    EXPECT_EQ (sources[zelkor::AutoFree], c.free);
    EXPECT_EQ (minSlots, c.minSlots);
    EXPECT_EQ (maxSlots, c.maxSlots);
    EXPECT_EQ (minPoints, c.minPoints);
    EXPECT_EQ (maxPoints, c.maxPoints);

    if (c.slowestSync >= 0)
    {
        EXPECT_EQ (slowest, c.slowestSync);
        EXPECT_EQ (fastest, c.fastestSync);
    }

    if (c.free > 0 && c.slowestFree > 0)
    {
        EXPECT_NEAR (slowestFree, c.slowestFree, 1.0e-5f);
        EXPECT_NEAR (fastestFree, c.fastestFree, 1.0e-5f);
    }

    if (c.more)
        c.more (block);
}

// Names each instance by its category word, for example CategoryBlock.HoldsItsFigures/Draw.
INSTANTIATE_TEST_SUITE_P (FactorySet, CategoryBlock, ::testing::ValuesIn (categories),
                          [] (const auto& test) { return std::string (test.param.word); });

//==============================================================================
TEST (FactorySet, TellingMembers)
{
    {
        // Preset 001 keeps the usual morph settings and has two on slots, an off high shelf, and
        // seventeen off flat bells.
        const auto& p = presetNamed ("001 Lyrin Presence Lift");
        EXPECT_EQ (p.param ("morph_source"), zelkor::Manual);
        EXPECT_EQ (p.param ("morph_rate_sync"), 5);
        EXPECT_NEAR (p.params.at ("morph_rate_hz"), 1.0, 1.0e-6);
        EXPECT_EQ (p.param ("morph_direction"), zelkor::Forward);
        EXPECT_EQ (p.param ("morph_easing"), zelkor::Linear);

        ASSERT_EQ (p.slots.size(), 20u);
        const auto& s = p.slots;
        EXPECT_TRUE (s[0].on && s[0].type == zelkor::Bell && s[0].points.size() == 1 && samePoint (s[0].points[0], 3500.0f, 3.0f, 1.2f));
        EXPECT_TRUE (s[1].on && s[1].type == zelkor::HighPass && s[1].points.size() == 1 && samePoint (s[1].points[0], 90.0f, 0.0f, 0.7f));
        EXPECT_TRUE (! s[2].on && s[2].type == zelkor::HighShelf && s[2].points.size() == 1 && samePoint (s[2].points[0], 8000.0f, 0.0f, 0.7f));

        // The slot index is streamed on failure to show which of slots 3 to 19 broke.
        for (size_t i = 3; i < 20; ++i)
            EXPECT_TRUE (! s[i].on && s[i].type == zelkor::Bell && s[i].points.size() == 1 && samePoint (s[i].points[0], 1000.0f, 0.0f, 0.707f)) << i;

        for (auto& slot : s)
            EXPECT_TRUE (slot.analog);
    }
    {
        // A free-running bell whose nine points climb from 200 Hz to 8 kHz and back, all at gain 6
        // and Q 2.
        const auto& p = presetNamed ("153 Draw Mountain Bell");
        EXPECT_EQ (p.param ("morph_source"), zelkor::AutoFree);
        EXPECT_NEAR (p.params.at ("morph_rate_hz"), 0.1, 1.0e-6);
        EXPECT_EQ (p.slotsOn(), 1);
        ASSERT_TRUE (p.slots[0].on);
        EXPECT_EQ (p.slots[0].type, zelkor::Bell);

        const float freqs[] = { 200, 600, 1500, 4000, 8000, 4000, 1500, 600, 200 };
        ASSERT_EQ (p.slots[0].points.size(), 9u);

        for (size_t i = 0; i < 9; ++i)
            EXPECT_TRUE (samePoint (p.slots[0].points[i], freqs[i], 6.0f, 2.0f)) << i;
    }
    {
        // A synced low-pass that ping-pongs between 400 Hz and 4 kHz, both at Q 2.
        const auto& p = presetNamed ("175 Rhy 8th Wobble");
        EXPECT_EQ (p.param ("morph_source"), zelkor::AutoSync);
        EXPECT_EQ (p.param ("morph_rate_sync"), 12);
        EXPECT_EQ (p.param ("morph_direction"), zelkor::PingPong);
        EXPECT_EQ (p.slotsOn(), 1);
        ASSERT_TRUE (p.slots[0].on);
        EXPECT_EQ (p.slots[0].type, zelkor::LowPass);
        ASSERT_EQ (p.slots[0].points.size(), 2u);
        EXPECT_TRUE (samePoint (p.slots[0].points[0], 400.0f, 0.0f, 2.0f));
        EXPECT_TRUE (samePoint (p.slots[0].points[1], 4000.0f, 0.0f, 2.0f));
    }
    {
        // Two band-pass slots, each moving from its first point to its second: 800 to 350 Hz and
        // 1200 to 800 Hz, with Q going from 2.5 to 3.
        const auto& p = presetNamed ("213 Vowel Ah to Oo");
        EXPECT_EQ (p.param ("morph_source"), zelkor::Manual);
        EXPECT_EQ (p.slotsOn(), 2);

        for (size_t i = 0; i < 2; ++i)
        {
            ASSERT_TRUE (p.slots[i].on);
            EXPECT_EQ (p.slots[i].type, zelkor::BandPass);
            ASSERT_EQ (p.slots[i].points.size(), 2u);
        }

        EXPECT_EQ (p.slots[0].points[0].freq, 800.0f);
        EXPECT_EQ (p.slots[0].points[0].q, 2.5f);
        EXPECT_EQ (p.slots[0].points[1].freq, 350.0f);
        EXPECT_EQ (p.slots[0].points[1].q, 3.0f);
        EXPECT_EQ (p.slots[1].points[0].freq, 1200.0f);
        EXPECT_EQ (p.slots[1].points[0].q, 2.5f);
        EXPECT_EQ (p.slots[1].points[1].freq, 800.0f);
        EXPECT_EQ (p.slots[1].points[1].q, 3.0f);
    }
    {
        // The one five-slot preset: notches at 400 Hz and then from 900 Hz doubling to 7200 Hz,
        // each with Q 10.
        const auto& p = presetNamed ("244 Abst Extreme Comb");
        EXPECT_EQ (p.param ("morph_source"), zelkor::Manual);
        EXPECT_EQ (p.slotsOn(), 5);
        const float freqs[] = { 400, 900, 1800, 3600, 7200 };

        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_TRUE (p.slots[i].on);
            EXPECT_EQ (p.slots[i].type, zelkor::Notch);
            ASSERT_EQ (p.slots[i].points.size(), 1u);
            EXPECT_EQ (p.slots[i].points[0].freq, freqs[i]);
            EXPECT_EQ (p.slots[i].points[0].q, 10.0f);
        }
    }
}
