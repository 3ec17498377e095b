#pragma once

// Blocks whose reading once took time that grew with the square of their size,
// built at any size; shared by the state tests and the state benchmark.

#include "StateTestSupport.h"

#include <algorithm>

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
// Blocks of a given size filled with many elements or attributes, for what they cost in
// memory; and blocks that the next save makes larger than they are.
enum class FullBlockKind
{
    emptyElementsInPaths,       // "<a/>" children of a slot
    emptyElementsInParameters,  // "<a/>" children of PARAMETERS
    emptyAttributes,            // elements of PARAMETERS with 256 empty attributes each
    shortAttributes,            // elements of PARAMETERS with 256 attributes of one character each
    pointsOfOnePath,            // one slot's path of points as the editor writes them
    noDeclarationNoChildren,    // a bare PARAMETERS: the save adds the declaration, every PARAM and the slots
    bareMappings,               // the most "<a/>" a mapping list may hold, each saved whole
    valuesAtFullPrecision       // every parameter at a value the save writes with all its digits
};

inline const char* nameOf (FullBlockKind kind)
{
    switch (kind)
    {
        case FullBlockKind::emptyElementsInPaths:       return "empty_elements_in_paths";
        case FullBlockKind::emptyElementsInParameters:  return "empty_elements_in_parameters";
        case FullBlockKind::emptyAttributes:            return "empty_attributes";
        case FullBlockKind::shortAttributes:            return "short_attributes";
        case FullBlockKind::pointsOfOnePath:            return "points_of_one_path";
        case FullBlockKind::noDeclarationNoChildren:    return "no_declaration_no_children";
        case FullBlockKind::bareMappings:               return "bare_mappings";
        case FullBlockKind::valuesAtFullPrecision:      return "values_at_full_precision";
    }

    return "";
}

// A block of exactly `size` bytes (framed): as many units as fit, or maxUnits, an
// attribute of PARAMETERS padding it out (its preset name is "x": read, it names the
// block). A size of 0: maxUnits and a few bytes of padding.
inline juce::MemoryBlock fullBlock (FullBlockKind kind, size_t size, size_t maxUnits = ~(size_t) 0)
{
    const juce::String declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";
    juce::String before = declaration + R"(<ZELKOR_STATE><PARAMETERS presetName="x" padding=")";
    juce::String unit, open = "\">", close = "</PARAMETERS>";
    juce::String after = "</ZELKOR_STATE>";

    switch (kind)
    {
        case FullBlockKind::emptyElementsInPaths:
            unit = "<a/>";
            open = R"("/><PATHS><FILTER on="1" analog="1" type="0"><POINT freq="500.0" gain="6.0" q="1.0"/>)";
            close = "</FILTER></PATHS>";
            break;

        case FullBlockKind::emptyElementsInParameters:
            unit = "<a/>";
            break;

        case FullBlockKind::emptyAttributes:
        case FullBlockKind::shortAttributes:
        {
            juce::MemoryOutputStream element;
            element << "<b";

            for (int a = 0; a < zelkor::kMaxAttributesPerElement; ++a)
                element << " a" << a << (kind == FullBlockKind::emptyAttributes ? "=\"\"" : "=\"1\"");

            element << "/>";
            unit = element.toString();
            break;
        }

        case FullBlockKind::pointsOfOnePath:
            unit = R"(<POINT freq="250.0" gain="3.0" q="1.0"/>)";
            open = R"("/><PATHS><FILTER on="1" analog="1" type="0">)";
            close = "</FILTER></PATHS>";
            break;

        case FullBlockKind::noDeclarationNoChildren:
            before = R"(<R><PARAMETERS presetName="x" padding=")";
            open = "\"/>";
            close = "";
            after = "</R>";
            break;

        case FullBlockKind::bareMappings:
            before = R"(<R><PARAMETERS presetName="x" padding=")";
            open = "\"><MIDI_MAPPINGS>" + juce::String::repeatedString ("<a/>", zelkor::kMaxMappings) + "</MIDI_MAPPINGS>";
            after = "<PATHS/></R>";
            break;

        case FullBlockKind::valuesAtFullPrecision:
            before = R"(<R><PARAMETERS presetName="x" padding=")";
            open = "\">";

            for (const auto* id : { "bypass", "in_gain", "mix", "morph", "morph_direction", "morph_easing", "morph_rate_hz",
                                    "morph_rate_sync", "morph_source", "out_gain" })
                open << R"(<PARAM id=")" << id << R"(" value="0.3"/>)";

            after = "</R>";
            break;
    }

    // Whole units, then the padding takes up what is left over (at least a few bytes).
    const auto fixed = (size_t) (before + open + close + after).getNumBytesAsUTF8() + 9 + 8;

    if (size == 0)
        size = fixed + maxUnits * (size_t) unit.getNumBytesAsUTF8();
    const auto units = std::min (maxUnits, unit.isEmpty() || size < fixed ? (size_t) 0
                                                                          : (size - fixed) / (size_t) unit.getNumBytesAsUTF8());
    const auto body = juce::String::repeatedString (unit, (int) units);
    const auto used = fixed - 8 + units * (size_t) unit.getNumBytesAsUTF8();
    const auto padding = juce::String::repeatedString ("x", (int) (size > used ? size - used : 0));
    return frameText (before + padding + open + body + close + after);
}
} // namespace state_test
