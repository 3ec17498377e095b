/*
 * Builds the plug-in's editor. It loads the face images and filmstrips, binds knobs, selectors,
 * fields and the bypass button either to the processor's parameters or to the currently selected
 * filter slot, and places every control from face coordinates on an 1800×1200 design scaled to the
 * window. A 33 ms timer polls the processor's snapshot, live morph position and morph source to
 * refresh the slot buttons, the analog toggle, the fields and selectors, and the covers over
 * controls the chosen source does not use. The slot buttons and the curve display set
 * selectedFilter, which the Q, gain, filter type and analog edits target. MIDI learn adds an
 * overlay and removes it asynchronously once the manager is idle.
 */
#include "PluginEditor.h"

#include "FaceLayout.h"
#include "FrameworkDisplay.h"
#include "OnScreen.h"
#include "StateReader.h"

#include <limits>

namespace
{
// Each product is rounded on its own: the width comes from the scaled width,
// not from the difference of two rounded edges.
juce::Rectangle<int> scaleFaceRect (juce::Rectangle<float> r, float sx, float sy)
{
    // With a scale of 1, a rect at x 10.4 and width 10.4 gets width 10, while rounding its edges
    // (10 and 21) would give 11.
    return { juce::roundToInt (r.getX() * sx), juce::roundToInt (r.getY() * sy),
             juce::roundToInt (r.getWidth() * sx), juce::roundToInt (r.getHeight() * sy) };
}

juce::Rectangle<float> curveDisplayFaceRect()
{
    const auto& s = zelkor::face::kScreen;
    const auto w = s.getWidth();
    const auto h = s.getHeight();
    // Shrinks the screen area to 90% each way and centres it, so each side moves in by 5%: a
    // 1000-wide screen gives 900 wide, starting 50 in.
    return { s.getX() + (w - 0.9f * w) * 0.5f, s.getY() + (h - 0.9f * h) * 0.5f, 0.9f * w, 0.9f * h };
}

constexpr float kMinQ = 0.1f;
constexpr float kMaxQ = 18.0f;
constexpr float kMinGain = -24.0f;
constexpr float kMaxGain = 24.0f;
} // namespace

