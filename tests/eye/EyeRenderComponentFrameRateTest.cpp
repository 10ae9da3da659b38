// The eye's frame cap: at most 60 chains a second however often the widgets repaint, the frames in
// between presenting the last image, and no chain while the editor is hidden or minimised.
#include "eye/EyeComponentFixture.h"

using eye_test::EyeComponentTest;

namespace
{
class EyeFrameRate : public EyeComponentTest
{
protected:
    int presents()
    {
        const std::lock_guard<std::mutex> lock (record.mutex);
        return record.presents;
    }
};

// Repaints the button as fast as the message thread allows, as busy widgets do.
struct Repainter : public juce::Timer
{
    explicit Repainter (juce::Component& c) : component (c) { startTimer (2); }
    void timerCallback() override { component.repaint(); }
    juce::Component& component;
};
} // namespace

TEST_F (EyeFrameRate, ThePassChainRunsAtMostSixtyTimesASecondWhileWidgetsRepaintMoreOften)
{
    open (128, 128);
    ASSERT_TRUE (waitForRenderer());
    ASSERT_TRUE (waitForChains (1));

    Repainter repainter (editor->button);
    const int chainsBefore = record.chainCount();
    const int presentsBefore = presents();
    constexpr int seconds = 3;
    pumpFor (seconds * 1000);
    const int chains = record.chainCount() - chainsBefore;
    const int frames = presents() - presentsBefore;

    std::printf ("%d chains and %d presented frames in %d s\n", chains, frames, seconds);
    EXPECT_LE (chains, 62 * seconds);
    EXPECT_GT (chains, 0);
    EXPECT_GT (frames, chains) << "widget repaints present the last image without a chain";
}

TEST_F (EyeFrameRate, NoChainRunsWhileTheEditorIsHiddenAndANewRendererStartsWhenShown)
{
    open (128, 128);
    ASSERT_TRUE (waitForRenderer());
    ASSERT_TRUE (waitForChains (2));

    window->setVisible (false);
    pumpFor (100);
    const int chains = record.chainCount();
    pumpFor (500);
    EXPECT_EQ (record.chainCount(), chains);

    window->setVisible (true);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([this] { return record.renderers.load() == 2; }, 10000));
    EXPECT_TRUE (waitForChains (2));
}

TEST_F (EyeFrameRate, NoChainRunsWhileTheEditorIsMinimised)
{
    open (128, 128);
    ASSERT_TRUE (waitForRenderer());
    ASSERT_TRUE (waitForChains (2));

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    peer->setMinimised (true);
    if (! test_support::pumpMessagesUntil ([peer] { return peer->isMinimised(); }, 3000))
        GTEST_SKIP() << "the window manager does not minimise windows";

    EXPECT_FALSE (editor->eye.isShowing());
    pumpFor (100);
    const int chains = record.chainCount();
    pumpFor (500);
    EXPECT_EQ (record.chainCount(), chains);
}
