/*
 * Drives the editor's controls for the selected filter slot and checks what they write into the
 * processor's live path tree and read back from its published snapshot. The controls are the slot
 * buttons, the curve display's selection, the type selector, the Q and gain fields, and the analog
 * toggle. Fixture helpers rewrite a slot's children and then call publishSnapshot, since the
 * controls show what the snapshot holds: with no snapshot they fall back to defaults. Values are
 * set either directly on a field or typed through its text editor, then read back point by point
 * from the tree.
 */
#include "EditorTestSupport.h"

#include <cmath>
#include <limits>

using editor_testing::EditorFixture;

class SelectedFilterTest : public EditorFixture
{
protected:
    // The slot gets the given path; the others stay as they are.
    void setSlotPath (int slot, std::vector<zelkor::PathPoint> points, bool on = true, int type = zelkor::Bell)
    {
        // Replaces every child of the slot, so afterwards it holds exactly the given points in
        // order.
        auto filter = livePaths (processor).getChild (slot);
        filter.setProperty ("on", on, nullptr);
        filter.setProperty ("type", type, nullptr);
        filter.removeAllChildren (nullptr);

        for (const auto& pt : points)
            filter.appendChild (zelkor::makePointTree (pt), nullptr);

        // Published last, so the editor reads the new path and not the previous snapshot.
        processor.publishSnapshot();
    }

    std::vector<float> slotValues (int slot, const char* property)
    {
        std::vector<float> values;
        // Walks every child in tree order, reading the property through double into float so
        // results compare against float literals.
        for (auto child : livePaths (processor).getChild (slot))
            values.push_back ((float) (double) child.getProperty (property));
        return values;
    }

    // Calls the button's onClick directly, the same code a click runs, with no mouse events or
    // listener notifications.
    void select (int slot) { editor->slotButtons[(size_t) slot].onClick(); }

    // Double-click, type, Return: the way a user enters a number.
    void type (zelkor::GreenField& field, const juce::String& text)
    {
        const juce::Point<float> at { 10.0f, 10.0f };
        // A click count of 2 makes this a double-click, which must open the field's text editor;
        // the ASSERT stops here if none appeared.
        field.mouseDoubleClick (editor_testing::mouseAt (field, at, at, 2));
        ASSERT_NE (field.textEditor, nullptr);
        field.textEditor->setText (text, false);
        // Closing with true commits the typed text, as pressing Return would.
        field.closeEditor (true);
    }
};

TEST_F (SelectedFilterTest, ChoosingATypeSwitchesTheSlotOnAndNoneOnlySwitchesItOff)
{
    select (3);
    // Selected first so that the type selector follows slot 3; the slot starts off with type Bell.
    setSlotPath (3, { { 500.0f, 0.0f, 1.0f } }, false, zelkor::Bell);
    const auto before = processor.getSnapshot();

    // An off slot shows index 0 whatever its stored type.
    EXPECT_EQ (editor->filterTypeSelector.getIndex(), 0);

    // Menu ids are index + 1, so id 6 chooses index 5. When on, index is type + 1, so this stores
    // type 4 and switches the slot on.
    zelkor::FilmSelector::menuClosed (&editor->filterTypeSelector, 1 + 5); // "High Pass"
    auto filter = livePaths (processor).getChild (3);
    EXPECT_EQ ((int) filter.getProperty ("type"), 4);
    EXPECT_TRUE ((bool) filter.getProperty ("on"));
    // A new snapshot pointer shows that the change was republished.
    EXPECT_NE (processor.getSnapshot(), before);
    EXPECT_EQ (editor->filterTypeSelector.getIndex(), 5);
    EXPECT_EQ (editor->filterTypeSelector.items[5], "High Pass");

    // Index 0 switches the slot off but keeps type 4, so turning it on again could restore it.
    editor->filterTypeSelector.onChoose (0);
    EXPECT_FALSE ((bool) filter.getProperty ("on"));
    EXPECT_EQ ((int) filter.getProperty ("type"), 4);
    EXPECT_EQ (editor->filterTypeSelector.getIndex(), 0);

    // Index 1 switches it back on with type 0.
    editor->filterTypeSelector.onChoose (1);
    EXPECT_TRUE ((bool) filter.getProperty ("on"));
    EXPECT_EQ ((int) filter.getProperty ("type"), 0);
    EXPECT_EQ (editor->filterTypeSelector.getIndex(), 1);

    // Points and the analog flag stay with the slot.
    EXPECT_EQ (filter.getNumChildren(), 1);

    // Only the selected slot changed.
    EXPECT_TRUE ((bool) livePaths (processor).getChild (0).getProperty ("on"));
}