KRZelkorAudioProcessorEditor::KRZelkorAudioProcessorEditor (KRZelkorAudioProcessor& p)
    : juce::AudioProcessorEditor (&p),
      processorRef (p),
      taskbar (p, p.apvts),
      positionMeter (p),
      curveDisplay (p)
{
    // An image that fails to load is simply skipped by paintFace's isValid checks.
    baseModelImage = zelkor::loadAsset ("base_model.png");
    shadowImage = zelkor::loadAsset ("shadow.png");

    knobLeftStrip.loadSplit ("Knob_Left_filmstrip");
    knobRightStrip.loadSplit ("Knob_Right_filmstrip");
    knobInStrip.loadSplit ("Knob_IN_filmstrip");
    knobMixStrip.loadSplit ("Knob_MIX_filmstrip");
    knobOutStrip.loadSplit ("Knob_OUT_filmstrip");

    sourceStrip.load ("Btn_Source_filmstrip.png", 3);
    directionStrip.load ("Btn_Direction_filmstrip.png", 3);
    easingStrip.load ("Btn_Easing_filmstrip.png", 3);
    filterStrip.load ("Btn_Filter_filmstrip.png", 7);
    rateStrip.load ("Btn_Rate_filmstrip.png", 20);

    // The strip files are numbered from 1, so slot 0 uses Btn_1.
    for (int i = 0; i < zelkor::kNumSlots; ++i)
        slotStrips[(size_t) i].load ("Btn_" + juce::String (i + 1) + "_filmstrip.png", 2);

    bypassStrip.load ("Btn_Bypass_filmstrip.png", 2);
    ledStrip.load ("LED_filmstrip.png", 2);
    ledPositionStrip.loadSplit ("LED_Position_filmstrip");

    auto& apvts = processorRef.apvts;

    addAndMakeVisible (curveDisplay);
    // A filter picked on the curve display becomes the selected slot here as well.
    curveDisplay.onFilterSelected = [this] (int slot) { filterSelectedOnDisplay (slot); };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // Each attachment is stored in a unique_ptr the editor owns, so the parameter binding lasts
    // exactly as long as the editor.
    auto wireKnob = [this, &apvts] (zelkor::FilmKnob& knob, const zelkor::Filmstrip& strip,
                                    const char* parameterID, std::unique_ptr<SliderAttachment>& attachment)
    {
        knob.strip = &strip;
        addAndMakeVisible (knob);
        attachment = std::make_unique<SliderAttachment> (apvts, parameterID, knob);
    };

    wireKnob (morphKnob, knobLeftStrip, "morph", morphAttachment);
    wireKnob (hzKnob, knobRightStrip, "morph_rate_hz", hzAttachment);
    wireKnob (inKnob, knobInStrip, "in_gain", inAttachment);
    wireKnob (mixKnob, knobMixStrip, "mix", mixAttachment);
    wireKnob (outKnob, knobOutStrip, "out_gain", outAttachment);

    // Drawn as horizontal faders, so they follow a sideways drag as well as a vertical one;
    // resized() makes the drag's scale the cap's drawn travel.
    for (auto* knob : { &inKnob, &mixKnob, &outKnob })
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    // The selector's index is written straight to the choice parameter, so each item list must
    // follow the parameter's choice order.
    wireChoiceSelector (sourceSelector, sourceStrip, "morph_source", { "Manual", "Auto (Sync)", "Auto (Free)" });
    wireChoiceSelector (directionSelector, directionStrip, "morph_direction", { "Forward", "Ping-Pong", "Backward" });
    wireChoiceSelector (easingSelector, easingStrip, "morph_easing", { "Linear", "Accelerate", "Decelerate" });
    wireChoiceSelector (rateSyncSelector, rateStrip, "morph_rate_sync",
                        { "32 Bars", "16 Bars", "8 Bars", "4 Bars", "2 Bars", "1 Bar", "1/2", "1/2D", "1/2T",
                          "1/4", "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16D", "1/16T", "1/32", "1/32T" });

    // Item 0, "None", means the slot is off; items 1 to 7 stand for filter types 0 to 6 (see
    // currentFilterTypeIndex and filterTypeChosen).
    filterTypeSelector.items = { "None", "Bell", "Low Shelf", "High Shelf", "Low Pass", "High Pass", "Band Pass", "Notch" };
    filterTypeSelector.strip = &filterStrip;
    filterTypeSelector.getIndex = [this] { return currentFilterTypeIndex(); };
    filterTypeSelector.onChoose = [this] (int itemIndex) { filterTypeChosen (itemIndex); };
    addAndMakeVisible (filterTypeSelector);

    for (auto* selector : { &sourceSelector, &directionSelector, &easingSelector, &filterTypeSelector, &rateSyncSelector })
        selector->setLookAndFeel (&selectorLookAndFeel);

    for (int i = 0; i < zelkor::kNumSlots; ++i)
    {
        auto& button = slotButtons[(size_t) i];
        button.strip = &slotStrips[(size_t) i];
        // Clicks do not toggle the buttons themselves; slotButtonClicked lights exactly one.
        button.setClickingTogglesState (false);
        button.onClick = [this, i] { slotButtonClicked (i); };
        addAndMakeVisible (button);
    }

    slotButtons[(size_t) selectedFilter].setToggleState (true, juce::dontSendNotification);

    analogToggle.onClick = [this] { analogToggleClicked(); };
    addAndMakeVisible (analogToggle);

    // Q and gain show the selected slot's point at the live morph position, and edits shift every
    // point of that slot through setSelectedQ and setSelectedGain.
    qField.minValue = kMinQ;
    qField.maxValue = kMaxQ;
    qField.formatValue = [] (float v) { return zelkor::GreenField::fixedText (v, 2) + " Q"; };
    qField.getValue = [this] { return selectedLivePoint().q; };
    qField.setValue = [this] (float v) { setSelectedQ (v); };
    addAndMakeVisible (qField);

    gainField.minValue = kMinGain;
    gainField.maxValue = kMaxGain;
    gainField.formatValue = [] (float v) { return zelkor::GreenField::fixedText (v, 1) + " dB"; };
    gainField.getValue = [this] { return selectedLivePoint().gain; };
    gainField.setValue = [this] (float v) { setSelectedGain (v); };
    addAndMakeVisible (gainField);

    auto bindParameterField = [this, &apvts] (zelkor::GreenField& field, const char* parameterID,
                                              std::function<juce::String (float)> formatter)
    {
        // The result is used unchecked, so each ID must name a parameter of apvts. The field works
        // in the parameter's real units and converts to and from 0..1 on each read and write.
        auto* param = apvts.getParameter (parameterID);
        const auto& range = param->getNormalisableRange();
        field.minValue = range.start;
        field.maxValue = range.end;
        field.drawBackground = false;
        field.formatValue = std::move (formatter);
        field.getValue = [param] { return param->convertFrom0to1 (param->getValue()); };
        field.setValue = [param] (float v) { param->setValueNotifyingHost (param->convertTo0to1 (v)); };
        addAndMakeVisible (field);
    };

    auto oneDecimal = [] (float v) { return zelkor::GreenField::fixedText (v, 1); };
    bindParameterField (inField, "in_gain", oneDecimal);
    bindParameterField (outField, "out_gain", oneDecimal);
    // Mix is shown as a whole number.
    bindParameterField (mixField, "mix", [] (float v) { return juce::String (juce::roundToInt (v)); });
    bindParameterField (hzField, "morph_rate_hz", [] (float v) { return zelkor::GreenField::fixedText (v, 2); });

    // The morph field shows where the morph really stands, and writes the manual position.
    morphField.drawBackground = false;
    morphField.minValue = 0.0f;
    morphField.maxValue = 100.0f;
    auto* morphParam = apvts.getParameter ("morph");
    morphField.formatValue = [] (float v) { return juce::String (juce::roundToInt (v)) + "%"; };
    // liveMorph runs 0..1, so multiplying by 100 matches the field's 0..100 range.
    morphField.getValue = [this] { return 100.0f * processorRef.liveMorph.load(); };
    morphField.setValue = [morphParam] (float v)
    {
        // The typed percent is divided by 100 before being normalised into the morph parameter's
        // range.
        morphParam->setValueNotifyingHost (morphParam->convertTo0to1 (v / 100.0f));
    };
    // Drags and the wheel move the manual position from itself: the live one is shaped
    // by direction and easing, so stepping from it would jump back and forth.
    morphField.getGestureValue = [morphParam] { return 100.0f * morphParam->convertFrom0to1 (morphParam->getValue()); };
    addAndMakeVisible (morphField);

    bypassButton.strip = &bypassStrip;
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, "bypass",
                                                                                              bypassButton);

    positionMeter.strip = &ledPositionStrip;
    addAndMakeVisible (positionMeter);

    addAndMakeVisible (taskbar.prevButton);
    addAndMakeVisible (taskbar.presetBox);
    addAndMakeVisible (taskbar.nextButton);
    addAndMakeVisible (taskbar.menuButton);

    taskbar.onMidiLearn = [this] { startMidiLearn(); };
    taskbar.onClearMidiMappings = [this] { processorRef.midiLearn.clearAllMappings(); };

    // Whether each cover shows depends on the morph source and is decided in timerCallback.
    hzKnobCover.isRound = true;
    morphKnobCover.isRound = true;
    addAndMakeVisible (rateCover);
    addAndMakeVisible (hzKnobCover);
    addAndMakeVisible (hzValCover);
    addAndMakeVisible (morphKnobCover);

    // 1.5 matches both 990×660 and the 1800×1200 design, and both size limits keep that 3:2 ratio.
    sizeConstrainer.setFixedAspectRatio (1.5);
    sizeConstrainer.setSizeLimits (720, 480, 1800, 1200);
    setConstrainer (&sizeConstrainer);
    setResizable (true, true);

    // The opening size is 55% of the design size.
    setSize (990, 660);
    // A 33 ms period gives roughly 30 ticks per second.
    startTimer (33);
}

