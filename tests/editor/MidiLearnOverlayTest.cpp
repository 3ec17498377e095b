// The learn overlay on its own: its panel at the window's sizes, what it says and
// which button it offers at each learn step, how a click becomes a mapping, and
// what it paints. The manager is the processor's own, driven as the audio thread
// and its timer would drive it.

#include "MidiLearnComponent.h"
#include "FaceLayout.h"
#include "PluginProcessor.h"

#include "support/ImageHelpers.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::sameImages;

using State = MidiLearnManager::LearnState;
using juce::Rectangle;

// Builds a left-button press with click count 1 at pos. Component c serves as both the event and
// originator component, and pos is also the mouse-down position.
juce::MouseEvent clickAt (juce::Component& c, juce::Point<float> pos)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pos, now, 1, false);
}

// Runs the message loop for 30 ms so that callbacks queued with callAsync, and other posted
// messages, get delivered.
void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

// Scales a rectangle from the 1800 x 1200 design canvas to the window, rounding x, y, width and
// height each on its own. At 990 x 660 the factor is 0.55, so x = 100 maps to 55.
juce::Rectangle<int> scaledToWindow (juce::Rectangle<float> r, int w, int h)
{
    const auto sx = (float) w / 1800.0f;
    const auto sy = (float) h / 1200.0f;
    return { juce::roundToInt (r.getX() * sx), juce::roundToInt (r.getY() * sy),
             juce::roundToInt (r.getWidth() * sx), juce::roundToInt (r.getHeight() * sy) };
}

// Paints over an opaque white face, so the dimming shows as a grey.
juce::Image paintOverWhite (juce::Component& c, bool withChildren)
{
    // The image starts fully transparent, and the white fill makes it opaque before the overlay
    // paints over it.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    // With children the buttons are painted too. Without them only the overlay's own paint runs.
    if (withChildren)
        c.paintEntireComponent (g, false);
    else
        c.paint (g);

    return image;
}


// The pixel must be opaque, and each channel must lie within tolerance of level. SCOPED_TRACE
// labels any failure with `where`.
void expectGrey (const juce::Image& image, int x, int y, int level, int tolerance, const char* where)
{
    const auto c = image.getPixelAt (x, y);
    SCOPED_TRACE (where);
    EXPECT_EQ (c.getAlpha(), 255);
    EXPECT_NEAR (c.getRed(), level, tolerance);
    EXPECT_NEAR (c.getGreen(), level, tolerance);
    EXPECT_NEAR (c.getBlue(), level, tolerance);
}

// Rows of `area` that hold any pixel differing from the panel fill.
juce::Range<int> inkRows (const juce::Image& image, Rectangle<int> area)
{
    // Scanning stops at the first differing pixel in each row. The result is the half-open range
    // from the first to past the last such row, or an empty range when no row differs. The
    // compared colour is the panel fill used in the hand-drawn panel below.
    int top = -1, bottom = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != juce::Colour (0xFF1C1C1Cu))
            {
                if (top < 0)
                    top = y;

                bottom = y + 1;
                break;
            }

    return top < 0 ? juce::Range<int>() : juce::Range<int> (top, bottom);
}

class MidiLearnOverlayTest : public ::testing::Test
{
protected:
    // Each test gets a fresh processor, and the manager under test is that processor's own
    // midiLearn.
    KRZelkorAudioProcessor processor;
    MidiLearnManager& manager = processor.midiLearn;
    // Records every point that a lookup was asked about, so tests can check whether the overlay
    // asked and with which point.
    std::vector<juce::Point<int>> askedPoints;

    // An unknown id yields an empty name. That is how the mapped text can start with a bare " is
    // now mapped".
    juce::String nameOf (const juce::String& id)
    {
        if (auto* p = processor.apvts.getParameter (id))
            return p->getName (256);

        return {};
    }

