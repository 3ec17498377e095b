#pragma once

#include "ZelkorDsp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace zelkor
{
// The format is four elements deep; the framework's XML reader recurses once
// per level, so a deeper text could exhaust the stack.
constexpr int kMaxStateDepth = 64;

// Limits far beyond any state the plug-in writes, which keep the framework's
// reader and tree, quadratic in each of these, within time linear in the block:
// the size of a block (a preset file may have as much) and of the state it would
// save to, attributes per element and distinct element and attribute names (the
// writer's own names are not counted), and references in attribute values times
// their length.
constexpr int kMaxStateBytes = 16 * 1024 * 1024;
constexpr int kMaxAttributesPerElement = 256;
constexpr size_t kMaxDistinctNames = 4096;
constexpr juce::uint64 kMaxReferenceCost = juce::uint64 (1) << 28;

// Entries of a block's mapping list: each is written back whole, so a list of bare
// children would save into a block many times the size of the one read. The
// editor makes at most one per parameter.
constexpr int kMaxMappings = 4096;

// Loaded, saved and loaded again, an element or an attribute costs some 200 to 400
// bytes of memory. A block may hold them only as if each took 16 bytes of its text,
// with 1 MiB to spare for the plug-in's own states, which are small: a large block
// costs no more than about 20 times its size, a small one no more than some 50 MB.
constexpr juce::int64 kElementWeight = 16;
constexpr juce::int64 kAttributeWeight = 16;
constexpr juce::int64 kWeightAllowance = 1 << 20;

// Beyond anything the editor writes; keeps every slot's design finite.
constexpr float kMaxPointGainDb = 48.0f;
constexpr float kMaxPointQ = 40.0f;

/** The XML of a state block ("VC2!", length, text), framed as the framework
    frames it, its text made well-formed UTF-8. Nothing is returned for a block the framework would not read,
    for a text deeper than kMaxStateDepth or with a syntax outside what the
    writer and the framework's reader agree on, for a document type
    declaration (the framework expands its entities without a bound), for an
    attribute named "base64:..." and for a block past one of the limits above.
*/
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** The text up to its first zero byte, with every byte that does not begin a
    well-formed UTF-8 sequence replaced by U+FFFD. The framework's reader steps
    over as many bytes as a lead byte announces, past the end of the text when
    the sequence is cut short.
*/
juce::String wellFormedUtf8 (const char* data, int sizeInBytes);

/** The text for the framework's reader when it nests no deeper than maxDepth,
    keeps to the plain XML that the framework writes (header, comments,
    elements, quoted attributes, each name once per element, text, CDATA) and
    to the limits above; nothing otherwise. Character references in attribute
    values come back as the characters they stand for (one to no character as
    U+FFFD), except those for '&' and the quote.
*/
std::optional<juce::String> plainXmlWithinDepth (const juce::String& text, int maxDepth);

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

/** Removes every "MIDI_MAPPINGS" child after the first (every one when keepFirst
    is false), in one pass, and the "id" of the one kept. Only the first is ever
    read, and the live tree must hold no stale list that a later save would put
    first.
*/
void removeRepeatedMappingLists (juce::ValueTree& parameters, bool keepFirst = true);

/** Appends a "PARAM" child with the current value for every parameter that no
    child (of any type, as the framework reads them) names, in ID order, so that
    replaceState keeps its value (the framework of this version would reset it
    to its default).
*/
void keepUnnamedParameters (juce::AudioProcessorValueTreeState& apvts, juce::ValueTree& parameters);

/** What the plug-in's save would make of a state, part by part: at most and at
    least how many bytes it writes, and the most its elements and attributes weigh.
    The most holds for every later save as well, whatever the editor does in between
    (a path redrawn, a point moved, a slot switched, a mapping learnt, the preset
    name set): so a load that fits in a block only when its most does, and whose
    weight is within its least, saves a state that loads again.
*/
struct StateMeasure
{
    juce::int64 most = 0;
    juce::int64 least = 0;
    juce::int64 weight = 0;

    StateMeasure& operator+= (const StateMeasure& other) noexcept
    {
        most += other.most;
        least += other.least;
        weight += other.weight;
        return *this;
    }

    bool fitsInABlock() const noexcept
    {
        return most <= (juce::int64) kMaxStateBytes && weight <= least + kWeightAllowance;
    }
};

// The longest text the framework writes for a float widened to a double.
constexpr juce::int64 kLongestNumberText = 24;

/** The block framing, declaration and root of a saved state, without its two parts. */
StateMeasure measureStateFrame();

/** A parameter tree as saved, without its mapping list: each parameter's value is
    written by the framework whatever the block said. */
StateMeasure measureParameters (const juce::ValueTree& parameters, const juce::StringArray& parameterIDs);

/** A mapping list as the save writes it, from the entries the manager reads from it. */
StateMeasure measureMappings (const juce::ValueTree& mappings, const juce::StringArray& parameterIDs);

/** A "PATHS" tree as saved; it must hold exactly the slots (filled or cut). */
StateMeasure measurePaths (const juce::ValueTree& paths);

/** A point of the "PATHS" tree as the snapshot holds it: a missing or
    non-finite value becomes the default point's, gain and Q are held to
    kMaxPointGainDb and kMaxPointQ.
*/
PathPoint pointFromTree (const juce::ValueTree& point);
} // namespace zelkor
