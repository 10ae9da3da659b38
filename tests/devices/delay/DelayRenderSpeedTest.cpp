// What a delay renders does not depend on how fast the host runs it. Offline (a host's export,
// freeze or bounce) a block whose times need longer memory gets it before it plays, so a render as
// fast as the machine allows equals one paced at real time, sample for sample. A restored state or a
// loaded preset has its memory mapped by the thread that restores it, so its times play from the
// first block they apply to, even while the background worker is busy.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"
#include "support/ChainSettings.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

using delay_test::DelayRig;
using delay_test::onsetIndex;

namespace
{
// Renders `input` in blocks straight through processBlock, with no wait for the memory worker.
// `event` runs before each block with its index. Paced, each block starts no sooner than its time
// in a session: the worker then has as long as it would have had.
delay_test::Stereo renderAtSpeed (DelayRig& rig, const std::vector<float>& input, bool paced,
                                  const std::function<void (int)>& event = {})
{
    delay_test::Stereo out;
    out.left.reserve (input.size());
    out.right.reserve (input.size());
    juce::AudioBuffer<float> buffer (rig.channels, rig.blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    int block = 0;
    for (size_t done = 0; done < input.size(); done += (size_t) rig.blockSize, ++block)
    {
        if (paced)
            std::this_thread::sleep_until (start + std::chrono::duration<double> ((double) done / rig.sampleRate));
        if (event)
            event (block);
        const auto n = (int) juce::jmin ((size_t) rig.blockSize, input.size() - done);
        buffer.setSize (rig.channels, n, false, false, true);
        for (int ch = 0; ch < rig.channels; ++ch)
            std::copy (input.begin() + (long) done, input.begin() + (long) done + n, buffer.getWritePointer (ch));
        rig.processor->processBlock (buffer, midi);
        rig.playHead.advance (n);
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        out.right.insert (out.right.end(), buffer.getReadPointer (rig.channels - 1), buffer.getReadPointer (rig.channels - 1) + n);
    }
    return out;
}

size_t firstDifference (const delay_test::Stereo& a, const delay_test::Stereo& b)
{
    for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        if (std::memcmp (&a.left[i], &b.left[i], sizeof (float)) != 0 || std::memcmp (&a.right[i], &b.right[i], sizeof (float)) != 0)
            return i;
    return a.size() == b.size() ? a.size() : juce::jmin (a.size(), b.size());
}

// A state of a whole processor set up by `settings`, as a host or a preset file holds it.
juce::MemoryBlock stateOf (const std::function<void (juce::AudioProcessor&)>& settings)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    settings (*p);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    return state;
}

void loadPreset (DelayRig& rig, const juce::MemoryBlock& state)
{
    const juce::TemporaryFile file (".kva");
    file.getFile().replaceWithData (state.getData(), state.getSize());
    ASSERT_TRUE (rig.processor->getPresetManager()->loadPreset (PresetManager::Preset (file.getFile(), "User")));
}

const juce::MemoryBlock& longPingPongPreset()
{
    // Crossfading ping-pong, 2.5 s on the left and 1.5 s on the right; the other delay off.
    static const auto state = stateOf ([] (juce::AudioProcessor& p)
    {
        chain::setPlain (p, "generalreverbBypass", 0.0f);
        chain::setPlain (p, "delayindividualBypass0", 1.0f);
        chain::setPlain (p, "delayindividualBypass1", 0.0f);
        chain::setPlain (p, "delaysync0", 0.0f);
        chain::setPlain (p, "delaypingpong0", 1.0f);
        chain::setPlain (p, "delayrepitch0", 0.0f);
        chain::setPlain (p, "delaylinkTime0", 0.0f);
        chain::setPlain (p, "delaytimeLeft0", 2500.0f);
        chain::setPlain (p, "delaytimeRight0", 1500.0f);
        chain::setPlain (p, "delayfeedbackLeft0", 0.4f);
        chain::setPlain (p, "delayfeedbackRight0", 0.4f);
        chain::setPlain (p, "delayDry0", -48.0f);
        chain::setPlain (p, "delayduck0", 0.0f);
    });
    return state;
}

struct SpeedCase
{
    const char* name;
    double sampleRate;
    int channels;
    std::function<void (DelayRig&)> settings; // after prepare, as automation or a load brings them
    std::function<std::vector<float> (const DelayRig&)> input;
    std::function<void (DelayRig&, int)> automation;
    // Where the input's impulse lies, and where it must come back on the left and on the right after
    // it; 0: no impulse.
    double impulseSeconds;
    int leftEcho, rightEcho;
};

std::vector<float> impulseAt (const DelayRig& rig, double at, double length)
{
    std::vector<float> x ((size_t) rig.samplesFor (length), 0.0f);
    x[(size_t) rig.samplesFor (at)] = 1.0f;
    return x;
}

std::vector<float> noiseBurstsEvery (const DelayRig& rig, double length)
{
    std::vector<float> x ((size_t) rig.samplesFor (length), 0.0f);
    std::uint32_t seed = 29;
    for (size_t i = 0; i < x.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        x[i] = i % 31000 < 3000 ? ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.6f : 0.0f;
    }
    return x;
}

delay_test::Stereo renderCase (const SpeedCase& c, bool paced)
{
    DelayRig rig (c.sampleRate, 512, c.channels);
    rig.processor->setNonRealtime (true);
    rig.playHead.setPlaying (true);
    rig.prepare();
    c.settings (rig);
    const auto input = c.input (rig);
    return renderAtSpeed (rig, input, paced, [&] (int block) { if (c.automation) c.automation (rig, block); });
}
} // namespace