    // The window defaults to 990 x 660. Parameter names are lent to the overlay through nameOf.
    std::unique_ptr<MidiLearnOverlay> makeOverlay (std::function<juce::String (juce::Point<int>)> finder,
                                                  int w = 990, int h = 660)
    {
        auto overlay = std::make_unique<MidiLearnOverlay> (manager, std::move (finder),
                                                           [this] (const juce::String& id) { return nameOf (id); });
        overlay->setBounds (0, 0, w, h);
        return overlay;
    }

    // A controller arrives on the audio thread, then the manager's timer takes it over.
    void touchController (int cc, int channel, int value = 100)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 0);
        // Calling timerCallback directly makes the captured controller take effect before this
        // method returns.
        manager.processMidi (midi);
        manager.timerCallback();
    }

    // Learns `id` for the controller from start to end, as the user would.
    void learn (const juce::String& id, int cc, int channel)
    {
        manager.beginLearn();
        touchController (cc, channel);
        manager.assignLearnedCC (id);
        manager.stopLearn();
    }
};

//==============================================================================
TEST_F (MidiLearnOverlayTest, PanelTextAreaButtonsAndTextHeightAtTheWindowSizes)
{
    struct Case
    {
        int w, h;
        Rectangle<int> panel, textArea, buttons;
        float textHeight;
    };

    // Each case gives a window size with the panel, text area and button bounds and the text
    // height expected at that size.
    const Case cases[] = {
        { 990, 660, { 223, 39, 544, 120 }, { 247, 55, 496, 44 }, { 440, 115, 110, 30 }, 19.2f },
        { 720, 480, { 162, 28, 396, 120 }, { 186, 44, 348, 44 }, { 305, 104, 110, 30 }, 19.2f },
        { 1800, 1200, { 580, 72, 640, 200 }, { 604, 88, 592, 124 }, { 845, 228, 110, 30 }, 22.0f },
    };

    // Puts the manager into waiting for a controller, so the panel shows its first prompt.
    manager.beginLearn();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        auto overlay = makeOverlay ({}, c.w, c.h);

        EXPECT_EQ (overlay->panelBounds(), c.panel);
        // OK and Cancel share the same bounds. The learn steps below show at most one of them at a
        // time.
        EXPECT_EQ (overlay->okButton.getBounds(), c.buttons);
        EXPECT_EQ (overlay->cancelButton.getBounds(), c.buttons);

        // The panel's own drawing, made by hand from the expected measures.
        juce::Image expected (juce::Image::ARGB, c.w, c.h, true);
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colours::white);
            // Dims the white face before the panel is drawn over it.
            g.fillAll (juce::Colour (0xB8000000u));
            g.setColour (juce::Colour (0xFF1C1C1Cu));
            g.fillRoundedRectangle (c.panel.toFloat(), 10.0f);
            g.setColour (juce::Colour (0x40FFFFFFu));
            g.drawRoundedRectangle (c.panel.toFloat(), 10.0f, 1.5f);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (c.textHeight));
            // The text is centred in its area and may wrap to at most three lines.
            g.drawFittedText ("Touch a MIDI control to begin", c.textArea, juce::Justification::centred, 3);
        }

        EXPECT_TRUE (sameImages (paintOverWhite (*overlay, false), expected));
    }
}

