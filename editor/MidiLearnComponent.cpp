/*
 * Implements the MIDI learn overlay, which paints a dim layer over the editor and a centred panel
 * whose text follows the manager's learn step, and turns a click outside the panel into a
 * parameter ID through the function the editor lends. Paint and clicks read the manager's
 * learnState directly rather than a cached copy, so a state change only needs updateButtons, which
 * picks the visible button and lays out again. OK and Cancel both end the learn through stopLearn.
 * The panel, text and button rectangles are all derived from the overlay's current size.
 */
#include "MidiLearnComponent.h"

namespace
{
const juce::Colour dimColour (0xB8000000u);
const juce::Colour panelColour (0xFF1C1C1Cu);
const juce::Colour outlineColour (0x40FFFFFFu);
constexpr float panelCornerRadius = 10.0f;
constexpr float outlineWidth = 1.5f;
constexpr int buttonWidth = 110;
constexpr int buttonHeight = 30;

// Inset 24 px left and right and 16 px from the top, leaving 60 px at the bottom for the button
// row; a 360×120 panel gives a 312×44 text area. jmax keeps both sizes from going negative on a
// tiny panel.
juce::Rectangle<int> textAreaOf (juce::Rectangle<int> panel)
{
    return { panel.getX() + 24, panel.getY() + 16,
             juce::jmax (0, panel.getWidth() - 48), juce::jmax (0, panel.getHeight() - 76) };
}

// The button is centred horizontally with its top 44 px above the panel's bottom, so a 30 px
// button leaves 14 px below it.
juce::Rectangle<int> buttonAreaOf (juce::Rectangle<int> panel)
{
    return { panel.getX() + panel.getWidth() / 2 - buttonWidth / 2, panel.getBottom() - 44,
             buttonWidth, buttonHeight };
}
} // namespace

MidiLearnOverlay::MidiLearnOverlay (MidiLearnManager& learnManager,
                                    std::function<juce::String (juce::Point<int>)> findParamAtPoint,
                                    std::function<juce::String (const juce::String&)> getParamNameOfID)
    : manager (learnManager),
      findParamAt (std::move (findParamAtPoint)),
      getParamName (std::move (getParamNameOfID))
{
    // Every click lands here or on a button, so the face below cannot be used meanwhile.
    setInterceptsMouseClicks (true, true);

    for (auto* button : { &okButton, &cancelButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::white);
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::black);
        button->setColour (juce::TextButton::textColourOnId, juce::Colours::black);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
    }

    // The editor removes the overlay later, from the state callback, never inside this click.
    okButton.onClick = [this] { manager.stopLearn(); };
    cancelButton.onClick = [this] { manager.stopLearn(); };

    // Shows the button that fits whatever step the manager is already in when the overlay is
    // created.
    updateButtons();
}

MidiLearnOverlay::~MidiLearnOverlay() = default;

void MidiLearnOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Only the step that waits for a control turns a click into a mapping; in every other step the
    // click is swallowed.
    if (manager.learnState != MidiLearnManager::waitingForControl)
        return;

    const auto position = e.getPosition();

    // A click on the panel must not map a control lying under it, and without a finder there is
    // nothing to look up.
    if (panelBounds().contains (position) || ! findParamAt)
        return;

    // The overlay sits at the editor's origin, so its coordinates are the editor's.
    const auto id = findParamAt (position);

    // An empty ID means no learnable control is under the point, so the click does nothing.
    if (id.isNotEmpty())
        manager.assignLearnedCC (id);
}

void MidiLearnOverlay::paint (juce::Graphics& g)
{
    g.fillAll (dimColour);

    const auto panel = panelBounds();
    const auto panelArea = panel.toFloat();
    g.setColour (panelColour);
    g.fillRoundedRectangle (panelArea, panelCornerRadius);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (panelArea, panelCornerRadius, outlineWidth);

    g.setColour (juce::Colours::white);
    // The text grows with the panel but is capped at 22: a 120 px panel gives 19.2, and a 200 px
    // panel would give 32, so it gets 22. The text is fitted into at most 3 lines.
    g.setFont (font.withHeight (juce::jmin (22.0f, 0.16f * (float) panel.getHeight())));
    g.drawFittedText (currentText(), textAreaOf (panel), juce::Justification::centred, 3);
}

void MidiLearnOverlay::resized()
{
    // Both buttons share one rectangle; updateButtons never shows both at once.
    const auto buttonArea = buttonAreaOf (panelBounds());
    okButton.setBounds (buttonArea);
    cancelButton.setBounds (buttonArea);
}

void MidiLearnOverlay::updateButtons()
{
    const auto state = manager.learnState;
    okButton.setVisible (state == MidiLearnManager::mapped);
    cancelButton.setVisible (state == MidiLearnManager::waitingForCC
                             || state == MidiLearnManager::waitingForControl);
    // Relays out after the visibility change and repaints, because the panel text depends on the
    // same state.
    resized();
    repaint();
}

juce::Rectangle<int> MidiLearnOverlay::panelBounds() const
{
    const auto w = getWidth();
    const auto h = getHeight();
    // For a 990×660 editor, the width is 0.55×990 = 544, and 0.18×660 = 118.8 is raised to the 120
    // minimum. The panel's top sits at (int) 39.6 = 39.
    const auto panelWidth = juce::jlimit (360, 640, (int) (0.55f * (float) w));
    const auto panelHeight = (int) juce::jlimit (120.0f, 200.0f, 0.18f * (float) h);
    return { (w - panelWidth) / 2, (int) (0.06f * (float) h), panelWidth, panelHeight };
}

juce::String MidiLearnOverlay::currentText() const
{
    switch (manager.learnState)
    {
        case MidiLearnManager::waitingForCC:
            return "Touch a MIDI control to begin";

        case MidiLearnManager::waitingForControl:
            return "Now touch a control in the plugin";

        case MidiLearnManager::mapped:
        {
            // Without a name lookup, the raw parameter ID is shown.
            const auto name = getParamName ? getParamName (manager.learnedParamID)
                                           : manager.learnedParamID;
            // Produces text such as "<name> is now mapped to CC 74  (Ch 1)", with two spaces
            // before the bracket.
            return name + " is now mapped to CC " + juce::String (manager.lastCC)
                 + "  (Ch " + juce::String (manager.lastChannel) + ")";
        }

        // Idle, and any other state, gives an empty panel text.
        default:
            return {};
    }
}
