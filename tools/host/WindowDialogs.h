#pragma once

#include "Facts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace zelkor::host
{

/** What driving the editor's menus and dialogs needs from the window command. */
struct DialogRun
{
    juce::AudioPluginInstance& instance;
    unsigned long pluginWindow = 0;     // the editor's own X window, at 990 x 660
    juce::File presetFolder;            // where the plug-in keeps the user's presets
    juce::File grabDir;                 // grabs of each menu and dialog go here, if set
    std::function<void (int)> pump;     // runs the message loop for so many milliseconds
    Facts& facts;
    Checks& checks;
    // Has the host give the editor this size, and waits for its window to follow.
    std::function<void (int width, int height)> resizeView = {};
};

/** Works the editor as a user does, with clicks and keys on the display: saves a preset
    through the preset menu and the framework's own file dialog, saves it again and answers
    the replace question No and then Yes, saves into a missing folder and sees the failure,
    picks an item from a selector's menu, and deletes a point from the slot menu of the
    curve display. Each menu and dialog must show on the screen and be gone afterwards.
*/
void driveMenusAndDialogs (DialogRun&);

/** Opens each of the editor's menus in turn (a selector's menu, the preset list, the preset
    menu), has the host resize the window to 720 x 480 while it is open and sees it gone from
    the screen, then opens it again at that size and sees the resize back to 990 x 660 close it.
*/
void closeMenusOnResize (DialogRun&);

} // namespace zelkor::host