TEST_F (SelectedFilterTest, SelectorIndexFollowsOnAndType)
{
    const struct
    {
        bool on;
        int type;
        int index;
    } cases[] = {
        { false, zelkor::Notch, 0 }, { false, 9, 0 }, { true, zelkor::Bell, 1 },
        { true, zelkor::Notch, 7 }, { true, 9, 10 },
        { true, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
        { true, -1, 0 }, { true, std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1 },
    };

    select (8);

    // Off always reads 0; on reads type + 1, so Notch gives 7 and 9 gives 10. The extremes expect
    // int max to stay int max, -1 to read 0, and int min to read int min + 1.
    for (const auto& tc : cases)
    {
        setSlotPath (8, { { 1000.0f, 0.0f, 0.707f } }, tc.on, tc.type);
        EXPECT_EQ (editor->filterTypeSelector.getIndex(), tc.index) << tc.on << " " << tc.type;
    }

    // A type outside the items ticks nothing in the menu.
    const auto menu = editor->filterTypeSelector.createMenu();
    // The loop leaves the slot on type int min, whose index matches no item, so no menu entry may
    // be ticked.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        EXPECT_FALSE (it.getItem().isTicked);
}

TEST_F (SelectedFilterTest, QFieldScalesEveryPointOfTheSelectedPath)
{
    const struct
    {
        float q0, q1, set;
        float want0, want1, wantLive;
    } cases[] = {
        { 0.5f, 2.0f, 2.0f, 1.0f, 4.0f, 2.0f },
        { 0.5f, 2.0f, 18.0f, 9.0f, 18.0f, std::sqrt (9.0f * 18.0f) },
        { 0.5f, 2.0f, 0.1f, 0.1f, 0.2f, std::sqrt (0.1f * 0.2f) },
    };

    select (5);
    processor.liveMorph.store (0.5f);

    for (const auto& tc : cases)
    {
        setSlotPath (5, { { 200.0f, -3.0f, tc.q0 }, { 2000.0f, 3.0f, tc.q1 } });
        // At morph 0.5 the live Q of points 0.5 and 2 is their geometric mean, sqrt (0.5 × 2) = 1.
        EXPECT_NEAR (editor->qField.getValue(), 1.0f, 1.0e-5f);

        editor->qField.setValue (tc.set);

        const auto qs = slotValues (5, "q");
        ASSERT_EQ (qs.size(), 2u);
        // Setting 2 scales both points by 2, to 1 and 4. Setting 18 would give 9 and 36, but the
        // second is held at 18, so the live value is sqrt (162) ≈ 12.73. Setting 0.1 would give
        // 0.05 and 0.2, but the first is held at 0.1.
        EXPECT_NEAR (qs[0], tc.want0, 1.0e-5f) << tc.set;
        EXPECT_NEAR (qs[1], tc.want1, 1.0e-5f) << tc.set;
        EXPECT_NEAR (editor->qField.getValue(), tc.wantLive, 1.0e-3f) << tc.set;

        // Frequencies and gains stay.
        EXPECT_EQ (slotValues (5, "gain"), (std::vector<float> { -3.0f, 3.0f }));
        EXPECT_EQ (slotValues (5, "freq"), (std::vector<float> { 200.0f, 2000.0f }));
    }
}

TEST_F (SelectedFilterTest, GainFieldShiftsEveryPointOfTheSelectedPath)
{
    const struct
    {
        float set, want0, want1, wantLive;
    } cases[] = {
        { 10.0f, 4.0f, 16.0f, 10.0f },
        { 20.0f, 14.0f, 24.0f, 19.0f },
        { -24.0f, -24.0f, -18.0f, -21.0f },
    };

    select (11);
    processor.liveMorph.store (0.5f);

    for (const auto& tc : cases)
    {
        setSlotPath (11, { { 300.0f, -6.0f, 0.5f }, { 3000.0f, 6.0f, 2.0f } });
        // With gains -6 and 6 at morph 0.5 the live gain is their midpoint, 0.
        EXPECT_NEAR (editor->gainField.getValue(), 0.0f, 1.0e-5f);

        editor->gainField.setValue (tc.set);

        const auto gains = slotValues (11, "gain");
        ASSERT_EQ (gains.size(), 2u);
        // Setting 10 shifts both points by +10, to 4 and 16. Setting 20 would give 14 and 26, but
        // the second is held at 24, so the live value is 19. Setting -24 would give -30 and -18,
        // but the first is held at -24, so the live value is -21.
        EXPECT_NEAR (gains[0], tc.want0, 1.0e-5f) << tc.set;
        EXPECT_NEAR (gains[1], tc.want1, 1.0e-5f) << tc.set;
        EXPECT_NEAR (editor->gainField.getValue(), tc.wantLive, 1.0e-4f) << tc.set;
        EXPECT_EQ (slotValues (11, "q"), (std::vector<float> { 0.5f, 2.0f }));
    }
}

TEST_F (SelectedFilterTest, OnePointSlotTakesTheFieldValuesExactly)
{
    select (0);
    setSlotPath (0, { { 800.0f, 2.0f, 3.0f } });

    editor->qField.setValue (0.75f);
    editor->gainField.setValue (-7.5f);

    EXPECT_EQ (slotValues (0, "q"), (std::vector<float> { 0.75f }));
    EXPECT_EQ (slotValues (0, "gain"), (std::vector<float> { -7.5f }));
    // Q shows two decimals and gain shows one, each with its unit.
    EXPECT_EQ (editor->qField.formatValue (editor->qField.getValue()), "0.75 Q");
    EXPECT_EQ (editor->gainField.formatValue (editor->gainField.getValue()), "-7.5 dB");
}

TEST_F (SelectedFilterTest, TypedValuesStartFromTheSanitisedPointsTheFieldsShow)
{
    // Stored beyond what the snapshot reads: held to the read limits, or not finite.
    const auto inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float rawQ, rawGain;
        const char *shownQ, *shownGain;
        const char *typedQ, *typedGain;
        float wantQ, wantGain;
    } cases[] = {
        { 60.0f, 60.0f, "40.00 Q", "48.0 dB", "9", "0", 9.0f, 0.0f },
        { 60.0f, -60.0f, "40.00 Q", "-48.0 dB", "4", "-10", 4.0f, -10.0f },
        { std::nanf (""), inf, "0.71 Q", "0.0 dB", "2", "-5", 2.0f, -5.0f },
    };

    select (7);

    for (const auto& tc : cases)
    {
        // Raw Q 60 reads as 40 and raw gain ±60 as ±48. NaN Q and infinite gain read as the
        // defaults, 0.71 Q and 0 dB.
        setSlotPath (7, { { 1000.0f, tc.rawGain, tc.rawQ } });
        EXPECT_EQ (editor->qField.formatValue (editor->qField.getValue()), tc.shownQ) << tc.rawQ;
        EXPECT_EQ (editor->gainField.formatValue (editor->gainField.getValue()), tc.shownGain) << tc.rawGain;

        type (editor->qField, tc.typedQ);
        type (editor->gainField, tc.typedGain);

        const auto qs = slotValues (7, "q");
        const auto gains = slotValues (7, "gain");
        ASSERT_EQ (qs.size(), 1u);
        ASSERT_EQ (gains.size(), 1u);
        // With one point the typed value lands exactly. Had the scale started from the raw 60
        // instead of the shown 40, typing 9 would have stored 60 × 9 / 40 = 13.5.
        EXPECT_FLOAT_EQ (qs[0], tc.wantQ) << tc.rawQ;
        EXPECT_FLOAT_EQ (gains[0], tc.wantGain) << tc.rawGain;
    }
}

