/*
 * Checks the editor window against its face layout. It opens at 990 x 660 and resizes within 720 x
 * 480 to 1800 x 1200 at 3:2. Every child sits on its FaceLayout rectangle, scaled from the 1800 x
 * 1200 face with x and y scaled separately. Other tests pin the child stacking order with the
 * covers on top, the filmstrip each widget draws from, and what paint draws with and without its
 * images. Hand-driven ticks check that covers follow morph_source, that only the selected slot
 * lights without callbacks, and that the analog toggle follows the processor's snapshot.
 */
#include "EditorTestSupport.h"
#include "FaceLayout.h"

#include <vector>

using editor_testing::EditorFixture;
using editor_testing::setParam;

namespace
{
// Each of x, y, width and height is rounded on its own, so the right edge can differ from a
// rounded scaled edge: x 3 and width 3 at 0.55 give 2 and 2, right edge 4, where 6 x 0.55 rounds
// to 3. The bounds match only if the editor rounds the same way.
juce::Rectangle<int> scaled (juce::Rectangle<float> r, float sx, float sy)
{
    return { juce::roundToInt (r.getX() * sx), juce::roundToInt (r.getY() * sy),
             juce::roundToInt (r.getWidth() * sx), juce::roundToInt (r.getHeight() * sy) };
}

struct Placed
{
    juce::Component* child;
    juce::Rectangle<float> faceRect;
};

// Pairs each control with its rectangle on the full 1800 x 1200 face.
std::vector<Placed> faceTable (KRZelkorAudioProcessorEditor& e)
{
    namespace face = zelkor::face;
    std::vector<Placed> t {
        { &e.morphKnob, face::Knob_Left }, { &e.hzKnob, face::Knob_Right }, { &e.inKnob, face::Knob_IN },
        { &e.mixKnob, face::Knob_MIX }, { &e.outKnob, face::Knob_OUT },
        { &e.sourceSelector, face::Btn_Source }, { &e.directionSelector, face::Btn_Direction },
        { &e.easingSelector, face::Btn_Easing }, { &e.filterTypeSelector, face::Btn_Filter },
        { &e.rateSyncSelector, face::Btn_Rate },
        { &e.bypassButton, face::Btn_Bypass }, { &e.positionMeter, face::LED_Position },
        { &e.analogToggle, face::kAnalog },
        { &e.qField, face::kQField }, { &e.gainField, face::kGain }, { &e.inField, face::kInVal },
        { &e.mixField, face::kMixVal }, { &e.outField, face::kOutVal }, { &e.morphField, face::kMorphVal },
        { &e.hzField, face::kHzVal },
        { &e.rateCover, face::kRateCover }, { &e.hzKnobCover, face::kHzKnobCover },
        { &e.hzValCover, face::kHzValCover }, { &e.morphKnobCover, face::kMorphKnobCover },
        { &e.taskbar.prevButton, face::kPresetPrev }, { &e.taskbar.presetBox, face::kPresetName },
        { &e.taskbar.nextButton, face::kPresetNext }, { &e.taskbar.menuButton, face::kMenu },
    };

    // Slot button i sits on face::Btn[i].
    for (size_t i = 0; i < e.slotButtons.size(); ++i)
        t.push_back ({ &e.slotButtons[i], face::Btn[i] });

    return t;
}

// Calls paint straight into a cleared image of the window's size, so only the window's own drawing
// appears and none of its children.
juce::Image paintWindowOnly (KRZelkorAudioProcessorEditor& e)
{
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (image);
    e.paint (g);
    return image;
}
} // namespace


class EditorWindowTest : public EditorFixture
{
};

