/*
 * Provides an audio device with no hardware behind it, and the device type that makes it, so an
 * AudioDeviceManager can drive a real callback in tests. useTestAudioDevice registers
 * TestAudioDeviceType with the manager and switches to it, and the manager then creates and opens
 * a TestAudioDevice. start hands the device a callback. Blocks then reach it from deliver on the
 * caller's thread or, when paced, from a pacer thread. Each block is run under callbackLock, and
 * stop clears the callback under the same lock, so no block runs once audioDeviceStopped has been
 * called.
 */
#pragma once

// An audio device without hardware, so that the standalone program's own holder runs its processor on a
// machine without a sound card. The test delivers blocks itself (`deliver`), or a thread delivers them
// at the pace of real time. Stereo in and out, 48 kHz, 512 samples; the input is silence.
#include <JuceHeader.h>

#include <atomic>
#include <thread>

namespace test_support
{
class TestAudioDevice : public juce::AudioIODevice
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    // paced decides whether start launches the pacer thread; a device that is not paced only runs
    // blocks when the test calls deliver.
    explicit TestAudioDevice (bool realTimePace) : juce::AudioIODevice ("Test Device", "Test"), paced (realTimePace) {}
    ~TestAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return { "Left", "Right" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }

    // The requested rate and block size are ignored, so the device stays at 48 kHz and 512
    // samples. Only the channel masks are kept; inputs later decides whether the callback gets two
    // input channels or none.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        inputs = ins;
        outputs = outs;
        opened = true;
        return {};
    }

    // Stopping first joins the pacer and tells the callback it stopped before the device reads as
    // closed; the destructor depends on this.
    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    // A null callback, or a second start while one is set, is ignored, so audioDeviceAboutToStart
    // runs once for each start/stop pair. It is called before the callback is published, so
    // neither deliver nor the pacer can reach an unprepared callback.
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || callback != nullptr)
            return;

        newCallback->audioDeviceAboutToStart (this);
        {
            const juce::ScopedLock lock (callbackLock);
            callback = newCallback;
        }

        if (paced)
        {
            // running is set before the thread starts, or its loop could see false and exit at
            // once.
            running = true;
            pacer = std::thread ([this] { runAtRealTimePace(); });
        }
    }

    void stop() override
    {
        // The pacer is joined before callbackLock is taken: its deliverOne takes that lock, so
        // joining while holding it would wait forever. audioDeviceStopped is called outside the
        // lock, and on a device that never started old stays null.
        running = false;
        if (pacer.joinable())
            pacer.join();

        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock lock (callbackLock);
            old = callback.exchange (nullptr);
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Runs the callback for this many blocks on the calling thread (a device that is not paced). */
    void deliver (int numBlocks)
    {
        // With no callback set, each iteration returns early and nothing is counted.
        for (int i = 0; i < numBlocks; ++i)
            deliverOne();
    }

    // Counts only blocks that reached a callback; atomic because the pacer increments it while the
    // test reads it.
    std::atomic<juce::int64> blocksDelivered { 0 };

private:
    void deliverOne()
    {
        // The lock is held through the callback call itself, which is what lets stop wait out a
        // block in progress.
        const juce::ScopedLock lock (callbackLock);
        auto* current = callback.load();
        if (current == nullptr)
            return;

        in.clear();
        const float* inputPointers[] { in.getReadPointer (0), in.getReadPointer (1) };
        float* outputPointers[] { out.getWritePointer (0), out.getWritePointer (1) };
        // The input count is 2 if any input channel was opened and 0 otherwise; the output is
        // always two channels, with a default-constructed context.
        current->audioDeviceIOCallbackWithContext (inputPointers, inputs.countNumberOfSetBits() > 0 ? 2 : 0, outputPointers,
                                                   2, blockSize, {});
        ++blocksDelivered;
    }

    void runAtRealTimePace()
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::int64 n = 0;
        while (running)
        {
            // Each deadline comes from the fixed start and the block count, so lateness does not
            // pile up. Block n is due n × 512 × 1000 / 48000 ms after start, so block 3 is due at
            // 32 ms. A thread that falls behind runs blocks back to back until it catches up.
            const auto due = start + (double) n * blockSize * 1000.0 / rate;
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (now < due)
            {
                // Sleeps at least 1 ms, so a block due in 0.4 ms waits 1 ms. continue rechecks
                // running, so stop is seen within one sleep.
                juce::Thread::sleep (juce::jmax (1, (int) (due - now)));
                continue;
            }
            deliverOne();
            ++n;
        }
    }

    const bool paced;
    bool opened = false;
    juce::BigInteger inputs, outputs;
    juce::AudioBuffer<float> in { 2, blockSize }, out { 2, blockSize };
    juce::CriticalSection callbackLock;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<bool> running { false };
    std::thread pacer;
};

// The device type the holder's device manager is switched to; the manager owns the device it opens.
class TestAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit TestAudioDeviceType (bool realTimePace) : juce::AudioIODeviceType ("Test"), paced (realTimePace) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Test Device" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // There is only one device name, so any non-null device maps to index 0.
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new TestAudioDevice (paced); }

private:
    const bool paced;
};

/** Switches a device manager to a test device and returns it (owned by the manager), or null. */
inline TestAudioDevice* useTestAudioDevice (juce::AudioDeviceManager& manager, bool realTimePace)
{
    manager.addAudioDeviceType (std::make_unique<TestAudioDeviceType> (realTimePace));
    manager.setCurrentAudioDeviceType ("Test", true);
    // The cast gives null when the current device is not one of these, for example when none was
    // opened.
    return dynamic_cast<TestAudioDevice*> (manager.getCurrentAudioDevice());
}
} // namespace test_support