TEST_F (SelectedFilterTest, FieldsSkipChildrenThatAreNotPoints)
{
    select (2);
    setSlotPath (2, { { 800.0f, 0.0f, 1.0f } });
    auto filter = livePaths (processor).getChild (2);
    // A child of another type is appended without republishing; the fields must still write only
    // the point child.
    juce::ValueTree stray ("NOTE");
    stray.setProperty ("q", 5.0, nullptr);
    stray.setProperty ("gain", 5.0, nullptr);
    filter.appendChild (stray, nullptr);

    editor->qField.setValue (2.0f);
    editor->gainField.setValue (3.0f);

    EXPECT_DOUBLE_EQ ((double) stray.getProperty ("q"), 5.0);
    EXPECT_DOUBLE_EQ ((double) stray.getProperty ("gain"), 5.0);
    EXPECT_DOUBLE_EQ ((double) filter.getChild (0).getProperty ("q"), 2.0);
    EXPECT_DOUBLE_EQ ((double) filter.getChild (0).getProperty ("gain"), 3.0);
}

TEST_F (SelectedFilterTest, WithoutASnapshotTheControlsShowTheDefaults)
{
    // Clears the processor's snapshot with an atomic store, leaving the controls nothing to read.
    std::atomic_store (&processor.snapshot, std::shared_ptr<const std::vector<zelkor::FilterDef>>());

    EXPECT_EQ (editor->filterTypeSelector.getIndex(), 0);
    EXPECT_EQ (editor->qField.formatValue (editor->qField.getValue()), "0.71 Q");
    EXPECT_EQ (editor->gainField.formatValue (editor->gainField.getValue()), "0.0 dB");
    // Formatting depends only on the value passed, not on the snapshot.
    EXPECT_EQ (editor->gainField.formatValue (-3.0f), "-3.0 dB");
}

