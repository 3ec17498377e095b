/*
 * Checks that the editor's controls and the processor's parameters move each other in both
 * directions: fader knobs, the bypass button, the choice selectors and the green numeric fields.
 * Each test works on the fixture's `editor` and `processor`. It writes through a control and reads
 * back with `plainValue`, or writes with `setParam` and reads the control. `HostSpy` is attached
 * as a processor listener where a test must show that values reach the host without any gesture
 * begin or end. The drag tests feed synthetic events built by `mouseAt` straight to the controls.
 * `capCentreX` renders a fader to find where its cap is drawn.
 */
#include "EditorTestSupport.h"

using editor_testing::EditorFixture;
using editor_testing::plainValue;
using editor_testing::setParam;

namespace
{
// Counts what reaches the host from the parameters.
struct HostSpy : juce::AudioProcessorListener
{
    // Counts every parameter change reported to listeners, whatever the parameter.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    // The listener interface requires this override; the spy does not count processor-wide
    // changes.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    // Begin and end both add to `gestures`, so one complete gesture counts as 2 and any stray
    // begin or end makes the count non-zero.
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    int changes = 0;
    int gestures = 0;
};
} // namespace

class BindingsTest : public EditorFixture
{
};

TEST_F (BindingsTest, KnobsAndParametersMoveEachOther)
{
    // Each row holds a pointer to the knob member, its parameter id, a value written from the knob
    // side and a value written from the parameter side.
    const struct
    {
        zelkor::FilmKnob KRZelkorAudioProcessorEditor::*knob;
        const char* id;
        float fromKnob, fromParam;
    } cases[] = {
        { &KRZelkorAudioProcessorEditor::morphKnob, "morph", 0.25f, 0.75f },
        { &KRZelkorAudioProcessorEditor::hzKnob, "morph_rate_hz", 2.0f, 10.0f },
        { &KRZelkorAudioProcessorEditor::inKnob, "in_gain", -6.0f, 12.0f },
        { &KRZelkorAudioProcessorEditor::mixKnob, "mix", 40.0f, 80.0f },
        { &KRZelkorAudioProcessorEditor::outKnob, "out_gain", 3.0f, -18.0f },
    };

    for (const auto& tc : cases)
    {
        // `.*` applies the member pointer to the editor, so one loop reaches five different knobs.
        auto& knob = (*editor).*(tc.knob);
        auto* param = processor.apvts.getParameter (tc.id);
        const auto& range = param->getNormalisableRange();

        // The knob's ends equal the parameter's range ends, so knob values are plain parameter
        // values with no rescaling.
        EXPECT_DOUBLE_EQ (knob.getMinimum(), range.start) << tc.id;
        EXPECT_DOUBLE_EQ (knob.getMaximum(), range.end) << tc.id;

        // The synchronous notification delivers the knob's change to the parameter before the next
        // line reads it.
        knob.setValue (tc.fromKnob, juce::sendNotificationSync);
        EXPECT_NEAR (plainValue (processor, tc.id), tc.fromKnob, 1.0e-3f) << tc.id;

        setParam (processor, tc.id, tc.fromParam);
        EXPECT_NEAR (knob.getValue(), tc.fromParam, 1.0e-3) << tc.id;

        // A double-click takes the knob back to the parameter's default.
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled()) << tc.id;
        // `getDefaultValue` is normalised, so `convertFrom0to1` turns it into a plain value before
        // the comparison, e.g. a 0.5 default on a −24…24 range gives 0.
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), range.convertFrom0to1 (param->getDefaultValue()), 1.0e-4) << tc.id;
    }
}

TEST_F (BindingsTest, BypassButtonAndParameterMoveEachOther)
{
    editor->bypassButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (plainValue (processor, "bypass"), 1.0f);

    setParam (processor, "bypass", 0.0f);
    EXPECT_FALSE (editor->bypassButton.getToggleState());
}

