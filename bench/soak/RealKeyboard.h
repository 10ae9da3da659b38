#pragma once

// The display's real keyboard, driven through the XTEST extension on an X connection of its own, as
// a person typing into the window that has the keyboard focus. JUCE-free, so Xlib's names stay out
// of the files that use JUCE.

#include <string>

namespace soak
{

class RealKeyboard
{
public:
    RealKeyboard();  // connects to $DISPLAY
    ~RealKeyboard();

    RealKeyboard (const RealKeyboard&) = delete;
    RealKeyboard& operator= (const RealKeyboard&) = delete;

    bool isUsable() const noexcept;

    // Letters, digits and spaces, with Shift for capitals.
    void type (const std::string& text);
    // Ctrl+A: selects all of a text field.
    void selectAll();
    void pressReturn();
    void pressEscape();

private:
    void tap (unsigned long keysym, bool withShift, bool withControl);

    void* display = nullptr;
    bool xtest = false;
};

// Before any other Xlib call: the session's X connections are used from more than one thread.
void initialiseXlibThreads();

} // namespace soak
