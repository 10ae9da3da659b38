// Built into KinoraTests only with the RealtimeSanitizer (KV_RTSAN): the sanitizer watches the real-time
// wrapper, and the whole processor's processBlock runs inside it without a report.
#include "plugin/robustness/WholeProcessorRig.h"
#include "support/ChainSettings.h"
#include "support/RealtimeContext.h"
#include "support/TestPlayHead.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace
{
// Keeps the optimiser from dropping an allocation nobody reads.
void escape (void* p)
{
    asm volatile ("" : : "g"(p) : "memory");
}

struct RealtimeCase
{
    double sampleRate;
    int preparedBlockSize;
    int hostBlockSize;
};

void PrintTo (const RealtimeCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, blocks of " << c.hostBlockSize << " prepared for " << c.preparedBlockSize;
}

std::string realtimeCaseName (const ::testing::TestParamInfo<RealtimeCase>& info)
{
    const auto& c = info.param;
    std::string name = std::to_string ((int) c.sampleRate) + "Hz_" + std::to_string (c.hostBlockSize);
    if (c.hostBlockSize != c.preparedBlockSize)
        name += "_into" + std::to_string (c.preparedBlockSize);
    return name;
}

class RealtimeSanitizerProcessing : public ::testing::TestWithParam<RealtimeCase>
{
};
} // namespace

TEST (RealtimeSanitizerDeathTest, ReportsWhatBlocksInsideTheRealtimeWrapper)
{
    // The child stops at the report even when the run lists reports instead (halt_on_error=false); the
    // last setting of an option wins.
    const char* runOptions = std::getenv ("RTSAN_OPTIONS");
    const std::string saved = runOptions != nullptr ? runOptions : "";
    setenv ("RTSAN_OPTIONS", (saved + ":halt_on_error=true").c_str(), 1);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (test_support::runRealtime ([] {
                      std::vector<float> samples (64);
                      escape (samples.data());
                  }),
                  "real-time unsafe function `malloc`");

    std::mutex mutex;
    EXPECT_DEATH (test_support::runRealtime ([&] {
                      std::lock_guard<std::mutex> lock (mutex);
                      escape (&mutex);
                  }),
                  "real-time unsafe function `pthread_mutex_lock`");
    setenv ("RTSAN_OPTIONS", saved.c_str(), 1);
}

// Every device on and the heaviest settings, then every parameter randomised between blocks and written
// from a second thread meanwhile, a playing transport, and a saved state restored halfway.
TEST_P (RealtimeSanitizerProcessing, ProcessBlockRunsCleanInsideTheRealtimeWrapper)
{
    const auto c = GetParam();
    auto p = robustness::makeProcessor();
    TestPlayHead playHead;
    playHead.setBpm (123.0).setTimeSignature (7, 8).setPlaying (true).setTimeInSamples (0).setPpqPosition (0.0);
    p->setPlayHead (&playHead);
    p->setPlayConfigDetails (2, 2, c.sampleRate, c.preparedBlockSize);
    chain::applyHeaviestSettings (*p);
    robustness::switchEveryDeviceOn (*p);
    p->prepareToPlay (c.sampleRate, c.preparedBlockSize);
    const auto savedState = robustness::stateOf (*p);

    std::vector<juce::AudioProcessorParameter*> targets;
    for (auto* parameter : p->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged == nullptr || ! robustness::isOnSwitch (ranged->paramID))
            targets.push_back (parameter);

    std::atomic<bool> stop { false };
    std::atomic<int> writes { 0 };
    std::thread writer ([&] {
        juce::Random random (5);
        while (! stop)
        {
            targets[(size_t) random.nextInt ((int) targets.size())]->setValueNotifyingHost (random.nextFloat());
            if ((++writes & 63) == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (20));
        }
    });

    // The writer is at work before the first block, however busy the machine: short runs of one-sample
    // blocks could otherwise end before it is first scheduled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (writes.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool writerStarted = writes.load() > 0;

    const int blocks = std::clamp ((int) (c.sampleRate * 0.3) / c.hostBlockSize, 16, 120);
    juce::Random random (c.hostBlockSize + (int) c.sampleRate);
    juce::AudioBuffer<float> buffer (2, c.hostBlockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == blocks / 2)
            p->setStateInformation (savedState.getData(), (int) savedState.getSize());
        else if (b % 4 == 0)
            robustness::randomiseParameters (*p, random);
        robustness::fillNoise (buffer, random);
        test_support::runRealtime ([&] { p->processBlock (buffer, midi); });
        playHead.advance (c.hostBlockSize);
        ASSERT_TRUE (robustness::finiteAndNormal (buffer)) << "block " << b;
    }
    stop = true;
    writer.join();
    EXPECT_TRUE (writerStarted);
    p->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, RealtimeSanitizerProcessing,
                          ::testing::Values (RealtimeCase { 22050.0, 16, 16 }, RealtimeCase { 44100.0, 1, 1 },
                                             RealtimeCase { 48000.0, 64, 64 }, RealtimeCase { 48000.0, 512, 512 },
                                             RealtimeCase { 96000.0, 512, 3001 }, RealtimeCase { 192000.0, 4096, 4096 }),
                          realtimeCaseName);
