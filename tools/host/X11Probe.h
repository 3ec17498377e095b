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

} // namespace zelkor::host::x11