KRZelkorAudioProcessorEditor::~KRZelkorAudioProcessorEditor()
{
    // First, so that no learn-state change reaches a window being taken down.
    processorRef.midiLearn.onStateChanged = nullptr;

    // The selectors must not keep pointing at selectorLookAndFeel once the editor is torn down.
    for (auto* selector : { &sourceSelector, &directionSelector, &easingSelector, &filterTypeSelector, &rateSyncSelector })
        selector->setLookAndFeel (nullptr);

    setConstrainer (nullptr);
}

//==============================================================================
void KRZelkorAudioProcessorEditor::wireChoiceSelector (zelkor::FilmSelector& selector, zelkor::Filmstrip& strip,
                                                       const juce::String& parameterID, juce::StringArray items)
{
    selector.items = items;
    selector.strip = &strip;

    // The cast gives null if the parameter is missing or is not a choice; the selector then shows
    // index 0 and ignores choices.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processorRef.apvts.getParameter (parameterID));

    selector.getIndex = [choice] { return choice != nullptr ? choice->getIndex() : 0; };
    selector.onChoose = [choice] (int index)
    {
        if (choice != nullptr)
            choice->setValueNotifyingHost (choice->convertTo0to1 ((float) index));
    };

    addAndMakeVisible (selector);
}

//==============================================================================
void KRZelkorAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The face only changes with the window's size, but scaling it resamples every
    // pixel: draw it once per size and copy it from then on. A context that scales
    // (a host's display scale) gets the face drawn directly at its own resolution.
    if (! paintCaching || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        paintFace (g);
        return;
    }

    // The key holds the size and the image data of each asset, so a resize or a different asset
    // image redraws the cache.
    const FaceKey key { getWidth(), getHeight(), baseModelImage.getPixelData(), shadowImage.getPixelData(),
                        ledStrip.images[0].getPixelData() };

    if (faceImage.isNull() || key != faceKey)
    {
        // An opaque RGB image is enough because paintFace fills the whole area black first. jmax
        // avoids a zero-sized image when the editor has no size yet.
        faceImage = juce::Image (juce::Image::RGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), false);
        juce::Graphics cacheContext (faceImage);
        paintFace (cacheContext);
        faceKey = key;
    }

    g.drawImageAt (faceImage, 0, 0);
}

