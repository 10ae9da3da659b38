/*
 * Checks SineMultiChan<16>. Channels in groups of four follow the phase offset set on the group's
 * first channel, and an offset of pi/2 at 3 Hz leads by a quarter period. A 5 Hz channel gets its
 * increment from the sample rate, stays within ±1 and keeps its phase in [-pi, pi). Each timed
 * test calls calcPhaseInc after setting its rates.
 */
#include "devices/reverb/SineMultiChan.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace RivedAre::ReverbAlgo;

TEST (SineBank, EachGroupOfFourSharesOneValue)
{
    SineMultiChan<16> bank;
    for (int g = 0; g < 4; ++g)
        bank.setPhaseOffset (4 * g, (float) g * 0.7f);
    for (int i = 0; i < 100; ++i)
    {
        bank.generateLfos();
        for (int g = 0; g < 4; ++g)
            for (int k = 1; k < 4; ++k)
                ASSERT_EQ (bank.getOutput (4 * g + k), bank.getOutput (4 * g));
    }
    // Groups 0 and 1 have offsets 0 and 0.7, so their outputs must differ.
    EXPECT_NE (bank.getOutput (0), bank.getOutput (4));
}

TEST (SineBank, QuarterPeriodOffsetsGiveSinesInQuadrature)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        SineMultiChan<16> bank;
        bank.setSampleRate (rate);
        for (int j = 0; j < 16; ++j)
            bank.setRate (j, 3.0f);
        bank.calcPhaseInc();
        bank.setPhaseOffset (4, pi / 2.0f);
        std::vector<float> sine, shifted;
        for (int i = 0; i < (int) rate; ++i)
        {
            bank.generateLfos();
            sine.push_back (bank.getOutput (0));
            shifted.push_back (bank.getOutput (4));
        }
        // The shifted group runs a quarter period (of 3 Hz) ahead.
        const auto quarter = (size_t) (rate / 12.0f);
        for (size_t i = 0; i + quarter < sine.size(); ++i)
            ASSERT_NEAR (shifted[i], sine[i + quarter], 2.0e-3f) << i;
    }
}

TEST (SineBank, RunsAtItsRateAndStaysBipolar)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        SineMultiChan<16> bank;
        bank.setSampleRate (rate);
        bank.setRate (0, 5.0f);
        bank.calcPhaseInc();
        // This is in radians per sample: at 48 kHz, 5 / 48000 * 2pi is about 6.545e-4.
        EXPECT_FLOAT_EQ (bank.getIncrement (0), 5.0f / rate * twoPi);
        int upwardCrossings = 0;
        float previous = 0.0f;
        // The loop runs 2.05 s, 90405 samples at 44.1 kHz, so the tenth upward crossing, at 2.0 s,
        // falls inside it.
        for (int i = 0; i < (int) rate * 2 + (int) rate / 20; ++i)
        {
            bank.generateLfos();
            const auto v = bank.getOutput (0);
            ASSERT_LE (std::abs (v), 1.0f);
            if (previous < 0.0f && v >= 0.0f)
                ++upwardCrossings;
            previous = v;
            ASSERT_TRUE (bank.getPhase (0) >= -pi && bank.getPhase (0) < pi);
        }
        EXPECT_EQ (upwardCrossings, 10); // 5 Hz for just over 2 s, starting on a crossing
    }
}
