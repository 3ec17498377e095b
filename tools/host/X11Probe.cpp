/*
 * Gives a test host its own Xlib connection, opened once by probeDisplay and shared by every
 * function here, so it can inspect and drive windows apart from JUCE's connection. An error
 * handler sorts X errors into two atomic counters and keeps the text of the latest unexpected
 * error under a mutex. The query functions read window sizes, trees, screen placements, pixels and
 * the input focus, and the XTest functions inject pointer, button and key events. When no display
 * could be opened, queries return empty or zero results and the input calls do nothing.
 */
#include "X11Probe.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <mutex>

namespace zelkor::host::x11
{

namespace
{
    // Kept apart so a probe can tell the expected missing-atom errors from every other failure; as
    // atomics they can be read without a lock.
    std::atomic<int> badAtomErrors { 0 }, otherErrors { 0 };
    std::mutex lastErrorLock;
    std::string lastError;

    // Returning 0 lets Xlib carry on after the error instead of ending the process; each error
    // lands in exactly one of the two counters.
    int handleError (Display* display, XErrorEvent* event)
    {
        // JUCE reads WM_STATE (isMinimised, on every isShowing()) and sets WM_PROTOCOLS (on
        // creating a window); it takes both atoms only if they exist, and on a server where
        // no window manager ever ran they do not, so it passes None.
        const bool windowManagerAtomMissing = event->error_code == BadAtom && event->resourceid == None
                                              && (event->request_code == X_GetProperty
                                                  || event->request_code == X_ChangeProperty);

        // A BadAtom for None from a property get or change is counted and otherwise ignored.
        if (windowManagerAtomMissing)
        {
            ++badAtomErrors;
            return 0;
        }

        // The buffer starts zeroed and XGetErrorText is given its size, so an overlong message is
        // cut short.
        char text[256] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        ++otherErrors;

        // Held while the string is rebuilt so lastOtherError never sees a half-written message;
        // only the newest error is kept.
        const std::lock_guard<std::mutex> lock (lastErrorLock);
        lastError = std::string (text) + " (request " + std::to_string ((int) event->request_code) + ", resource "
                    + std::to_string (event->resourceid) + ")";
        return 0;
    }

    Display* probeDisplay()
    {
        // A function-local static is opened once, on first use; a null result is cached too, so a
        // missing display is never retried, and the connection stays open for the life of the
        // process.
        static Display* const display = XOpenDisplay (nullptr);
        return display;
    }

    // Walks the tree depth first, pushing each child before recursing into it, which puts parents
    // before their children.
    void addChildren (Display* display, Window window, std::vector<unsigned long>& found)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;

        // If the query fails, this window adds nothing and found keeps what was already collected.
        if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
            return;

        for (unsigned int i = 0; i < numChildren; ++i)
        {
            found.push_back (children[i]);
            addChildren (display, children[i], found);
        }

        // Xlib allocates the child list; it is freed only after the recursion has used it.
        if (children != nullptr)
            XFree (children);
    }
}

void installErrorHandler()
{
    XSetErrorHandler (handleError);
}

int numBadAtomErrors()    { return badAtomErrors.load(); }
int numOtherErrors()      { return otherErrors.load(); }

std::string lastOtherError()
{
    const std::lock_guard<std::mutex> lock (lastErrorLock);
    return lastError;
}

Size windowSize (unsigned long window)
{
    auto* display = probeDisplay();
    XWindowAttributes attributes {};

    if (display == nullptr || window == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    return { attributes.width, attributes.height };
}

std::vector<unsigned long> descendants (unsigned long window)
{
    std::vector<unsigned long> found;

    if (auto* display = probeDisplay(); display != nullptr && window != 0)
        addChildren (display, window, found);

    return found;
}

// Needs a window of positive size; on success width, height and pixels are overwritten, on failure
// they are left as they were.
bool grab (unsigned long window, int& width, int& height, std::vector<std::uint32_t>& pixels)
{
    auto* display = probeDisplay();
    const auto size = windowSize (window);

    if (display == nullptr || size.width <= 0 || size.height <= 0)
        return false;

    // XSync waits until the server has handled every request sent so far, so pending drawing is in
    // the grabbed image.
    XSync (display, False);
    auto* image = XGetImage (display, window, 0, 0, (unsigned int) size.width, (unsigned int) size.height,
                             AllPlanes, ZPixmap);

    if (image == nullptr)
        return false;

    // Scales one colour field to 0..255: shift is the mask's lowest set bit and bits is the mask
    // moved down to bit 0. With a mask of 0xF800, shift is 11 and bits 31, so a field of 31 gives
    // 31 * 255 / 31 = 255; with 0xFF0000 the value passes through unchanged.
    auto channel = [] (unsigned long pixel, unsigned long mask) -> std::uint32_t
    {
        // A zero mask would make the bit search loop forever, so that channel reads as 0.
        if (mask == 0)
            return 0;

        int shift = 0;

        while (((mask >> shift) & 1) == 0)
            ++shift;

        const auto bits = mask >> shift;
        return (std::uint32_t) (((pixel & mask) >> shift) * 255 / bits);
    };

    width = size.width;
    height = size.height;
    pixels.resize ((size_t) width * (size_t) height);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            // Alpha is always opaque; red, green and blue land at bits 16, 8 and 0.
            pixels[(size_t) y * (size_t) width + (size_t) x] = 0xff000000u
                                                              | (channel (pixel, image->red_mask) << 16)
                                                              | (channel (pixel, image->green_mask) << 8)
                                                              | channel (pixel, image->blue_mask);
        }
    }

    XDestroyImage (image);
    return true;
}

