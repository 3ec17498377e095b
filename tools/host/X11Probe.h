#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Plain Xlib, kept apart from JUCE's headers (their names clash with Xlib's macros). Window IDs
// are the native handles of JUCE's peers. The probe has its own connection to the display.
namespace zelkor::host::x11
{

/** Installs, for the whole process, an X error handler that counts apart the BadAtom errors of
    GetProperty and ChangeProperty for the atom None (the framework asks for the window manager's
    WM_STATE and sets WM_PROTOCOLS, atoms that a bare X server without a window manager lacks) and
    counts every other error. Without it, Xlib's default handler ends the process at the first error.
*/
void installErrorHandler();

/** BadAtom errors of GetProperty and ChangeProperty for the atom None. */
int numBadAtomErrors();
int numOtherErrors();
std::string lastOtherError();

struct Size
{
    int width = 0, height = 0;
};

/** Size of a window as the X server sees it; 0 x 0 if there is no such window or no display. */
Size windowSize (unsigned long window);

/** Every window below this one, depth first, parents before their children. */
std::vector<unsigned long> descendants (unsigned long window);

/** What the screen shows of the window, including its children, as 0xAARRGGBB pixels row by row. */
bool grab (unsigned long window, int& width, int& height, std::vector<std::uint32_t>& pixels);

/** A window where the screen shows it. */
struct Placed
{
    unsigned long window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

/** Where the window lies on the screen; all 0 if there is no such window. */
Placed placement (unsigned long window);

/** The top-level windows that the screen shows (mapped, larger than 1 x 1), bottom to top. */
std::vector<Placed> shownTopLevelWindows();

//==============================================================================
// Input as a user gives it, through the X server's XTest extension: the events reach
// whichever window is under the pointer or has the keyboard focus.

/** False without a display or without the extension; every call below then does nothing. */
bool canSynthesiseInput();

void movePointer (int screenX, int screenY);

/** Button 1 is the left button, 3 the right one. */
void setButton (int button, bool down);

/** A key by its X name ("Return", "Escape", "Control_L", "a", "slash"), pressed or released. */
void setKey (const std::string& keyName, bool down);

/** Presses and releases the keys that type the text (letters, digits, '/', '-', '.', space). */
void typeText (const std::string& text);

/** The window that holds the X input focus; 0 for none, 1 for PointerRoot. */
unsigned long inputFocus();

/** Puts the X input focus on the window, as a window manager does on a click. */
void setInputFocus (unsigned long window);

} // namespace zelkor::host::x11