TEST_F (EditorWindowTest, OpensAtItsSizeWithTheSizeRules)
{
    EXPECT_EQ (editor->getWidth(), 990);
    EXPECT_EQ (editor->getHeight(), 660);

    auto* c = editor->getConstrainer();
    ASSERT_EQ (c, &editor->sizeConstrainer);
    // 1.5 is width over height for every listed size: 990/660, 720/480 and 1800/1200.
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1.5);
    EXPECT_EQ (c->getMinimumWidth(), 720);
    EXPECT_EQ (c->getMinimumHeight(), 480);
    EXPECT_EQ (c->getMaximumWidth(), 1800);
    EXPECT_EQ (c->getMaximumHeight(), 1200);
    EXPECT_TRUE (editor->isResizable());

    bool hasGrip = false;
    for (auto* child : editor->getChildren())
        hasGrip = hasGrip || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr;
    EXPECT_TRUE (hasGrip);

    EXPECT_TRUE (EditorTestAccess::timerRunning (*editor));
    // The window refreshes every 33 ms, about 30 times a second.
    EXPECT_EQ (EditorTestAccess::timerInterval (*editor), 33);
}

TEST_F (EditorWindowTest, ConstrainedResizesStayWithinLimitsAtThreeToTwo)
{
    // Too large clamps to the maximum, too small to the minimum, and an in-range 3:2 size is kept
    // as asked.
    const struct
    {
        juce::Rectangle<int> asked;
        int w, h;
    } cases[] = {
        { { 0, 0, 3000, 2000 }, 1800, 1200 },
        { { 0, 0, 300, 200 }, 720, 480 },
        { { 0, 0, 1200, 800 }, 1200, 800 },
    };

    for (const auto& tc : cases)
    {
        editor->setBoundsConstrained (tc.asked);
        EXPECT_EQ (editor->getWidth(), tc.w) << tc.asked.toString();
        EXPECT_EQ (editor->getHeight(), tc.h) << tc.asked.toString();
    }
}

TEST_F (EditorWindowTest, EveryChildSitsOnItsScaledFaceRectangle)
{
    // setSize bypasses the constrainer, so 1200 x 600, off the 3:2 ratio, is laid out too.
    const juce::Point<int> sizes[] = { { 1800, 1200 }, { 990, 660 }, { 720, 480 }, { 900, 600 }, { 1200, 600 } };

    for (auto size : sizes)
    {
        editor->setSize (size.x, size.y);
        // 990 wide gives sx 0.55 and 720 wide gives 0.4; sy is worked out from the height alone.
        const auto sx = (float) size.x / 1800.0f;
        const auto sy = (float) size.y / 1200.0f;

        for (const auto& placed : faceTable (*editor))
            EXPECT_EQ (placed.child->getBounds(), scaled (placed.faceRect, sx, sy))
                << size.toString() << " " << placed.faceRect.toString();
    }
}

TEST_F (EditorWindowTest, KnownPlacesAtTheTestedSizes)
{
    // Absolute places guard the rounding as well as the scale: at 720 x 480 both factors are 0.4,
    // and slots 0 and 1 land 18 px apart; 1200 x 600 gives sx 2/3 but sy 0.5.
    const struct
    {
        int w, h;
        juce::Component* (*child) (KRZelkorAudioProcessorEditor&);
        juce::Rectangle<int> expected;
    } cases[] = {
        { 1800, 1200, [] (KRZelkorAudioProcessorEditor& e) -> juce::Component* { return &e.curveDisplay; }, { 496, 257, 810, 523 } },
        { 990, 660, [] (KRZelkorAudioProcessorEditor& e) -> juce::Component* { return &e.taskbar.presetBox; }, { 362, 82, 263, 23 } },
        { 990, 660, [] (KRZelkorAudioProcessorEditor& e) -> juce::Component* { return &e.curveDisplay; }, { 273, 141, 446, 288 } },
        { 990, 660, [] (KRZelkorAudioProcessorEditor& e) -> juce::Component* { return &e.slotButtons[0]; }, { 242, 480, 22, 23 } },
        { 900, 600, [] (KRZelkorAudioProcessorEditor& e) -> juce::Component* { return &e.taskbar.presetBox; }, { 330, 74, 240, 20 } },
        { 900, 600, [] (KRZelkorAudioProcessorEditor& e) -> juce::Component* { return &e.taskbar.prevButton; }, { 302, 74, 28, 22 } },
        { 720, 480, [] (KRZelkorAudioProcessorEditor& e) -> juce::Component* { return &e.slotButtons[0]; }, { 176, 349, 16, 16 } },
        { 720, 480, [] (KRZelkorAudioProcessorEditor& e) -> juce::Component* { return &e.slotButtons[1]; }, { 194, 349, 16, 16 } },
        // Off the 3:2 ratio x and y scale on their own: nothing is letterboxed.
        { 1200, 600, [] (KRZelkorAudioProcessorEditor& e) -> juce::Component* { return &e.curveDisplay; }, { 331, 129, 540, 261 } },
    };

    for (const auto& tc : cases)
    {
        editor->setSize (tc.w, tc.h);
        EXPECT_EQ (tc.child (*editor)->getBounds(), tc.expected) << tc.w << "x" << tc.h;
    }
}

