// A modulation panel's Min box under the display's real pointer and keyboard: a double-click opens
// the box, "10s" typed over "25.00 s" sets the minimum to 10 s, and the box shows it.
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "tests/hexagon/HexagonPageRig.h"

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

TEST (ModulationPanelTypingWindow, TenSecondsTypedIntoTheMinimumOverTwentyFiveSeconds)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    // Reverb length, 160 ms to 25 s, assigned to macro 1 with its minimum at the top of the range.
    constexpr int destination = 36;
    hexagon_test::PageRig rig;
    auto& inner = rig.inner();
    inner.getOnboarding().setVisible (false);
    auto& gui = *inner.getMappingMatrixGui().assignGuis[destination];
    gui.makeAssignation (0); // channel 0 is macro 1
    const auto range = getKinoraConfiguration (rig.processor->parameters)->modulationsConfiguration->destinationRanges[(size_t) destination];
    auto& minimumParameter = *rig.processor->parameters.getParameter (gui.getMinParameterId());
    minimumParameter.setValueNotifyingHost (range.convertTo0to1 (25000.0f));
    const auto minimum = [&] { return range.convertFrom0to1 (minimumParameter.getValue()); };

    auto& editor = *rig.editor;
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));

    inner.getHexagon().openAssignmentWindow (0);
    auto& box = *gui.sliderWidgets[0];
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return box.isShowing() && ! box.getScreenBounds().isEmpty(); }, 30000));
    EXPECT_EQ (box.getTextFromValue (box.getValue()).trim(), "25.00 s");

    // The double-click opens the box's text field, the keyboard types into it.
    movePointerTo (box.getScreenBounds().getCentre());
    test_support::pumpMessagesUntil ([&] { return box.isMouseOver (true); }, 30000);
    xdotool ({ "click", "--repeat", "2", "--delay", "60", "1" });
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        auto* label = textBoxOf (box);
        return label != nullptr && label->getCurrentTextEditor() != nullptr && label->getCurrentTextEditor()->hasKeyboardFocus (false);
    }, 30000)) << "the double-click opened no text field";

    xdotool ({ "key", "--clearmodifiers", "ctrl+a" });
    xdotool ({ "type", "--delay", "40", "10s" });
    xdotool ({ "key", "Return" });
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return std::abs (minimum() - 10000.0f) < 5.0f; }, 30000))
        << "the minimum is " << minimum() << " ms";
    // Return closes the field; the text rotary then draws its value again.
    const auto closed = test_support::pumpMessagesUntil ([&]
    {
        auto* label = textBoxOf (box);
        return label == nullptr || label->getCurrentTextEditor() == nullptr;
    }, 3000);

    // What the user sees, with the pointer still over the box so that it shows its value.
    auto& panel = inner.getHexagon().modulationPanels[0];
    rig.processBlock();
    test_support::pumpMessagesUntil ([] { return false; }, 300); // the picture only
    const auto shot = editor_test::readScreen (panel.getScreenBounds().expanded (8));
    ASSERT_TRUE (shot.isValid());
    editor_test::writePng (shot.toImage(), "modulation-panel-typed-10s");

    EXPECT_TRUE (closed) << "the text field is still open";
    EXPECT_EQ (box.getTextFromValue (box.getValue()).trim(), "10.00 s");

    rig.closeEditor();
}
