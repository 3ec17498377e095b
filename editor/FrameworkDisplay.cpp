/*
 * Keeps the X errors of the framework's display connection away from the host's process-wide
 * handler, and flags watched windows when that connection reads their DestroyNotify. One Hooks
 * object, reached through get(), takes Xlib's extension calls from the libX11 already in the
 * process. It registers an extension whose error procedure swallows errors read while Xlib waits
 * for a reply, and puts a dropping converter on error codes 1 to 255. It also chains a
 * DestroyNotify converter that marks matching DestroyNotice objects. The hooked display and codes
 * are guarded by stateMutex and the notice list by noticesMutex. On other platforms every call
 * does nothing.
 */
#include "FrameworkDisplay.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xproto.h>
 #include <dlfcn.h>

 #include <algorithm>
 #include <mutex>
 #include <vector>
#endif

namespace zelkor::frameworkDisplay
{

#if JUCE_LINUX || JUCE_BSD

// Xlib's extension calls (Xlibint.h), which juce::X11Symbols does not load.
using ErrorProc = int (*) (::Display*, xError*, XExtCodes*, int*);
using CloseProc = int (*) (::Display*, XExtCodes*);
using WireProc = Bool (*) (::Display*, XEvent*, xEvent*);
using WireErrorProc = Bool (*) (::Display*, XErrorEvent*, xError*);

// Every error code of the connection: the core ones and the extensions'.
constexpr int numErrorCodes = 256;

struct Hooks
{
    ~Hooks()
    {
        // The module unloads: nothing may point into it any more.
        detach();

        // The handle is kept only when loadCalls succeeded; dlclose gives back the reference that
        // the RTLD_NOLOAD dlopen took.
        if (library != nullptr && dlclose (library) != 0)
            DBG ("dlclose of libX11 failed: " << dlerror());
    }

    void install()
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = system != nullptr ? system->getDisplay() : nullptr;

        // loadCalls tries once, so after a failed lookup every later install returns here at once.
        if (display == nullptr || ! loadCalls())
            return;

        // The framework's lock first, as when Xlib calls the procedures back.
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        // The X lock before stateMutex: forgetDisplay runs with the display locked and then takes
        // stateMutex, so the reverse order could deadlock.
        const std::lock_guard<std::mutex> lock (stateMutex);

        if (display == hooked)
            return;

        auto* newCodes = addExtension (display);

        if (newCodes == nullptr)
            return;

        setError (display, newCodes->extension, swallowError);
        setCloseDisplay (display, newCodes->extension, forgetDisplay);

        // The replaced converter of each code is kept, so dropError can run it first and detach
        // can put it back.
        for (int code = 1; code < numErrorCodes; ++code)
            previousWireToError[code] = setWireToError (display, code, dropError);

        previousWire = setWireToEvent (display, DestroyNotify, noteDestroy);
        hooked = display;
        codes = newCodes;
    }

    void detach()
    {
        ::Display* display = nullptr;
        XExtCodes* oldCodes = nullptr;
        WireProc previous = nullptr;

        {
            const std::lock_guard<std::mutex> lock (stateMutex);
            // Swapping under the mutex leaves hooked and codes null, so a later detach or
            // forgetDisplay finds nothing left to undo.
            std::swap (display, hooked);
            std::swap (oldCodes, codes);
            previous = previousWire.load();
        }

        if (display == nullptr)
            return;

        // Xlib has no call that removes an extension: its procedures go, the empty record stays
        // until the display closes.
        setError (display, oldCodes->extension, nullptr);
        setCloseDisplay (display, oldCodes->extension, nullptr);

        // A converter set after ours calls ours in turn: it stays, and so does ours.
        for (int code = 1; code < numErrorCodes; ++code)
        {
            // Each set call returns the converter it replaced; if that is not dropError, a
            // converter was set over ours and it is put back, so the chain it calls stays whole.
            const auto current = setWireToError (display, code, previousWireToError[code].load());

            if (current != dropError)
                setWireToError (display, code, current);
        }

        if (previous != nullptr)
        {
            const auto current = setWireToEvent (display, DestroyNotify, previous);

            if (current != noteDestroy)
                setWireToEvent (display, DestroyNotify, current);
        }
    }

    void add (DestroyNotice& notice)
    {
        const std::lock_guard<std::mutex> lock (noticesMutex);
        notices.push_back (&notice);
    }

    void remove (DestroyNotice& notice)
    {
        const std::lock_guard<std::mutex> lock (noticesMutex);
        notices.erase (std::remove (notices.begin(), notices.end(), &notice), notices.end());
    }

private:
    // From the very libX11 that the framework loaded, held open until the module unloads.
    bool loadCalls()
    {
        if (library != nullptr)
            return true;

        if (triedLoading)
            return false;

        triedLoading = true;

        Dl_info info {};

        // Finds, by address, the shared object defining the xOpenDisplay the framework resolved;
        // RTLD_NOLOAD gives a handle only if it is already loaded, so no second libX11 comes in.
        if (dladdr (reinterpret_cast<void*> (juce::X11Symbols::getInstance()->xOpenDisplay), &info) == 0
            || info.dli_fname == nullptr)
            return false;

        auto* handle = dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);

