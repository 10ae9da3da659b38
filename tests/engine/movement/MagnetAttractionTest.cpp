// The six axes under the magnet: attraction, repulsion, hold and release, and the magnet's on/off rule.
#include <gtest/gtest.h>

#include "engine/movement/VirodudiAxisProcessor.h"
#include "tests/engine/movement/MovementRig.h"

#include <cmath>

using movement_test::Rig;

namespace
{
const juce::Point<float> offScreen { 5.0f, 5.0f };

void rest (Rig& rig, int blocks = 3000)
{
    rig.engine->setMousePosition (offScreen);
    rig.run (blocks);
}
} // namespace

TEST (MagnetAttraction, FreshEngineWithTheMagnetAtTheCentreGivesZeroOnEveryChannel)
{
    Rig rig;
    rig.run();

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (rig.channel (i), 0.0f) << "channel " << i;

    rig.run (500);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (rig.channel (i), 0.0f) << "channel " << i;
}

TEST (MagnetAttraction, WithTheMagnetOffEachChannelTendsToItsIdleValue)
{
    Rig rig;
    const float idle[] = { 0.25f, 0.5f, 0.75f, 0.0f, 1.0f, 0.1f };

    for (int i = 0; i < 6; ++i)
        rig.set ("hexidleValue" + juce::String (i), idle[i]);

    rest (rig);

    EXPECT_FALSE (rig.magnetOn());

    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (rig.channel (i), idle[i], 1.0e-4f) << "channel " << i;
}

TEST (MagnetAttraction, HoldKeepsTheHandleThenReleaseReturnsItExponentially)
{
    // Defaults: hold 500 ms, release 2000 ms, idle 0.5. Milliseconds become samples in double precision with the
    // single-precision 0.001 widened: the hold is 24000.002 samples at 48 kHz, so it ends at the 188th grid step.
    Rig rig (48000.0, 128);
    const auto hold = (float) (500.0 * 48000.0 * (double) 0.001f);
    const auto release = (float) (2000.0 * 48000.0 * (double) 0.001f);
    const auto rest = 0.5f * 0.9f + 0.1f;
    ASSERT_GT (hold, 24000.0f);

    rig.engine->setMousePosition (offScreen);
    rig.run (187);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (rig.channel (i), -0.1f / 0.9f) << "the untouched handle sits at 0 during the hold";

    rig.run();
    const auto expectedValue = rest + (0.0f - rest) * std::exp (-128.0f / release);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (rig.channel (i), (expectedValue - 0.1f) / 0.9f);

    // A block without a grid point neither moves the handle nor writes a value.
    rig.channels.setChannelValue (0, 0.77f);
    rig.run (1, 0);
    EXPECT_EQ (rig.channel (0), 0.77f);
    rig.run();
    EXPECT_GT (rig.channel (0), (expectedValue - 0.1f) / 0.9f) << "the next step writes again";
}

TEST (MagnetAttraction, ReleaseOfZeroReturnsToRestInTheFirstBlockAfterHold)
{
    VirodudiAxisProcessor axis (2);
    axis.value = 0.9f;
    axis.rest = 0.3f;
    axis.hold = 960.0f;
    axis.release = 0.0f;

    EXPECT_FLOAT_EQ (axis.update ({ 5.0f, 5.0f }, 480, false), (0.9f - 0.1f) / 0.9f);
    EXPECT_FLOAT_EQ (axis.update ({ 5.0f, 5.0f }, 480, false), (0.3f - 0.1f) / 0.9f);
}

TEST (MagnetAttraction, MouseOnTheRightSpokeDrivesChannelTwoToOneAndLeavesTheOthersAtRest)
{
    Rig rig;
    rig.engine->setMousePosition ({ 1.0f, 0.0f });
    rig.run (3000);

    EXPECT_TRUE (rig.magnetOn());
    EXPECT_NEAR (rig.channel (2), 1.0f, 1.0e-3f);

    for (const auto i : { 0, 1, 3, 4, 5 })
        EXPECT_NEAR (rig.channel (i), 0.5f, 1.0e-3f) << "channel " << i;
}

TEST (MagnetAttraction, RangeZeroAttractsNothing)
{
    Rig rig;
    rig.set ("hexrange", 0.0f);

    for (const auto mouse : { juce::Point<float> { 1.0f, 0.0f }, juce::Point<float> {} })
    {
        rig.engine->setMousePosition (mouse);
        rig.run (3000);

        EXPECT_TRUE (rig.magnetOn());
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (rig.channel (i), 0.5f, 1.0e-3f) << "channel " << i;
    }
}

