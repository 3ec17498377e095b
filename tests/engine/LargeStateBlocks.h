#pragma once

// Blocks whose reading once took time that grew with the square of their size,
// built at any size; shared by the state tests and the state benchmark.

#include "StateTestSupport.h"

namespace state_test
{
enum class LargeBlockKind
{
    attributesOnOneElement,     // count distinct attributes on PARAMETERS
    referencesInOneValue,       // count "&#233;" in the preset name
    distinctElementNames,       // count children of PARAMETERS, each named apart
    repeatedMappingLists,       // count empty MIDI_MAPPINGS lists
    invalidUtf8InOneValue,      // count bytes 0xff in the preset name
    attributesAtTheLimit        // count children of PARAMETERS with the most attributes allowed
};

inline const char* nameOf (LargeBlockKind kind)
{
    switch (kind)
    {
        case LargeBlockKind::attributesOnOneElement:    return "attributes_on_one_element";
        case LargeBlockKind::referencesInOneValue:      return "references_in_one_value";
        case LargeBlockKind::distinctElementNames:      return "distinct_element_names";
        case LargeBlockKind::repeatedMappingLists:      return "repeated_mapping_lists";
        case LargeBlockKind::invalidUtf8InOneValue:     return "invalid_utf8_in_one_value";
        case LargeBlockKind::attributesAtTheLimit:      return "attributes_at_the_limit";
    }

    return "";
}

inline juce::MemoryBlock largeBlock (LargeBlockKind kind, int count)
{
    juce::MemoryOutputStream text;
    text << R"(<?xml version="1.0" encoding="UTF-8"?> <ZELKOR_STATE><PARAMETERS)";

    switch (kind)
    {
        case LargeBlockKind::attributesOnOneElement:
            for (int i = 0; i < count; ++i)
                text << " a" << juce::String::toHexString (i) << "=\"\"";

            text << "/>";
            break;

        case LargeBlockKind::referencesInOneValue:
        case LargeBlockKind::invalidUtf8InOneValue:
        {
            text << " presetName=\"";
            const bool references = kind == LargeBlockKind::referencesInOneValue;

            for (int i = 0; i < count; ++i)
            {
                if (references)
                    text << "&#233;";
                else
                    text.writeByte ('\xff');
            }

            text << "\"/>";
            break;
        }

        case LargeBlockKind::distinctElementNames:
            text << ">";

            for (int i = 0; i < count; ++i)
                text << "<e" << juce::String::toHexString (i) << "/>";

            text << "</PARAMETERS>";
            break;

        case LargeBlockKind::attributesAtTheLimit:
            text << ">";

            for (int i = 0; i < count; ++i)
            {
                text << "<X";

                for (int a = 0; a < zelkor::kMaxAttributesPerElement; ++a)
                    text << " a" << a << "=\"\"";

                text << "/>";
            }

            text << "</PARAMETERS>";
            break;

        case LargeBlockKind::repeatedMappingLists:
            text << ">";

            for (int i = 0; i < count; ++i)
                text << "<MIDI_MAPPINGS/>";

            text << R"(<PARAM id="mix" value="25.0"/></PARAMETERS>)";
            break;
    }

    text << "</ZELKOR_STATE>";

    // Framed by hand: the text need not be valid UTF-8.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getDataSize());
    out.write (text.getData(), text.getDataSize());
    out.writeByte (0);
    out.flush();
    return block;
}
} // namespace state_test
