/*
 * Static accessors let tests read a CurveDisplay's private layout, node, drag, stroke and level
 * state, step its timer by hand, call its coordinate mappings and slot-menu builder, and replace
 * its menu presenter. The struct holds no state, and each accessor works only on the display
 * passed to it.
 */
#pragma once

#include "CurveDisplay.h"

#include <functional>
#include <vector>

namespace zelkor
{
// Reaches the display's private state the way its own handlers see it.
struct CurveDisplayTestAccess
{
    static juce::Rectangle<float> plotArea (const CurveDisplay& d) { return d.plotArea; }
    static const std::vector<CurveDisplay::NodeRef>& nodes (const CurveDisplay& d) { return d.nodes; }
    static CurveDisplay::DragMode dragMode (const CurveDisplay& d) { return d.dragMode; }
    static int dragFilter (const CurveDisplay& d) { return d.dragFilter; }
    static const std::vector<juce::Point<float>>& stroke (const CurveDisplay& d) { return d.stroke; }
    // Unlike the readers around it, this returns a writable reference, so a test can set levels
    // before a tick.
    static std::vector<float>& displayLevels (CurveDisplay& d) { return d.displayLevels; }
    static const std::vector<float>& spectrumLevels (const CurveDisplay& d) { return d.spectrumLevels; }
    // Calls the timer callback directly, so one display tick runs without the message loop.
    static void tick (CurveDisplay& d) { d.timerCallback(); }
    static bool timerRunning (CurveDisplay& d) { return d.isTimerRunning(); }
    static int timerInterval (CurveDisplay& d) { return d.getTimerInterval(); }

    static float frequencyForX (const CurveDisplay& d, float x) { return d.frequencyForX (x); }
    static float xForFrequency (const CurveDisplay& d, float f) { return d.xForFrequency (f); }
    static float yForGain (const CurveDisplay& d, float g) { return d.yForGain (g); }
    static float gainForY (const CurveDisplay& d, float y) { return d.gainForY (y); }

    static juce::PopupMenu buildMenu (const CurveDisplay& d, int slot)
    {
        // The flag starts true, and whatever the builder leaves in it is dropped; only the menu
        // comes back.
        bool on = true;
        return d.buildSlotMenu (slot, on);
    }

    static void setMenuPresenter (CurveDisplay& d,
                                  std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&,
                                                      std::function<void (int)>)> presenter)
    {
        d.presentMenu = std::move (presenter);
    }
};
} // namespace zelkor