TEST (MagnetAttraction, AttractPullsTowardsTheMagnetAndRepelPushesAwayByAtMostOneStepPerBlock)
{
    struct Case { bool attract; float sign; };

    for (const auto c : { Case { true, 1.0f }, Case { false, -1.0f } })
    {
        Rig rig;
        rig.set ("hexattract", c.attract ? 1.0f : 0.0f);
        rest (rig); // channel 2 rests at 0.5: its handle at 0.55 on the right spoke

        rig.engine->setMousePosition ({ 0.7f, 0.0f });
        auto previous = rig.channel (2);

        for (int block = 0; block < 5; ++block)
        {
            rig.run();
            const auto moved = rig.channel (2) - previous;
            EXPECT_GT (moved * c.sign, 0.0f) << (c.attract ? "attract" : "repel") << " block " << block;
            EXPECT_LE (std::abs (moved), 0.05f / 0.9f + 1.0e-6f);
            previous = rig.channel (2);
        }

        // The handle never leaves 0.1..1, so the channel stays within 0..1.
        rig.run (500);
        EXPECT_GE (rig.channel (2), 0.0f);
        EXPECT_LE (rig.channel (2), 1.0f);
        if (c.attract)
            EXPECT_NEAR (rig.channel (2), 0.7f / 0.9f - 0.1f / 0.9f, 1.0e-3f);
        else
            EXPECT_LT (rig.channel (2), 0.5f);
    }
}

TEST (MagnetAttraction, SelectFreezesTheAttractOrRepelChoiceUntilItIsOff)
{
    Rig rig;
    rest (rig);
    rig.set ("hexselect", 1.0f);
    rig.set ("hexattract", 0.0f);
    rig.engine->setMousePosition ({ 0.7f, 0.0f });

    auto before = rig.channel (2);
    rig.run (3);
    EXPECT_GT (rig.channel (2), before) << "still attracting while select is on";

    rig.set ("hexselect", 0.0f);
    before = rig.channel (2);
    rig.run (3);
    EXPECT_LT (rig.channel (2), before) << "repelling once select is off";
}

TEST (MagnetAttraction, WhileTheHexagonSlidersAreActiveTheEngineWritesNoChannel)
{
    Rig rig;
    rig.engine->setMousePosition ({ 1.0f, 0.0f });
    rig.run (100);
    const auto reached = rig.channel (2);

    rig.engine->slidersActive = true;
    rig.channels.setChannelValue (2, 0.123f);
    rig.run (200);
    EXPECT_EQ (rig.channel (2), 0.123f);

    // The axes continue from where they stopped.
    rig.engine->slidersActive = false;
    rig.run();
    EXPECT_GE (rig.channel (2), reached);
}

TEST (MagnetAttraction, MagnetIsOnByTheSwitchesAndOnlyInsideTheSquareAroundTheHexagon)
{
    struct Case { float constant, clickOn, clickOff; bool pressed; juce::Point<float> mouse; bool on; };
    const Case cases[] = {
        { 1, 0, 0, false, { 0.0f, 0.0f }, true },
        { 0, 0, 0, false, { 0.0f, 0.0f }, false },
        { 0, 1, 0, true, { 0.0f, 0.0f }, true },
        { 0, 1, 0, false, { 0.0f, 0.0f }, false },
        { 0, 0, 1, false, { 0.0f, 0.0f }, true },
        { 0, 0, 1, true, { 0.0f, 0.0f }, false },
        { 1, 0, 0, false, { 1.4285715f, -1.4285715f }, true },
        { 1, 0, 0, false, { 1.4286f, 0.0f }, false },
        { 1, 0, 0, false, { 0.0f, -1.43f }, false },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.set ("hexconstantMagnet", c.constant);
        rig.set ("hexclickOnMagnet", c.clickOn);
        rig.set ("hexclickOffMagnet", c.clickOff);
        rig.engine->setMouseState (c.pressed);
        rig.engine->setMousePosition (c.mouse);
        rig.run();

        EXPECT_EQ (rig.magnetOn(), c.on) << c.constant << c.clickOn << c.clickOff << c.pressed << " at "
                                         << c.mouse.x << ", " << c.mouse.y;
        EXPECT_EQ (rig.magnet(), c.mouse);
    }
}

TEST (MagnetAttraction, NonFiniteMousePositionsAreIgnored)
{
    Rig rig;
    rig.engine->setMousePosition ({ 0.5f, 0.25f });
    rig.engine->setMousePosition ({ std::nanf (""), 0.0f });
    rig.engine->setMousePosition ({ 0.0f, INFINITY });
    rig.run (10);

    EXPECT_EQ (rig.magnet(), juce::Point<float> (0.5f, 0.25f));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (std::isfinite (rig.channel (i)));
}

