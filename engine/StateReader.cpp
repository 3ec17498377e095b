#include "StateReader.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelkor
{
namespace
{
    constexpr juce::uint32 kXmlBlockMagic = 0x21324356; // "VC2!"

    // Plain ASCII only: anything else in a place where the framework's reader
    // could take it as markup makes the text refused rather than guessed at.
    bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool isSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    bool startsWith (const char* p, const char* prefix) noexcept
    {
        return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
    }

    bool skipPast (const char*& p, const char* terminator) noexcept
    {
        // A plain scan: a sanitizer's strstr measures the whole rest of the text on
        // every call, which makes a text with many tags slow in the square of its size.
        for (; *p != 0; ++p)
        {
            if (*p == terminator[0] && startsWith (p, terminator))
            {
                p += std::strlen (terminator);
                return true;
            }
        }

        return false;
    }

    bool skipDigits (const char*& p, int maxDigits, bool hex) noexcept
    {
        int count = 0;

        while (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) *p) >= 0
                   : (*p >= '0' && *p <= '9'))
        {
            if (++count > maxDigits)
                return false;

            ++p;
        }

        if (count == 0 || *p != ';')
            return false;

        ++p;
        return true;
    }

    // The framework's reader jumps to the next ';' anywhere in the text for an
    // unknown reference, which can hide markup; only the forms it consumes
    // exactly are accepted.
    bool skipReference (const char*& p) noexcept
    {
        ++p;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = std::strlen (name);

            if (juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_ASCII (p),
                                                                 juce::CharPointer_ASCII (name),
                                                                 (int) length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;

        if (*p == 'x' || *p == 'X')
        {
            ++p;
            return skipDigits (p, 8, true);
        }

        return skipDigits (p, 12, false);
    }

    bool skipQuotedValue (const char*& p) noexcept
    {
        const char quote = *p++;

        while (*p != quote)
        {
            if (*p == 0)
                return false;

            if (*p == '&')
            {
                if (! skipReference (p))
                    return false;
            }
            else
            {
                ++p;
            }
        }

        ++p;
        return true;
    }

    // The number of continuation bytes of a well-formed UTF-8 sequence at p, or
    // -1 when p does not start one (overlong forms and surrogates included).
    int continuationBytes (const juce::uint8* p, const juce::uint8* end) noexcept
    {
        const auto lead = p[0];

        if (lead < 0x80)
            return 0;

        int count = 3;
        juce::uint8 low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            count = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            count = 2;
        else if (lead < 0xf0 || lead > 0xf4)
            return -1;

        if (lead == 0xe0)   low = 0xa0;
        if (lead == 0xed)   high = 0x9f;
        if (lead == 0xf0)   low = 0x90;
        if (lead == 0xf4)   high = 0x8f;

        if (end - p <= count || p[1] < low || p[1] > high)
            return -1;

        for (int i = 2; i <= count; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return -1;

        return count;
    }
} // namespace

juce::String wellFormedUtf8 (const char* data, int sizeInBytes)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (data);
    const auto* end = p + sizeInBytes;
    juce::MemoryOutputStream out ((size_t) sizeInBytes + 1);

    while (p < end && *p != 0)
    {
        // Well-formed runs go out whole: a stream write per character would
        // cost more than the check.
        const auto* run = p;
        int extra = 0;

        while (p < end && *p != 0 && (extra = continuationBytes (p, end)) >= 0)
            p += extra + 1;

        out.write (run, (size_t) (p - run));

        if (p < end && *p != 0)
        {
            out.write ("\xef\xbf\xbd", 3);
            ++p;
        }
    }

    return out.toUTF8();
}

namespace
{
    // Names the writer itself uses: a load or an edit may add them to a tree,
    // so the limits below leave them out and whatever loads stays loadable.
    constexpr const char* kOwnNames[] = { "ZELKOR_STATE", "PARAMETERS", "PARAM", "id", "value", "presetName",
                                          "MIDI_MAPPINGS", "MAP", "cc", "ch", "param", "PATHS", "FILTER", "on",
                                          "analog", "type", "POINT", "freq", "gain", "q" };

    int decimalDigits (juce::uint32 c) noexcept
    {
        int n = 1;

        for (; c >= 10; c /= 10)
            ++n;

        return n;
    }

