// Device groups of the four routing modes, filled in the order of the "deviceOrder" row, and the
// level compensation of parallel sums.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"

using processor_test::ProcessorRig;
using processor_test::routingInput;
using processor_test::sumOfThreeGain;
using processor_test::sumOfTwoGain;

namespace
{
// Delay A, delay B and the reverb multiply by 2, 3 and 5: each mode and order gives its own product.
constexpr float gainA = 2.0f, gainB = 3.0f, gainC = 5.0f;

float settledOutput (int routing, int order, std::array<int, 64>* log = nullptr, int* logSize = nullptr)
{
    ProcessorRig rig;
    rig.useGainDevices (gainA, gainB, gainC);
    for (auto& d : rig.devices)
    {
        d->log = log;
        d->logSize = logSize;
    }
    rig.set ("generalrouting", (float) routing);
    rig.set ("generaldeviceOrder", (float) order);
    rig.prepare();
    const auto out = rig.run (rig.samplesFor (0.3), routingInput);
    return out.back() / routingInput;
}
} // namespace

TEST (RoutingGroups, EachModeAndOrderGivesItsGroups)
{
    // Per order row: (A + B) -> C, A -> (B + C), with A, B, C the places of the row.
    struct Row { int order; float twoThenOne, oneThenTwo; };
    const Row rows[] = {
        { 0, (2 + 3) * 5, 2 * (3 + 5) }, { 1, (2 + 5) * 3, 2 * (5 + 3) }, { 2, (3 + 2) * 5, 3 * (2 + 5) },
        { 3, (3 + 5) * 2, 3 * (5 + 2) }, { 4, (5 + 2) * 3, 5 * (2 + 3) }, { 5, (5 + 3) * 2, 5 * (3 + 2) },
    };

    for (const auto& r : rows)
    {
        EXPECT_NEAR (settledOutput (0, r.order), 30.0f, 30.0f * 1.0e-5f) << "order " << r.order;
        EXPECT_NEAR (settledOutput (1, r.order), r.twoThenOne * sumOfTwoGain, 1.0e-3f) << "order " << r.order;
        EXPECT_NEAR (settledOutput (2, r.order), r.oneThenTwo * sumOfTwoGain, 1.0e-3f) << "order " << r.order;
        EXPECT_NEAR (settledOutput (3, r.order), 10.0f * sumOfThreeGain, 1.0e-3f) << "order " << r.order;
    }
}

TEST (RoutingGroups, SerialModeRunsTheDevicesInTheRowsOrder)
{
    for (int order = 0; order < general::numDeviceOrders; ++order)
    {
        std::array<int, 64> log {};
        int logSize = 0;
        ProcessorRig rig;
        rig.useGainDevices (1.0f, 1.0f, 1.0f);
        for (auto& d : rig.devices)
        {
            d->log = &log;
            d->logSize = &logSize;
        }
        rig.set ("generaldeviceOrder", (float) order);
        rig.prepare();
        rig.run (rig.blockSize * 2, routingInput);

        ASSERT_EQ (logSize, 6);
        for (int call = 0; call < 6; ++call)
            EXPECT_EQ (log[(size_t) call], general::sDeviceOrders[(size_t) order][(size_t) (call % 3)]) << order;
    }
}

TEST (RoutingGroups, CompensationFollowsTheLargestActiveGroupOverATenthOfASecond)
{
    ProcessorRig rig;
    rig.useGainDevices (1.0f, 1.0f, 1.0f);
    rig.set ("generalrouting", 3.0f);
    rig.devices[0]->bypassed = true;
    rig.devices[1]->bypassed = true;
    rig.prepare();

    // One device on: no compensation.
    auto out = rig.run (rig.samplesFor (0.3), routingInput);
    EXPECT_NEAR (out.back() / routingInput, 1.0f, 1.0e-5f);

    // Three on: the sum of three, ramped to 10^(-5/20) over floor(44100 * 0.1) = 4410 samples.
    rig.devices[0]->bypassed = false;
    rig.devices[1]->bypassed = false;
    out = rig.run (4410 + rig.blockSize, routingInput);
    for (int k : { 0, 1, 2000, 4408, 4409, 4410, 4500 })
    {
        const auto ramp = 1.0f + (sumOfThreeGain - 1.0f) * (float) juce::jmin (k + 1, 4410) / 4410.0f;
        EXPECT_NEAR (out[(size_t) k] / routingInput, 3.0f * ramp, 1.0e-4f) << k;
    }
    EXPECT_NEAR (out.back() / routingInput, 3.0f * sumOfThreeGain, 1.0e-5f);

    // Two on.
    rig.devices[1]->bypassed = true;
    out = rig.run (rig.samplesFor (0.2), routingInput);
    EXPECT_NEAR (out.back() / routingInput, 2.0f * sumOfTwoGain, 1.0e-5f);

    // A group with nothing on passes its input: compensation 1 again.
    rig.devices[0]->bypassed = true;
    rig.set ("generalreverbBypass", 0.0f);
    out = rig.run (rig.samplesFor (0.2), routingInput);
    EXPECT_NEAR (out.back() / routingInput, 1.0f, 1.0e-5f);
}

TEST (RoutingGroups, SectionSwitchCrossfadesItsDevicesToTheGroupInputThenStopsThem)
{
    ProcessorRig rig;
    rig.useGainDevices (2.0f, 3.0f, 1.0f);
    rig.prepare();
    rig.run (rig.samplesFor (0.3), routingInput);

    std::array<int, 64> log {};
    int logSize = 0;
    for (auto& d : rig.devices)
    {
        d->log = &log;
        d->logSize = &logSize;
    }

    // Serial 2 x 3 x 1; switching the delays off blends each delay back to its input over 882 samples.
    rig.set ("generaldelayBypass", 0.0f);
    const auto out = rig.run (882 + 2 * rig.blockSize, routingInput);
    for (int k : { 0, 400, 881 })
    {
        const auto g = 1.0f - (float) (k + 1) / 882.0f;
        const auto a = 2.0f * g + (1.0f - g);
        const auto b = a * (3.0f * g + (1.0f - g));
        EXPECT_NEAR (out[(size_t) k] / routingInput, b, 1.0e-4f) << k;
    }
    EXPECT_NEAR (out.back() / routingInput, 1.0f, 1.0e-5f);

    // While the ramp ran the delays ran; afterwards only the reverb does.
    const auto blocksWithRamp = (882 + rig.blockSize - 1) / rig.blockSize;
    int delayCallsAfterRamp = 0;
    for (int call = 3 * blocksWithRamp; call < logSize; ++call)
        delayCallsAfterRamp += log[(size_t) call] != 2 ? 1 : 0;
    EXPECT_EQ (delayCallsAfterRamp, 0);
    EXPECT_GE (logSize, 3 * blocksWithRamp + 1);
}