        if (handle == nullptr)
            return false;

        addExtension = reinterpret_cast<XExtCodes* (*) (::Display*)> (dlsym (handle, "XAddExtension"));
        setError = reinterpret_cast<ErrorProc (*) (::Display*, int, ErrorProc)> (dlsym (handle, "XESetError"));
        setCloseDisplay = reinterpret_cast<CloseProc (*) (::Display*, int, CloseProc)> (dlsym (handle, "XESetCloseDisplay"));
        setWireToEvent = reinterpret_cast<WireProc (*) (::Display*, int, WireProc)> (dlsym (handle, "XESetWireToEvent"));
        setWireToError = reinterpret_cast<WireErrorProc (*) (::Display*, int, WireErrorProc)> (dlsym (handle, "XESetWireToError"));

        if (addExtension == nullptr || setError == nullptr || setCloseDisplay == nullptr || setWireToEvent == nullptr
            || setWireToError == nullptr)
        {
            if (dlclose (handle) != 0)
                DBG ("dlclose of libX11 failed: " << dlerror());

            return false;
        }

        library = handle;
        return true;
    }

    // Xlib calls these with the display locked, on whichever thread reads from it.
    static int swallowError (::Display*, [[maybe_unused]] xError* error, XExtCodes*, int* returnCode)
    {
        DBG ("X error " << (int) error->errorCode << " of request " << (int) error->majorCode
                        << " on the plug-in's display, kept from the host");
        // What the failed request returns: nothing.
        *returnCode = 0;
        // True marks the error handled, so Xlib takes it no further.
        return True;
    }

    // Every other error of the connection, whichever way Xlib read it, on its way to the
    // process-wide handler: converted as before, then dropped.
    static Bool dropError (::Display* display, XErrorEvent* event, xError* error)
    {
        // errorCode is a byte, 0 to 255, so it always indexes within the 256 slots.
        const auto previous = get().previousWireToError[error->errorCode].load();

        // The earlier converter still runs, so whatever it does with the error happens; the result
        // is False either way.
        if (previous != nullptr && previous (display, event, error) == False)
            return False;

        DBG ("X error " << (int) error->errorCode << " of request " << (int) error->majorCode
                        << " on the plug-in's display, kept from the host");
        return False;
    }

    static int forgetDisplay (::Display* display, XExtCodes*)
    {
        // Runs as the display closes; clearing the pointers keeps detach from calling into a
        // closed display.
        auto& hooks = get();
        const std::lock_guard<std::mutex> lock (hooks.stateMutex);

        if (display == hooks.hooked)
        {
            hooks.hooked = nullptr;
            hooks.codes = nullptr;
        }

        return 0;
    }

    static Bool noteDestroy (::Display* display, XEvent* event, xEvent* wire)
    {
        auto& hooks = get();
        const auto previous = hooks.previousWire.load();

        // Only an event that the earlier converter produced is checked against the notices; the
        // atomic flag lets destroyed() read it without noticesMutex.
        if (previous == nullptr || previous (display, event, wire) == False)
            return False;

        const std::lock_guard<std::mutex> lock (hooks.noticesMutex);

        for (auto* notice : hooks.notices)
            if (notice->window == event->xdestroywindow.window)
                notice->flag = true;

        return True;
    }

public:
    static Hooks& get()
    {
        // Built on first use; destroyed as the module unloads, which runs ~Hooks and so detach.
        static Hooks hooks;
        return hooks;
    }

private:
    void* library = nullptr;
    bool triedLoading = false;
    XExtCodes* (*addExtension) (::Display*) = nullptr;
    ErrorProc (*setError) (::Display*, int, ErrorProc) = nullptr;
    CloseProc (*setCloseDisplay) (::Display*, int, CloseProc) = nullptr;
    WireProc (*setWireToEvent) (::Display*, int, WireProc) = nullptr;
    WireErrorProc (*setWireToError) (::Display*, int, WireErrorProc) = nullptr;

    std::mutex stateMutex;
    ::Display* hooked = nullptr;
    XExtCodes* codes = nullptr;
    std::atomic<WireProc> previousWire { nullptr };
    // Atomic because install writes these while dropError reads them on whichever thread Xlib
    // reads errors.
    std::atomic<WireErrorProc> previousWireToError[numErrorCodes] {};

    std::mutex noticesMutex;
    std::vector<DestroyNotice*> notices;
};

void keepErrorsFromHost()
{
    Hooks::get().install();
}

DestroyNotice::DestroyNotice (unsigned long windowToWatch) : window (windowToWatch)
{
    // From here until the destructor runs, noteDestroy can set this notice's flag.
    Hooks::get().add (*this);
}

DestroyNotice::~DestroyNotice()
{
    // Removing under noticesMutex means noteDestroy never touches a notice that is being
    // destroyed.
    Hooks::get().remove (*this);
}

#else

// Without X11 nothing is hooked, and these definitions never set a notice's flag, so destroyed()
// stays false.
void keepErrorsFromHost() {}

DestroyNotice::DestroyNotice (unsigned long windowToWatch) : window (windowToWatch) {}
DestroyNotice::~DestroyNotice() = default;

#endif

} // namespace zelkor::frameworkDisplay
