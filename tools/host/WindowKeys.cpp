#include "WindowKeys.h"

#include "X11Probe.h"

#include "FaceLayout.h"

#include <algorithm>
#include <cmath>

namespace zelkor::host
{

namespace
{
    struct FieldCase
    {
        const char* key;
        const juce::Rectangle<float>* field;    // on the 1800 x 1200 face
        const char* parameter;
        const char* typed;
        const char* endKey;
        bool commits;                           // else the parameter keeps its value
        float typedValue;
    };

    class Typist
    {
    public:
        explicit Typist (KeysRun& runToUse) : run (runToUse) {}

        void typeInto (const FieldCase& c)
        {
            auto& checks = run.checks;
            const juce::String key = juce::String ("keys.") + c.key;
            const juce::String what = juce::String (c.key) + " (\"" + c.typed + "\" and " + c.endKey + ")";
            auto* parameter = find (c.parameter);

            if (parameter == nullptr)
            {
                checks.fail (juce::String ("no parameter \"") + c.parameter + "\"");
                return;
            }

            const auto before = parameter->getCurrentValueAsText().getFloatValue();

            // As a window manager leaves it after a click on the host's window.
            x11::setInputFocus (run.hostWindow);
            const auto hostHasFocus = waitUntil (2000, [&] { return whereIsFocus() == "host"; });
            run.facts.add (key + ".focus_before", whereIsFocus());

            if (! hostHasFocus)
            {
                checks.fail (what + ": the host's window did not take the X input focus");
                return;
            }

            const auto placed = x11::placement (run.pluginWindow);
            const auto centre = c.field->getCentre();
            const auto x = placed.x + juce::roundToInt (centre.x * (float) placed.width / 1800.0f);
            const auto y = placed.y + juce::roundToInt (centre.y * (float) placed.height / 1200.0f);

            x11::movePointer (x, y);
            run.pump (80);

            // A click-to-focus window manager puts the focus on the host's top-level before
            // it passes each press on; the plug-in sees each in turn.
            for (int i = 0; i < 2; ++i)
            {
                x11::setInputFocus (run.hostWindow);
                x11::setButton (1, true);
                x11::setButton (1, false);
                run.pump (60);
            }

            run.pump (240);
            run.facts.add (key + ".focus_after_double_click", whereIsFocus());

            x11::typeText (c.typed);
            run.pump (100);
            x11::setKey (c.endKey, true);
            x11::setKey (c.endKey, false);

            const auto expected = c.commits ? c.typedValue : before;
            auto reads = [&] { return std::abs (parameter->getCurrentValueAsText().getFloatValue() - expected) < 0.005f; };

            // A cancelled field changes nothing: give a wrong value the time to arrive.
            if (c.commits)
                waitUntil (3000, reads);
            else
                run.pump (500);

            run.facts.add (key + ".reads", parameter->getCurrentValueAsText() + " " + parameter->getLabel());
            checks.check (reads(), what + ": \"" + c.parameter + "\" reads " + parameter->getCurrentValueAsText()
                                       + ", expected " + juce::String (expected, 2));

            // The field is closed: the keyboard belongs to the host again. The pointer leaves
            // the plug-in's window first: this host has no focus window of its own, so a key
            // typed over a window inside the one with the focus goes to that window.
            x11::movePointer (placed.x + placed.width + 100, placed.y + placed.height + 100);
            run.pump (50);
            const auto keysBefore = run.hostKeys();
            x11::setKey ("space", true);
            x11::setKey ("space", false);
            const auto hostGotKey = waitUntil (2000, [&] { return run.hostKeys() > keysBefore; });
            run.facts.add (key + ".focus_after_closing", whereIsFocus());
            checks.check (hostGotKey, what + ": a key pressed after the field closed reaches the host's window"
                                          " (the X input focus is on the " + whereIsFocus() + "'s window)");

            // A field left open by the failure must not take the next case's keys.
            if (! hostGotKey)
            {
                x11::setKey ("Escape", true);
                x11::setKey ("Escape", false);
                run.pump (200);
            }
        }

    private:
        juce::AudioProcessorParameter* find (const juce::String& name) const
        {
            for (auto* p : run.instance.getParameters())
                if (p->getName (100) == name)
                    return p;

            return nullptr;
        }

        template <typename Condition>
        bool waitUntil (int milliseconds, Condition&& condition)
        {
            for (int waited = 0; waited < milliseconds && ! condition(); waited += 20)
                run.pump (20);

            return condition();
        }

        /** "plugin" inside the plug-in's window, "host" elsewhere in the host's, or "other". */
        juce::String whereIsFocus() const
        {
            const auto focus = x11::inputFocus();
            auto isIn = [focus] (unsigned long window)
            {
                const auto below = x11::descendants (window);
                return focus == window || std::find (below.begin(), below.end(), focus) != below.end();
            };

            if (isIn (run.pluginWindow))
                return "plugin";

            return isIn (run.hostWindow) ? "host" : "other";
        }

        KeysRun& run;
    };
}

void typeIntoValueFields (KeysRun& run)
{
    if (! x11::canSynthesiseInput())
    {
        run.checks.fail ("the X server has no XTest extension: cannot type into the editor");
        return;
    }

    // The range is -24 to +24 dB in steps of 0.01.
    static const FieldCase cases[] {
        { "in_return",  &face::kInVal,  "Input Gain",  "-12.25", "Return", true,  -12.25f },
        { "out_escape", &face::kOutVal, "Output Gain", "7.5",    "Escape", false, 7.5f },
    };

    Typist typist (run);

    for (const auto& c : cases)
        typist.typeInto (c);
}

} // namespace zelkor::host
