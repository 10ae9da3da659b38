// The eye over the life of an editor: repeated opening and closing with every renderer made on the
// render thread and deleted once with its context current, images handed over under the image lock while frames paint them,
// and an audio thread that never waits for any of it.
#include "eye/EyeComponentFixture.h"
#include "support/RealtimeAudioBlocks.h"

#include <algorithm>
#include <cstdlib>

using eye_test::EyeComponentTest;

namespace
{
// KV_EYE_OPEN_CYCLES raises the count for sanitizer runs.
int openCycles()
{
    if (const char* text = std::getenv ("KV_EYE_OPEN_CYCLES"))
        return std::max (1, std::atoi (text));
    return 12;
}

juce::Image filled (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace

TEST_F (EyeComponentTest, OpensAndClosesRepeatedlyWithEveryRendererMadeOnTheRenderThreadAndDeletedOnce)
{
    const int cycles = openCycles();
    for (int i = 0; i < cycles; ++i)
    {
        open (128, 128);
        ASSERT_TRUE (waitForRenderer()) << "cycle " << i;
        ASSERT_TRUE (test_support::pumpMessagesUntil ([this, i] { return record.renderers.load() == i + 1; }))
            << "cycle " << i << ", renderers made " << record.renderers.load();
        // Close some while a chain may be running, some once one has run.
        if (i % 2 == 0)
            ASSERT_TRUE (waitForChains (1)) << "cycle " << i;
        close();
    }

    // JUCE 7.0.5 closes a detached context on the thread that detaches it, with the context current
    // there, so the renderers go on the message thread.
    const auto messageThread = juce::MessageManager::getInstance()->getCurrentMessageThread();
    const std::lock_guard<std::mutex> lock (record.mutex);
    ASSERT_EQ (record.createdOn.size(), size_t (cycles));
    ASSERT_EQ (record.deletedOn.size(), size_t (cycles));
    ASSERT_EQ (record.deletedWithContext.size(), size_t (cycles));
    for (int i = 0; i < cycles; ++i)
    {
        EXPECT_NE (record.createdOn[size_t (i)], messageThread) << "cycle " << i;
        EXPECT_EQ (record.deletedOn[size_t (i)], messageThread) << "cycle " << i;
        EXPECT_TRUE (record.deletedWithContext[size_t (i)]) << "cycle " << i;
    }
}

TEST_F (EyeComponentTest, ImagesHandedOverUnderTheLockWhileFramesPaintThem)
{
    open (128, 128);
    ASSERT_TRUE (waitForRenderer());

    // The editor replaces its images as it does on every layout; each frame paints the over-blob
    // image on the render thread.
    // A fixed number of hand-overs rather than a time window: on a loaded machine a software frame
    // can hold the lock for a long while, which must slow the hand-overs, not fail them.
    const juce::Colour colours[] = { juce::Colour (0x40ff0000), juce::Colour (0x4000ff00) };
    constexpr int wanted = 24;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    int handovers = 0;
    while (handovers < wanted && juce::Time::getMillisecondCounter() < deadline)
    {
        {
            const juce::ScopedLock lock (editor->eye.getImageLock());
            editor->overBlob = filled (128, 128, colours[handovers % 2]);
            editor->background = filled (128, 128, colours[(handovers + 1) % 2]);
        }
        editor->eye.repaint();
        ++handovers;
        pumpFor (5);
    }
    ASSERT_EQ (handovers, wanted) << "the image lock was not free for a minute";

    // The last over-blob image is what the eye area shows over the eye, once a frame has painted
    // it; a software frame can take a while on a loaded machine, so poll rather than wait a fixed time.
    const bool red = (handovers - 1) % 2 == 0;
    int shownLevel = 0;
    const auto shownDeadline = juce::Time::getMillisecondCounter() + 20000;
    do
    {
        pumpFor (50);
        const auto screen = readScreen (128, 128);
        const auto shown = pixelAt (screen, 128, 100, 100);
        shownLevel = red ? shown.getRed() : shown.getGreen();
    } while (shownLevel <= 40 && juce::Time::getMillisecondCounter() < shownDeadline);
    EXPECT_GT (shownLevel, 40);
}

// Named for the real-time test set (./kv rtsan), which also runs it under RealtimeSanitizer.
TEST_F (EyeComponentTest, RealtimeAudioBlocksNeverWaitWhileTheEyeRenders)
{
    constexpr int blockSize = 64;
    constexpr double sampleRate = 48000.0;
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    open (128, 128);
    ASSERT_TRUE (waitForRenderer());

    test_support::RealtimeAudioBlocks audio (*processor, blockSize, sampleRate);

    // The eye renders, the parameters are fetched at 20 Hz and a panel opens and closes, for ten
    // seconds and, on a loaded machine, until the audio thread has had its blocks.
    const auto start = juce::Time::getMillisecondCounter();
    bool panel = false;
    while (juce::Time::getMillisecondCounter() - start < 10000
           || (audio.blocks.load() <= 1000 && juce::Time::getMillisecondCounter() - start < 120000))
    {
        processor->modulationPanelBounds = panel ? juce::Rectangle<float> (20.0f, 30.0f, 60.0f, 50.0f)
                                                 : juce::Rectangle<float>();
        panel = ! panel;
        pumpFor (250);
    }
    audio.stop();

    EXPECT_GT (audio.blocks.load(), 1000);
    EXPECT_EQ (audio.allocations.load(), 0u);
    EXPECT_GT (record.chainCount(), 0);
}