    // The length the framework's writer gives a character of an attribute value.
    size_t writtenLength (juce::uint32 c) noexcept
    {
        switch (c)
        {
            case '&':   return 5;
            case '"':   return 6;
            case '<':
            case '>':   return 4;
            default:    break;
        }

        const bool legal = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || (c > 0 && c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr);
        return legal ? 1 : 3 + (size_t) decimalDigits (c);
    }

    void appendUtf8 (std::string& s, juce::uint32 c)
    {
        char bytes[4];
        const auto length = juce::CharPointer_UTF8 (bytes).getBytesRequiredFor ((juce::juce_wchar) c);
        juce::CharPointer_UTF8 (bytes).write ((juce::juce_wchar) c);
        s.append (bytes, length);
    }

    // One pass over the text: checks it and writes the copy the framework reads.
    class PlainXmlPass
    {
    public:
        PlainXmlPass (const juce::String& textToRead, int maxDepthToAllow)
            : text (textToRead), p (text.toRawUTF8()), copiedTo (p), maxDepth (maxDepthToAllow),
              savedLength ((juce::int64) text.getNumBytesAsUTF8())
        {
            for (const auto* name : kOwnNames)
            {
                nameIndex.emplace (std::string_view (name), (int) lastElementOf.size());
                lastElementOf.push_back (0);
            }
        }

        std::optional<juce::String> run()
        {
            if (! readAll() || savedLength > (juce::int64) kMaxStateBytes - 9)
                return {};

            const auto weight = (juce::int64) elementCount * kElementWeight + attributeCount * kAttributeWeight;

            if (weight > (juce::int64) text.getNumBytesAsUTF8() + kWeightAllowance)
                return {};

            if (copiedTo == text.toRawUTF8())
                return text; // nothing rewritten

            flushUpTo (p);
            return out.toUTF8();
        }

    private:
        bool readAll()
        {
            int depth = 0;

            while (*p != 0)
            {
                if (*p == '&')
                {
                    if (! skipReference (p))
                        return false;

                    continue;
                }

                if (*p != '<')
                {
                    ++p;
                    continue;
                }

                if (startsWith (p, "<!--") || startsWith (p, "<?"))
                {
                    const bool instruction = p[1] == '?';

                    if (! skipCommentOrInstruction())
                        return false;

                    // Inside an element the framework's reader skips an instruction, with
                    // the white space and comments after it, then rolls back over them to
                    // read text and stops at its '<' again, for ever, unless a tag follows.
                    if (instruction && depth > 0)
                    {
                        auto* q = p;

                        if (! skipSpaceCommentsAndInstructions (q))
                            return false;

                        if (! (q[0] == '<' && (isNameChar (q[1]) || q[1] == '/' || startsWith (q, "<![CDATA["))))
                            return false;

                        p = q; // each instruction of a run would look ahead to the same tag
                    }

                    continue;
                }

                if (startsWith (p, "<![CDATA["))
                {
                    p += 9;

                    if (! skipPast (p, "]]>"))
                        return false;

                    continue;
                }

                if (p[1] == '/')
                {
                    depth = std::max (0, depth - 1);
                    p += 2;

                    if (! skipPast (p, ">"))
                        return false;

                    continue;
                }

                ++p;

                if (! isNameChar (*p))
                    return false; // declarations (a DOCTYPE among them) and malformed tags

                if (++depth > maxDepth || ! readElement (depth))
                    return false;
            }

            return true;
        }

        bool skipCommentOrInstruction()
        {
            const bool comment = p[1] == '!';
            p += comment ? 4 : 2;
            return skipPast (p, comment ? "-->" : "?>");
        }

        // What the framework's reader skips before it looks for a tag: white space,
        // comments and instructions.
        static bool skipSpaceCommentsAndInstructions (const char*& q)
        {
            for (;;)
            {
                while (*q == ' ' || (*q >= 9 && *q <= 13))
                    ++q;

                if (! (startsWith (q, "<!--") || startsWith (q, "<?")))
                    return true;

                const bool comment = q[1] == '!';
                q += comment ? 4 : 2;

                if (! skipPast (q, comment ? "-->" : "?>"))
                    return false;
            }
        }

        // The index of a name, or -1 once there are too many distinct ones: the
        // framework keeps each in a sorted pool that grows one insertion at a time.
        int indexOfName (std::string_view name)
        {
            const auto [it, added] = nameIndex.emplace (name, (int) lastElementOf.size());

            if (added)
            {
                if (lastElementOf.size() >= std::size (kOwnNames) + kMaxDistinctNames)
                    return -1;

                lastElementOf.push_back (0);
            }

            return it->second;
        }

