#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zelkor
{

// The response plot: analyser, grid, one response per enabled slot, the summed
// response, each slot's morph path, and the mouse editing of those paths.
class CurveDisplay : public juce::Component,
                     private juce::Timer
{
public:
    enum class DragMode : int
    {
        none = 0,
        moveNode = 1,
        drawPath = 2
    };

    struct NodeRef
    {
        int filterIndex = 0;
        int pointIndex = 0;
        juce::Point<float> position;
        bool usesGain = true;
    };

    explicit CurveDisplay (KRZelkorAudioProcessor&);
    ~CurveDisplay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    void paint (juce::Graphics&) override;

    std::function<void (int)> onFilterSelected;

private:
    void timerCallback() override;

    float frequencyForX (float x) const noexcept;
    float xForFrequency (float f) const noexcept;
    float yForGain (float g) const noexcept;
    float gainForY (float y) const noexcept;

    void showMenu (int filterIndex, int pointIndex, juce::Point<int> mouseScreenPosition);
    static void rdp (const std::vector<juce::Point<float>>& points, int first, int last, float tolerance,
                     std::vector<int>& kept);
    PathPoint currentPoint (int filterIndex, int pointIndex) const;

    // The node nearest to pos and strictly closer than the hit radius, or nullptr.
    const NodeRef* findNode (juce::Point<float> pos, float& distance) const;
    juce::PopupMenu buildSlotMenu (int filterIndex, bool& isOn) const;
    static void applyMenuResult (juce::Component::SafePointer<CurveDisplay> display, int result,
                                 int filterIndex, int pointIndex, bool wasOn);
    std::vector<PathPoint> strokeToPath() const;

    KRZelkorAudioProcessor& processor;
    juce::Rectangle<float> plotArea;
    std::vector<NodeRef> nodes;

public:
    int selectedFilter = 0;

    /** Keeps what follows from the snapshot and the morph position between paints;
        off, every paint computes everything again. The picture is the same. */
    bool paintCaching = true;

private:
    std::vector<float> spectrumLevels;
    std::vector<float> displayLevels;
    DragMode dragMode = DragMode::none;
    int dragFilter = -1;
    int dragPoint = -1;
    bool dragUsesGain = true;
    juce::Point<float> penPosition;
    std::vector<juce::Point<float>> stroke;
    float strokeQ = 0.707f;

    // Shows the slot menu and later hands its result to the callback; a popup needs a
    // desktop window, so headless tests put their own presenter here.
    std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)> presentMenu;

    // What a paint draws over the grid, kept while its inputs stay the same.
    struct Scene
    {
        struct Fill
        {
            juce::Path area;
            juce::ColourGradient gradient;
            juce::Rectangle<int> visibleRows;
        };

        struct Slot
        {
            juce::Path line;
            juce::Point<float> node, live;
            int number = 0;
        };

        bool matches (const std::shared_ptr<const std::vector<FilterDef>>& patch, float morph, double sampleRate,
                      juce::Rectangle<float> plotArea, int selectedFilter) const noexcept;

        bool valid = false;
        std::shared_ptr<const std::vector<FilterDef>> patch;
        float morph = 0.0f;
        double sampleRate = 0.0;
        juce::Rectangle<float> plotArea;
        int selectedFilter = 0;
        std::vector<Fill> fills;
        juce::Path sum;
        std::vector<Slot> slots;
        std::vector<NodeRef> nodes;
    };

    void buildScene (const std::shared_ptr<const std::vector<FilterDef>>& patch, float morph, double sampleRate);

    struct ColumnTable
    {
        juce::Rectangle<float> plotArea;
        double sampleRate = 0.0;
        std::vector<float> freq;
        std::vector<double> c1, s1, c2, s2;       // of 2 pi f / rate, for the slot responses
        std::vector<double> sc1, ss1, sc2, ss2;   // of f 2 pi / rate, for the summed response
    };

    const ColumnTable& columnTable (double sampleRate);
    float columnFrequency (int column);

    ColumnTable columns;

    Scene scene;

    friend struct CurveDisplayTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveDisplay)
};

} // namespace zelkor
