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
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Three seconds at least; on a loaded machine, until a chain and a frame without one have come.
    test_support::pumpMessagesUntil (
        [&]
        {
            const int chains = record.chainCount() - chainsBefore;
            return juce::Time::getMillisecondCounterHiRes() - start >= 3000.0 && chains > 0
                   && presents() - presentsBefore > chains;
        },
        120000);
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const int chains = record.chainCount() - chainsBefore;
    const int frames = presents() - presentsBefore;

    std::printf ("%d chains and %d presented frames in %.1f s\n", chains, frames, seconds);
    EXPECT_LE (chains, 60.0 * seconds + 6.0);
    EXPECT_GT (chains, 0);
    EXPECT_GT (frames, chains) << "widget repaints present the last image without a chain";
}

TEST_F (EyeFrameRate, NoChainRunsWhileTheEditorIsHiddenAndANewRendererStartsWhenShown)
{
    open (128, 128);
    ASSERT_TRUE (waitForRenderer());
    ASSERT_TRUE (waitForChains (2));

    // Hiding detaches the context, which waits for a frame in progress: no chain can follow.
    window->setVisible (false);
    const int chains = record.chainCount();
    // As many turns as the eye's frame trigger would take in half a second.
    test_support::pumpMessagesForTurns (Plugin::EyeRenderComponent::eyeFramePeriodMilliseconds, 30);
    EXPECT_EQ (record.chainCount(), chains);

    window->setVisible (true);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([this] { return record.renderers.load() == 2; }, 30000));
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
    if (! test_support::pumpMessagesUntil ([peer] { return peer->isMinimised(); }, 30000))
        GTEST_SKIP() << "the window manager does not minimise windows";

    EXPECT_FALSE (editor->eye.isShowing());
    // A minimised window keeps its context: the frame asked for last may still come with its
    // chain, on a loaded machine well after this point. None may follow it.
    const int chains = record.chainCount();
    test_support::pumpMessagesForTurns (Plugin::EyeRenderComponent::eyeFramePeriodMilliseconds, 30);
    EXPECT_LE (record.chainCount() - chains, 1);
}