        static bool isOwnName (int index) noexcept { return index < (int) std::size (kOwnNames); }

        // After the name of a start tag: its attributes up to '>' or "/>".
        bool readElement (int& depth)
        {
            const auto* nameStart = p;

            while (isNameChar (*p))
                ++p;

            if (indexOfName ({ nameStart, (size_t) (p - nameStart) }) < 0)
                return false;

            ++elementCount;
            int attributes = 0;

            for (;;)
            {
                while (isSpace (*p))
                    ++p;

                if (p[0] == '/' && p[1] == '>')
                {
                    p += 2;
                    --depth;
                    return true;
                }

                if (*p == '>')
                {
                    ++p;
                    return true;
                }

                if (! isNameChar (*p))
                    return false;

                const auto* attributeStart = p;

                while (isNameChar (*p))
                    ++p;

                const std::string_view name (attributeStart, (size_t) (p - attributeStart));

                // The framework's tree decodes such a value into a block of whatever size
                // it states; the writer never writes one.
                if (name.substr (0, 7) == "base64:")
                    return false;

                // The tree keeps every copy of a repeated attribute but reads the first and
                // writes the last, so a saved state would no longer say what was read.
                const int index = indexOfName (name);

                if (index < 0 || lastElementOf[(size_t) index] == elementCount)
                    return false;

                lastElementOf[(size_t) index] = elementCount;
                ++attributeCount;

                // The framework's tree looks up every earlier attribute for each new one.
                if (! isOwnName (index) && ++attributes > kMaxAttributesPerElement)
                    return false;

                while (isSpace (*p))
                    ++p;

                if (*p++ != '=')
                    return false;

                while (isSpace (*p))
                    ++p;

                if ((*p != '"' && *p != '\'') || ! readValue())
                    return false;
            }
        }

        // A quoted value at p. The framework's reader copies the value once for each
        // reference in it; written out, only the ones for '&' and the quote are left.
        bool readValue()
        {
            const auto* start = p;
            const char quote = *p++;
            decoded.clear();
            size_t written = 2, ampersands = 0, doubleQuotes = 0, singleQuotes = 0; // the quotes too

            const auto add = [&] (juce::uint32 c)
            {
                written += writtenLength (c);
                ampersands += c == '&' ? 1 : 0;
                doubleQuotes += c == '"' ? 1 : 0;
                singleQuotes += c == '\'' ? 1 : 0;
            };

            bool rewrite = false;

            while (*p != quote)
            {
                if (*p == 0)
                    return false;

                if (*p == '&')
                {
                    juce::uint32 c = 0;

                    if (! readReference (c))
                        return false;

                    rewrite = true;

                    if (c == 0)
                        continue; // the framework's string drops it

                    appendUtf8 (decoded, c);
                    add (c);
                    continue;
                }

                // The text is well-formed UTF-8.
                auto cp = juce::CharPointer_UTF8 (p);
                const auto* next = (cp + 1).getAddress();
                decoded.append (p, (size_t) (next - p));
                add ((juce::uint32) *cp);
                p = next;
            }

            ++p;

            // Whichever quote needs fewer references, so that this count is the same
            // when the value is read back from what the writer makes of it.
            const char bestQuote = doubleQuotes < singleQuotes ? '"' : singleQuotes < doubleQuotes ? '\'' : quote;
            const auto references = ampersands + std::min (doubleQuotes, singleQuotes);
            referenceCost += (juce::uint64) references * decoded.size();
            savedLength += (juce::int64) written - (juce::int64) (p - start);

            if (referenceCost > kMaxReferenceCost)
                return false;

            if (rewrite || bestQuote != quote)
                writeValue (start, bestQuote);

            return true;
        }

        // A reference inside a value as the character it stands for; one to no
        // character at all (past U+10FFFF, or half of a surrogate pair) as U+FFFD,
        // which the framework would otherwise cut the next save short at.
        bool readReference (juce::uint32& c)
        {
            const auto* start = p;

            if (! skipReference (p))
                return false;

            const auto* q = start + 1;

            if (*q != '#')
            {
                constexpr std::pair<const char*, char> named[] = { { "amp", '&' }, { "quot", '"' }, { "apos", '\'' },
                                                                   { "lt", '<' },  { "gt", '>' } };

                for (const auto& [name, character] : named)
                    if ((size_t) (p - q - 1) == std::strlen (name))
                        if (juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_ASCII (q),
                                                                             juce::CharPointer_ASCII (name),
                                                                             (int) std::strlen (name)) == 0)
                            c = (juce::uint32) character;

                return true;
            }