TEST_F (EditorWindowTest, PresetBarLooksFollowTheWidth)
{
    editor->setSize (900, 600);
    // 900 wide is half the 1800 face width, so each preset-bar look-and-feel scales by 0.5.
    EXPECT_FLOAT_EQ (editor->taskbar.menuLookAndFeel.scale, 0.5f);
    EXPECT_FLOAT_EQ (editor->taskbar.dropdownLookAndFeel.scale, 0.5f);
    EXPECT_FLOAT_EQ (editor->taskbar.navLookAndFeel.scale, 0.5f);
}

// The preset list opens at the box and as wide as it: when the host resizes the window it
// closes, wherever the box goes, and a click opens it again at the new size.
TEST_F (EditorWindowTest, AnOpenPresetListClosesWhenTheWindowIsResized)
{
    int opened = 0;
    // The launcher is replaced by a counter, so no real menu opens while the box still reports its
    // popup as active.
    editor->taskbar.launchMenu = [&] (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)>) { ++opened; };
    auto& box = editor->taskbar.presetBox;

    // Each size differs from the one before (990, then 720, 1800, 990), so every resize moves the
    // box.
    for (auto [width, height] : { std::pair { 720, 480 }, std::pair { 1800, 1200 }, std::pair { 990, 660 } })
    {
        const auto at = box.getLocalBounds().getCentre().toFloat();
        box.mouseDown (editor_testing::mouseAt (box, at, at));
        // Running the loop lets any posted launch reach the counter before it is checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_EQ (opened, 1) << width << "x" << height;
        ASSERT_TRUE (box.isPopupActive());

        editor->setSize (width, height);
        EXPECT_FALSE (box.isPopupActive()) << width << "x" << height;
        opened = 0;
    }

    // A layout that leaves the box where it is keeps the list.
    const auto at = box.getLocalBounds().getCentre().toFloat();
    box.mouseDown (editor_testing::mouseAt (box, at, at));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // A layout at the same size leaves the box's bounds unchanged.
    editor->resized();
    EXPECT_TRUE (box.isPopupActive());
    // Hides the list so none stays open when the fixture destroys the window.
    box.hidePopup();
}

