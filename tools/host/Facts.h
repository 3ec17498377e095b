#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace zelkor::host
{

/** What a command found out, as key=value lines in the order found. The same lines,
    copied into an expectations file or given with --expect, are what the checks compare.
*/
class Facts
{
public:
    void add (const juce::String& key, const juce::String& value);

    /** The value of a key, or nullptr when the command did not report it. */
    const juce::String* find (const juce::String& key) const;

    /** Prints every fact; keys for which hide() is true are left out. */
    void print (std::function<bool (const juce::String&)> hide = {}) const;

private:
    std::vector<std::pair<juce::String, juce::String>> entries;
};

/** Expectations and failed checks of one run; decides the exit code. */
class Checks
{
public:
    /** "key=value"; a key ending in ".juce_id" compares the JUCE parameter ID given as
        value with the VST3 parameter ID reported under ".vst_id", which the framework's
        wrapper makes from the hash of the ID text.
    */
    bool addExpectation (const juce::String& keyEqualsValue);

    /** Reads one expectation per line; blank lines and lines starting with '#' are skipped. */
    bool addExpectationsFromFile (const juce::File& file);

    void fail (const juce::String& message);
    void pass (const juce::String& message);

    /** Passes or fails the message as the condition says. */
    void check (bool condition, const juce::String& message);

    /** Compares the expectations with the facts, then prints every result and the summary.
        Returns true if all passed.
    */
    bool evaluate (const Facts& facts);

    bool hasExpectations() const noexcept    { return ! expectations.empty(); }

private:
    std::vector<std::pair<juce::String, juce::String>> expectations;
    juce::StringArray results;
    int passed = 0, failed = 0;
};

/** The VST3 parameter ID under which the framework's wrapper exports a JUCE parameter ID. */
juce::String vst3IdForParameterId (const juce::String& parameterId);

} // namespace zelkor::host
