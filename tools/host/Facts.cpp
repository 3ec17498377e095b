/*
 * Collects key=value facts in the order a command finds them and checks them against key=value
 * expectations. Checks counts passes and failures, including ones a command records directly
 * through check, pass or fail, and evaluate prints all results with a summary once the facts are
 * complete.
 */
#include "Facts.h"

#include <iostream>

namespace zelkor::host
{

void Facts::add (const juce::String& key, const juce::String& value)
{
    // Keys are not made unique: a repeated key is stored again, and find returns the first.
    entries.emplace_back (key, value);
}

const juce::String* Facts::find (const juce::String& key) const
{
    for (auto& entry : entries)
        if (entry.first == key)
            return &entry.second;

    return nullptr;
}

void Facts::print (std::function<bool (const juce::String&)> hide) const
{
    for (auto& [key, value] : entries)
        if (hide == nullptr || ! hide (key))
            std::cout << key << "=" << value << "\n";
}

//==============================================================================
bool Checks::addExpectation (const juce::String& keyEqualsValue)
{
    const auto split = keyEqualsValue.indexOfChar ('=');

    // Rejects text with no '=' (index -1) and text with nothing before it (index 0), such as "=3".
    if (split <= 0)
        return false;

    expectations.emplace_back (keyEqualsValue.substring (0, split).trim(),
                               keyEqualsValue.substring (split + 1).trim());
    return true;
}

bool Checks::addExpectationsFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    juce::StringArray lines;
    file.readLines (lines);

    for (auto& line : lines)
    {
        const auto trimmed = line.trim();

        if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            continue;

        // Stops at the first malformed line and returns false; expectations from earlier lines
        // stay added.
        if (! addExpectation (trimmed))
            return false;
    }

    return true;
}

void Checks::fail (const juce::String& message)
{
    ++failed;
    results.add ("FAIL " + message);
}

void Checks::pass (const juce::String& message)
{
    ++passed;
    results.add ("ok   " + message);
}

void Checks::check (bool condition, const juce::String& message)
{
    if (condition)
        pass (message);
    else
        fail (message);
}

bool Checks::evaluate (const Facts& facts)
{
    for (auto& [key, expected] : expectations)
    {
        // For "param.3.juce_id=gain" the reported fact "param.3.vst_id" is compared with the ID
        // derived from "gain".
        if (key.endsWith (".juce_id"))
        {
            const auto vstKey = key.dropLastCharacters (juce::String (".juce_id").length()) + ".vst_id";

            if (auto* actual = facts.find (vstKey))
            {
                if (*actual == vst3IdForParameterId (expected))
                    pass (key + " = " + expected);
                else
                    fail (key + ": expected '" + expected + "' (VST3 ID " + vst3IdForParameterId (expected)
                          + "), got VST3 ID " + *actual);
            }
            else
            {
                fail (key + ": not reported (no " + vstKey + ")");
            }

            continue;
        }

        if (auto* actual = facts.find (key))
        {
            if (*actual == expected)
                pass (key + " = " + expected);
            else
                fail (key + ": expected '" + expected + "', got '" + *actual + "'");
        }
        else
        {
            fail (key + ": not reported");
        }
    }

    for (auto& line : results)
        std::cout << line << "\n";

    std::cout << "checks: " << passed << " passed, " << failed << " failed\n";
    // The failure count includes checks recorded before evaluate, so a failed built-in check fails
    // the run even when every expectation holds.
    return failed == 0;
}

juce::String vst3IdForParameterId (const juce::String& parameterId)
{
    // The wrapper hashes the ID text and clears the top bit (its default Studio One compatibility).
    const auto hash = (juce::uint32) parameterId.hashCode() & 0x7fffffffu;
    // The masked hash is written in decimal, so the comparison in evaluate is between two strings.
    return juce::String (hash);
}

} // namespace zelkor::host
