#pragma once

#include "Facts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace zelkor::host
{

/** What typing into the editor needs from the window command: a host that keeps the X input
    focus on its own top-level, as a window manager's click-to-focus leaves it, and forwards
    no keys to the plug-in's view (as Ardour does on Linux).
*/
struct KeysRun
{
    juce::AudioPluginInstance& instance;
    unsigned long pluginWindow = 0;     // the editor's own X window
    unsigned long hostWindow = 0;       // the host's top-level around it
    std::function<int()> hostKeys;      // how many keys the host's window has received
    std::function<void (int)> pump;     // runs the message loop for so many milliseconds
    Facts& facts;
    Checks& checks;
};

/** Double-clicks a value field with the focus on the host's top-level, types into it and ends
    with Return or Escape; the parameter must follow the typing (or stay, on Escape), and the
    next key must reach the host's window again.
*/
void typeIntoValueFields (KeysRun&);

} // namespace zelkor::host