TEST (MagnetAttraction, NothingRunsBeforeTheSampleRateIsKnown)
{
    movement_test::HostProcessor host;
    movement_test::ChannelReceiver channels;
    channels.setChannelValue (0, 0.42f);
    VirodudiProcessor engine (host.parameters, &channels);
    engine.forceUpdate();
    engine.update (480);
    EXPECT_EQ (channels.get (0), 0.42f);

    // A missing channel receiver is tolerated.
    VirodudiProcessor withoutReceiver (host.parameters, nullptr);
    withoutReceiver.setSampleRate (48000.0);
    withoutReceiver.forceUpdate();
    withoutReceiver.update (480);
}

namespace
{
// One attracting grid step of one axis, worked out from the attraction law in double precision: gravity
// from strength to the fourth through the range 0.00017 .. 0.1 with skew 0.35, the alignment as the
// absolute cosine between magnet and handle, the proximity to the power 0.2, the distance floored at
// 0.04, a step of at most 0.05 per 512 samples (a quarter of it, and a quarter of the pull, in a grid step
// of 128) that stays within the radius, and the handle within 0.1 .. 1.
double attractedStep (double value, double angle, juce::Point<double> magnet, double strength, double radius, bool attract)
{
    const juce::Point<double> direction { std::cos (angle), std::sin (angle) };
    const auto handle = direction * value;
    const auto distance = magnet.getDistanceFrom (handle);
    if (! (distance < radius))
        return value;

    const auto proximity = 1.0 - distance / radius;
    const auto magnetLength = magnet.getDistanceFromOrigin(), handleLength = handle.getDistanceFromOrigin();
    const auto alignment = magnetLength == 0.0 || handleLength == 0.0
                               ? 1.0
                               : std::abs (magnet.x * handle.x + magnet.y * handle.y) / (magnetLength * handleLength);
    const auto gravity = 0.00017 + (0.1 - 0.00017) * std::pow (std::pow (strength, 4.0), 1.0 / 0.35);
    const auto projection = magnet.x * direction.x + magnet.y * direction.y;
    const auto near = std::max (distance, 0.04);
    const auto k = alignment * std::pow (proximity, 0.2) / (near * near / gravity + 1.0);
    const auto offset = attract ? projection - value : (value < projection ? -value : 1.0 - value);
    const auto share = 128.0 / 512.0;
    const auto step = juce::jlimit (-0.05 * share, 0.05 * share, offset * k * share);
    const auto moved = juce::jlimit (value - radius, value + radius, value + step);
    return juce::jlimit (0.1, 1.0, moved);
}

// A block of the rig's: the steps of the grid points in it. A handle outside the magnet's reach after a
// step returns towards its rest (no hold, a release of 10 ms) and is attracted again if that brings it back.
double attractedValue (double value, double angle, juce::Point<double> magnet, double strength, double radius, bool attract,
                       int steps, double rest)
{
    const juce::Point<double> direction { std::cos (angle), std::sin (angle) };
    for (int s = 0; s < steps; ++s)
    {
        if (! (magnet.getDistanceFrom (direction * value) < radius))
            value = rest + (value - rest) * std::exp (-128.0 / (double) (float) (10.0 * 48000.0 * (double) 0.001f));
        value = attractedStep (value, angle, magnet, strength, radius, attract);
    }
    return value;
}

// The grid points of 128 samples in a block of n samples from sample `start` on.
int gridPointsIn (std::int64_t start, int n)
{
    return (int) ((start + n + 127) / 128 - (start + 127) / 128);
}
} // namespace