void KRZelkorAudioProcessorEditor::paintFace (juce::Graphics& g)
{
    // This opaque fill also covers any area that a missing or transparent image leaves empty.
    g.fillAll (juce::Colour (0xFF000000));

    // Maps design coordinates onto the window: a 990 px width gives sx = 0.55.
    const auto sx = (float) getWidth() / 1800.0f;
    const auto sy = (float) getHeight() / 1200.0f;
    const auto transform = juce::AffineTransform::scale (sx, sy);

    if (baseModelImage.isValid())
        g.drawImageTransformed (baseModelImage, transform);

    // The LED is drawn between the base and the shadow, so the shadow lies over it.
    ledStrip.draw (g, 1, scaleFaceRect (zelkor::face::LED, sx, sy).toFloat());

    if (shadowImage.isValid())
        g.drawImageTransformed (shadowImage, transform);

    const auto nameArea = scaleFaceRect (zelkor::face::kPresetName, sx, sy);
    g.setColour (juce::Colour (0xFF101012));
    // The preset name box gets a corner radius of 22% of its height.
    g.fillRoundedRectangle (nameArea.toFloat().reduced (2.0f), 0.22f * (float) nameArea.getHeight());
}

void KRZelkorAudioProcessorEditor::setPaintCaching (bool shouldCache)
{
    paintCaching = shouldCache;
    curveDisplay.paintCaching = shouldCache;
    // Drops the cached face so the next paint follows the new setting.
    faceImage = {};
    repaint();
}

