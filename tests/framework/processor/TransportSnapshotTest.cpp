// The host transport as the audio thread stores it: values, jumps, and one-block start/stop events.
#include <gtest/gtest.h>

#include "tests/support/TestPlayHead.h"
#include "tests/support/TestProduct.h"

using namespace test_product;

namespace
{
// playHead is destroyed before processor, so the destructor clears the pointer first.
struct TransportFixture
{
    TransportFixture() { processor.setPlayHead (&playHead); }
    ~TransportFixture() { processor.setPlayHead (nullptr); }

    // One block stores the host transport once, with n as the block length.
    void block (int n = 512) { processor.storePlayheadInformation (n); }

    TestProcessor processor;
    TestPlayHead playHead;
};
} // namespace

TEST (TransportSnapshot, StoresWhatTheHostReports)
{
    TransportFixture f;
    f.playHead.setBpm (97.5).setTimeInSeconds (2.5).setTimeInSamples (110250).setPpqPosition (4.0625)
        .setTimeSignature (7, 8).setPlaying (true).setRecording (true).setLooping (true);
    f.block();

    auto& p = f.processor;
    EXPECT_EQ (p.bpm.load(), 97.5);
    EXPECT_EQ (p.timeInSeconds.load(), 2.5);
    EXPECT_EQ (p.timeInSamples.load(), 110250);
    EXPECT_EQ (p.ppqPosition.load(), 4.0625);
    EXPECT_EQ (p.timeSigNumerator.load(), 7);
    EXPECT_EQ (p.timeSigDenominator.load(), 8);
    EXPECT_TRUE (p.isPlaying.load());
    EXPECT_TRUE (p.isRecording.load());
    EXPECT_TRUE (p.isLooping.load());
    // exchange (false) reads the flag and lowers it. Here it is raised because this is the first
    // tempo seen.
    EXPECT_TRUE (p.tempoChanged.exchange (false));
}

TEST (TransportSnapshot, WithoutAPositionNothingChanges)
{
    TransportFixture f;
    f.playHead.setBpm (120.0).setTimeInSamples (1000).setPlaying (true);
    f.block();
    // Both flags are lowered here, so the checks below see only the effect of the two blocks that
    // follow.
    f.processor.tempoChanged.exchange (false);
    f.processor.transportStarted.exchange (false);

    f.playHead.hasPosition = false;
    f.playHead.setBpm (60.0).setPlaying (false);
    // A play head without a position, and then no play head at all, keep 120 BPM and playing. They
    // raise no tempo change and no stop, even though the host now reports 60 BPM and stopped.
    f.block();
    f.processor.setPlayHead (nullptr);
    f.block();

    EXPECT_EQ (f.processor.bpm.load(), 120.0);
    EXPECT_TRUE (f.processor.isPlaying.load());
    EXPECT_FALSE (f.processor.tempoChanged.load());
    EXPECT_FALSE (f.processor.transportStopped.load());
}

TEST (TransportSnapshot, ValuesTheHostLeavesOutKeepTheirContent)
{
    TransportFixture f;
    f.playHead.setBpm (140.0).setPpqPosition (8.0).setPlaying (true);
    f.block();

    // A default info leaves out tempo and position, and the values stored earlier remain.
    f.playHead.info = {};
    f.playHead.setPlaying (true);
    f.block();
    EXPECT_EQ (f.processor.bpm.load(), 140.0);
    EXPECT_EQ (f.processor.ppqPosition.load(), 8.0);
}

// The prediction is the previous position plus the block length: 10000 + 512 = 10512. Offsets of
// ±2 count as no jump, while ±3 and 48000 count as a jump. An offset of -512 means the position
// stayed at 10000, which is treated as not moving. The reported position is stored in every case.
TEST (TransportSnapshot, JumpsAreThreeSamplesOrMoreFromThePrediction)
{
    struct JumpCase { juce::int64 offset; bool jumped; };
    for (auto c : { JumpCase { 0, false }, JumpCase { 2, false }, JumpCase { -2, false }, JumpCase { 3, true },
                    JumpCase { -3, true }, JumpCase { -512, false } /* did not move */, JumpCase { 48000, true } })
    {
        TransportFixture f;
        f.playHead.setTimeInSamples (10000).setPlaying (true);
        f.block (512);
        f.processor.positionJumped.exchange (false);

        f.playHead.setTimeInSamples (10000 + 512 + c.offset);
        f.block (512);
        EXPECT_EQ (f.processor.positionJumped.exchange (false), c.jumped) << c.offset;
        EXPECT_EQ (f.processor.timeInSamples.load(), 10000 + 512 + c.offset);
    }

    // A stopped transport that stays put is no jump, whatever the block length.
    TransportFixture f;
    f.playHead.setTimeInSamples (5000);
    f.block (512);
    f.processor.positionJumped.exchange (false);
    f.block (512);
    EXPECT_FALSE (f.processor.positionJumped.load());

    // Extreme positions never overflow the prediction.
    f.playHead.setTimeInSamples (std::numeric_limits<juce::int64>::max());
    f.block (512);
    f.playHead.setTimeInSamples (std::numeric_limits<juce::int64>::min());
    f.block (512);
    EXPECT_TRUE (f.processor.positionJumped.load());
}

// transportStarted is set only in a block where playing goes from false to true, and
// transportStopped only where it goes from true to false. In the table that is a start at block 1,
// a stop at block 4 and a start at block 6. The block after each one clears the flag.
TEST (TransportSnapshot, StartAndStopHoldForOneBlock)
{
    TransportFixture f;
    struct Step { bool playing; bool started; bool stopped; };
    const Step steps[] = {
        { false, false, false }, { true, true, false }, { true, false, false }, { true, false, false },
        { false, false, true },  { false, false, false }, { true, true, false },
    };

    int n = 0;
    for (const auto& s : steps)
    {
        // The play head moves 512 samples each block, so the position follows the blocks.
        f.playHead.setPlaying (s.playing).advance (512);
        f.block (512);
        EXPECT_EQ (f.processor.transportStarted.load(), s.started) << "block " << n;
        EXPECT_EQ (f.processor.transportStopped.load(), s.stopped) << "block " << n;
        ++n;
    }
}

TEST (TransportSnapshot, TempoChangesRaiseTheFlagUntilTaken)
{
    TransportFixture f;
    struct TempoCase { double bpm; bool changed; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN never equals itself, so two NaN tempos in a row are both changes, and so is the step
    // from NaN to 90.
    const TempoCase cases[] = { { 120.0, true }, { 120.0, false }, { 121.0, true }, { nan, true }, { nan, true }, { 90.0, true } };

    for (const auto& c : cases)
    {
        f.playHead.setBpm (c.bpm);
        f.block();
        EXPECT_EQ (f.processor.tempoChanged.exchange (false), c.changed) << c.bpm;
    }

    // The flag stays raised until its reader takes it.
    f.playHead.setBpm (100.0);
    f.block();
    f.playHead.setBpm (100.0);
    f.block();
    EXPECT_TRUE (f.processor.tempoChanged.exchange (false));
}
