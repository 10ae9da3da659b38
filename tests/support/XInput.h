#pragma once

// The display's real pointer driven through the XTEST extension, and JUCE's own X connection
// made to read what the server has sent it, as any X call of the editor that waits for a reply
// does. JUCE-free header.

namespace test_support
{

// Each returns once the server has made the events; false without a display or XTEST.
bool xtestMoveTo (int x, int y);
bool xtestClick (int x, int y);

// Round trip on JUCE's connection (XSync, under its display lock): everything the server has sent
// so far lands in Xlib's queue, and the connection no longer reads as readable. Returns how many
// events wait in that queue; -1 without JUCE's display.
int readIntoJuceEventQueue();

} // namespace test_support