TEST_F (MidiLearnOverlayTest, TextAndButtonFollowEachLearnStep)
{
    auto overlay = makeOverlay ({});
    // Refreshes the overlay on every state change, as the window would.
    manager.onStateChanged = [&] { overlay->updateButtons(); };

    const auto expectStep = [&] (State state, const juce::String& text, bool ok, bool cancel)
    {
        EXPECT_EQ (manager.learnState, state);
        EXPECT_EQ (overlay->currentText(), text);
        EXPECT_EQ (overlay->okButton.isVisible(), ok);
        EXPECT_EQ (overlay->cancelButton.isVisible(), cancel);
    };

    {
        SCOPED_TRACE ("idle");
        expectStep (State::idle, {}, false, false);
    }
    {
        SCOPED_TRACE ("waiting for a controller");
        manager.beginLearn();
        expectStep (State::waitingForCC, "Touch a MIDI control to begin", false, true);
    }
    {
        SCOPED_TRACE ("waiting for a control");
        touchController (7, 1);
        expectStep (State::waitingForControl, "Now touch a control in the plugin", false, true);
    }
    {
        SCOPED_TRACE ("mapped");
        manager.assignLearnedCC ("mix");
        // The mapped text is the parameter's name, the CC number, two spaces, then the channel in
        // brackets.
        expectStep (State::mapped, juce::String ("Mix") + " is now mapped to CC " + "7" + "  (Ch " + "1" + ")",
                    true, false);
    }
    {
        SCOPED_TRACE ("learning again");
        manager.beginLearn();
        expectStep (State::waitingForCC, "Touch a MIDI control to begin", false, true);
    }
    {
        SCOPED_TRACE ("stopped");
        manager.stopLearn();
        expectStep (State::idle, {}, false, false);
    }

    // The hook refers to this test's local overlay, so it is removed before that overlay is
    // destroyed.
    manager.onStateChanged = nullptr;
}

// An overlay built after the manager has moved on shows the current step, without waiting for any
// state-change call.
TEST_F (MidiLearnOverlayTest, OverlayMadeMidwayShowsTheStepAtOnce)
{
    manager.beginLearn();
    touchController (20, 3);

    const auto overlay = makeOverlay ({});
    EXPECT_EQ (overlay->currentText(), "Now touch a control in the plugin");
    EXPECT_TRUE (overlay->cancelButton.isVisible());
    EXPECT_FALSE (overlay->okButton.isVisible());
}

