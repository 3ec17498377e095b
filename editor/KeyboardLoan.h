#pragma once

#include <memory>

namespace juce
{
class Component;
}

namespace zelkor
{

/** The X input focus, borrowed from the host for as long as the user types into a field.

    A host that embeds the plug-in's window and forwards it no keys (Ardour on Linux) keeps the
    focus on its own top-level, and the framework takes a component's keyboard focus only while
    the plug-in's window already has the X input focus: the field would never see a key. The
    loan moves the focus onto the plug-in's window and, when it ends, gives it back to the
    host's top-level window around it, so that the host's shortcuts work again. A focus that the user
    or the host has moved on meanwhile is left where it is. */
class KeyboardLoan
{
public:
    /** Gives the component the keyboard focus, moving the X input focus onto its window
        first where the host holds it. The component must outlive the loan. */
    explicit KeyboardLoan (juce::Component& target);

    /** Hands the X input focus back, if the plug-in's window still holds it. */
    ~KeyboardLoan();

    KeyboardLoan (const KeyboardLoan&) = delete;
    KeyboardLoan& operator= (const KeyboardLoan&) = delete;

private:
    struct Keeper;

    void takeInputFocus (juce::Component& target);

    std::unique_ptr<Keeper> keeper;
    unsigned long window = 0;       // the plug-in's window, while the loan runs
};

} // namespace zelkor