TEST (DelayRenderSpeed, AnOfflineRenderIsTheSameFastOrPacedAtRealTime)
{
    const SpeedCase cases[] {
        { "192 kHz, re-pitched ping-pong at 3 s and 3 s: an impulse after 2 s of silence", 192000.0, 2,
          [] (DelayRig& rig)
          {
              rig.setDelay ("sync", 0.0f);
              rig.setDelay ("repitch", 1.0f);
              rig.setDelay ("pingpong", 1.0f);
              rig.setDelay ("linkTime", 0.0f);
              rig.setDelay ("timeLeft", 3000.0f);
              rig.setDelay ("timeRight", 3000.0f);
              rig.setDelay ("modDepth", 0.0f);
              rig.setDelay ("feedbackLeft", 0.5f);
              rig.setDelay ("feedbackRight", 0.5f);
          },
          [] (const DelayRig& rig) { return impulseAt (rig, 2.0, 8.05); }, {}, 2.0, 576000, 1152000 },
        { "a preset with ping-pong at 2.5 s and 1.5 s loaded just before rendering", 48000.0, 2,
          [] (DelayRig& rig) { loadPreset (rig, longPingPongPreset()); },
          [] (const DelayRig& rig) { return impulseAt (rig, 0.5, 4.6); }, {}, 0.5, 120000, 192000 },
        { "a time automated from 100 ms to 5 s over 2 s", 48000.0, 1,
          [] (DelayRig& rig)
          {
              rig.setDelay ("sync", 0.0f);
              rig.setDelay ("repitch", 0.0f);
              rig.setDelay ("timeLeft", 100.0f);
              rig.setDelay ("timeRight", 100.0f);
              rig.setDelay ("feedbackLeft", 0.5f);
          },
          [] (const DelayRig& rig) { return noiseBurstsEvery (rig, 8.0); },
          [] (DelayRig& rig, int block)
          {
              // One automation point per block, as a host sends them.
              const auto seconds = block * rig.blockSize / rig.sampleRate;
              rig.setDelay ("timeLeft", (float) juce::jmap (juce::jlimit (0.0, 1.0, seconds / 2.0), 100.0, 5000.0));
          },
          0.0, 0, 0 },
    };

    // The paced renders run side by side, each on a thread of its own: together they take as long as
    // the longest.
    std::vector<std::future<delay_test::Stereo>> paced;
    for (const auto& c : cases)
        paced.push_back (std::async (std::launch::async, [&c] { return renderCase (c, true); }));

    for (size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        SCOPED_TRACE (c.name);
        const auto fast = renderCase (c, false);
        const auto slow = paced[k].get();
        ASSERT_EQ (fast.size(), slow.size());
        EXPECT_EQ (firstDifference (fast, slow), fast.size()) << "the first sample that differs";
        EXPECT_GT (delay_test::peakMagnitude (fast.left, fast.size() / 2, fast.size()), 0.01f);

        if (c.impulseSeconds > 0.0)
        {
            const auto at = (size_t) std::ceil (c.impulseSeconds * c.sampleRate);
            for (const auto* out : { &fast, &slow })
            {
                EXPECT_NEAR ((double) onsetIndex (out->left, at + 1, out->size()), (double) (at + (size_t) c.leftEcho), 2.0);
                EXPECT_NEAR ((double) onsetIndex (out->right, at + 1, out->size()), (double) (at + (size_t) c.rightEcho), 2.0);
            }
        }
    }
}

