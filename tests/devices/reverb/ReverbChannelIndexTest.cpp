/*
 * Drives four reverb building blocks with channel or line indices that are negative, past the end
 * or at the int minimum. Setters must change nothing, process must return its input sample
 * unchanged, and getters must return zero or, for the network, the first line's delay.
 */
#include "devices/reverb/AllPass3DetunedMultiStage.h"
#include "devices/reverb/DelayMultiChan.h"
#include "devices/reverb/ReverbFDN8.h"
#include "devices/reverb/SineMultiChan.h"

#include <gtest/gtest.h>

// Channel numbers outside a block's range are ignored: nothing is written, reads give neutral values.
TEST (ReverbChannelIndex, OutOfRangeChannelsAreIgnored)
{
    for (int bad : { -1, 16, 1000, std::numeric_limits<int>::min() })
    {
        RivedAre::ReverbAlgo::DelayMultiChan<100, 2> ring;
        ring.prepare ({ 44100.0, 64, 2 });
        ring.setDelayMs (bad, 5.0f);
        ring.setDelaySamples (bad, 5.0f);
        EXPECT_EQ (ring.process (bad, 0.25f), 0.25f);
        EXPECT_EQ (ring.getDelayMs (bad), 0.0f);
        // Channels 0 and 1 keep the read positions they had after prepare, so the rejected writes
        // did not land in a valid channel.
        EXPECT_EQ (ring.getReadPosition (0), 0);
        EXPECT_EQ (ring.getReadPosition (1), ring.getChannelLength());

        Tarsk::AllPass3DetunedMultiStage<250, 2, 4, 2> allPass;
        allPass.prepare ({ 44100.0, 64, 2 });
        allPass.setGain (bad, 0.1f);
        allPass.setBaseDelay (bad, 3.0f);
        allPass.setDetuneDepth (bad, 3.0f);
        EXPECT_EQ (allPass.process (bad, 0.5f), 0.5f);
        EXPECT_EQ (allPass.getGain (bad), 0.0f);
        // Indices 0 to 15 all still hold the 0.6 gain, so the rejected setGain reached none of
        // them.
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ (allPass.getGain (j), 0.6f);

        RivedAre::ReverbAlgo::SineMultiChan<16> bank;
        bank.setRate (bad, 100.0f);
        bank.setPhaseOffset (bad, 1.0f);
        bank.setPhase (bad, 1.0f);
        EXPECT_EQ (bank.getOutput (bad), 0.0f);

        Tarsk::ReverbFDN8 fdn;
        EXPECT_EQ (fdn.getLeftDelayMs (bad), fdn.getLeftDelayMs (0));
    }
}
