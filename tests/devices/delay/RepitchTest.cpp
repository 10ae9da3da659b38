// Time changes: the tape-style delay glides and bends the pitch of its echo; the plain delay keeps
// the pitch and changes the time at a grain boundary, crossfading the old and new echo over one grain.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

#include <cmath>
#include <functional>

using delay_test::DelayRig;
using delay_test::Stereo;

namespace
{
std::vector<float> sine (size_t n, double hz, double rate)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate));
    return x;
}

// Frequency from the rising zero crossings in [from, to).
double frequency (const std::vector<float>& x, size_t from, size_t to, double rate)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? (double) (crossings - 1) * rate / (double) (last - first) : 0.0;
}
} // namespace

TEST (DelayTimeChange, TapeDelayRaisesThePitchWhileTheTimeGlidesShorter)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        DelayRig rig (rate);
        rig.setDelay ("repitch", 1.0f);
        rig.setDelay ("sync", 0.0f);
        rig.setDelay ("timeLeft", 500.0f);
        rig.setDelay ("feedbackLeft", 0.0f);
        rig.prepare();

        const auto input = sine ((size_t) rig.samplesFor (3.5), 1000.0, rate);
        const auto split = (size_t) rig.samplesFor (1.5);
        const auto before = rig.run (std::vector<float> (input.begin(), input.begin() + (long) split));
        rig.setDelay ("timeLeft", 250.0f);
        const auto after = rig.run (std::vector<float> (input.begin() + (long) split, input.end()));

        const auto ms = [&] (double t) { return (size_t) rig.samplesFor (t * 0.001); };
        EXPECT_NEAR (frequency (before.left, split - ms (300), split, rate), 1000.0, 2.0) << rate;
        // While the 3 Hz smoother glides, the tape runs fast: the echo rises well above the input.
        EXPECT_GT (frequency (after.left, ms (20), ms (200), rate), 1300.0) << rate;
        EXPECT_GT (frequency (after.right, ms (20), ms (200), rate), 1300.0) << rate;
        // Settled at the new time, the echo has the input's pitch again.
        EXPECT_NEAR (frequency (after.left, after.size() - ms (300), after.size(), rate), 1000.0, 2.0) << rate;
    }
}

TEST (DelayTimeChange, PlainDelayCrossfadesToTheNewTimeOverOneGrainWithoutAGap)
{
    constexpr double rate = 48000.0;
    juce::Random random (9);
    std::vector<float> input ((size_t) (rate * 1.2));
    for (auto& x : input)
        x = random.nextFloat() - 0.5f;

    const auto grain = (size_t) (rate * 4096.0 / 44100.0);
    // The change comes just after a grain boundary, so its 20 ms ramp has ended by the next one.
    const auto change = 9 * grain + 16;

    const auto render = [&] (float firstMs, float secondMs)
    {
        DelayRig rig (rate, 16);
        rig.setDelay ("repitch", 0.0f);
        rig.setDelay ("sync", 0.0f);
        rig.setDelay ("timeLeft", firstMs);
        rig.setDelay ("feedbackLeft", 0.0f);
        rig.prepare();
        auto head = rig.run (std::vector<float> (input.begin(), input.begin() + (long) change));
        rig.setDelay ("timeLeft", secondMs);
        auto tail = rig.run (std::vector<float> (input.begin() + (long) change, input.end()));
        head.left.insert (head.left.end(), tail.left.begin(), tail.left.end());
        return head.left;
    };

    const auto oldOnly = render (300.0f, 300.0f);
    const auto newOnly = render (200.0f, 200.0f);
    const auto changed = render (300.0f, 200.0f);

    const auto boundary = 10 * grain;
    for (size_t i = change; i < changed.size(); ++i)
    {
        const auto q = i < boundary ? 0.0f : (i < boundary + grain ? (float) (i - boundary) / (float) grain : 1.0f);
        const auto expected = q * newOnly[i] + (1.0f - q) * oldOnly[i];
        // The filters after the delay see the blend, not the two echoes apart: a small difference.
        ASSERT_NEAR (changed[i], expected, 6.0e-3f) << "at " << i << ", grain phase " << (float) (i - boundary) / (float) grain;
    }

    // No pitch change and no gap: the level across the crossfade stays that of a mix of two echoes.
    double energy = 0.0;
    for (size_t i = boundary; i < boundary + grain; ++i)
        energy += changed[i] * changed[i];
    EXPECT_GT (std::sqrt (energy / (double) grain), 0.15);
}