Placed placement (unsigned long window)
{
    auto* display = probeDisplay();
    XWindowAttributes attributes {};
    Window child = 0;
    int x = 0, y = 0;

    // XTranslateCoordinates maps the window's own origin into root coordinates, giving its screen
    // position even when nested, whereas attributes.x and y are relative to the parent.
    if (display == nullptr || window == 0 || XGetWindowAttributes (display, window, &attributes) == 0
        || ! XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
        return {};

    return { window, x, y, attributes.width, attributes.height };
}

// XQueryTree lists the root's children in stacking order, bottom first, and that order is kept.
std::vector<Placed> shownTopLevelWindows()
{
    std::vector<Placed> shown;
    auto* display = probeDisplay();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;

    if (display == nullptr || XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &numChildren) == 0)
        return shown;

    for (unsigned int i = 0; i < numChildren; ++i)
    {
        XWindowAttributes attributes {};

        // A window counts as shown when it is viewable and wider or taller than one pixel.
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && (attributes.width > 1 || attributes.height > 1))
            shown.push_back ({ children[i], attributes.x, attributes.y, attributes.width, attributes.height });
    }

    if (children != nullptr)
        XFree (children);

    return shown;
}

bool canSynthesiseInput()
{
    // The extension query runs on the first call only and its answer is cached for the life of the
    // process.
    static const bool available = []
    {
        int event = 0, error = 0, major = 0, minor = 0;
        auto* display = probeDisplay();
        return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor) != 0;
    }();

    return available;
}

void movePointer (int screenX, int screenY)
{
    if (! canSynthesiseInput())
        return;

    auto* display = probeDisplay();
    // XFlush sends the request at once rather than leaving it queued until the next Xlib call.
    XTestFakeMotionEvent (display, -1, screenX, screenY, CurrentTime);
    XFlush (display);
}

void setButton (int button, bool down)
{
    if (! canSynthesiseInput())
        return;

    auto* display = probeDisplay();
    XTestFakeButtonEvent (display, (unsigned int) button, down ? True : False, CurrentTime);
    XFlush (display);
}

void setKey (const std::string& keyName, bool down)
{
    if (! canSynthesiseInput())
        return;

    auto* display = probeDisplay();

    // An unknown name gives NoSymbol and then keycode 0, as does a keysym with no key in the
    // current keymap; either way nothing is sent.
    if (const auto code = XKeysymToKeycode (display, XStringToKeysym (keyName.c_str())); code != 0)
    {
        XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime);
        XFlush (display);
    }
}

// Each character becomes a keysym name: 'A' becomes "a" pressed inside a Shift_L press and
// release, and characters other than the four below are looked up under their own one-character
// name.
void typeText (const std::string& text)
{
    for (const auto c : text)
    {
        const bool upper = c >= 'A' && c <= 'Z';
        std::string name (1, upper ? (char) (c - 'A' + 'a') : c);

        if (c == '/')       name = "slash";
        else if (c == '-')  name = "minus";
        else if (c == ' ')  name = "space";
        else if (c == '.')  name = "period";

        if (upper)
            setKey ("Shift_L", true);

        setKey (name, true);
        setKey (name, false);

        if (upper)
            setKey ("Shift_L", false);
    }
}

// Returns 0 without a display; otherwise whatever XGetInputFocus reports, including None or
// PointerRoot.
unsigned long inputFocus()
{
    auto* display = probeDisplay();
    Window focus = None;
    int revertTo = 0;

    if (display == nullptr)
        return 0;

    XGetInputFocus (display, &focus, &revertTo);
    return focus;
}

void setInputFocus (unsigned long window)
{
    if (auto* display = probeDisplay(); display != nullptr && window != 0)
    {
        // RevertToParent hands the focus to the parent if the window becomes unviewable;
        // CurrentTime lets the server apply the request at once.
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XFlush (display);
    }
}

} // namespace zelkor::host::x11