            ++q;
            const bool hex = *q == 'x' || *q == 'X';
            juce::uint64 value = 0;

            for (q += hex ? 1 : 0; *q != ';'; ++q)
                value = hex ? value * 16 + (juce::uint64) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *q)
                            : value * 10 + (juce::uint64) (*q - '0');

            c = value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff) ? 0xfffd : (juce::uint32) value;
            return true;
        }

        void flushUpTo (const char* end)
        {
            out.write (copiedTo, (size_t) (end - copiedTo));
            copiedTo = end;
        }

        void writeValue (const char* start, char quote)
        {
            flushUpTo (start);
            out.writeByte (quote);
            const char* run = decoded.data();
            const char* const end = run + decoded.size();

            for (const char* c = run; c != end; ++c)
            {
                if (*c != '&' && *c != quote)
                    continue;

                out.write (run, (size_t) (c - run));
                out << (*c == '&' ? "&amp;" : quote == '"' ? "&quot;" : "&apos;");
                run = c + 1;
            }

            out.write (run, (size_t) (end - run));
            out.writeByte (quote);
            copiedTo = p;
        }

        const juce::String text;
        const char* p;
        const char* copiedTo;
        const int maxDepth;
        juce::MemoryOutputStream out;
        std::string decoded;
        std::unordered_map<std::string_view, int> nameIndex;
        std::vector<juce::uint64> lastElementOf;
        juce::uint64 elementCount = 0;
        juce::int64 attributeCount = 0;
        juce::uint64 referenceCost = 0;
        juce::int64 savedLength;
    };
} // namespace

std::optional<juce::String> plainXmlWithinDepth (const juce::String& text, int maxDepth)
{
    return PlainXmlPass (text, maxDepth).run();
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    // The framing of the framework's getXmlFromBinary, so that the text can be
    // checked before its recursive reader sees it.
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > kMaxStateBytes
        || juce::ByteOrder::littleEndianInt (data) != kXmlBlockMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto text = wellFormedUtf8 (static_cast<const char*> (data) + 8, std::min (sizeInBytes - 8, length));

    const auto plain = plainXmlWithinDepth (text, kMaxStateDepth);

    if (! plain.has_value())
        return {};

    return juce::parseXML (*plain);
}

int intFromVar (const juce::var& value) noexcept
{
    if (! value.isString())
        return (int) value;

    // Leading integer of the text, 0 when there is none, wrapping like the framework.
    auto text = value.toString().getCharPointer().findEndOfWhitespace();
    const bool negative = *text == '-';

    if (negative)
        ++text;

    juce::uint32 result = 0;

    for (;;)
    {
        const auto c = text.getAndAdvance();

        if (c < '0' || c > '9')
            break;

        result = result * 10 + (juce::uint32) (c - '0');
    }

    return (int) (negative ? 0u - result : result);
}

bool boolFromVar (const juce::var& value) noexcept
{
    if (! value.isString())
        return (bool) value;

    const auto text = value.toString().trim();
    return intFromVar (value) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
}

namespace
{
    // The framework's number reader keeps the exponent in an int, which
    // overflows past nine digits.
    bool splitOverlongExponent (const juce::String& text, double& mantissa, bool& negativeExponent)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const auto start = p;

        if (*p == '-' || *p == '+')
            ++p;

        while (p.isDigit() || *p == '.')
            ++p;

        if (*p != 'e' && *p != 'E')
            return false;

        const auto end = p;
        ++p;
        negativeExponent = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        while (*p == '0')
            ++p;

        int digits = 0;

        for (; p.isDigit(); ++p)
            ++digits;

        if (digits <= 9)
            return false;

        mantissa = juce::String (start, end).getDoubleValue();
        return true;
    }
} // namespace

bool hasOverlongExponent (const juce::String& text)
{
    double mantissa = 0.0;
    bool negativeExponent = false;
    return splitOverlongExponent (text, mantissa, negativeExponent);
}