// Each axis rests at its idle value, then the magnet appears: the six channels after that one block
// against the attraction law, for several strengths, ranges and magnet positions, attract and repel.
TEST (MagnetAttraction, OneBlockMovesEachHandleByTheAttractionLaw)
{
    struct Case
    {
        const char* what;
        float strength, range;
        bool attract;
        juce::Point<float> magnet;
    };
    const Case cases[] = {
        { "default strength, wide range, magnet off centre", 0.8f, 1.0f, true, { 0.4f, 0.1f } },
        { "weak magnet", 0.3f, 1.0f, true, { -0.3f, 0.5f } },
        { "half strength", 0.5f, 0.6f, true, { 0.2f, -0.45f } },
        { "full strength: the step cap", 1.0f, 1.0f, true, { 0.9f, 0.0f } },
        { "default range", 0.65f, 0.3f, true, { 0.5f, 0.05f } },
        { "on a handle: the distance floor", 1.0f, 0.3f, true, { 0.56f, 0.01f } },
        { "repel, magnet off centre", 0.8f, 1.0f, false, { 0.4f, 0.1f } },
        { "repel, half strength", 0.5f, 0.8f, false, { -0.2f, -0.35f } },
        { "repel next to a handle of a narrow range: the radius caps the step", 1.0f, 0.02f, false, { 0.56f, 0.0f } },
        { "magnet at the centre", 0.9f, 1.0f, true, { 0.0f, 0.0f } },
    };
    const float idle[] = { 0.2f, 0.45f, 0.5f, 0.9f, 1.0f, 0.0f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        movement_test::Rig rig;
        rig.set ("hexstrength", c.strength);
        rig.set ("hexrange", c.range);
        rig.set ("hexattract", c.attract ? 1.0f : 0.0f);
        rig.set ("hexhold", 0.0f);
        rig.set ("hexrelease", 10.0f);
        for (int i = 0; i < 6; ++i)
            rig.set ("hexidleValue" + juce::String (i), idle[i]);

        rest (rig, 300); // 144000 samples: on a grid point
        // The values as the parameters hold them, after the host's normalised round trip.
        const auto strength = (double) rig.get ("hexstrength");
        const auto range = rig.get ("hexrange");
        double start[6], rests[6];
        for (int i = 0; i < 6; ++i)
        {
            const auto idleHandle = rig.get ("hexidleValue" + juce::String (i)) * 0.9f + 0.1f;
            // A release step of 128 samples may leave the handle a rounding step or two from its rest.
            ASSERT_NEAR (rig.channel (i), (idleHandle - 0.1f) / 0.9f, 1.0e-6f) << "axis " << i << " at rest";
            start[i] = (double) rig.channel (i) * 0.9 + 0.1;
            rests[i] = (double) idleHandle;
        }

        rig.engine->setMousePosition (c.magnet);
        rig.run();
        ASSERT_TRUE (rig.magnetOn());

        const auto radius = (double) (range * 0.66f * 2.0f / 0.7f);
        int moved = 0;
        for (int i = 0; i < 6; ++i)
        {
            const auto angle = (double) ((float) i * 1.0471976f - 2.0943952f);
            const auto expected = attractedValue (start[i], angle, c.magnet.toDouble(), strength, radius, c.attract, 4, rests[i]);
            EXPECT_NEAR (rig.channel (i), (expected - 0.1) / 0.9, 2.0e-6) << "axis " << i;
            moved += std::abs (expected - start[i]) > 1.0e-6 ? 1 : 0;
        }
        EXPECT_GT (moved, 0) << "the case attracts no handle";
    }
}

// The magnet stays on the hexagon while its strength changes between blocks: each block moves the
// handles by the attraction law at the strength of that block, whatever strengths came before.
TEST (MagnetAttraction, AStrengthChangedBetweenBlocksHoldsFromTheNextBlock)
{
    Rig rig;
    rig.set ("hexrange", 1.0f);
    rig.set ("hexattract", 1.0f);
    rig.set ("hexhold", 0.0f);
    rig.set ("hexrelease", 10.0f);
    const float idle[] = { 0.2f, 0.45f, 0.5f, 0.9f, 1.0f, 0.0f };
    for (int i = 0; i < 6; ++i)
        rig.set ("hexidleValue" + juce::String (i), idle[i]);
    rest (rig, 300);

    const juce::Point<float> magnet { 0.4f, 0.1f };
    rig.engine->setMousePosition (magnet);
    const auto radius = (double) (rig.get ("hexrange") * 0.66f * 2.0f / 0.7f);
    std::int64_t start = 300 * 480;
    for (const auto strength : { 0.3f, 1.0f, 0.55f, 0.55f, 0.0f, 0.8f })
    {
        SCOPED_TRACE (strength);
        rig.set ("hexstrength", strength);
        double before[6];
        for (int i = 0; i < 6; ++i)
            before[i] = (double) rig.channel (i) * 0.9 + 0.1;

        rig.run();
        ASSERT_TRUE (rig.magnetOn());
        for (int i = 0; i < 6; ++i)
        {
            const auto angle = (double) ((float) i * 1.0471976f - 2.0943952f);
            const auto expected = attractedValue (before[i], angle, magnet.toDouble(), (double) rig.get ("hexstrength"), radius, true,
                                                  gridPointsIn (start, 480), idle[i] * 0.9 + 0.1);
            EXPECT_NEAR (rig.channel (i), (expected - 0.1) / 0.9, 2.0e-6) << "axis " << i;
        }
        start += 480;
    }
}