TEST_F (EditorWindowTest, ChildrenStackInTheirOrderWithTheCoversOnTop)
{
    auto& e = *editor;
    std::vector<juce::Component*> expected { &e.curveDisplay, &e.morphKnob, &e.hzKnob, &e.inKnob, &e.mixKnob,
                                             &e.outKnob, &e.sourceSelector, &e.directionSelector,
                                             &e.easingSelector, &e.rateSyncSelector, &e.filterTypeSelector };
    for (auto& b : e.slotButtons)
        expected.push_back (&b);
    for (juce::Component* c : { (juce::Component*) &e.analogToggle, (juce::Component*) &e.qField,
                                (juce::Component*) &e.gainField, (juce::Component*) &e.inField,
                                (juce::Component*) &e.outField, (juce::Component*) &e.mixField,
                                (juce::Component*) &e.hzField, (juce::Component*) &e.morphField,
                                (juce::Component*) &e.bypassButton, (juce::Component*) &e.positionMeter,
                                (juce::Component*) &e.taskbar.prevButton, (juce::Component*) &e.taskbar.presetBox,
                                (juce::Component*) &e.taskbar.nextButton, (juce::Component*) &e.taskbar.menuButton,
                                (juce::Component*) &e.rateCover, (juce::Component*) &e.hzKnobCover,
                                (juce::Component*) &e.hzValCover, (juce::Component*) &e.morphKnobCover })
        expected.push_back (c);

    // Children beyond the listed ones, such as the resize grip, may follow at the top.
    ASSERT_GE (e.getNumChildComponents(), (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Failure messages give the 1-based position in the stack.
        EXPECT_EQ (e.getChildComponent ((int) i), expected[i]) << "z " << i + 1;
        EXPECT_TRUE (expected[i]->isVisible()) << "z " << i + 1;
    }

    // The two knob covers are round; the rate and value covers are rectangular.
    EXPECT_TRUE (e.hzKnobCover.isRound);
    EXPECT_TRUE (e.morphKnobCover.isRound);
    EXPECT_FALSE (e.rateCover.isRound);
    EXPECT_FALSE (e.hzValCover.isRound);

    for (auto* s : { &e.sourceSelector, &e.directionSelector, &e.easingSelector, &e.filterTypeSelector, &e.rateSyncSelector })
        EXPECT_EQ (&s->getLookAndFeel(), &e.selectorLookAndFeel);

    // Every widget draws from the strip the window loaded for it.
    EXPECT_EQ (e.morphKnob.strip, &e.knobLeftStrip);
    EXPECT_EQ (e.outKnob.strip, &e.knobOutStrip);
    EXPECT_EQ (e.filterTypeSelector.strip, &e.filterStrip);
    EXPECT_EQ (e.rateSyncSelector.strip, &e.rateStrip);
    EXPECT_EQ (e.slotButtons[19].strip, &e.slotStrips[19]);
    EXPECT_EQ (e.bypassButton.strip, &e.bypassStrip);
    EXPECT_EQ (e.positionMeter.strip, &e.ledPositionStrip);
}

TEST_F (EditorWindowTest, LoadsEveryStripWithItsFrameCount)
{
    auto& e = *editor;

    // Knob and position-LED strips are split over several images with 128 frames; only the first
    // image is checked.
    for (auto* s : { &e.knobLeftStrip, &e.knobRightStrip, &e.knobInStrip, &e.knobMixStrip, &e.knobOutStrip,
                     &e.ledPositionStrip })
    {
        EXPECT_TRUE (s->isSplit);
        EXPECT_EQ (s->numFrames, 128);
        EXPECT_TRUE (s->images[0].isValid());
    }

    // The remaining strips are single images, each with its own frame count.
    const std::pair<const zelkor::Filmstrip*, int> singles[] = {
        { &e.sourceStrip, 3 }, { &e.directionStrip, 3 }, { &e.easingStrip, 3 }, { &e.filterStrip, 7 },
        { &e.rateStrip, 20 }, { &e.bypassStrip, 2 }, { &e.ledStrip, 2 }, { &e.slotStrips[0], 2 }, { &e.slotStrips[19], 2 },
    };

    for (const auto& [strip, frames] : singles)
    {
        EXPECT_FALSE (strip->isSplit);
        EXPECT_EQ (strip->numFrames, frames);
        EXPECT_TRUE (strip->images[0].isValid());
    }

    EXPECT_TRUE (e.baseModelImage.isValid());
    EXPECT_TRUE (e.shadowImage.isValid());
}

TEST_F (EditorWindowTest, PaintsTheFaceAndThePresetNameBacking)
{
    const auto image = paintWindowOnly (*editor);

    // Inside the backing (364, 84, 259, 19) away from its rounded corners.
    EXPECT_EQ (image.getPixelAt (400, 93).getARGB(), 0xFF101012u);
    EXPECT_EQ (image.getPixelAt (600, 93).getARGB(), 0xFF101012u);

    // The face is drawn: the window is not plain black everywhere.
    bool anyFace = false;
    // Samples every 7th pixel each way and skips the area round the name backing, so the backing
    // alone cannot pass; the mask ignores alpha, so any non-black colour counts.
    for (int y = 0; y < image.getHeight() && ! anyFace; y += 7)
        for (int x = 0; x < image.getWidth() && ! anyFace; x += 7)
            anyFace = (image.getPixelAt (x, y).getARGB() & 0x00FFFFFFu) != 0 && ! (x > 360 && x < 626 && y > 82 && y < 105);
    EXPECT_TRUE (anyFace);

    // Without the shadow and the LED strip, the face image fills the window at full size.
    editor->setSize (1800, 1200);
    editor->shadowImage = {};
    editor->ledStrip = {};
    const auto face = paintWindowOnly (*editor);
    const auto& base = editor->baseModelImage;
    // At 1800 wide the face image is drawn one to one, so its pixels can be compared exactly with
    // the painted window.
    ASSERT_EQ (base.getWidth(), 1800);
    for (auto p : { juce::Point<int> (100, 1150), juce::Point<int> (900, 600), juce::Point<int> (1700, 50) })
        EXPECT_EQ (face.getPixelAt (p.x, p.y).getARGB(), base.getPixelAt (p.x, p.y).getARGB()) << p.toString();

    // The whole window with its children paints too.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (snapshot.getWidth(), 1800);
}

// With every image cleared the window fills black and still draws the name backing.
TEST_F (EditorWindowTest, PaintsBlackWithoutAnyImage)
{
    auto& e = *editor;
    e.baseModelImage = {};
    e.shadowImage = {};
    e.ledStrip = {};

    const auto image = paintWindowOnly (e);

    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xFF000000u);
    EXPECT_EQ (image.getPixelAt (500, 480).getARGB(), 0xFF000000u);
    EXPECT_EQ (image.getPixelAt (400, 93).getARGB(), 0xFF101012u);
    // Just outside the backing, which is reduced by 2 from the name box.
    EXPECT_EQ (image.getPixelAt (363, 93).getARGB(), 0xFF000000u);
}

