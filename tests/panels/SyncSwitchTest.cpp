// Switching a delay's sync converts its times between milliseconds and tempo divisions, at the
// host's tempo, when the user switches it; a switch that comes through the parameter tree keeps the
// times it comes with.

#include "panels/AudioPageRig.h"

using audio_page_test::PageRig;

namespace
{
void setTempo (PageRig& rig, double bpm) { rig.rig.processor->bpm.store (bpm); }

// The asynchronous slider writes reach the parameters.
void settle() { test_support::pumpMessages (150); }
} // namespace

TEST (SyncSwitch, SwitchingSyncOnPicksTheNearestDivision)
{
    struct Case
    {
        float ms;
        float index; // as the slider's range leaves it (1 to 18)
    };
    const Case cases[] = {
        { 500.0f, 13.0f },  // a quarter note
        { 1250.0f, 17.0f }, // exactly between 2 and 3 quarter notes: the longer
        { 10.0f, 1.0f },    // below the range
        { 5000.0f, 18.0f }, // above the range
    };
    for (const auto& c : cases)
    {
        PageRig rig ({ { "delaysync0", 0.0f }, { "delaylinkTime0", 0.0f }, { "delaytimeLeft0", c.ms }, { "delaytimeRight0", c.ms } });
        setTempo (rig, 120.0);
        PageRig::click (*rig.page().delayOneGui.buttonWidgets[delay::sync]);
        settle();

        SCOPED_TRACE (c.ms);
        EXPECT_EQ (rig.get ("delaysync0"), 1.0f);
        EXPECT_EQ (rig.get ("delaytimeLeftSync0"), c.index);
        EXPECT_EQ (rig.get ("delaytimeRightSync0"), c.index);
        EXPECT_TRUE (rig.page().delayOneGui.sliderWidgets[delay::timeLeftSync]->isVisible());
    }
}

TEST (SyncSwitch, SwitchingSyncOffGivesTheDivisionsLength)
{
    PageRig rig ({ { "delaysync1", 1.0f }, { "delaylinkTime1", 0.0f }, { "delaytimeLeftSync1", 9.0f }, { "delaytimeRightSync1", 13.0f } });
    setTempo (rig, 120.0);
    PageRig::click (*rig.page().delayTwoGui.buttonWidgets[delay::sync]);
    settle();

    EXPECT_EQ (rig.get ("delaysync1"), 0.0f);
    EXPECT_NEAR (rig.get ("delaytimeLeft1"), 187.5f, 0.01f);
    EXPECT_NEAR (rig.get ("delaytimeRight1"), 500.0f, 0.01f);
}

TEST (SyncSwitch, WithoutTempoOrWithLinkedTimes)
{
    struct Case
    {
        const char* what;
        double bpm;
        bool linked;
        float leftSync, rightSync; // expected after switching sync on
    };
    const Case cases[] = {
        { "a tempo below 1 bpm", 0.5, false, 10.0f, 10.0f }, // the defaults stay (1/8)
        { "no tempo", 0.0, false, 13.0f, 13.0f },             // at 120 bpm: a quarter note
        { "linked", 120.0, true, 13.0f, 10.0f },  // only the left time
        { "separate", 120.0, false, 13.0f, 13.0f },
    };
    for (const auto& c : cases)
    {
        PageRig rig ({ { "delaysync0", 0.0f }, { "delaylinkTime0", c.linked ? 1.0f : 0.0f }, { "delaytimeLeft0", 500.0f }, { "delaytimeRight0", 500.0f } });
        setTempo (rig, c.bpm);
        PageRig::click (*rig.page().delayOneGui.buttonWidgets[delay::sync]);
        settle();

        SCOPED_TRACE (c.what);
        EXPECT_EQ (rig.get ("delaysync0"), 1.0f);
        EXPECT_EQ (rig.get ("delaytimeLeftSync0"), c.leftSync);
        EXPECT_EQ (rig.get ("delaytimeRightSync0"), c.rightSync);
        EXPECT_EQ (rig.get ("delaytimeLeft0"), 500.0f);
    }
}

TEST (SyncSwitch, ChangeThroughTheTreeShowsTheOtherTimesAndKeepsThem)
{
    // Host automation or a preset brings both sync and the times it wants; the page only shows them.
    PageRig rig ({ { "delaysync0", 0.0f }, { "delaylinkTime0", 0.0f }, { "delaytimeLeft0", 500.0f }, { "delaytimeLeftSync0", 4.0f } });
    setTempo (rig, 120.0);
    auto& gui = rig.page().delayOneGui;

    rig.set ("delaysync0", 1.0f);
    settle();
    EXPECT_EQ (rig.get ("delaytimeLeftSync0"), 4.0f);
    EXPECT_TRUE (gui.sliderWidgets[delay::timeLeftSync]->isVisible());
    EXPECT_FALSE (gui.sliderWidgets[delay::timeLeft]->isVisible());

    rig.set ("delaysync0", 0.0f);
    settle();
    EXPECT_EQ (rig.get ("delaytimeLeft0"), 500.0f);
    EXPECT_TRUE (gui.sliderWidgets[delay::timeLeft]->isVisible());

    // The user's next switch converts again.
    PageRig::click (*gui.buttonWidgets[delay::sync]);
    settle();
    EXPECT_EQ (rig.get ("delaytimeLeftSync0"), 13.0f);
}
