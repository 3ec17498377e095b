// Builds the factory preset files from FactoryPresets.txt through the
// processor's own state code, so every file is exactly what the plug-in writes.
//
//   zelkor_presetgen <table> <output folder>

#include "PluginProcessor.h"

#include <iostream>
#include <iterator>
#include <vector>

namespace
{
// The type is an index into typeNames, and the points are the slot's path in table order, each
// holding frequency, gain and Q.
struct SlotSpec
{
    int type = 0;
    std::vector<zelkor::PathPoint> points;
};

struct PresetSpec
{
    juce::String name;
    juce::String source, syncRate, direction, easing;
    float freeRate = 1.0f;
    std::vector<SlotSpec> slots;
    // This is the table line of the preset's header, so errors found later in buildPreset still
    // point into the table.
    int line = 0;
};

// The position in this list is the type number handed to setFilterType. A slot line must start
// with one of these names followed by whitespace, so "Low Shelf" and "Low Pass" cannot be mistaken
// for each other.
const char* const typeNames[] = { "Bell", "Low Shelf", "High Shelf", "Low Pass", "High Pass", "Band Pass", "Notch" };

// The program exits with status 1 right away. Files written for earlier presets stay in the output
// folder.
[[noreturn]] void fail (int line, const juce::String& message)
{
    std::cerr << "line " << line << ": " << message << std::endl;
    std::exit (1);
}

// Points may be separated by "->" or "|", since both become "|". For example, " 100 0 1 -> 2000 -3
// 0.7" adds two points, (100, 0, 1) and (2000, -3, 0.7).
void parsePoints (const juce::String& text, SlotSpec& slot, int line)
{
    for (auto& pointText : juce::StringArray::fromTokens (text.replace ("->", "|"), "|", {}))
    {
        auto fields = juce::StringArray::fromTokens (pointText, false);
        fields.removeEmptyStrings();

        // Blank pieces are skipped, such as the empty tail of a line that ends in "->".
        if (pointText.trim().isEmpty())
            continue;

        if (fields.size() != 3)
            fail (line, "a point needs frequency, gain and Q: " + pointText.trim());

        for (auto& f : fields)
            if (! f.containsOnly ("+-.0123456789"))
                fail (line, "not a number: " + f);

        slot.points.push_back ({ fields[0].getFloatValue(), fields[1].getFloatValue(), fields[2].getFloatValue() });
    }
}

// A line starting in column 0 is a preset header. An indented line is either a new slot of the
// last preset, or, if it starts with "->", more points for that preset's last slot. Blank lines
// and lines starting with '#' are ignored.
std::vector<PresetSpec> parseTable (const juce::File& file)
{
    std::vector<PresetSpec> presets;
    juce::StringArray lines;
    file.readLines (lines);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& raw = lines[i];
        const auto text = raw.trim();
        const int lineNumber = i + 1;

        if (text.isEmpty() || text.startsWithChar ('#'))
            continue;

        // raw is never empty here, because its trimmed text is not empty.
        if (! juce::CharacterFunctions::isWhitespace (raw[0]))
        {
            auto fields = juce::StringArray::fromTokens (text, "|", {});
            fields.trim();

            if (fields.size() != 6)
                fail (lineNumber, "expected: name | source | synced rate | free rate | direction | easing");

            PresetSpec p;
            p.name = fields[0];
            p.source = fields[1];
            p.syncRate = fields[2];
            p.freeRate = fields[3].getFloatValue();
            p.direction = fields[4];
            p.easing = fields[5];
            p.line = lineNumber;
            presets.push_back (p);
            continue;
        }

        if (presets.empty())
            fail (lineNumber, "slot before the first preset");

        auto& preset = presets.back();

        if (text.startsWith ("->"))
        {
            if (preset.slots.empty())
                fail (lineNumber, "continued path without a slot");

            parsePoints (text.substring (2), preset.slots.back(), lineNumber);
            continue;
        }

        SlotSpec slot;
        slot.type = -1;

        for (int t = 0; t < (int) std::size (typeNames); ++t)
        {
            const juce::String typeName (typeNames[t]);

            // A type name standing alone is rejected as an unknown type, because the trimmed text
            // ends right after it and the next character is not whitespace.
            if (text.startsWith (typeName) && juce::CharacterFunctions::isWhitespace (text[typeName.length()]))
            {
                slot.type = t;
                parsePoints (text.substring (typeName.length()), slot, lineNumber);
                break;
            }
        }

        if (slot.type < 0)
            fail (lineNumber, "unknown filter type: " + text);

        preset.slots.push_back (slot);
    }