TEST_F (EditorWindowTest, CoversAndTheMorphKnobFollowTheSource)
{
    const struct
    {
        float source;
        bool rate, hzKnob, hzVal, morph;
    } cases[] = {
        { 0.0f, true, true, true, false },
        { 1.0f, false, true, true, true },
        { 2.0f, true, false, false, true },
        { 0.0f, true, true, true, false },
    };

    for (const auto& tc : cases)
    {
        setParam (processor, "morph_source", tc.source);
        tick();

        EXPECT_EQ (editor->rateCover.isVisible(), tc.rate) << tc.source;
        EXPECT_EQ (editor->hzKnobCover.isVisible(), tc.hzKnob) << tc.source;
        EXPECT_EQ (editor->hzValCover.isVisible(), tc.hzVal) << tc.source;
        EXPECT_EQ (editor->morphKnobCover.isVisible(), tc.morph) << tc.source;

        bool self = false, children = false;
        // The morph knob takes clicks, for itself and its children, only while its cover is
        // hidden.
        editor->morphKnob.getInterceptsMouseClicks (self, children);
        EXPECT_EQ (self, ! tc.morph) << tc.source;
        EXPECT_EQ (children, ! tc.morph) << tc.source;
        // The morph value field stays visible for every source.
        EXPECT_TRUE (editor->morphField.isVisible());
    }
}

TEST_F (EditorWindowTest, AShownCoverLetsNoClickThroughToTheKnobItHides)
{
    // At full size the free-rate cover is 3 px narrower than its knob on the left, 2 px on the right.
    editor->setSize (1800, 1200);
    editor->setVisible (true);

    const struct
    {
        float source;
        bool hzCovered, morphCovered;
    } cases[] = {
        { 0.0f, true, false }, { 1.0f, true, true }, { 2.0f, false, true }, { 0.0f, true, false },
    };

    for (const auto& tc : cases)
    {
        setParam (processor, "morph_source", tc.source);
        tick();

        for (const auto& [knob, covered] : { std::pair<juce::Component*, bool> { &editor->hzKnob, tc.hzCovered },
                                             std::pair<juce::Component*, bool> { &editor->morphKnob, tc.morphCovered } })
        {
            const auto area = knob->getBounds();
            int reached = 0;

            // Every pixel of the knob's bounds is hit-tested: a covered knob must be reached
            // nowhere, an uncovered one everywhere.
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (editor->getComponentAt (juce::Point<int> { x, y }) == knob)
                        ++reached;

            EXPECT_EQ (reached, covered ? 0 : area.getWidth() * area.getHeight())
                << tc.source << " " << knob->getBounds().toString();
        }
    }
}