void KRZelkorAudioProcessorEditor::resized()
{
    namespace face = zelkor::face;

    const auto w = getWidth();
    const auto h = getHeight();
    const auto sx = (float) w / 1800.0f;
    const auto sy = (float) h / 1200.0f;

    auto place = [sx, sy] (juce::Component& c, juce::Rectangle<float> r) { c.setBounds (scaleFaceRect (r, sx, sy)); };

    place (curveDisplay, curveDisplayFaceRect());

    place (morphKnob, face::Knob_Left);
    place (hzKnob, face::Knob_Right);
    place (inKnob, face::Knob_IN);
    place (mixKnob, face::Knob_MIX);
    place (outKnob, face::Knob_OUT);

    // The cap stays under the pointer: a drag across the cap's whole drawn travel
    // sweeps the whole range.
    for (auto [knob, r] : { std::pair { &inKnob, face::Knob_IN }, std::pair { &mixKnob, face::Knob_MIX },
                            std::pair { &outKnob, face::Knob_OUT } })
        knob->setMouseDragSensitivity (juce::jmax (1, juce::roundToInt ((float) knob->getWidth()
                                                                          * (1.0f - 2.0f * face::kFaderCapInset / r.getWidth()))));

    place (sourceSelector, face::Btn_Source);
    place (directionSelector, face::Btn_Direction);
    place (easingSelector, face::Btn_Easing);
    place (filterTypeSelector, face::Btn_Filter);
    place (rateSyncSelector, face::Btn_Rate);

    for (size_t i = 0; i < slotButtons.size(); ++i)
        place (slotButtons[i], face::Btn[i]);

    place (bypassButton, face::Btn_Bypass);
    place (positionMeter, face::LED_Position);
    place (analogToggle, face::kAnalog);

    place (qField, face::kQField);
    place (gainField, face::kGain);
    place (inField, face::kInVal);
    place (mixField, face::kMixVal);
    place (outField, face::kOutVal);
    place (morphField, face::kMorphVal);
    place (hzField, face::kHzVal);

    place (rateCover, face::kRateCover);
    place (hzKnobCover, face::kHzKnobCover);
    place (hzValCover, face::kHzValCover);
    place (morphKnobCover, face::kMorphKnobCover);

    place (taskbar.prevButton, face::kPresetPrev);
    place (taskbar.presetBox, face::kPresetName);
    place (taskbar.nextButton, face::kPresetNext);
    place (taskbar.menuButton, face::kMenu);

    // The scale is taken from the width alone; the fixed aspect ratio makes the height scale the
    // same.
    const auto lookScale = (float) w / 1800.0f;
    taskbar.menuLookAndFeel.scale = lookScale;
    taskbar.dropdownLookAndFeel.scale = lookScale;
    taskbar.navLookAndFeel.scale = lookScale;

    // Keeps the learn overlay covering the whole editor after a resize.
    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->setBounds (0, 0, w, h);
}

void KRZelkorAudioProcessorEditor::parentHierarchyChanged()
{
    // The framework's display is open once the editor has a window.
    if (getPeer() != nullptr)
        zelkor::frameworkDisplay::keepErrorsFromHost();

    // Called on every hierarchy change, with a null peer while the editor has no window.
    hostWindowWatch.watch (getPeer());
}

void KRZelkorAudioProcessorEditor::hostWindowViewable (bool viewable)
{
    // Hiding the editor makes isVisibleWithParents fail, so the timer does no work while the host
    // window is not viewable.
    setVisible (viewable);

    // The first paint after showing again shows what is current, not what was when hidden.
    if (viewable)
        timerCallback();
}

