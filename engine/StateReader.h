#pragma once

#include "ZelkorDsp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zelkor
{
// The format is four elements deep; the framework's XML reader recurses once
// per level, so a deeper text could exhaust the stack.
constexpr int kMaxStateDepth = 64;

// Beyond anything the editor writes; keeps every slot's design finite.
constexpr float kMaxPointGainDb = 48.0f;
constexpr float kMaxPointQ = 40.0f;

/** The XML of a state block ("VC2!", length, text), framed as the framework
    frames it, its text made well-formed UTF-8. Nothing is returned for a block the framework would not read,
    for a text deeper than kMaxStateDepth or with a syntax outside what the
    writer and the framework's reader agree on, and for a document type
    declaration (the framework expands its entities without a bound).
*/
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** The text up to its first zero byte, with every byte that does not begin a
    well-formed UTF-8 sequence replaced by U+FFFD. The framework's reader steps
    over as many bytes as a lead byte announces, past the end of the text when
    the sequence is cut short.
*/
juce::String wellFormedUtf8 (const char* data, int sizeInBytes);

/** True when the text nests no deeper than maxDepth and keeps to the plain XML
    that the framework writes: header, comments, elements, quoted attributes
    (each name once per element), text, CDATA.
*/
bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth);

// The framework's conversions of a tree property, without its signed overflow
// on "-2147483648".
int intFromVar (const juce::var& value) noexcept;
bool boolFromVar (const juce::var& value) noexcept;

/** A tree property as a number, read like the framework reads it except for
    an exponent of more than nine digits (which overflows the framework's
    reader): such a number is zero or infinite.
*/
double doubleFromVar (const juce::var& value);
bool hasOverlongExponent (const juce::String& text);

/** Removes "value" from every child whose value is not a number (the
    framework reads children of any type), so that the parameter takes its
    default instead of NaN; a value with an overlong exponent becomes the
    number it means.
*/
void removeNaNParameterValues (juce::ValueTree& parameters);

/** Removes every "MIDI_MAPPINGS" child after the first. Only the first is ever
    read, and the live tree must hold no stale list that a later save would put
    first.
*/
void removeRepeatedMappingLists (juce::ValueTree& parameters);

/** Appends a "PARAM" child with the current value for every parameter that no
    child names, in ID order, so that replaceState keeps its value (the
    framework of this version would reset it to its default).
*/
void keepUnnamedParameters (juce::AudioProcessorValueTreeState& apvts, juce::ValueTree& parameters);

/** A point of the "PATHS" tree as the snapshot holds it: a missing or
    non-finite value becomes the default point's, gain and Q are held to
    kMaxPointGainDb and kMaxPointQ.
*/
PathPoint pointFromTree (const juce::ValueTree& point);
} // namespace zelkor
