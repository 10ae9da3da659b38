/*
 * Exercises hold on the two tails in reverbtails, Network and Hall, rendering audio with
 * reverbtails::render and measuring it with windowLevelsDb. Each template helper runs per tail
 * type and drives hold through a callback that returns, for time t, a length in ms and a held
 * flag. Checks cover a held tail sustaining for a minute, a released tail decaying again, unending
 * input staying bounded, and both tails' held loop gains staying at or below 1 regardless of
 * length.
 */
#include "support/ReverbTails.h"

#include <gtest/gtest.h>
#include <cmath>
#include <utility>

namespace
{
using HoldControl = std::pair<float, bool>;

// Hold engages at engageAt: at 0 the burst itself enters a held tail; at 1.3 s hold starts after
// the burst has ended and the tail is ringing.
struct HoldCase
{
    const char* name;
    double engageAt; // seconds; the burst lasts the first second
};

const HoldCase holdCases[] = {
    { "held from the start", 0.0 },
    { "held once the tail rings", 1.3 },
};

// A minute of hold keeps the tail within 3 dB of where it started and never lets it grow.
template <typename Tail>
void expectHeldTailSustains (const char* name)
{
    for (double rate : { 44100.0, 48000.0 })
        for (const auto& c : holdCases)
        {
            Tail tail (rate);
            std::vector<float> l, r;
            const auto engageAt = c.engageAt;
            // Before engageAt the tail decays with a 1000 ms length; from engageAt on it is held
            // at the top length, and rendering continues 62 s past engagement.
            reverbtails::render (tail, rate, engageAt + 62.0, 1.0,
                                 [engageAt] (double t) { return HoldControl { t >= engageAt ? reverbtails::topLengthMs : 1000.0f, t >= engageAt }; },
                                 l, r);
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << name << " sample " << i;

            const auto levels = reverbtails::windowLevelsDb (l, r, (int) (rate * 0.5));
            // First window checked: engaging at 0 gives ceil(1.5 / 0.5) = 3, the window from 1.5
            // s; engaging at 1.3 gives ceil(1.8 / 0.5) = 4, from 2.0 s.
            const auto first = (size_t) std::ceil ((std::max (engageAt, 1.0) + 0.5) / 0.5); // after burst and engagement
            const auto reference = levels[first];
            EXPECT_GT (reference, -60.0) << name << " " << c.name; // something is held
            // Every later window may rise at most 0.5 dB above the reference and sink at most 3 dB
            // below it.
            for (size_t w = first; w < levels.size(); ++w)
            {
                EXPECT_LE (levels[w], reference + 0.5) << name << " " << c.name << " " << rate << " at " << w * 0.5 << " s";
                EXPECT_GE (levels[w], reference - 3.0) << name << " " << c.name << " " << rate << " at " << w * 0.5 << " s";
            }
        }
}

template <typename Tail>
void expectReleasedHoldDecaysAgain (const char* name)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        Tail tail (rate);
        std::vector<float> l, r;
        // Held at the top length for the first 5 s, then released to a 1000 ms length.
        reverbtails::render (tail, rate, 10.0, 1.0,
                             [] (double t) { return t < 5.0 ? HoldControl { reverbtails::topLengthMs, true } : HoldControl { 1000.0f, false }; },
                             l, r);
        // With 0.1 s windows, index 49 covers 4.9–5.0 s and index 80 covers 8.0–8.1 s; a drop of
        // more than 60 dB is required between them.
        const auto levels = reverbtails::windowLevelsDb (l, r, (int) (rate * 0.1));
        const auto held = levels[49];  // last window before release
        EXPECT_LT (levels[80], held - 60.0) << name << " " << rate; // 3 s after release
    }
}

// Input that never stops, fed into a held tail for a minute, stays finite and bounded.
template <typename Tail>
void expectContinuousInputStaysBounded (const char* name)
{
    Tail tail (48000.0);
    std::vector<float> l, r;
    // Input lasts the whole 60 s and hold is on throughout, so new input keeps reaching a held
    // tail.
    reverbtails::render (tail, 48000.0, 60.0, 60.0, [] (double) { return HoldControl { reverbtails::topLengthMs, true }; }, l, r);
    float peak = 0.0f;
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << name << " sample " << i;
        peak = std::max ({ peak, std::abs (l[i]), std::abs (r[i]) });
    }
    EXPECT_LT (peak, 1000.0f) << name;
}
} // namespace

TEST (ReverbHold, NetworkHeldTailSustainsForAMinuteWithoutGrowing)
{
    expectHeldTailSustains<reverbtails::Network> ("network");
}

TEST (ReverbHold, HallHeldTailSustainsForAMinuteWithoutGrowing)
{
    expectHeldTailSustains<reverbtails::Hall> ("hall");
}

TEST (ReverbHold, ReleasedHoldDecaysAgain)
{
    expectReleasedHoldDecaysAgain<reverbtails::Network> ("network");
    expectReleasedHoldDecaysAgain<reverbtails::Hall> ("hall");
}

TEST (ReverbHold, ContinuousInputIntoAHeldTailStaysFinite)
{
    expectContinuousInputStaysBounded<reverbtails::Network> ("network");
    expectContinuousInputStaysBounded<reverbtails::Hall> ("hall");
}

// Whatever the size and the configured hold gain, no held loop gain exceeds 1, and length is ignored.
TEST (ReverbHold, HeldLoopGainNeverExceedsOneAndIgnoresLength)
{
    for (double rate : { 44100.0, 48000.0 })
        for (float size : { 0.0f, 0.3f, 0.77f, 1.0f })
        {
            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();

            reverbtails::Network shortNet (rate), longNet (rate);
            // One silent 64-sample block with hold on sets up a 160 ms net and a top-length net at
            // the same size, so only length differs.
            shortNet.process (buffer, 160.0f, true, size);
            longNet.process (buffer, reverbtails::topLengthMs, true, size);
            for (auto* net : { &shortNet, &longNet })
            {
                // These three calls run in this order before the gains are read, and the gains
                // must still come out no higher than 1 with a hold gain of 5.
                net->fdn.setHoldGain (5.0); // even a wild hold gain is capped
                net->fdn.requestUpdate();
                net->fdn.updateDelayTimes();
            }
            for (int k = 0; k < Tarsk::ReverbFDN8::numPairs; ++k)
            {
                EXPECT_LE (shortNet.fdn.getLeftGain (k), 1.0);
                EXPECT_LE (shortNet.fdn.getRightGain (k), 1.0);
                // Each pair's gains must sit in (0.999, 1], and the short and long nets must match
                // exactly.
                EXPECT_GT (shortNet.fdn.getLeftGain (k), 0.999);
                EXPECT_EQ (shortNet.fdn.getLeftGain (k), longNet.fdn.getLeftGain (k));
                EXPECT_EQ (shortNet.fdn.getRightGain (k), longNet.fdn.getRightGain (k));
            }

            reverbtails::Hall shortHall (rate), longHall (rate);
            shortHall.process (buffer, 160.0f, true, size);
            longHall.process (buffer, reverbtails::topLengthMs, true, size);
            // The hall gets no hold-gain override; its single feedback gain is held to the same
            // bounds and must match across lengths.
            EXPECT_LE (shortHall.hall.getFeedbackGain(), 1.0);
            EXPECT_GT (shortHall.hall.getFeedbackGain(), 0.999);
            EXPECT_EQ (shortHall.hall.getFeedbackGain(), longHall.hall.getFeedbackGain());
        }
}
