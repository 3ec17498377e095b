#include "StateReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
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
        const auto* found = std::strstr (p, terminator);

        if (found == nullptr)
            return false;

        p = found + std::strlen (terminator);
        return true;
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

bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth)
{
    const char* p = text.toRawUTF8();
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

        if (startsWith (p, "<!--"))
        {
            p += 4;

            if (! skipPast (p, "-->"))
                return false;

            continue;
        }

        if (startsWith (p, "<![CDATA["))
        {
            p += 9;

            if (! skipPast (p, "]]>"))
                return false;

            continue;
        }

        if (startsWith (p, "<?"))
        {
            p += 2;

            if (! skipPast (p, "?>"))
                return false;

            // Inside an element the framework's reader skips an instruction as
            // white space, then rolls back over it to read text and stops at its
            // '<' again, for ever, unless a tag follows at once.
            if (depth > 0 && ! (p[0] == '<' && (isNameChar (p[1]) || p[1] == '/' || startsWith (p, "<![CDATA["))))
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

        while (isNameChar (*p))
            ++p;

        if (++depth > maxDepth)
            return false;

        // The tree keeps every copy of a repeated attribute but reads the first and
        // writes the last, so a saved state would no longer say what was read.
        std::vector<std::string_view> names;

        for (;;)
        {
            while (isSpace (*p))
                ++p;

            if (p[0] == '/' && p[1] == '>')
            {
                p += 2;
                --depth;
                break;
            }

            if (*p == '>')
            {
                ++p;
                break;
            }

            if (! isNameChar (*p))
                return false;

            const auto* nameStart = p;

            while (isNameChar (*p))
                ++p;

            const std::string_view name (nameStart, (size_t) (p - nameStart));

            if (std::find (names.begin(), names.end(), name) != names.end())
                return false;

            names.push_back (name);

            while (isSpace (*p))
                ++p;

            if (*p++ != '=')
                return false;

            while (isSpace (*p))
                ++p;

            if ((*p != '"' && *p != '\'') || ! skipQuotedValue (p))
                return false;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    // The framing of the framework's getXmlFromBinary, so that the text can be
    // checked before its recursive reader sees it.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != kXmlBlockMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto text = wellFormedUtf8 (static_cast<const char*> (data) + 8, std::min (sizeInBytes - 8, length));

    if (! isPlainXmlWithinDepth (text, kMaxStateDepth))
        return {};

    return juce::parseXML (text);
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

void removeRepeatedMappingLists (juce::ValueTree& parameters)
{
    static const juce::Identifier mappingsType ("MIDI_MAPPINGS");
    bool first = true;

    for (int i = 0; i < parameters.getNumChildren();)
    {
        if (parameters.getChild (i).hasType (mappingsType) && ! std::exchange (first, false))
            parameters.removeChild (i, nullptr);
        else
            ++i;
    }
}

void keepUnnamedParameters (juce::AudioProcessorValueTreeState& apvts, juce::ValueTree& parameters)
{
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    juce::StringArray ids;

    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->getParameterID());

    ids.sort (false);

    for (const auto& id : ids)
    {
        bool named = false;

        for (const auto& child : parameters)
            named = named || (child.hasType (paramType) && child[idProperty].toString() == id);

        if (named)
            continue;

        juce::ValueTree param (paramType);
        param.setProperty (idProperty, id, nullptr);
        param.setProperty (valueProperty, (double) apvts.getRawParameterValue (id)->load(), nullptr);
        parameters.appendChild (param, nullptr);
    }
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