TEST_F (MidiLearnOverlayTest, MappedTextNamesTheParameterOrItsID)
{
    struct Case
    {
        const char* id;
        bool lendNames;
        const char* text;
    };

    // With names lent, the parameter's name is shown, and an unknown id leaves the name empty.
    // With getParamName cleared, the raw id is shown.
    const Case cases[] = {
        { "bypass", true, "Bypass is now mapped to CC 64  (Ch 2)" },
        { "morph_rate_hz", false, "morph_rate_hz is now mapped to CC 64  (Ch 2)" },
        { "no_such_param", true, " is now mapped to CC 64  (Ch 2)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        manager.beginLearn();
        touchController (64, 2);
        manager.assignLearnedCC (c.id);

        auto overlay = makeOverlay ({});

        if (! c.lendNames)
            overlay->getParamName = nullptr;

        EXPECT_EQ (overlay->currentText(), c.text);
    }
}

TEST_F (MidiLearnOverlayTest, BypassResultFitsOnOneLine)
{
    manager.beginLearn();
    touchController (64, 2);
    manager.assignLearnedCC ("bypass");

    const auto overlay = makeOverlay ({});
    const auto image = paintOverWhite (*overlay, false);
    const Rectangle<int> textArea (247, 55, 496, 44);

    const auto rows = inkRows (image, textArea);
    ASSERT_FALSE (rows.isEmpty());
    // One line of 19.2-high text, centred in the 44-pixel area; a second line would double it.
    EXPECT_LT (rows.getLength(), 24);
    // The midpoint of the inked rows must lie within 3 pixels of the text area's centre row, which
    // is 77.
    EXPECT_NEAR ((rows.getStart() + rows.getEnd()) / 2, textArea.getCentreY(), 3);
    // Nothing but the text is drawn between the outline and the button.
    EXPECT_TRUE (inkRows (image, { 224 + 12, textArea.getBottom(), 544 - 24, 115 - textArea.getBottom() }).isEmpty());
}

//==============================================================================
// A face with a few of the window's controls at 990 x 660, a cover over the free-rate
// knob, and the lent lookup that tests the learnable ones in order, by bounds alone.
class OverlayOnFace : public MidiLearnOverlayTest
{
protected:
    // All of these are plain components, which stand only for bounds. filterTypeSelector and
    // hzKnobCover are absent from the learnable list, so the lookup finds nothing on them.
    juce::Component face, hzKnob, mixKnob, bypassButton, filterTypeSelector, hzKnobCover;
    std::vector<std::pair<juce::Component*, juce::String>> learnable {
        { &hzKnob, "morph_rate_hz" }, { &mixKnob, "mix" }, { &bypassButton, "bypass" }
    };

    void SetUp() override
    {
        face.setBounds (0, 0, 990, 660);
        face.setVisible (true);
        const std::pair<juce::Component*, juce::Rectangle<float>> placed[] = {
            { &hzKnob, zelkor::face::Knob_Right },         { &mixKnob, zelkor::face::Knob_MIX },
            { &bypassButton, zelkor::face::Btn_Bypass },   { &filterTypeSelector, zelkor::face::Btn_Filter },
            { &hzKnobCover, zelkor::face::kHzKnobCover },
        };

        for (const auto& [c, r] : placed)
        {
            c->setBounds (scaledToWindow (r, 990, 660));
            face.addAndMakeVisible (c);
        }

        // The free-rate knob is hidden under its cover, but it keeps its bounds, and those bounds
        // are all the lookup checks.
        hzKnob.setVisible (false);
    }

    // Returns the first learnable component whose bounds contain p, or empty when none does.
    // Visibility and stacking play no part.
    juce::String findParamAt (juce::Point<int> p)
    {
        askedPoints.push_back (p);

        for (const auto& [c, id] : learnable)
            if (c->getBounds().contains (p))
                return id;

        return {};
    }

    std::unique_ptr<MidiLearnOverlay> makeFaceOverlay()
    {
        auto overlay = makeOverlay ([this] (juce::Point<int> p) { return findParamAt (p); });
        // Added last and brought to the front, the overlay sits on top of every control in the
        // face's hit test.
        face.addAndMakeVisible (*overlay);
        overlay->toFront (false);
        return overlay;
    }
};

TEST_F (OverlayOnFace, ClickOnALearnableControlMapsTheCapturedController)
{
    // A mapping learnt earlier for "morph" shows that the new mapping is appended after it rather
    // than replacing it.
    learn ("morph", 1, 1);
    auto overlay = makeFaceOverlay();
    int stateChanges = 0;
    manager.onStateChanged = [&] { ++stateChanges; overlay->updateButtons(); };

    manager.beginLearn();
    touchController (7, 1);
    // The count restarts here, so only the change caused by the click is counted.
    stateChanges = 0;

    // The overlay covers the face: every click meant for the knob reaches the overlay.
    const auto knobCentre = mixKnob.getBounds().getCentre();
    EXPECT_EQ (face.getComponentAt (knobCentre), overlay.get());

    // Calls mouseDown directly, as the click on the knob's centre would reach the overlay.
    overlay->mouseDown (clickAt (*overlay, knobCentre.toFloat()));

    EXPECT_EQ (manager.learnState, State::mapped);
    EXPECT_EQ (stateChanges, 1);
    ASSERT_EQ (manager.getMappings().size(), 2u);
    EXPECT_EQ (manager.getMappings()[0].paramID, "morph");
    EXPECT_EQ (manager.getMappings()[1].cc, 7);
    EXPECT_EQ (manager.getMappings()[1].channel, 1);
    EXPECT_EQ (manager.getMappings()[1].paramID, "mix");
    EXPECT_EQ (overlay->currentText(), "Mix is now mapped to CC 7  (Ch 1)");
    EXPECT_TRUE (overlay->okButton.isVisible());
    EXPECT_FALSE (overlay->cancelButton.isVisible());

    // A further click while mapped changes nothing.
    overlay->mouseDown (clickAt (*overlay, bypassButton.getBounds().getCentre().toFloat()));
    EXPECT_EQ (manager.getMappings().back().paramID, "mix");
    EXPECT_EQ (stateChanges, 1);

    manager.onStateChanged = nullptr;
}

TEST_F (OverlayOnFace, ClicksThatMapNothing)
{
    struct Case
    {
        const char* name;
        juce::Point<float> where;
        bool captureFirst;
    };

    // The first two cases click where the lookup finds no id. The third clicks a learnable control
    // while the manager still waits for a controller.
    const Case cases[] = {
        { "a control that cannot be learnt", filterTypeSelector.getBounds().getCentre().toFloat(), true },
        { "an empty place", { 20.0f, 640.0f }, true },
        { "a learnable control before any controller came", mixKnob.getBounds().getCentre().toFloat(), false },
    };

    auto overlay = makeFaceOverlay();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        manager.beginLearn();

        if (c.captureFirst)
            touchController (7, 1);

        const auto stateBefore = manager.learnState;
        overlay->mouseDown (clickAt (*overlay, c.where));

        EXPECT_EQ (manager.learnState, stateBefore);
        EXPECT_TRUE (manager.getMappings().empty());
        // A click that maps nothing also leaves no learnt parameter behind.
        EXPECT_TRUE (manager.learnedParamID.isEmpty());
    }
}