double doubleFromVar (const juce::var& value)
{
    double mantissa = 0.0;
    bool negativeExponent = false;

    if (! value.isString() || ! splitOverlongExponent (value.toString(), mantissa, negativeExponent))
        return (double) value;

    if (negativeExponent || mantissa == 0.0)
        return std::copysign (0.0, mantissa);

    return std::copysign (std::numeric_limits<double>::infinity(), mantissa);
}

void removeNaNParameterValues (juce::ValueTree& parameters)
{
    static const juce::Identifier valueProperty ("value");

    // The framework sets a parameter from any child that carries its "id",
    // whatever the child's type.
    for (auto child : parameters)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        const auto value = child.getProperty (valueProperty);
        const double v = doubleFromVar (value);

        if (std::isnan (v))
            child.removeProperty (valueProperty, nullptr);
        else if (value.isString() && hasOverlongExponent (value.toString()))
            child.setProperty (valueProperty, v, nullptr); // kept from the framework's reader
    }
}

void removeRepeatedMappingLists (juce::ValueTree& parameters, bool keepFirst)
{
    static const juce::Identifier mappingsType ("MIDI_MAPPINGS"), idProperty ("id");
    std::vector<juce::ValueTree> kept;
    bool first = keepFirst;

    for (auto child : parameters)
    {
        if (! child.hasType (mappingsType))
        {
            kept.push_back (child);
        }
        else if (std::exchange (first, false))
        {
            // The save writes the list afresh, so a parameter the framework tied to it
            // would lose its value.
            child.removeProperty (idProperty, nullptr);
            kept.push_back (child);
        }
    }

    if (kept.size() == (size_t) parameters.getNumChildren())
        return;

    // Removing them one by one moves every later child each time; emptying from the
    // back and appending again moves each once.
    parameters.removeAllChildren (nullptr);

    for (const auto& child : kept)
        parameters.appendChild (child, nullptr);
}

void keepUnnamedParameters (juce::AudioProcessorValueTreeState& apvts, juce::ValueTree& parameters)
{
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    std::set<juce::String> named;

    // The framework sets a parameter from a child of any type.
    for (const auto& child : parameters)
        if (child.hasProperty (idProperty))
            named.insert (child[idProperty].toString());

    juce::StringArray ids;

    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->getParameterID());

    ids.sort (false);

    for (const auto& id : ids)
    {
        if (named.count (id) != 0)
            continue;

        juce::ValueTree param (paramType);
        param.setProperty (idProperty, id, nullptr);
        param.setProperty (valueProperty, (double) apvts.getRawParameterValue (id)->load(), nullptr);
        parameters.appendChild (param, nullptr);
    }
}

namespace
{
    // The writer's names, each read once.
    struct Names
    {
        const juce::Identifier value { "value" }, id { "id" }, presetName { "presetName" }, mappings { "MIDI_MAPPINGS" },
            cc { "cc" }, channel { "ch" }, param { "param" }, heldMorph { "heldMorph" }, on { "on" }, analog { "analog" },
            type { "type" }, freq { "freq" }, gain { "gain" }, q { "q" };
    };

    const Names& names()
    {
        static const Names n;
        return n;
    }

    // Room for the name the preset list gives the tree: a file name of 255 bytes, each
    // written as a reference at most.
    constexpr juce::int64 kPresetNameRoom = 2560;

    // The editor's slot type and the name it gives new slots and points.
    constexpr juce::int64 kLongestSlotType = 6; // "FILTER"

    juce::int64 writtenLength (const juce::String& text)
    {
        juce::int64 n = 0;

        for (auto c = text.getCharPointer(); ! c.isEmpty();)
            n += (juce::int64) writtenLength ((juce::uint32) c.getAndAdvance());

        return n;
    }

    juce::int64 nameLength (const juce::Identifier& name)
    {
        return (juce::int64) name.toString().getNumBytesAsUTF8();
    }

    // ' name="value"', from the value's written length.
    juce::int64 attributeLength (const juce::Identifier& name, juce::int64 valueLength)
    {
        return 4 + nameLength (name) + valueLength;
    }

    juce::int64 attributeLength (const juce::ValueTree& tree, int index)
    {
        const auto name = tree.getPropertyName (index);
        return attributeLength (name, writtenLength (tree[name].toString()));
    }

