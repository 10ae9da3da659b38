/*
 * Checks that the reverb's tails and early reflections keep to real-time rules at 44.1 and 48 kHz.
 * Twenty blocks of noise go through the early reflections and both tails while an allocation
 * counter runs, and it must read zero. A burst followed by silence must never give subnormal
 * floats and must end in exact zeros. The early reflections take their size as a one-channel block
 * of 512 constant values.
 */
#include "devices/reverb/EarlyReflections.h"
#include "support/AllocationCounter.h"
#include "support/ReverbTails.h"

#include <gtest/gtest.h>
#include <cmath>

TEST (ReverbRealTime, ProcessingAllocatesNothing)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        reverbtails::Network net (rate);
        reverbtails::Hall hall (rate);
        EarlyReflections er;
        er.prepare ({ rate, 512, 2 });
        juce::AudioBuffer<float> buffer (2, 512);
        std::vector<float> sizes (512, 100.0f);
        hall.process (buffer, 1000.0f, false); // sizes the hall's parameter vectors outside the count
        juce::Random random (1);

        // Only allocations made while the counter lives are counted, so preparation and the first
        // hall call above stay outside it.
        ScopedAllocationCounter counter;
        for (int block = 0; block < 20; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            juce::dsp::AudioBlock<float> audio (buffer);
            // The block constructor takes an array of channel pointers, so the single pointer
            // needs a named variable whose address can be taken.
            float* p = sizes.data();
            er.process (juce::dsp::ProcessContextReplacing<float> (audio), juce::dsp::AudioBlock<float> (&p, 1, 512));
            // The flag turns on from block 11, so both of its settings run inside the count.
            net.process (buffer, 2000.0f, block > 10);
            net.fdn.processBuffer (buffer);
            hall.process (buffer, 2000.0f, block > 10);
            hall.hall.processBuffer (buffer);
        }
        EXPECT_EQ (counter.getAllocations(), 0u);
    }
}

// Without flush-to-zero on the thread, decaying tails must still end in true zeros.
TEST (ReverbRealTime, SilenceAfterSoundGivesNoSubnormals)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        auto check = [rate] (const char* name, const std::vector<float>& l, const std::vector<float>& r) {
            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_NE (std::fpclassify (l[i]), FP_SUBNORMAL) << name << " " << rate << " sample " << i;
                ASSERT_NE (std::fpclassify (r[i]), FP_SUBNORMAL) << name << " " << rate << " sample " << i;
            }
            // This assumes at least one second of output: the last rate frames, 48000 at 48 kHz,
            // must all be exact zeros.
            const auto lastSecond = l.size() - (size_t) rate;
            for (size_t i = lastSecond; i < l.size(); ++i)
                ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << name << " " << rate << " sample " << i;
        };
        auto control = [] (double) { return std::pair<float, bool> { 1000.0f, false }; };
        std::vector<float> l, r;
        reverbtails::Network net (rate);
        reverbtails::render (net, rate, 25.0, 0.5, control, l, r);
        check ("network", l, r);
        reverbtails::Hall hall (rate);
        reverbtails::render (hall, rate, 25.0, 0.5, control, l, r);
        check ("hall", l, r);

        EarlyReflections er;
        er.prepare ({ rate, 512, 2 });
        juce::AudioBuffer<float> buffer (2, 512);
        std::vector<float> sizes (512, 137.0f);
        for (int block = 0; block < (int) rate * 3 / 512; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, block == 0 ? std::sin ((float) i) : 0.0f);
            juce::dsp::AudioBlock<float> audio (buffer);
            float* p = sizes.data();
            er.process (juce::dsp::ProcessContextReplacing<float> (audio), juce::dsp::AudioBlock<float> (&p, 1, 512));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_NE (std::fpclassify (buffer.getSample (ch, i)), FP_SUBNORMAL);
                    // At 48 kHz, 96000 / 512 truncates to 187, so from block 188 on, about two
                    // seconds in, each sample must be exactly zero.
                    if (block > (int) rate * 2 / 512)
                    {
                        ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
                    }
                }
        }
    }
}