TEST_F (OverlayOnFace, CoveredHiddenFreeRateKnobIsStillLearnt)
{
    auto overlay = makeFaceOverlay();
    manager.beginLearn();
    touchController (21, 5);

    const auto p = hzKnob.getBounds().getCentre();
    // The click lands on the cover, and the lookup still resolves it to the hidden knob beneath.
    ASSERT_TRUE (hzKnobCover.getBounds().contains (p));
    overlay->mouseDown (clickAt (*overlay, p.toFloat()));

    ASSERT_EQ (manager.getMappings().size(), 1u);
    EXPECT_EQ (manager.getMappings()[0].paramID, "morph_rate_hz");
    EXPECT_EQ (manager.getMappings()[0].cc, 21);
    EXPECT_EQ (manager.getMappings()[0].channel, 5);
}

TEST_F (MidiLearnOverlayTest, PanelEdgesAndTheLookupPoint)
{
    // A lookup that finds "mix" everywhere, so only the panel test decides.
    auto overlay = makeOverlay ([this] (juce::Point<int> p) { askedPoints.push_back (p); return juce::String ("mix"); });
    const auto panel = overlay->panelBounds();

    struct Case
    {
        juce::Point<float> where;
        bool maps;
    };

    // Points inside the panel map nothing and never reach the lookup. These include its top-left
    // pixel and the pixel just inside its bottom-right. One pixel left of the top-left, and the
    // bottom-right corner itself, lie outside the half-open rectangle and map. A fractional point
    // is rounded before the lookup, so (300.6, 400.4) is asked as (301, 400).
    const Case cases[] = {
        { panel.getCentre().toFloat(), false },
        { panel.getTopLeft().toFloat(), false },
        { panel.getBottomRight().toFloat() - juce::Point<float> (1.0f, 1.0f), false },
        { panel.getTopLeft().toFloat() - juce::Point<float> (1.0f, 0.0f), true },
        { panel.getBottomRight().toFloat(), true },
        { { 300.6f, 400.4f }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where.toString());
        // Every case starts with no mappings and no recorded points, so one case's mapping cannot
        // hide another's.
        manager.clearAllMappings();
        askedPoints.clear();
        manager.beginLearn();
        touchController (7, 1);
        overlay->mouseDown (clickAt (*overlay, c.where));

        EXPECT_EQ (manager.getMappings().size(), c.maps ? 1u : 0u);
        EXPECT_EQ (manager.learnState, c.maps ? State::mapped : State::waitingForControl);

        if (c.maps)
        {
            ASSERT_EQ (askedPoints.size(), 1u);
            EXPECT_EQ (askedPoints[0], c.where.roundToInt());
        }
        else
        {
            EXPECT_TRUE (askedPoints.empty());
        }
    }

    // Without a lookup, a click is simply ignored.
    manager.clearAllMappings();
    manager.beginLearn();
    touchController (7, 1);
    // With the lookup cleared, a click outside the panel must not change the step.
    overlay->findParamAt = nullptr;
    overlay->mouseDown (clickAt (*overlay, { 20.0f, 600.0f }));
    EXPECT_EQ (manager.learnState, State::waitingForControl);
    EXPECT_EQ (manager.getMappings().size(), 0u);
}