void KRZelkorAudioProcessorEditor::timerCallback()
{
    // Hidden, nothing to draw; the first tick after showing again catches up.
    if (! zelkor::isVisibleWithParents (*this))
        return;

    // Re-lights the selected slot each tick.
    for (int i = 0; i < zelkor::kNumSlots; ++i)
        slotButtons[(size_t) i].setToggleState (i == selectedFilter, juce::dontSendNotification);

    {
        const auto patch = processorRef.getSnapshot();

        // Without a snapshot, or with the slot out of range, the toggle keeps its last state.
        if (patch != nullptr && selectedFilter < (int) patch->size())
            analogToggle.setToggleState ((*patch)[(size_t) selectedFilter].analog, juce::dontSendNotification);
    }

    // The toggle repaints itself when its state changes; the fields and selectors
    // repaint only when what they show has changed.
    for (auto* field : { &qField, &gainField, &inField, &mixField, &outField, &morphField, &hzField })
        field->refresh();

    // The source follows the item order above (0 Manual, 1 Auto Sync, 2 Auto Free). Manual
    // uncovers the morph knob, Sync uncovers the rate selector, and Free uncovers the Hz knob and
    // value.
    const auto source = (int) processorRef.apvts.getRawParameterValue ("morph_source")->load();

    rateCover.setVisible (source != 1);
    hzKnobCover.setVisible (source != 2);
    hzValCover.setVisible (source != 2);
    morphKnobCover.setVisible (source != 0);
    // In the automatic modes the morph knob takes no clicks, so they land on its cover.
    morphKnob.setInterceptsMouseClicks (source == 0, source == 0);
    // The cover is narrower than the knob: its edge must not let clicks through.
    hzKnob.setInterceptsMouseClicks (source == 2, source == 2);

    for (auto* selector : { &sourceSelector, &directionSelector, &easingSelector, &filterTypeSelector,
                            &rateSyncSelector })
        selector->refresh();
}

//==============================================================================
void KRZelkorAudioProcessorEditor::filterSelectedOnDisplay (int slot)
{
    // Unlike slotButtonClicked, this leaves curveDisplay.selectedFilter alone, since the display
    // made the choice itself.
    selectedFilter = slot;

    for (int i = 0; i < zelkor::kNumSlots; ++i)
        slotButtons[(size_t) i].setToggleState (i == slot, juce::dontSendNotification);

    filterTypeSelector.refresh();
}

void KRZelkorAudioProcessorEditor::slotButtonClicked (int slot)
{
    selectedFilter = slot;
    // The curve display must follow a slot picked by button.
    curveDisplay.selectedFilter = slot;

    for (int j = 0; j < zelkor::kNumSlots; ++j)
        slotButtons[(size_t) j].setToggleState (j == slot, juce::dontSendNotification);

    filterTypeSelector.refresh();
}

int KRZelkorAudioProcessorEditor::currentFilterTypeIndex() const
{
    const auto patch = processorRef.getSnapshot();

    if (patch != nullptr && selectedFilter < (int) patch->size())
    {
        const auto& entry = (*patch)[(size_t) selectedFilter];
        if (! entry.on)
            return 0;

        // Any index past the last item shows the last one.
        return entry.type < std::numeric_limits<int>::max() ? entry.type + 1 : entry.type;
    }

    return 0;
}

void KRZelkorAudioProcessorEditor::filterTypeChosen (int itemIndex)
{
    // Choosing "None" only switches the slot off and keeps its stored type. Any other item sets
    // the type first and then switches the slot on.
    if (itemIndex > 0)
    {
        processorRef.setFilterType (selectedFilter, itemIndex - 1);
        processorRef.setFilterOn (selectedFilter, true);
    }
    else
    {
        processorRef.setFilterOn (selectedFilter, false);
    }
}

void KRZelkorAudioProcessorEditor::analogToggleClicked()
{
    const auto on = analogToggle.getToggleState();
    // Writes the toggle's current state as the slot's analog property.
    processorRef.editSlot (selectedFilter, [on] (juce::ValueTree& slotTree) { slotTree.setProperty ("analog", on, nullptr); });
}

void KRZelkorAudioProcessorEditor::setSelectedQ (float v)
{
    processorRef.editSlot (selectedFilter, [&] (juce::ValueTree& slotTree)
    {
        const auto live = processorRef.livePointOf (selectedFilter);
        // The ratio carries the live Q to the typed value: with a live Q of 2 and a typed 4, the
        // ratio is 2, so a point at 1.5 becomes 3 and a point at 10 is clamped from 20 to 18. A
        // live Q near zero gives a ratio of 1, leaving the points unchanged.
        const auto ratio = live.q > 0.0001f ? juce::jlimit (kMinQ, kMaxQ, v) / live.q : 1.0f;

        for (auto child : slotTree)
        {
            if (! child.hasType ("POINT"))
                continue;

            // Scaled from what the snapshot reads, which the field shows.
            const auto q = zelkor::pointFromTree (child).q;
            child.setProperty ("q", (double) juce::jlimit (kMinQ, kMaxQ, q * ratio), nullptr);
        }
    });
}

