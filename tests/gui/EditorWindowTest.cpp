/*
 * Opens the plug-in's editor in a real desktop window with a title bar, checks that it gets a
 * native peer, and checks that a snapshot of its whole area shows more than one flat colour.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (EditorWindow, OpensInARealWindowAndPaints)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    // Declared after the processor, so it is destroyed first if an assertion returns early.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_GT (editor->getWidth(), 0);
    ASSERT_GT (editor->getHeight(), 0);

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_TRUE (editor->isOnDesktop());

    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    ASSERT_TRUE (snapshot.isValid());
    EXPECT_EQ (snapshot.getWidth(), editor->getWidth());
    // Something other than one flat colour was drawn.
    const auto corner = snapshot.getPixelAt (0, 0);
    // Every third pixel in each direction is sampled, and the scan stops at the first one that
    // differs from the top-left pixel.
    bool varied = false;
    for (int y = 0; y < snapshot.getHeight() && ! varied; y += 3)
        for (int x = 0; x < snapshot.getWidth() && ! varied; x += 3)
            varied = snapshot.getPixelAt (x, y) != corner;
    EXPECT_TRUE (varied);

    editor->removeFromDesktop();
    editor.reset();
}