    return presets;
}

// The text must match one of the parameter's choice names exactly. The result is that choice's
// index.
int choiceIndex (juce::AudioProcessorValueTreeState& apvts, const char* id, const juce::String& text, int line)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (id));
    jassert (choice != nullptr);

    const int index = choice->choices.indexOf (text);

    if (index < 0)
        fail (line, juce::String ("no such choice for ") + id + ": " + text);

    return index;
}

// The plain value is mapped into the parameter's 0 to 1 range before it is set. For a choice
// parameter, the plain value is the choice index.
void setPlain (juce::AudioProcessorValueTreeState& apvts, const char* id, float value)
{
    auto* param = apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Each preset gets a fresh processor, so no setting from one preset carries over into the next.
juce::MemoryBlock buildPreset (const PresetSpec& spec)
{
    KRZelkorAudioProcessor processor;
    auto& apvts = processor.apvts;

    if (spec.slots.empty() || spec.slots.size() > (size_t) zelkor::kNumSlots)
        fail (spec.line, "a preset needs 1 to 20 slots");

    setPlain (apvts, "morph_source", (float) choiceIndex (apvts, "morph_source", spec.source, spec.line));
    setPlain (apvts, "morph_rate_sync", (float) choiceIndex (apvts, "morph_rate_sync", spec.syncRate, spec.line));
    setPlain (apvts, "morph_rate_hz", spec.freeRate);
    setPlain (apvts, "morph_direction", (float) choiceIndex (apvts, "morph_direction", spec.direction, spec.line));
    setPlain (apvts, "morph_easing", (float) choiceIndex (apvts, "morph_easing", spec.easing, spec.line));

    // Starts from the default patch: the slots in use are overwritten, the
    // default shelves in slots 2 and 3 stay as they are but switched off.
    for (int i = 0; i < zelkor::kNumSlots; ++i)
    {
        if (i < (int) spec.slots.size())
        {
            const auto& slot = spec.slots[(size_t) i];

            // This can still happen when a slot line holds only separators, as in "Bell ->".
            if (slot.points.empty())
                fail (spec.line, "a slot needs at least one point");

            processor.setFilterType (i, slot.type);
            processor.setFilterOn (i, true);
            processor.setFilterPath (i, slot.points);
        }
        else
        {
            processor.setFilterOn (i, false);
        }
    }

    juce::MemoryBlock block;
    processor.writePresetBlock (block);
    return block;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: zelkor_presetgen <table> <output folder>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;

    const auto table = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto outFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    if (! table.existsAsFile())
    {
        std::cerr << "no such table: " << table.getFullPathName() << std::endl;
        return 1;
    }

    // The whole table is parsed before the folder is made, so a table error leaves no files
    // behind.
    const auto presets = parseTable (table);

    if (! outFolder.createDirectory())
    {
        std::cerr << "cannot create " << outFolder.getFullPathName() << std::endl;
        return 1;
    }

    for (const auto& spec : presets)
    {
        const auto block = buildPreset (spec);
        // Two presets with the same name write to the same file, and the later one wins. The count
        // printed at the end still counts both.
        const auto file = outFolder.getChildFile (spec.name + ".zlkr");

        if (! file.replaceWithData (block.getData(), block.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return 1;
        }
    }

    std::cout << presets.size() << " presets written to " << outFolder.getFullPathName() << std::endl;
    return 0;
}