void KRZelkorAudioProcessorEditor::setSelectedGain (float v)
{
    processorRef.editSlot (selectedFilter, [&] (juce::ValueTree& slotTree)
    {
        const auto live = processorRef.livePointOf (selectedFilter);
        // The gain edit is an offset: with a live 3 dB and a typed 6 dB, every point gains 3 dB,
        // and a point at 22 is clamped to 24.
        const auto delta = juce::jlimit (kMinGain, kMaxGain, v) - live.gain;

        for (auto child : slotTree)
        {
            if (! child.hasType ("POINT"))
                continue;

            const auto g = zelkor::pointFromTree (child).gain;
            child.setProperty ("gain", (double) juce::jlimit (kMinGain, kMaxGain, g + delta), nullptr);
        }
    });
}

//==============================================================================
void KRZelkorAudioProcessorEditor::startMidiLearn()
{
    auto& manager = processorRef.midiLearn;
    // Learning begins before the overlay is built, so its constructor's updateButtons already sees
    // the new state.
    manager.beginLearn();

    midiLearnOverlay = std::make_unique<MidiLearnOverlay> (
        manager,
        [this] (juce::Point<int> point) { return findParamAt (point); },
        [this] (const juce::String& parameterID) { return getParamName (parameterID); });

    addAndMakeVisible (*midiLearnOverlay);
    midiLearnOverlay->setBounds (0, 0, getWidth(), getHeight());
    midiLearnOverlay->toFront (true);

    // Set only after the overlay exists; the destructor clears it first.
    manager.onStateChanged = [this] { learnStateChanged(); };
}

void KRZelkorAudioProcessorEditor::learnStateChanged()
{
    // Deferred: the change may come from a click on one of the overlay's own buttons.
    juce::Component::SafePointer<KRZelkorAudioProcessorEditor> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        // The SafePointer is null if the editor was deleted before this call ran.
        if (safeThis == nullptr || safeThis->midiLearnOverlay == nullptr)
            return;

        if (safeThis->processorRef.midiLearn.learnState == MidiLearnManager::idle)
            safeThis->midiLearnOverlay.reset();
        else
            safeThis->midiLearnOverlay->updateButtons();
    });
}

juce::String KRZelkorAudioProcessorEditor::findParamAt (juce::Point<int> point) const
{
    // Only these controls can be learnt. The first one whose bounds, in editor coordinates,
    // contain the point wins.
    const std::pair<const juce::Component*, const char*> learnable[] = {
        { &morphKnob, "morph" },
        { &hzKnob, "morph_rate_hz" },
        { &inKnob, "in_gain" },
        { &mixKnob, "mix" },
        { &outKnob, "out_gain" },
        { &sourceSelector, "morph_source" },
        { &directionSelector, "morph_direction" },
        { &easingSelector, "morph_easing" },
        { &rateSyncSelector, "morph_rate_sync" },
        { &bypassButton, "bypass" },
    };

    for (const auto& [control, parameterID] : learnable)
        if (control->getBounds().contains (point))
            return parameterID;

    return {};
}

juce::String KRZelkorAudioProcessorEditor::getParamName (const juce::String& parameterID) const
{
    if (auto* param = processorRef.apvts.getParameter (parameterID))
        return param->getName (256);

    return {};
}

zelkor::PathPoint KRZelkorAudioProcessorEditor::selectedLivePoint() const
{
    const auto patch = processorRef.getSnapshot();

    // Without a snapshot, with the slot out of range, or with no points, the default point is
    // shown.
    if (patch != nullptr && selectedFilter < (int) patch->size() && ! (*patch)[(size_t) selectedFilter].points.empty())
        return zelkor::MorphEngine::pointAt ((*patch)[(size_t) selectedFilter].points, processorRef.liveMorph.load());

    return zelkor::kDefaultPoint;
}