TEST_F (BindingsTest, SelectorsShowAndSetTheirChoiceParameters)
{
    auto& e = *editor;

    EXPECT_EQ (e.sourceSelector.items, juce::StringArray ({ "Manual", "Auto (Sync)", "Auto (Free)" }));
    EXPECT_EQ (e.directionSelector.items, juce::StringArray ({ "Forward", "Ping-Pong", "Backward" }));
    EXPECT_EQ (e.easingSelector.items, juce::StringArray ({ "Linear", "Accelerate", "Decelerate" }));
    // Only the count of rate choices is checked here; the loop below compares their text with the
    // parameter itself.
    ASSERT_EQ (e.rateSyncSelector.items.size(), 20);

    // The items are the parameters' own choices.
    const std::pair<zelkor::FilmSelector*, const char*> bound[] = {
        { &e.sourceSelector, "morph_source" }, { &e.directionSelector, "morph_direction" },
        { &e.easingSelector, "morph_easing" }, { &e.rateSyncSelector, "morph_rate_sync" },
    };

    for (const auto& [selector, id] : bound)
    {
        // A parameter that is not a choice parameter casts to null, and the ASSERT stops the test
        // before the null is used.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (selector->items, choice->choices) << id;

        for (int k = 0; k < selector->items.size(); ++k)
        {
            // `onChoose` is what a pick from the menu calls. Both the parameter's index and the
            // selector's shown index must follow it.
            selector->onChoose (k);
            EXPECT_EQ (choice->getIndex(), k) << id;
            EXPECT_EQ (selector->getIndex(), k) << id;
        }
    }
}

TEST_F (BindingsTest, ChoosingOneBarFromTheMenuSetsIndexFiveWithoutAGesture)
{
    HostSpy spy;
    processor.addListener (&spy);

    ASSERT_EQ (editor->rateSyncSelector.items[5], "1 Bar");
    // The menu result is one above the item index: result 6 picks item 5, "1 Bar".
    zelkor::FilmSelector::menuClosed (&editor->rateSyncSelector, 6);

    // The spy is removed before the checks, so only the menu pick is counted.
    processor.removeListener (&spy);

    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("morph_rate_sync"))->getIndex(), 5);
    EXPECT_EQ (editor->rateSyncSelector.getIndex(), 5);
    EXPECT_GE (spy.changes, 1);
    // The value reached the host with no gesture begin or end around it.
    EXPECT_EQ (spy.gestures, 0);
}

TEST_F (BindingsTest, SelectorFollowsHostAutomation)
{
    // The plain value of a choice parameter is its index, so 2.0 selects "Decelerate".
    setParam (processor, "morph_easing", 2.0f);
    EXPECT_EQ (editor->easingSelector.getIndex(), 2);
    setParam (processor, "morph_easing", 1.0f);
    EXPECT_EQ (editor->easingSelector.getIndex(), 1);
}

// Covers both failure cases: an id that does not exist and "mix", which exists but is not a choice
// parameter.
TEST_F (BindingsTest, SelectorOfAMissingOrNonChoiceParameterDoesNothing)
{
    for (const char* id : { "no_such_parameter", "mix" })
    {
        zelkor::FilmSelector selector;
        zelkor::Filmstrip strip;
        editor->wireChoiceSelector (selector, strip, id, { "A", "B" });

        EXPECT_EQ (selector.getIndex(), 0) << id;
        // "mix" is the only parameter that a wrongly wired selector could reach here, so its value
        // before and after shows that nothing was written.
        const auto mixBefore = plainValue (processor, "mix");
        selector.onChoose (1);
        EXPECT_EQ (plainValue (processor, "mix"), mixBefore) << id;
        EXPECT_EQ (selector.strip, &strip);
        EXPECT_EQ (selector.getParentComponent(), editor.get());

        // The selector is a local that dies at the end of the iteration, so it is detached from
        // the editor first.
        editor->removeChildComponent (&selector);
    }
}

TEST_F (BindingsTest, ParameterFieldsTakeTheirRangesAndFormat)
{
    auto& e = *editor;

    const struct
    {
        zelkor::GreenField* field;
        float minValue, maxValue;
    } ranges[] = {
        { &e.inField, -24.0f, 24.0f }, { &e.outField, -24.0f, 24.0f },
        { &e.mixField, 0.0f, 100.0f }, { &e.hzField, 0.01f, 40.0f }, { &e.morphField, 0.0f, 100.0f },
    };

    for (const auto& r : ranges)
    {
        EXPECT_FLOAT_EQ (r.field->minValue, r.minValue);
        EXPECT_FLOAT_EQ (r.field->maxValue, r.maxValue);
        EXPECT_FALSE (r.field->drawBackground);
    }

    const struct
    {
        zelkor::GreenField* field;
        float value;
        const char* text;
    } texts[] = {
        { &e.inField, 0.0f, "0.0" }, { &e.inField, -3.26f, "-3.3" }, { &e.outField, 12.0f, "12.0" },
        { &e.hzField, 1.0f, "1.00" }, { &e.mixField, 37.4f, "37" }, { &e.mixField, 12.5f, "12" },
        { &e.morphField, 42.6f, "43%" },
    };

    // IN and OUT show one decimal, Hz two, MIX a whole number and MORPH a whole number with "%".
    // 12.5 shows as "12" while 42.6 shows as "43".
    for (const auto& t : texts)
        EXPECT_EQ (t.field->formatValue (t.value), juce::String (t.text)) << t.value;
}

