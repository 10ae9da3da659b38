// Delay times between milliseconds and tempo divisions.

#include <gtest/gtest.h>

#include "panels/SyncTimeConversion.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double syncNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double syncInfinity = std::numeric_limits<double>::infinity();
} // namespace

TEST (SyncTimeConversion, MillisecondsToTheNearestDivision)
{
    struct Case
    {
        double ms, bpm;
        int index; // -1: nothing converted
    };
    const Case cases[] = {
        { 500.0, 120.0, 13 },     // a quarter note
        { 1250.0, 120.0, 17 },    // 2.5 quarter notes, between 2 and 3: the longer wins
        { 1249.0, 120.0, 16 },
        { 10.0, 120.0, 0 },       // below the shortest division
        { 187.5, 120.0, 9 },      // exactly 3/8
        { 5000.0, 120.0, 20 },    // 10 quarter notes, between 8 and 12: the longer wins
        { 32000.0, 120.0, 33 },   // exactly 64 quarter notes
        { 32001.0, 120.0, -1 },   // beyond the longest
        { 500.0, 1.0, 0 },        // the slowest tempo that counts
        { 500.0, 0.999, -1 },     // a tempo reported below it
        { 500.0, 0.0, 13 },       // no tempo reported: a quarter note at 120 bpm
        { 500.0, -120.0, 13 },
        { 500.0, syncNaN, 13 },
        { 500.0, syncInfinity, 13 },
        { syncNaN, 120.0, -1 },
    };
    for (const auto& c : cases)
    {
        const auto index = sync_time::convertMsToSyncTime (c.ms, c.bpm);
        SCOPED_TRACE (testing::Message() << c.ms << " ms at " << c.bpm << " bpm");
        if (c.index < 0)
            EXPECT_FALSE (index.has_value());
        else
        {
            ASSERT_TRUE (index.has_value());
            EXPECT_EQ (*index, c.index);
        }
    }
}

TEST (SyncTimeConversion, DivisionToMilliseconds)
{
    struct Case
    {
        double index, bpm;
        double ms; // < 0: nothing converted
    };
    const Case cases[] = {
        { 9.0, 120.0, 187.5 },
        { 9.9, 120.0, 187.5 }, // truncated
        { 13.0, 120.0, 500.0 },
        { 18.0, 60.0, 4000.0 },
        { 0.0, 120.0, 1000.0 / 48.0 },
        { 13.0, 0.5, -1.0 },   // a tempo reported below the slowest that counts
        { 13.0, 0.0, 500.0 },  // no tempo reported: 120 bpm
        { 13.0, syncNaN, 500.0 },
        { -1.0, 120.0, -1.0 },
        { 34.0, 120.0, -1.0 },
        { syncNaN, 120.0, -1.0 },
    };
    for (const auto& c : cases)
    {
        const auto ms = sync_time::convertSyncTimeToMs (c.index, c.bpm);
        SCOPED_TRACE (testing::Message() << "index " << c.index << " at " << c.bpm << " bpm");
        if (c.ms < 0.0)
            EXPECT_FALSE (ms.has_value());
        else
        {
            ASSERT_TRUE (ms.has_value());
            EXPECT_NEAR (*ms, c.ms, 1e-4);
        }
    }
}