TEST_F (EditorWindowTest, TickLightsExactlyTheSelectedSlotWithoutCallbacks)
{
    editor_testing::ClickCounter counter;

    for (auto& b : editor->slotButtons)
        b.addListener (&counter);

    // Every slot is lit first, so the tick has to switch off all but one.
    for (auto& b : editor->slotButtons)
        b.setToggleState (true, juce::dontSendNotification);

    // Set directly on the window, so the curve display keeps its own selection of 0.
    editor->selectedFilter = 13;
    tick();

    for (int i = 0; i < zelkor::kNumSlots; ++i)
        EXPECT_EQ (editor->slotButtons[(size_t) i].getToggleState(), i == 13) << i;

    // The tick changes toggles without notification, so no listener hears a click.
    EXPECT_EQ (counter.clicks, 0);
    EXPECT_EQ (editor->selectedFilter, 13);
    EXPECT_EQ (editor->curveDisplay.selectedFilter, 0);

    // Listeners come off before the counter goes out of scope.
    for (auto& b : editor->slotButtons)
        b.removeListener (&counter);
}

TEST_F (EditorWindowTest, TickTakesTheAnalogFlagFromTheSnapshotWhenThereIsOne)
{
    editor->selectedFilter = 2;
    // The flag is set on slot 2 in the processor's tree and published as the snapshot the tick
    // reads for the selected slot.
    livePaths (processor).getChild (2).setProperty ("analog", true, nullptr);
    processor.publishSnapshot();
    tick();
    EXPECT_TRUE (editor->analogToggle.getToggleState());

    livePaths (processor).getChild (2).setProperty ("analog", false, nullptr);
    processor.publishSnapshot();
    tick();
    EXPECT_FALSE (editor->analogToggle.getToggleState());

    // No snapshot, or none for the slot: the toggle keeps its state.
    editor->analogToggle.setToggleState (true, juce::dontSendNotification);
    // Storing an empty pointer leaves no snapshot at all.
    std::atomic_store (&processor.snapshot, std::shared_ptr<const std::vector<zelkor::FilterDef>>());
    tick();
    EXPECT_TRUE (editor->analogToggle.getToggleState());

    // A snapshot of only 2 filters has no entry for slot 2.
    std::atomic_store (&processor.snapshot,
                       std::shared_ptr<const std::vector<zelkor::FilterDef>> (
                           std::make_shared<std::vector<zelkor::FilterDef>> (2)));
    tick();
    EXPECT_TRUE (editor->analogToggle.getToggleState());
}

TEST_F (EditorWindowTest, ReopeningStartsAtSlotOne)
{
    // Clicking a slot selects it in the window.
    editor->slotButtons[6].onClick();
    EXPECT_EQ (editor->selectedFilter, 6);

    closeEditor();
    openEditor();

    // A new window starts at slot 0, whatever the closed one showed.
    EXPECT_EQ (editor->selectedFilter, 0);
    EXPECT_EQ (editor->curveDisplay.selectedFilter, 0);
    EXPECT_TRUE (editor->slotButtons[0].getToggleState());
    for (int i = 1; i < zelkor::kNumSlots; ++i)
        EXPECT_FALSE (editor->slotButtons[(size_t) i].getToggleState());
}

TEST_F (EditorWindowTest, TheProcessorOpensThisWindowManyTimes)
{
    // Closes the fixture's window so the processor holds none before each create.
    closeEditor();

    for (int i = 0; i < 3; ++i)
    {
        auto* opened = processor.createEditorIfNeeded();
        ASSERT_NE (dynamic_cast<KRZelkorAudioProcessorEditor*> (opened), nullptr);
        EXPECT_EQ (processor.getActiveEditor(), opened);
        // Each window is announced as being deleted before it is freed, in the order the fixture
        // uses.
        processor.editorBeingDeleted (opened);
        delete opened;
    }
}
