#include "KeyboardLoan.h"

// The framework's X11 calls, loaded at run time: the bundle links no X library.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace zelkor
{

/** Gives the focus back to the component when the framework passes it, unasked, to another
    component of the same window: a focus-in event that the framework handles after the
    component took the focus restores whichever component had it when the window last lost
    it, and tells the component nothing. */
struct KeyboardLoan::Keeper final : private juce::FocusChangeListener
{
    explicit Keeper (juce::Component& targetToKeep) : target (targetToKeep)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~Keeper() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        if (focused != nullptr && focused != &target && ! target.isParentOf (focused)
            && focused->getTopLevelComponent() == target.getTopLevelComponent() && target.isShowing())
            target.grabKeyboardFocus();
    }

    juce::Component& target;
};

#if JUCE_LINUX || JUCE_BSD

namespace
{
    ::Display* frameworkDisplay()
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        return system != nullptr ? system->getDisplay() : nullptr;
    }

    /** Holds back every other client while the focus is read and set: a window found alive and
        viewable stays so until the focus request, which has no reply, so its error could
        only reach the host's error handler. */
    class ServerGrab
    {
    public:
        explicit ServerGrab (::Display* d) : display (d)    { juce::X11Symbols::getInstance()->xGrabServer (display); }

        ~ServerGrab()
        {
            juce::X11Symbols::getInstance()->xUngrabServer (display);
            juce::X11Symbols::getInstance()->xFlush (display);
        }

        ServerGrab (const ServerGrab&) = delete;
        ServerGrab& operator= (const ServerGrab&) = delete;

    private:
        ::Display* const display;
    };

    ::Window inputFocus (::Display* display)
    {
        ::Window focus = None;
        int revertTo = 0;
        juce::X11Symbols::getInstance()->xGetInputFocus (display, &focus, &revertTo);
        return focus;
    }

    bool isViewable (::Display* display, ::Window window)
    {
        XWindowAttributes attributes {};
        return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
            && attributes.map_state == IsViewable;
    }

    bool hasProperty (::Display* display, ::Window window, Atom property, Atom type, Atom value = None)
    {
        if (property == None)
            return false;

        const juce::XWindowSystemUtilities::GetXProperty prop (display, window, property, 0, 64, false, type);

        if (! prop.success || prop.actualType != type)
            return false;

        if (value == None)
            return true;

        // Format 32 properties come as longs.
        auto* atoms = reinterpret_cast<const long*> (prop.data);
        return std::find (atoms, atoms + prop.numItems, (long) value) != atoms + prop.numItems;
    }

    /** The host's top-level around the window: the nearest ancestor that a window manager
        manages (it has WM_STATE), else the ancestor just below the root. 0 if the window is
        gone or is a top-level itself. Asks only about the window and its ancestors, which
        exist as long as the window does. */
    ::Window hostTopLevel (::Display* display, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();
        const auto wmState = juce::XWindowSystem::getInstance()->getAtoms().state;

        for (auto w = window;;)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int numChildren = 0;

            if (x->xQueryTree (display, w, &root, &parent, &children, &numChildren) == 0)
                return 0;

            if (children != nullptr)
                x->xFree (children);

            if (parent == root || parent == 0)
                return w != window ? w : 0;

            if (hasProperty (display, parent, wmState, wmState))
                return parent;

            w = parent;
        }
    }
} // namespace

KeyboardLoan::KeyboardLoan (juce::Component& target)
{
    takeInputFocus (target);
    target.grabKeyboardFocus();
    keeper = std::make_unique<Keeper> (target);
}

void KeyboardLoan::takeInputFocus (juce::Component& target)
{
    auto* peer = target.getPeer();
    auto* display = frameworkDisplay();

    if (peer == nullptr || display == nullptr)
        return;

    window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const ServerGrab grab (display);

    // The framework takes the focus on every click into its window, so it may be ours
    // already; the keyboard goes back to the host when the loan ends either way.
    if (inputFocus (display) != window && isViewable (display, window))
    {
        // Our window is viewable until the grab ends. Should the host unmap it later,
        // the focus reverts to the host's window around it.
        juce::X11Symbols::getInstance()->xSetInputFocus (display, window, RevertToParent, CurrentTime);
    }
}

KeyboardLoan::~KeyboardLoan()
{
    keeper.reset();
    auto* display = frameworkDisplay();

    if (window == 0 || display == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const ServerGrab grab (display);

    // Moved on by the user or the host (or our window is gone, and the server moved it).
    if (inputFocus (display) != window)
        return;

    // While the window holds the focus, it and its ancestors exist until the grab ends.
    const auto topLevel = hostTopLevel (display, window);

    if (topLevel == 0)
        return;

    auto* x = juce::X11Symbols::getInstance();
    x->xSetInputFocus (display, topLevel, RevertToParent, CurrentTime);

    // A top-level with a focus window of its own (GTK's, the framework's) moves the focus
    // there when asked, as its window manager asks it; keys then reach the host wherever
    // the pointer is, not the plug-in's window under it.
    const auto& atoms = juce::XWindowSystem::getInstance()->getAtoms();
    const auto takeFocus = atoms.protocolList[juce::XWindowSystemUtilities::Atoms::TAKE_FOCUS];

    if (takeFocus != None && hasProperty (display, topLevel, atoms.protocols, XA_ATOM, takeFocus))
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = topLevel;
        event.xclient.message_type = atoms.protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) takeFocus;
        event.xclient.data.l[1] = CurrentTime;
        x->xSendEvent (display, topLevel, False, NoEventMask, &event);
    }
}

#else

KeyboardLoan::KeyboardLoan (juce::Component& target)
{
    target.grabKeyboardFocus();
    keeper = std::make_unique<Keeper> (target);
}

KeyboardLoan::~KeyboardLoan() = default;
void KeyboardLoan::takeInputFocus (juce::Component&) {}

#endif

} // namespace zelkor
