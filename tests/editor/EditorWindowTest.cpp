#include <gtest/gtest.h>
#include <JuceHeader.h>
#include <memory>

#include "support/MessagePump.h"
#include "support/ScreenCapture.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
bool isVaried (const std::vector<std::uint8_t>& rgba)
{
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4 * 3)
        for (int c = 0; c < 3; ++c)
            if (rgba[i + std::size_t (c)] != rgba[std::size_t (c)])
                return true;
    return false;
}
} // namespace

TEST (EditorWindow, OpensInARealWindowAndPaints)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_GT (editor->getWidth(), 0);
    ASSERT_GT (editor->getHeight(), 0);

    // It declines the keyboard focus, which other tests on the same display wait for. Unmanaged: the
    // test display's window manager keeps every window it manages at the screen's size, and the editor,
    // as a window of its own, would answer each such size with its own without end.
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    editor->setVisible (true);
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_TRUE (editor->isOnDesktop());

    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    ASSERT_TRUE (snapshot.isValid());
    EXPECT_EQ (snapshot.getWidth(), editor->getWidth());

    // Something other than one flat colour is shown. The editor is drawn through an OpenGL context
    // where a hardware renderer makes one, and a snapshot holds nothing of what the context
    // composites: the window's pixels are read back from the display.
    bool varied = false;
    test_support::pumpMessagesUntil (
        [&]
        {
            editor->toFront (false);
            const auto area = editor->getScreenBounds();
            varied = isVaried (test_support::captureScreen (area.getX(), area.getY(), juce::jmin (area.getWidth(), 400),
                                                            juce::jmin (area.getHeight(), 400)));
            return varied;
        },
        10000);
    EXPECT_TRUE (varied);

    editor->removeFromDesktop();
    editor.reset();
}