    // "<type" and its end, "/>" or ">" ... "</type>".
    juce::int64 tagsLength (juce::int64 typeLength, bool hasChildren)
    {
        return hasChildren ? 3 + 2 * typeLength + 2 : 1 + typeLength + 2;
    }

    StateMeasure exactly (juce::int64 bytes, juce::int64 weight)
    {
        return { bytes, bytes, weight };
    }

    // A tree written as it is.
    StateMeasure measureExactly (const juce::ValueTree& tree)
    {
        auto m = exactly (tagsLength ((juce::int64) tree.getType().toString().getNumBytesAsUTF8(), tree.getNumChildren() > 0),
                          kElementWeight + kAttributeWeight * tree.getNumProperties());

        for (int i = 0; i < tree.getNumProperties(); ++i)
            m += exactly (attributeLength (tree, i), 0);

        for (const auto& child : tree)
            m += measureExactly (child);

        return m;
    }

    // An attribute that the framework or the editor may write afresh: at most its own
    // text or the longest the writer gives (longest), at least its own text or, when
    // rewritten, shortest; weighed whether it is there or not.
    StateMeasure measureRewritable (const juce::ValueTree& tree, const juce::Identifier& name, juce::int64 longest,
                                    juce::int64 shortest)
    {
        const auto own = tree.hasProperty (name) ? writtenLength (tree[name].toString()) : -1;
        return { attributeLength (name, std::max (own, longest)),
                 own < 0 ? 0 : attributeLength (name, std::min (own, shortest)), kAttributeWeight };
    }

    // An element whose listed attributes are measured by `rewritable`, the others and its
    // children (unless given) exactly.
    template <typename Rewritable>
    StateMeasure measureElement (const juce::ValueTree& tree, std::initializer_list<const juce::Identifier*> listed,
                                 Rewritable&& rewritable)
    {
        StateMeasure m;
        m.weight = kElementWeight;

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);

            if (std::none_of (listed.begin(), listed.end(), [&name] (const auto* id) { return *id == name; }))
                m += exactly (attributeLength (tree, i), kAttributeWeight);
        }

        for (const auto* id : listed)
            m += rewritable (*id);

        return m;
    }

    juce::int64 mappingEntryLength (int cc, int channel, const juce::String& param)
    {
        return (juce::int64) juce::String ("<MAP cc=\"").length() + juce::String (cc).length()
             + juce::String ("\" ch=\"").length() + juce::String (channel).length()
             + juce::String ("\" param=\"").length() + writtenLength (param) + 3;
    }
} // namespace

StateMeasure measureStateFrame()
{
    const juce::int64 framing = 9;
    const juce::int64 declaration = (juce::int64) std::strlen ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    auto m = exactly (framing + declaration + tagsLength ((juce::int64) std::strlen ("ZELKOR_STATE"), true), kElementWeight);
    m += { attributeLength (names().heldMorph, kLongestNumberText), 0, kAttributeWeight };
    return m;
}

StateMeasure measureParameters (const juce::ValueTree& parameters, const juce::StringArray& parameterIDs)
{
    const auto& n = names();

    // The framework ties each parameter to the last child that names it, and writes
    // its value there.
    std::vector<bool> tied ((size_t) parameters.getNumChildren(), false);

    for (const auto& id : parameterIDs)
    {
        for (int i = parameters.getNumChildren(); --i >= 0;)
        {
            const auto child = parameters.getChild (i);

            if (child.hasProperty (n.id) && child[n.id].toString() == id)
            {
                tied[(size_t) i] = true;
                break;
            }
        }
    }

    auto m = measureElement (parameters, { &n.presetName }, [&parameters] (const juce::Identifier& name)
                             { return measureRewritable (parameters, name, kPresetNameRoom, 0); });
    m += exactly (tagsLength ((juce::int64) parameters.getType().toString().getNumBytesAsUTF8(), true), 0);

    for (int i = 0; i < parameters.getNumChildren(); ++i)
    {
        const auto child = parameters.getChild (i);

        if (child.hasType (n.mappings))
            continue;

        if (! tied[(size_t) i])
        {
            m += measureExactly (child);
            continue;
        }

        m += measureElement (child, { &n.value }, [&child] (const juce::Identifier& name)
                             { return measureRewritable (child, name, kLongestNumberText, 3); });
        m += exactly (tagsLength ((juce::int64) child.getType().toString().getNumBytesAsUTF8(), child.getNumChildren() > 0), 0);

        for (const auto& grandchild : child)
            m += measureExactly (grandchild);
    }

    return m;
}

