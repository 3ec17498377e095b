#include "HostWindowWatch.h"

// The framework's X11 calls, loaded at run time: the bundle links no X library, so a
// host without a display still loads it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace zelkor
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
juce::X11Symbols& x11()
{
    // The framework binds them when it opens its first window; binding again is harmless.
    static const bool loaded = juce::X11Symbols::getInstance()->loadAllSymbols();
    juce::ignoreUnused (loaded);
    return *juce::X11Symbols::getInstance();
}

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
    const auto previous = x11().xSetErrorHandler (trapError);
    calls();
    x11().xSync (display, False);
    x11().xSetErrorHandler (previous);
    return trappedError == 0;
}
} // namespace

struct HostWindowWatch::Connection
{
    explicit Connection (Display* d) : display (d) {}

    ~Connection()
    {
        if (registered)
            juce::LinuxEventLoop::unregisterFdCallback (x11().xConnectionNumber (display));

        x11().xCloseDisplay (display);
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
        if (auto* display = x11().xOpenDisplay (nullptr))
        {
            connection = std::make_unique<Connection> (display);
            selectAncestors();
            juce::LinuxEventLoop::registerFdCallback (x11().xConnectionNumber (display), [this] (int) { readEvents(); });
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
            x11().xSelectInput (display, w, StructureNotifyMask);

            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int numChildren = 0;

            if (x11().xQueryTree (display, w, &root, &parent, &children, &numChildren) == 0)
                break;

            if (children != nullptr)
                x11().xFree (children);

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

    while (x11().xPending (display) > 0)
    {
        XEvent event;
        x11().xNextEvent (display, &event);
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

        if (withErrorsTrapped (display, [&] { x11().xGetWindowAttributes (display, (::Window) window, &attributes); }))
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
