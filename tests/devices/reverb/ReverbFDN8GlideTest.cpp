// The network's room glide at control rate: the smoother steps once per span of up to 16 samples and
// the exponentials of the gains are taken there only. One sample at a time the network steps its
// smoother every sample (a span of one), so it is the per-sample glide to compare with: over steps,
// sweeps and holds, at several rates and in the device's 16-sample runs as well as odd ones, the
// output stays far below the per-sample glide's.
#include "devices/reverb/ReverbFDN8.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <vector>

using Tarsk::ReverbFDN8;

namespace
{
struct GlideCase
{
    const char* name;
    double rate;
    std::vector<int> runs;                         // lengths of the process() calls, cycled
    std::function<double (double)> roomScaleAt;    // the room scale the device asks for at a time in s
    bool hold;
};

double glideRoomScaleOf (double size) { return std::pow (25.0, size * 0.72) * 0.2; }

const std::vector<GlideCase>& glideCases()
{
    static const std::vector<GlideCase> cases {
        { "large steps", 48000.0, { 16 }, [] (double t) { return std::fmod (t, 0.8) < 0.4 ? glideRoomScaleOf (0.05) : glideRoomScaleOf (1.0); }, false },
        { "small steps", 44100.0, { 16 }, [] (double t) { return std::fmod (t, 0.5) < 0.25 ? glideRoomScaleOf (0.5) : glideRoomScaleOf (0.55); }, false },
        { "sweep", 96000.0, { 16 }, [] (double t) { return glideRoomScaleOf (0.5 + 0.45 * std::sin (2.0 * 3.141592653589793 * 0.7 * t)); }, false },
        { "steps in odd runs", 44100.0, { 16, 16, 16, 16, 16, 16, 1, 7, 16, 3 },
          [] (double t) { return std::fmod (t, 0.8) < 0.4 ? glideRoomScaleOf (0.05) : glideRoomScaleOf (1.0); }, false },
        { "held while gliding", 48000.0, { 16 }, [] (double t) { return std::fmod (t, 0.8) < 0.4 ? glideRoomScaleOf (0.2) : glideRoomScaleOf (0.9); }, true },
    };
    return cases;
}

void setUpGlideNetwork (ReverbFDN8& fdn, double rate)
{
    fdn.setDampHi (5000.0);
    fdn.setDampLo (80.0);
    fdn.setDetuneDepth (3.0);
    fdn.setDetuneSpeed (0.25);
    fdn.MixableEffectBase::prepare ({ rate, 4096, 2 });
}

// The device's settings at the start of each run of up to 16 samples.
void controlGlideNetwork (ReverbFDN8& fdn, double scale, bool hold)
{
    fdn.setLengthMs (2500.0);
    fdn.setRoomScale (scale);
    fdn.setHoldGain (1.02);
    fdn.setHold (hold);
    fdn.requestUpdate();
}
} // namespace

TEST (ReverbFDN8Glide, StaysFarBelowThePerSampleGlide)
{
    for (const auto& c : glideCases())
    {
        ReverbFDN8 runs, samples;
        setUpGlideNetwork (runs, c.rate);
        setUpGlideNetwork (samples, c.rate);

        juce::Random random (17);
        const auto total = (int) (c.rate * 2.0);
        double signal = 0.0, difference = 0.0;
        size_t run = 0;
        for (int start = 0; start < total; ++run)
        {
            const auto n = std::min ({ c.runs[run % c.runs.size()], 16, total - start });
            const auto scale = c.roomScaleAt (start / c.rate);
            controlGlideNetwork (runs, scale, c.hold);
            controlGlideNetwork (samples, scale, c.hold);

            // Noise bursts, so the lines hold something to glide over.
            std::vector<float> left ((size_t) n), right ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                const auto loud = std::fmod ((start + i) / c.rate, 0.5) < 0.15;
                left[(size_t) i] = loud ? random.nextFloat() - 0.5f : 0.0f;
                right[(size_t) i] = loud ? random.nextFloat() - 0.5f : 0.0f;
            }
            auto l = left, r = right;
            runs.process (l.data(), r.data(), n);
            for (int i = 0; i < n; ++i)
            {
                float sl = left[(size_t) i], sr = right[(size_t) i];
                samples.processSample (sl, sr);
                signal += (double) sl * sl + (double) sr * sr;
                difference += ((double) l[(size_t) i] - sl) * ((double) l[(size_t) i] - sl)
                              + ((double) r[(size_t) i] - sr) * ((double) r[(size_t) i] - sr);
                ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << c.name;
            }
            start += n;
        }

        ASSERT_GT (signal, 0.0) << c.name;
        const auto residualDb = difference > 0.0 ? 10.0 * std::log10 (difference / signal) : -400.0;
        EXPECT_LT (residualDb, -100.0) << c.name;
    }
}