TEST (DelayRenderSpeed, ARestoredStatePlaysItsTimesWhileTheWorkerIsBusy)
{
    // The background worker is held for the whole run: memory for the restored times can come only
    // from the thread that restored them. The times apply once the routing fade has silenced the
    // chain; from then on the delay holds them, and an impulse comes back after exactly those times.
    struct RestoreCase
    {
        const char* name;
        bool repitch;
    };
    for (const auto& c : { RestoreCase { "crossfading", false }, RestoreCase { "re-pitched", true } })
    {
        SCOPED_TRACE (c.name);
        DelayRig rig (48000.0, 256, 2);
        rig.setDelay ("sync", 0.0f);
        rig.setDelay ("timeLeft", 300.0f);
        rig.setDelay ("timeRight", 300.0f);
        rig.device().parameters.forceUpdate();
        rig.playHead.setPlaying (true);
        rig.prepare();
        rig.warmUp (0.3);
        const auto before = rig.device().getDelayCapacity();

        const auto state = stateOf ([&c] (juce::AudioProcessor& p)
        {
            chain::setPlain (p, "generalreverbBypass", 0.0f);
            chain::setPlain (p, "delayindividualBypass0", 1.0f);
            chain::setPlain (p, "delayindividualBypass1", 0.0f);
            chain::setPlain (p, "delaysync0", 0.0f);
            chain::setPlain (p, "delayrepitch0", c.repitch ? 1.0f : 0.0f);
            chain::setPlain (p, "delaylinkTime0", 0.0f);
            chain::setPlain (p, "delaytimeLeft0", 2000.0f);
            chain::setPlain (p, "delaytimeRight0", 3000.0f);
            chain::setPlain (p, "delayfeedbackLeft0", 0.0f);
            chain::setPlain (p, "delayfeedbackRight0", 0.0f);
            chain::setPlain (p, "delaymodDepth0", 0.0f);
            chain::setPlain (p, "delayDry0", -48.0f);
            chain::setPlain (p, "delayduck0", 0.0f);
        });

        delay_test::Stereo out;
        int capacityAfterFade = 0;
        juce::SharedResourcePointer<RingMemoryWorker> worker;
        worker->whileIdle ([&]
        {
            rig.processor->setStateInformation (state.getData(), (int) state.getSize());
            // The fade takes 0.12 s; the impulse comes once the re-pitched time has glided there.
            out = renderAtSpeed (rig, impulseAt (rig, 1.5, 4.7), false, [&] (int block)
            {
                if (block == rig.samplesFor (0.2) / rig.blockSize)
                    capacityAfterFade = rig.device().getDelayCapacity();
            });
        });

        EXPECT_LT (before, rig.samplesForMs (2000.0));
        EXPECT_GE (capacityAfterFade, rig.samplesForMs (3000.0));
        const auto at = (size_t) rig.samplesFor (1.5);
        EXPECT_NEAR ((double) onsetIndex (out.left, at + 1, out.size()), (double) (at + (size_t) rig.samplesForMs (2000.0)), 2.0);
        EXPECT_NEAR ((double) onsetIndex (out.right, at + 1, out.size()), (double) (at + (size_t) rig.samplesForMs (3000.0)), 2.0);
    }
}