StateMeasure measureMappings (const juce::ValueTree& mappings, const juce::StringArray& parameterIDs)
{
    const auto& n = names();

    // Learning a controller for a parameter replaces every entry for it with one.
    std::vector<StateMeasure> perParameter ((size_t) parameterIDs.size());
    StateMeasure others;
    const auto entryWeight = kElementWeight + 3 * kAttributeWeight;

    for (const auto& entry : mappings)
    {
        const auto param = entry.getProperty (n.param, juce::String()).toString();
        const auto length = mappingEntryLength (intFromVar (entry.getProperty (n.cc, -1)),
                                                intFromVar (entry.getProperty (n.channel, -1)), param);
        const auto index = parameterIDs.indexOf (param);
        (index >= 0 ? perParameter[(size_t) index] : others) += exactly (length, entryWeight);
    }

    const auto listType = (juce::int64) std::strlen ("MIDI_MAPPINGS");
    auto m = others;
    m += { tagsLength (listType, true), tagsLength (listType, mappings.getNumChildren() > 0), kElementWeight };

    for (int i = 0; i < parameterIDs.size(); ++i)
    {
        const auto& own = perParameter[(size_t) i];
        m += { std::max (own.most, mappingEntryLength (127, 16, parameterIDs[i])), own.least,
               std::max (own.weight, entryWeight) };
    }

    return m;
}

StateMeasure measurePaths (const juce::ValueTree& paths)
{
    const auto& n = names();

    // The editor writes a slot's switches as "0" or "1" and its type as a small number,
    // a point's values as numbers of three characters or more.
    const auto rewritable = [] (const juce::ValueTree& tree, juce::int64 shortest)
    {
        return [&tree, shortest] (const juce::Identifier& name)
        { return measureRewritable (tree, name, kLongestNumberText, shortest); };
    };

    // The editor redraws a slot with up to kMaxPathPoints points of its own.
    const auto pointType = (juce::int64) std::strlen ("POINT");
    const auto ownPoint = tagsLength (pointType, false) + 3 * attributeLength (n.freq, kLongestNumberText);
    const StateMeasure redrawn { kMaxPathPoints * ownPoint, 0, kMaxPathPoints * (kElementWeight + 3 * kAttributeWeight) };

    auto m = measureElement (paths, {}, [] (const juce::Identifier&) { return StateMeasure(); });
    m += exactly (tagsLength ((juce::int64) paths.getType().toString().getNumBytesAsUTF8(), true), 0);

    for (const auto& slot : paths)
    {
        m += measureElement (slot, { &n.on, &n.analog, &n.type }, rewritable (slot, 1));

        const auto type = (juce::int64) slot.getType().toString().getNumBytesAsUTF8();
        m += { tagsLength (std::max (type, kLongestSlotType), true), tagsLength (type, slot.getNumChildren() > 0), 0 };

        StateMeasure points;

        for (const auto& point : slot)
        {
            points += measureElement (point, { &n.freq, &n.gain, &n.q }, rewritable (point, 3));
            const auto own = tagsLength ((juce::int64) point.getType().toString().getNumBytesAsUTF8(), point.getNumChildren() > 0);
            points += exactly (own, 0);

            for (const auto& child : point)
                points += measureExactly (child);
        }

        m += { std::max (points.most, redrawn.most), points.least, std::max (points.weight, redrawn.weight) };
    }

    return m;
}

PathPoint pointFromTree (const juce::ValueTree& point)
{
    static const juce::Identifier freqProperty ("freq"), gainProperty ("gain"), qProperty ("q");

    const auto read = [&point] (const juce::Identifier& id, float fallback)
    {
        const double v = doubleFromVar (point.getProperty (id, (double) fallback));
        return std::isfinite (v) && std::abs (v) <= (double) std::numeric_limits<float>::max() ? (float) v
                                                                                               : fallback;
    };

    PathPoint p;
    p.freq = read (freqProperty, kDefaultPoint.freq);
    p.gain = juce::jlimit (-kMaxPointGainDb, kMaxPointGainDb, read (gainProperty, kDefaultPoint.gain));
    p.q = std::min (read (qProperty, kDefaultPoint.q), kMaxPointQ);
    return p;
}
} // namespace zelkor