// Within a span the room scale follows the smoother's own curve towards the span's target, the delays
// follow the scale exactly, and the gains stay within a hair of their exact values for that scale.
TEST (ReverbFDN8Glide, DelaysFollowTheSmoothedScaleAndGainsStayCloseToExact)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ReverbFDN8 fdn;
        setUpGlideNetwork (fdn, rate);
        const double lengthMs = 1800.0;
        const double coefficient = 1.0 - std::exp (-4.605 / (rate * 100.0 * 0.001));
        double expected = fdn.getSmoothedRoomScale();

        int checked = 0;
        for (int run = 0; run < (int) (rate * 0.5) / 16; ++run)
        {
            const double target = run < 600 ? 3.0 : 0.4;
            fdn.setLengthMs (lengthMs);
            fdn.setRoomScale (target);
            fdn.requestUpdate();
            for (int i = 0; i < 16; ++i)
            {
                float l = 0.0f, r = 0.0f;
                fdn.processSample (l, r);
                // One sample at a time: one step of the smoother per sample.
                expected += (target - expected) * coefficient;
                const auto s = fdn.getSmoothedRoomScale();
                ASSERT_NEAR (s, expected, 1.0e-12 * expected) << rate << " Hz, run " << run;
                for (int k = 0; k < ReverbFDN8::numPairs; ++k)
                {
                    ASSERT_DOUBLE_EQ (fdn.getLeftDelayMs (k), ReverbFDN8::leftBaseMs[(size_t) k] * s);
                    ASSERT_NEAR (fdn.getRightGain (k), std::pow (0.001, s * ReverbFDN8::rightBaseMs[(size_t) k] / lengthMs), 1.0e-12);
                }
                ++checked;
            }
        }
        EXPECT_GT (checked, 0);

        // In the device's 16-sample runs the smoother steps once a run; between the runs' ends the scale
        // follows the same curve, and the gains are within a millionth of exact.
        ReverbFDN8 inRuns;
        setUpGlideNetwork (inRuns, rate);
        expected = inRuns.getSmoothedRoomScale();
        double worstGain = 0.0;
        for (int run = 0; run < (int) (rate * 0.5) / 16; ++run)
        {
            const double target = run < 600 ? 3.0 : 0.4;
            inRuns.setLengthMs (lengthMs);
            inRuns.setRoomScale (target);
            inRuns.requestUpdate();
            float l[16] {}, r[16] {};
            inRuns.process (l, r, 16);
            for (int i = 0; i < 16; ++i)
                expected += (target - expected) * coefficient;
            const auto s = inRuns.getSmoothedRoomScale();
            ASSERT_NEAR (s, expected, 1.0e-9 * expected) << rate << " Hz, run " << run;
            for (int k = 0; k < ReverbFDN8::numPairs; ++k)
            {
                EXPECT_DOUBLE_EQ (inRuns.getLeftDelayMs (k), ReverbFDN8::leftBaseMs[(size_t) k] * s);
                const auto exact = std::pow (0.001, s * ReverbFDN8::leftBaseMs[(size_t) k] / lengthMs);
                worstGain = std::max (worstGain, std::abs (inRuns.getLeftGain (k) - exact));
            }
        }
        EXPECT_LT (worstGain, 1.0e-6) << rate;
    }
}