// A value that rounds to zero shows no sign, in every field that shows one.
TEST_F (BindingsTest, ValuesRoundingToZeroShowNoSign)
{
    // A negative value that rounds to zero must print without "-", while −0.05 still prints
    // "-0.1". The gain and Q fields add their unit suffix.
    auto& e = *editor;

    const struct
    {
        zelkor::GreenField* field;
        float value;
        const char* text;
    } cases[] = {
        { &e.inField, -0.04f, "0.0" }, { &e.inField, -0.0f, "0.0" }, { &e.inField, 0.04f, "0.0" },
        { &e.inField, -0.05f, "-0.1" }, { &e.inField, -24.0f, "-24.0" },
        { &e.outField, -0.049f, "0.0" }, { &e.outField, -1.0e-7f, "0.0" }, { &e.outField, -0.06f, "-0.1" },
        { &e.gainField, -0.04f, "0.0 dB" }, { &e.gainField, -0.0f, "0.0 dB" }, { &e.gainField, -0.06f, "-0.1 dB" },
        { &e.gainField, -12.0f, "-12.0 dB" },
        { &e.qField, -0.0f, "0.00 Q" }, { &e.hzField, -0.001f, "0.00" },
        { &e.mixField, -0.4f, "0" }, { &e.morphField, -0.4f, "0%" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.field->formatValue (c.value), juce::String (c.text)) << c.value;
}

TEST_F (BindingsTest, ParameterFieldsReadAndWriteTheirParameters)
{
    HostSpy spy;
    processor.addListener (&spy);

    const struct
    {
        zelkor::GreenField KRZelkorAudioProcessorEditor::*field;
        const char* id;
        float value;
    } cases[] = {
        { &KRZelkorAudioProcessorEditor::inField, "in_gain", -7.5f },
        { &KRZelkorAudioProcessorEditor::outField, "out_gain", 4.0f },
        { &KRZelkorAudioProcessorEditor::mixField, "mix", 63.0f },
        { &KRZelkorAudioProcessorEditor::hzField, "morph_rate_hz", 3.0f },
    };

    for (const auto& tc : cases)
    {
        auto& field = (*editor).*(tc.field);
        // A value set on the field goes into its parameter.
        field.setValue (tc.value);
        EXPECT_NEAR (plainValue (processor, tc.id), tc.value, 1.0e-3f) << tc.id;

        // Half the value goes in through the parameter to check the other direction.
        setParam (processor, tc.id, tc.value / 2.0f);
        EXPECT_NEAR (field.getValue(), tc.value / 2.0f, 1.0e-3f) << tc.id;
    }

    processor.removeListener (&spy);
    // Writing through fields sends values to the host without gestures.
    EXPECT_EQ (spy.gestures, 0);
}

TEST_F (BindingsTest, MorphFieldShowsTheLivePositionAndWritesTheManualOne)
{
    // Source index 2 is "Auto (Free)". There the field shows `liveMorph` × 100, not the morph
    // parameter.
    setParam (processor, "morph_source", 2.0f);
    processor.liveMorph.store (0.426f);
    EXPECT_EQ (editor->morphField.formatValue (editor->morphField.getValue()), "43%");

    // Writing sets the manual "morph" parameter to 0.5, but the field still shows the live 42.6.
    editor->morphField.setValue (50.0f);
    EXPECT_NEAR (plainValue (processor, "morph"), 0.5f, 1.0e-6f);
    EXPECT_NEAR (editor->morphField.getValue(), 42.6f, 1.0e-4f);

    processor.liveMorph.store (0.9f);
    EXPECT_NEAR (editor->morphField.getValue(), 90.0f, 1.0e-4f);
}

TEST_F (BindingsTest, MorphFieldGesturesMoveTheManualPositionFromItsOwnValue)
{
    auto& field = editor->morphField;
    auto event = [&] (juce::Point<float> pos, juce::Point<float> down, int clicks = 1)
    {
        return editor_testing::mouseAt (field, pos, down, clicks);
    };

    // "Manual" with "Backward": the live position mirrors the manual one.
    setParam (processor, "morph_source", 0.0f);
    setParam (processor, "morph_direction", 2.0f);
    setParam (processor, "morph", 0.3f);
    auto follow = [this] { processor.liveMorph.store (1.0f - plainValue (processor, "morph")); };
    follow();
    EXPECT_EQ (field.formatValue (field.getValue()), "70%");

    // Each pixel up is half a percent more of the manual position, whatever the field shows.
    const juce::Point<float> down { 20.0f, 15.0f };
    field.mouseDown (event (down, down));

    // Each pixel up adds 0.005 to morph: after 4 px morph is 0.32 while the display falls to 68 %,
    // since the live value is 1 − 0.32.
    for (int px = 1; px <= 4; ++px)
    {
        field.mouseDrag (event ({ 20.0f, 15.0f - (float) px }, down));
        follow();
        EXPECT_NEAR (plainValue (processor, "morph"), 0.3f + 0.005f * (float) px, 1.0e-4f) << px;
    }

    EXPECT_EQ (field.formatValue (field.getValue()), "68%");

    // An event without movement writes the manual position back unchanged, also when an
    // easing puts the live position elsewhere.
    processor.liveMorph.store (0.1f);
    for (int i = 0; i < 3; ++i)
        field.mouseDrag (event ({ 20.0f, 11.0f }, down));
    EXPECT_NEAR (plainValue (processor, "morph"), 0.32f, 1.0e-4f);

    // The wheel: 5 % of the range per step, from the manual position.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;
    // A deltaY of 0.2 is a fifth of a step, so 0.2 × 5 % = 1 %: morph goes from 0.32 to 0.33.
    field.mouseWheelMove (event (down, down, 0), wheel);
    EXPECT_NEAR (plainValue (processor, "morph"), 0.33f, 1.0e-4f);

    // Typing writes the typed value; the field goes on showing the live position.
    field.mouseDoubleClick (event (down, down, 2));
    ASSERT_NE (field.textEditor, nullptr);
    field.textEditor->setText ("55", false);
    // Closing with true commits the typed "55" as morph 0.55. The field then shows the live 0.1 as
    // "10%".
    field.closeEditor (true);
    EXPECT_NEAR (plainValue (processor, "morph"), 0.55f, 1.0e-4f);
    EXPECT_EQ (field.formatValue (field.getValue()), "10%");
}

// Worked numbers: IN spans 48 dB over 103 px, so dx 30 gives 30 × 48 / 103 = 13.98 and 40 px up
// gives 18.64. MIX spans 100 over 102 px, so −30 px from 50 gives 20.59. OUT with 30 across and 20
// up moves 50 px, giving 50 × 48 / 102 = 23.53.
TEST_F (BindingsTest, InMixAndOutFollowHorizontalAndVerticalDrags)
{
    using editor_testing::mouseAt;

    // At 990 x 660 the cap's drawn travel is 103 px on IN and 102 px on MIX and OUT: a drag
    // that long sweeps the whole range, across or up, and both movements add.
    const struct
    {
        zelkor::FilmKnob KRZelkorAudioProcessorEditor::*knob;
        const char* id;
        float start, dx, dy, want;
    } cases[] = {
        { &KRZelkorAudioProcessorEditor::inKnob, "in_gain", 0.0f, 30.0f, 0.0f, 13.98f },
        { &KRZelkorAudioProcessorEditor::inKnob, "in_gain", 0.0f, 0.0f, -40.0f, 18.64f },
        { &KRZelkorAudioProcessorEditor::mixKnob, "mix", 50.0f, -30.0f, 0.0f, 20.59f },
        { &KRZelkorAudioProcessorEditor::mixKnob, "mix", 50.0f, 0.0f, 25.0f, 25.49f },
        { &KRZelkorAudioProcessorEditor::outKnob, "out_gain", 0.0f, 30.0f, -20.0f, 23.53f },
        { &KRZelkorAudioProcessorEditor::outKnob, "out_gain", 0.0f, -50.0f, 0.0f, -23.53f },
    };

    for (const auto& tc : cases)
    {
        auto& knob = (*editor).*(tc.knob);
        setParam (processor, tc.id, tc.start);

        const auto down = knob.getLocalBounds().getCentre().toFloat();
        const auto to = down.translated (tc.dx, tc.dy);
        knob.mouseDown (mouseAt (knob, down, down));
        // An intermediate event comes before the final one. The expected value depends only on the
        // total offset from `down`.
        knob.mouseDrag (mouseAt (knob, down.translated (tc.dx * 0.5f, tc.dy * 0.5f), down));
        knob.mouseDrag (mouseAt (knob, to, down));
        knob.mouseUp (mouseAt (knob, to, down));

        // The tolerance of 0.02 allows for pixel-to-value rounding in the hand-computed
        // expectations.
        EXPECT_NEAR (plainValue (processor, tc.id), tc.want, 0.02f) << tc.id << " " << tc.dx << " " << tc.dy;
    }

    // The wheel and the double-click are as before.
    auto& knob = editor->inKnob;
    const auto at = knob.getLocalBounds().getCentre().toFloat();
    setParam (processor, "in_gain", 0.0f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    knob.mouseWheelMove (mouseAt (knob, at, at, 0), wheel);
    // Half a wheel step from 0 dB must lift IN above 1 dB.
    EXPECT_GT (plainValue (processor, "in_gain"), 1.0f);
    knob.mouseDoubleClick (mouseAt (knob, at, at, 2));
    // The double-click returns IN to its default of 0 dB.
    EXPECT_NEAR (plainValue (processor, "in_gain"), 0.0f, 1.0e-4f);
}

namespace
{
// Where a fader's cap is drawn: the centre of its lit index line, the only green that
// crosses the fader at 30 % of its height.
float capCentreX (juce::Component& knob)
{
    // The image starts fully transparent, so only pixels the fader draws carry colour.
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    {
        juce::Graphics g (image);
        knob.paintEntireComponent (g, false);
    }

    // The scan row lies at 30 % of the height, rounded to a pixel.
    const int y = juce::roundToInt ((float) image.getHeight() * 0.3f);
    double sum = 0.0, weight = 0.0;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto c = image.getPixelAt (x, y);
        // Weight is how far green exceeds the larger of red and blue, minus 40. Grey and faintly
        // tinted pixels score 0, while (30, 200, 50) scores 200 − 50 − 40 = 110.
        const auto w = juce::jmax (0, c.getGreen() - juce::jmax (c.getRed(), c.getBlue()) - 40);
        // Adding 0.5 uses the pixel's centre, so the result is a weighted mean position in pixels.
        sum += w * (x + 0.5);
        weight += w;
    }

    // With no green pixels the result is −1000, far enough off that the following comparison
    // fails.
    return weight > 0.0 ? (float) (sum / weight) : -1000.0f;
}
} // namespace

// The cap stays under the pointer: a sideways drag of d px moves the drawn cap d px.
TEST_F (BindingsTest, FaderCapsFollowASidewaysDragAtAnySize)
{
    using editor_testing::mouseAt;

    // Two editor sizes check that the cap tracks the pointer 1:1 whatever the scale.
    for (auto [width, height] : { std::pair { 990, 660 }, std::pair { 1800, 1200 } })
    {
        editor->setSize (width, height);

        for (auto [knob, id, start] : { std::tuple { &editor->inKnob, "in_gain", -12.0f },
                                        std::tuple { &editor->mixKnob, "mix", 25.0f },
                                        std::tuple { &editor->outKnob, "out_gain", -6.0f } })
        {
            for (float dx : { 40.0f, -25.0f })
            {
                // The start value is reset before each drag, so both directions begin from the
                // same cap position.
                setParam (processor, id, start);
                const auto before = capCentreX (*knob);

                const auto down = knob->getLocalBounds().getCentre().toFloat();
                knob->mouseDown (mouseAt (*knob, down, down));
                knob->mouseDrag (mouseAt (*knob, down.translated (dx, 0.0f), down));
                knob->mouseUp (mouseAt (*knob, down.translated (dx, 0.0f), down));

                // The drawn cap must move by the drag distance within 1 px.
                EXPECT_NEAR (capCentreX (*knob) - before, dx, 1.0f) << id << " at " << width << "x" << height;
            }
        }
    }
}
