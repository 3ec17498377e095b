#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelkor
{

/** Whether the component and every parent of it are visible, from the components' own
    flags. The timers ask this on every tick: juce::Component::isShowing() would also ask
    the X server whether the top-level window is minimised, a round trip per call. */
inline bool isVisibleWithParents (const juce::Component& c) noexcept
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isVisible())
            return false;

    return true;
}

} // namespace zelkor
