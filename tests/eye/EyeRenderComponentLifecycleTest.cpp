// The eye over the life of an editor: repeated opening and closing with every renderer made on the
// render thread and deleted once with its context current, images handed over under the image lock while frames paint them,
// and an audio thread that never waits for any of it.
#include "eye/EyeComponentFixture.h"
#include "support/AllocationCounter.h"
#include "support/RealtimeContext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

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

    std::atomic<bool> running { true };
    std::atomic<std::size_t> allocations { 0 };
    std::atomic<int> blocks { 0 }, lateBlocks { 0 };
    std::atomic<double> longest { 0.0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> (blockSize / sampleRate);
            auto next = std::chrono::steady_clock::now();
            const ScopedAllocationCounter counter;

            while (running)
            {
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < blockSize; ++s)
                        buffer.setSample (c, s, 0.1f * std::sin (0.05f * float (s + c)));

                const auto start = std::chrono::steady_clock::now();
                test_support::runRealtime ([&] { processor->processBlock (buffer, midi); });
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

                longest = std::max (longest.load(), took.count());
                if (took > period)
                    ++lateBlocks;
                ++blocks;

                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
            allocations = counter.getAllocations();
        });

    // The eye renders, the parameters are fetched at 20 Hz and a panel opens and closes.
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    bool panel = false;
    while (juce::Time::getMillisecondCounter() < end)
    {
        processor->modulationPanelBounds = panel ? juce::Rectangle<float> (20.0f, 30.0f, 60.0f, 50.0f)
                                                 : juce::Rectangle<float>();
        panel = ! panel;
        pumpFor (250);
    }
    running = false;
    audio.join();

    // Times are reported, not asserted: a loaded machine delays threads for reasons of its own.
    std::printf ("%d blocks of 1.33 ms, longest %.3f ms, %d longer than their duration\n", blocks.load(),
                 longest.load() * 1000.0, lateBlocks.load());
    EXPECT_GT (blocks.load(), 1000);
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_GT (record.chainCount(), 0);
}