TEST_F (SelectedFilterTest, SelectedLivePointMatchesTheProcessorForEverySlot)
{
    // Every slot gets a seeded random path; slot 4 is emptied so that the no-point case is covered
    // too.
    testing_support::setPatch (processor, testing_support::randomPatch (7, zelkor::kNumSlots));
    livePaths (processor).getChild (4).removeAllChildren (nullptr);
    processor.publishSnapshot();
    processor.liveMorph.store (0.37f);

    for (int slot = 0; slot < zelkor::kNumSlots; ++slot)
    {
        select (slot);
        const auto mine = editor->selectedLivePoint();
        const auto theirs = processor.livePointOf (slot);
        // Exact equality: the editor's live point must come out bit for bit the same as the
        // processor's at morph 0.37.
        EXPECT_EQ (mine.freq, theirs.freq) << slot;
        EXPECT_EQ (mine.gain, theirs.gain) << slot;
        EXPECT_EQ (mine.q, theirs.q) << slot;
    }
}

TEST_F (SelectedFilterTest, SlotButtonSelectsAndLightsOnlyItselfWithoutOtherCallbacks)
{
    editor_testing::ClickCounter counter;

    for (auto& b : editor->slotButtons)
        b.addListener (&counter);

    select (4);

    EXPECT_EQ (editor->selectedFilter, 4);
    EXPECT_EQ (editor->curveDisplay.selectedFilter, 4);
    for (int i = 0; i < zelkor::kNumSlots; ++i)
        EXPECT_EQ (editor->slotButtons[(size_t) i].getToggleState(), i == 4) << i;
    // Selecting through onClick must reach no button listeners, and the toggle light is set by the
    // window rather than by the click.
    EXPECT_EQ (counter.clicks, 0);
    EXPECT_FALSE (editor->slotButtons[4].getClickingTogglesState());

    for (auto& b : editor->slotButtons)
        b.removeListener (&counter);
}

TEST_F (SelectedFilterTest, CurveDisplaySelectionIsFollowedByTheWindow)
{
    // The display's own selection is set first, then its callback runs, as a click on a curve
    // would do.
    editor->curveDisplay.selectedFilter = 9;
    editor->curveDisplay.onFilterSelected (9);

    EXPECT_EQ (editor->selectedFilter, 9);
    for (int i = 0; i < zelkor::kNumSlots; ++i)
        EXPECT_EQ (editor->slotButtons[(size_t) i].getToggleState(), i == 9) << i;

    setSlotPath (9, { { 1000.0f, 0.0f, 1.0f } }, true, zelkor::LowShelf);
    EXPECT_EQ (editor->filterTypeSelector.getIndex(), 2);
}

TEST_F (SelectedFilterTest, AnalogToggleWritesTheSelectedSlotAndTheTickRestoresIt)
{
    select (6);
    setSlotPath (6, { { 1000.0f, 0.0f, 1.0f } });
    livePaths (processor).getChild (6).setProperty ("analog", true, nullptr);
    processor.publishSnapshot();
    tick();
    ASSERT_TRUE (editor->analogToggle.getToggleState());

    // A click has already flipped the toggle when its callback runs.
    const auto before = processor.getSnapshot();
    // A real click flips the toggle before onClick runs, so the test does the same.
    editor->analogToggle.setToggleState (false, juce::dontSendNotification);
    editor->analogToggle.onClick();

    EXPECT_FALSE ((bool) livePaths (processor).getChild (6).getProperty ("analog"));
    EXPECT_NE (processor.getSnapshot(), before);
    EXPECT_FALSE ((*processor.getSnapshot())[6].analog);

    // What the tick shows is the snapshot, not the click.
    editor->analogToggle.setToggleState (true, juce::dontSendNotification);
    tick();
    EXPECT_FALSE (editor->analogToggle.getToggleState());
}