//==============================================================================
// The editor's part, reduced to what the buttons rely on: a learn-state change
// refreshes the overlay, or deletes it when idle, one message-loop turn later.
class OverlayWithDeferredRefresh : public MidiLearnOverlayTest
{
protected:
    juce::Component window;
    // The overlay is held by pointer so that the deferred refresh can delete it.
    std::unique_ptr<MidiLearnOverlay> overlay;

    void SetUp() override
    {
        window.setBounds (0, 0, 990, 660);
        manager.beginLearn();
        overlay = makeOverlay ({});
        window.addAndMakeVisible (*overlay);
        // Each state change posts its work to the message loop. The SafePointer skips that work if
        // the window has gone, and the null check skips it once the overlay has been deleted.
        manager.onStateChanged = [this]
        {
            juce::MessageManager::callAsync ([this, safe = juce::Component::SafePointer<juce::Component> (&window)]
            {
                if (safe == nullptr || overlay == nullptr)
                    return;

                if (manager.learnState == State::idle)
                    overlay.reset();
                else
                    overlay->updateButtons();
            });
        };
    }

    // The hook is cleared first so that nothing new is queued. Pumping then lets already queued
    // callbacks, which capture this fixture, run while it is still alive.
    void TearDown() override
    {
        manager.onStateChanged = nullptr;
        pump();
    }
};

TEST_F (OverlayWithDeferredRefresh, CancelWhileWaitingForAControllerKeepsTheMappings)
{
    learn ("mix", 7, 1);
    learn ("bypass", 64, 2);
    const auto before = manager.getMappings();
    manager.beginLearn();
    // Lets the refresh queued by beginLearn run before the button is checked.
    pump();
    ASSERT_NE (overlay, nullptr);
    ASSERT_TRUE (overlay->cancelButton.isVisible());

    // The button takes its own clicks.
    EXPECT_EQ (overlay->getComponentAt (overlay->cancelButton.getBounds().getCentre()), &overlay->cancelButton);

    // The click and the refresh it causes both go through the message loop, so the pump that
    // follows is needed before the result is checked.
    overlay->cancelButton.triggerClick();
    pump();

    EXPECT_EQ (manager.learnState, State::idle);
    // The idle state made the deferred callback delete the overlay.
    EXPECT_EQ (overlay, nullptr);
    ASSERT_EQ (manager.getMappings().size(), before.size());

    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (manager.getMappings()[i].cc, before[i].cc);
        EXPECT_EQ (manager.getMappings()[i].channel, before[i].channel);
        EXPECT_EQ (manager.getMappings()[i].paramID, before[i].paramID);
    }
}

TEST_F (OverlayWithDeferredRefresh, OkAfterMappingEndsLearning)
{
    touchController (7, 1);
    pump();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->currentText(), "Now touch a control in the plugin");

    // The new lookup finds "mix" everywhere, and (100, 500) lies outside the panel, so this click
    // maps.
    overlay->findParamAt = [] (juce::Point<int>) { return juce::String ("mix"); };
    overlay->mouseDown (clickAt (*overlay, { 100.0f, 500.0f }));
    pump();
    ASSERT_NE (overlay, nullptr);
    ASSERT_TRUE (overlay->okButton.isVisible());
    EXPECT_EQ (overlay->getComponentAt (overlay->okButton.getBounds().getCentre()), &overlay->okButton);

    overlay->okButton.triggerClick();
    pump();

    EXPECT_EQ (manager.learnState, State::idle);
    EXPECT_EQ (overlay, nullptr);
    ASSERT_EQ (manager.getMappings().size(), 1u);
    EXPECT_EQ (manager.getMappings()[0].paramID, "mix");
}

