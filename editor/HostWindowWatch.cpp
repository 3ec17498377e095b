#include "HostWindowWatch.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 // After the framework's headers: Xlib's macros clash with its names.
 #include <X11/Xlib.h>
#endif

namespace zelkor
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
int trappedError = 0;

int trapError (Display*, XErrorEvent* event)
{
    trappedError = event->error_code;
    return 0;
}

// Runs X calls with their errors caught here instead of by the host's handler: a window
// of the host may be gone by the time a request reaches the server.
template <typename Calls>
bool withErrorsTrapped (Display* display, Calls&& calls)
{
    trappedError = 0;
    const auto previous = XSetErrorHandler (trapError);
    calls();
    XSync (display, False);
    XSetErrorHandler (previous);
    return trappedError == 0;
}
} // namespace

struct HostWindowWatch::Connection
{
    explicit Connection (Display* d) : display (d) {}

    ~Connection()
    {
        if (registered)
            juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));

        XCloseDisplay (display);
    }

    Display* const display;
    bool registered = false;
};

HostWindowWatch::HostWindowWatch (std::function<void (bool)> viewableChanged)
    : onViewableChanged (std::move (viewableChanged))
{
}

HostWindowWatch::~HostWindowWatch() = default;

void HostWindowWatch::watch (unsigned long nativeWindow)
{
    if (nativeWindow == window)
        return;

    connection.reset();
    window = nativeWindow;

    if (window != 0)
    {
        if (auto* display = XOpenDisplay (nullptr))
        {
            connection = std::make_unique<Connection> (display);
            selectAncestors();
            juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { readEvents(); });
            connection->registered = true;
        }
    }

    update();
}

void HostWindowWatch::selectAncestors()
{
    auto* display = connection->display;

    withErrorsTrapped (display, [this, display]
    {
        for (auto w = (::Window) window; w != 0;)
        {
            XSelectInput (display, w, StructureNotifyMask);

            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int numChildren = 0;

            if (XQueryTree (display, w, &root, &parent, &children, &numChildren) == 0)
                break;

            if (children != nullptr)
                XFree (children);

            w = parent == root ? 0 : parent;
        }
    });
}

void HostWindowWatch::readEvents()
{
    if (connection == nullptr)
        return;

    auto* display = connection->display;
    bool changed = false, moved = false;

    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
        changed = changed || event.type == MapNotify || event.type == UnmapNotify || event.type == ReparentNotify
                  || event.type == DestroyNotify;
        moved = moved || event.type == ReparentNotify;
    }

    // A window moved to another parent has new ancestors to listen to.
    if (moved)
        selectAncestors();

    if (changed)
        update();
}

void HostWindowWatch::update()
{
    bool nowViewable = true;

    if (connection != nullptr)
    {
        XWindowAttributes attributes {};
        auto* display = connection->display;

        if (withErrorsTrapped (display, [&] { XGetWindowAttributes (display, (::Window) window, &attributes); }))
            nowViewable = attributes.map_state == IsViewable;
    }

    if (nowViewable != viewable)
    {
        viewable = nowViewable;

        if (onViewableChanged)
            onViewableChanged (viewable);
    }
}

#else

struct HostWindowWatch::Connection {};

HostWindowWatch::HostWindowWatch (std::function<void (bool)> viewableChanged)
    : onViewableChanged (std::move (viewableChanged)) {}
HostWindowWatch::~HostWindowWatch() = default;
void HostWindowWatch::watch (unsigned long nativeWindow) { window = nativeWindow; }
void HostWindowWatch::selectAncestors() {}
void HostWindowWatch::readEvents() {}
void HostWindowWatch::update() {}

#endif

} // namespace zelkor