//==============================================================================
TEST_F (MidiLearnOverlayTest, ButtonsLookAndTakeTheMouse)
{
    manager.beginLearn();
    const auto overlay = makeOverlay ({});

    bool clicksHere = false, clicksOnChildren = false;
    // The overlay takes clicks itself and also lets its buttons take theirs.
    overlay->getInterceptsMouseClicks (clicksHere, clicksOnChildren);
    EXPECT_TRUE (clicksHere);
    EXPECT_TRUE (clicksOnChildren);

    for (auto* b : { &overlay->okButton, &overlay->cancelButton })
    {
        SCOPED_TRACE (b->getButtonText());
        EXPECT_EQ (b->getParentComponent(), overlay.get());
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), juce::Colours::white);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), juce::Colours::black);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOnId), juce::Colours::black);
        EXPECT_TRUE (b->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
        // The buttons use the default look and feel, not one set on a parent.
        EXPECT_EQ (&b->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    }

    EXPECT_EQ (overlay->okButton.getButtonText(), "OK");
    EXPECT_EQ (overlay->cancelButton.getButtonText(), "Cancel");
}

TEST_F (MidiLearnOverlayTest, PaintDimsTheFaceAndDrawsThePanel)
{
    manager.beginLearn();
    const auto overlay = makeOverlay ({});
    const auto image = paintOverWhite (*overlay, true);

    // White under black at alpha 0xB8 leaves 0x47.
    expectGrey (image, 5, 5, 0x47, 1, "dimmed corner");
    expectGrey (image, 989, 659, 0x47, 1, "dimmed far corner");
    expectGrey (image, 495, 300, 0x47, 1, "dimmed below the panel");

    // The panel's rounded corner leaves its very corner pixel dimmed.
    expectGrey (image, 223, 39, 0x47, 6, "outside the rounded corner");
    expectGrey (image, 235, 99, 0x1C, 0, "panel fill");
    expectGrey (image, 760, 99, 0x1C, 0, "panel fill near the right edge");

    // The outline is a faint white line on the panel's border, lighter than both sides.
    const auto outlineTop = image.getPixelAt (400, 39).getRed();
    const auto outlineLeft = image.getPixelAt (223, 99).getRed();
    // The outline must be brighter than the fill by more than 0x18, and darker than the dimmed
    // grey plus 0x30.
    EXPECT_GT (outlineTop, 0x1C + 0x18);
    EXPECT_GT (outlineLeft, 0x1C + 0x18);
    EXPECT_LT (outlineTop, 0x47 + 0x30);
    // One row inside the top edge, the panel shows plain fill.
    EXPECT_EQ (image.getPixelAt (400, 40), juce::Colour (0xFF1C1C1Cu));

    // Cancel: a white button with black text, at (440, 115, 110, 30).
    EXPECT_EQ (image.getPixelAt (445, 120), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (545, 140), juce::Colours::white);
    int darkestInButton = 255;

    // Scans the button's interior for its darkest red channel. The black label must push it below
    // 0x40.
    for (int y = 118; y < 142; ++y)
        for (int x = 445; x < 545; ++x)
            darkestInButton = juce::jmin (darkestInButton, (int) image.getPixelAt (x, y).getRed());

    EXPECT_LT (darkestInButton, 0x40);

    // The text is white somewhere in its area.
    int brightestInText = 0;

    // Scans the text area at (247, 55, 496, 44) for its brightest red channel.
    for (int y = 55; y < 99; ++y)
        for (int x = 247; x < 743; ++x)
            brightestInText = juce::jmax (brightestInText, (int) image.getPixelAt (x, y).getRed());

    EXPECT_GT (brightestInText, 0xF0);
}

TEST_F (MidiLearnOverlayTest, IdleOverlayDrawsNoTextAndNoButton)
{
    const auto overlay = makeOverlay ({});
    const auto image = paintOverWhite (*overlay, true);

    // Without beginLearn the manager is idle. The panel's interior, inset 12 pixels across and 2
    // pixels down to stay clear of the outline, must then hold nothing but the fill.
    const Rectangle<int> panelInside (223 + 12, 39 + 2, 544 - 24, 120 - 4);
    EXPECT_TRUE (inkRows (image, panelInside).isEmpty());
}

} // namespace
