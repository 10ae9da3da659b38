// The rules that keep the delay and reverb controls in step with their switches: which of the
// controls sharing a cell shows, what is drawn enabled, which modulation destinations are enabled.

#include "panels/AudioPageRig.h"

using audio_page_test::drawnEnabled;
using audio_page_test::DestinationRecorder;
using audio_page_test::PageRig;

namespace
{
// One delay's five switches. on is written to the individualBypass parameter, where 1 means the
// delay runs.
struct Switches
{
    bool sync, linkTime, linkFeedback, linkDryWet, on;
};

// Feeds SCOPED_TRACE so that a failure names its combination; each bool prints as 0 or 1.
std::string describe (const Switches& s)
{
    return "sync " + std::to_string (s.sync) + " linkTime " + std::to_string (s.linkTime) + " linkFeedback "
           + std::to_string (s.linkFeedback) + " linkDryWet " + std::to_string (s.linkDryWet) + " on " + std::to_string (s.on);
}

std::vector<Switches> everyCombination()
{
    std::vector<Switches> all;
    // Bits 0 to 4 map to sync, linkTime, linkFeedback, linkDryWet and on. For example, bits 13
    // (binary 01101) gives sync, linkFeedback and linkDryWet set, with linkTime clear and the
    // delay off.
    for (int bits = 0; bits < 32; ++bits)
        all.push_back ({ (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0 });
    return all;
}

// Through the tree, as host automation or a preset does it.
void apply (PageRig& rig, int delayIndex, const Switches& s)
{
    // Parameter ids end in the delay's index, 0 or 1.
    const juce::String n (delayIndex);
    rig.set ("delaysync" + n, s.sync ? 1.0f : 0.0f);
    rig.set ("delaylinkTime" + n, s.linkTime ? 1.0f : 0.0f);
    rig.set ("delaylinkFeedback" + n, s.linkFeedback ? 1.0f : 0.0f);
    rig.set ("delaylinkDryWet" + n, s.linkDryWet ? 1.0f : 0.0f);
    rig.set ("delayindividualBypass" + n, s.on ? 1.0f : 0.0f);
}

// Everything the rules decide for one delay, checked against the switches.
void expectDelayState (PageRig& rig, int delayIndex, const Switches& s, const DestinationRecorder* recorder)
{
    auto& page = rig.page();
    // Index 0 picks the first delay's controls; any other value picks the second's.
    auto& gui = delayIndex == 0 ? page.delayOneGui : page.delayTwoGui;
    auto& linked = delayIndex == 0 ? page.linkedFeedbackSliderOne : page.linkedFeedbackSliderTwo;
    // No destination of a delay is ever enabled while the delay is off; the switches only narrow
    // which of them are.
    const bool en = s.on;

    struct Expected
    {
        int slider;
        bool visible, destination;
    };
    // Visibility follows the switches alone, and destination is visibility combined with en. Pairs
    // that share a cell swap on one switch each: timeLeftSync and timeLeft on sync, dry/wet and
    // mix/gain on linkDryWet. timeOffset stands in for the right time when linkTime is set.
    const Expected expected[] = {
        { delay::timeLeftSync, s.sync, en && s.sync },
        { delay::timeRightSync, s.sync && ! s.linkTime, en && s.sync && ! s.linkTime },
        { delay::timeLeft, ! s.sync, en && ! s.sync },
        { delay::timeRight, ! s.sync && ! s.linkTime, en && ! s.sync && ! s.linkTime },
        { delay::timeOffset, s.linkTime, en && s.linkTime },
        { delay::pan, true, en },
        { delay::feedbackLeft, true, en },
        { delay::feedbackRight, ! s.linkFeedback, en && ! s.linkFeedback },
        { delay::modDepth, true, en },
        { delay::modRate, true, en },
        { delay::tone, true, en },
        { delay::duck, true, en },
        { delay::dry, ! s.linkDryWet, en && ! s.linkDryWet },
        { delay::mix, s.linkDryWet, en && s.linkDryWet },
        { delay::wet, ! s.linkDryWet, en && ! s.linkDryWet },
        { delay::gain, s.linkDryWet, en && s.linkDryWet },
        { delay::loFreq, true, en },
        { delay::hiFreq, true, en },
    };

    auto& matrix = rig.matrix();
    for (const auto& e : expected)
    {
        SCOPED_TRACE ("slider " + std::to_string (e.slider));
        auto& slider = *gui.sliderWidgets[e.slider];
        // Both delays share one list of destinations. For example, delay 0's pan is destination 5,
        // and its component ID is "6".
        const int destination = delayIndex * delay::numSliders + e.slider;
        // The ID is the one-based destination. ASSERT returns from this helper, so a misnumbered
        // slider stops the remaining checks.
        ASSERT_EQ (slider.getComponentID(), juce::String (destination + 1));
        if (e.slider != delay::loFreq && e.slider != delay::hiFreq) // never shown on the page itself
            EXPECT_EQ (slider.isVisible(), e.visible);
        EXPECT_EQ (matrix.assignGuis[destination]->destinationEnabled, e.destination);
        // The recorder holds only destinations that have been reported so far, so only those are
        // compared.
        if (recorder != nullptr && recorder->flags.count (destination) != 0)
            EXPECT_EQ (recorder->flags.at (destination), e.destination);
        // Drawn enablement follows on alone, so a hidden slider or one with a disabled destination
        // still draws enabled while the delay is on.
        EXPECT_EQ (drawnEnabled (slider), en);
    }
    EXPECT_EQ (linked.isVisible(), s.linkFeedback);
    EXPECT_EQ (drawnEnabled (linked), en);

    for (int i = 0; i < delay::numBooleans; ++i)
    {
        SCOPED_TRACE ("toggle " + std::to_string (i));
        auto& toggle = *gui.buttonWidgets[i];
        // A delay's own on switch draws according to the General delay switch and always stays
        // clickable; every other toggle follows the delay in both respects.
        const bool isOnSwitch = i == delay::individualBypass;
        EXPECT_EQ (drawnEnabled (toggle), isOnSwitch ? rig.get ("generaldelayBypass") > 0.5f : en);
        EXPECT_EQ (toggle.isEnabled(), isOnSwitch ? true : en);
    }
}
} // namespace

TEST (DelayControlStates, EverySwitchCombinationThroughTheTree)
{
    // One rig serves all 64 runs, so each run starts from the previous combination's state and the
    // test checks transitions rather than only fresh pages.
    PageRig rig;
    DestinationRecorder recorder;
    rig.matrix().addListener (&recorder);

    for (int delayIndex : { 0, 1 })
        for (const auto& s : everyCombination())
        {
            SCOPED_TRACE ("delay " + std::to_string (delayIndex) + ": " + describe (s));
            apply (rig, delayIndex, s);
            expectDelayState (rig, delayIndex, s, &recorder);
        }

    // Every destination of both delays was reported to the listeners.
    for (int d = 0; d < 36; ++d)
        EXPECT_EQ (recorder.flags.count (d), 1u) << d;
    // The recorder is destroyed before the rig, so it must leave the matrix's listener list first.
    rig.matrix().removeListener (&recorder);
}

TEST (DelayControlStates, OpeningAppliesTheStoredSwitches)
{
    const Switches cases[] = {
        { true, true, true, false, true },    // the defaults
        { false, false, false, true, true },
        { true, false, true, true, false },
        { false, true, false, false, false },
    };
    for (const auto& s : cases)
    {
        SCOPED_TRACE (describe (s));
        // Only the second delay gets stored values; the first opens with the defaults.
        PageRig rig ({ { "delaysync1", s.sync ? 1.0f : 0.0f },
                       { "delaylinkTime1", s.linkTime ? 1.0f : 0.0f },
                       { "delaylinkFeedback1", s.linkFeedback ? 1.0f : 0.0f },
                       { "delaylinkDryWet1", s.linkDryWet ? 1.0f : 0.0f },
                       { "delayindividualBypass1", s.on ? 1.0f : 0.0f } });
        expectDelayState (rig, 1, s, nullptr);
        // Stored values for delay 1 must not leak into delay 0.
        expectDelayState (rig, 0, { true, true, true, false, true }, nullptr);
    }
}

TEST (DelayControlStates, BothDelaysFollowTheGeneralSwitch)
{
    PageRig rig;
    auto& page = rig.page();
    auto& matrix = rig.matrix();

    // With the General switch off, all 36 destinations of both delays go off.
    rig.set ("generaldelayBypass", 0.0f);
    for (int d = 0; d < 36; ++d)
        EXPECT_FALSE (matrix.assignGuis[d]->destinationEnabled) << d;
    for (auto* gui : { &page.delayOneGui, &page.delayTwoGui })
    {
        auto& onSwitch = *gui->buttonWidgets[delay::individualBypass];
        EXPECT_FALSE (drawnEnabled (onSwitch));
        // Even so, the on switch stays clickable while the delay's other toggles lock.
        EXPECT_TRUE (onSwitch.isEnabled());
        EXPECT_FALSE (gui->buttonWidgets[delay::sync]->isEnabled());
        EXPECT_FALSE (drawnEnabled (*gui->sliderWidgets[delay::pan]));
    }
    // The reverb is not touched.
    for (int d = 36; d < 52; ++d)
        EXPECT_EQ (matrix.assignGuis[d]->destinationEnabled, d != 47 && d != 49) << d; // dry/wet unlinked: Mix and gain off

    // A delay's own switch still takes clicks, and nothing comes on while the General switch is off.
    PageRig::click (*page.delayOneGui.buttonWidgets[delay::individualBypass]);
    // The click turns delay 0 off from its default on.
    EXPECT_EQ (rig.get ("delayindividualBypass0"), 0.0f);
    expectDelayState (rig, 0, { true, true, true, false, false }, nullptr);
    // Turning delay 0 back on changes nothing while the General switch is still off.
    PageRig::click (*page.delayOneGui.buttonWidgets[delay::individualBypass]);
    EXPECT_EQ (rig.get ("delayindividualBypass0"), 1.0f);
    for (int d = 0; d < 36; ++d)
        EXPECT_FALSE (matrix.assignGuis[d]->destinationEnabled) << d;

    // Back on: both delays as their switches say.
    PageRig::click (*rig.general().buttonWidgets[general::delayBypass]);
    EXPECT_EQ (rig.get ("generaldelayBypass"), 1.0f);
    expectDelayState (rig, 0, { true, true, true, false, true }, nullptr);
    expectDelayState (rig, 1, { true, true, true, false, true }, nullptr);
    EXPECT_TRUE (drawnEnabled (*page.delayOneGui.buttonWidgets[delay::individualBypass]));
}

TEST (DelayControlStates, LinkingWhileOffChangesTheCellsButEnablesNoDestination)
{
    // Delay 0 opens off.
    PageRig rig ({ { "delayindividualBypass0", 0.0f } });
    auto& page = rig.page();

    // Each switch is flipped from its current value, so the defaults true, true, true, false
    // become false, false, false, true.
    for (const char* id : { "delaylinkFeedback0", "delaylinkDryWet0", "delaylinkTime0", "delaysync0" })
        rig.set (id, 1.0f - rig.get (id));

    expectDelayState (rig, 0, { false, false, false, true, false }, nullptr);
    // Linked dry/wet shows mix even while the delay is off.
    EXPECT_TRUE (page.delayOneGui.sliderWidgets[delay::mix]->isVisible());
}

TEST (DelayControlStates, RepitchFollowsItsOwnSwitchOnly)
{
    // Opening with re-pitch off draws the two modulation knobs enabled: the rule runs on a change only.
    PageRig rig ({ { "delayrepitch0", 0.0f } });
    auto& gui = rig.page().delayOneGui;
    auto& matrix = rig.matrix();
    auto& rate = *gui.sliderWidgets[delay::modRate];
    auto& depth = *gui.sliderWidgets[delay::modDepth];
    EXPECT_TRUE (drawnEnabled (rate));
    EXPECT_TRUE (drawnEnabled (depth));
    // Delay 0's destinations start at 0, so the slider index is also its destination.
    EXPECT_TRUE (matrix.assignGuis[delay::modRate]->destinationEnabled);

    struct Step
    {
        const char* id;
        float value;
        bool knobsEnabled;
    };
    // The knobs follow whichever of the two switches changed last: the final step turns the delay
    // on with re-pitch still off, and the knobs come back enabled.
    const Step steps[] = {
        { "delayrepitch0", 1.0f, true },
        { "delayrepitch0", 0.0f, false },
        { "delayindividualBypass0", 0.0f, false }, // the on rule: the knobs follow the delay
        { "delayrepitch0", 1.0f, true },           // re-pitch on with the delay off: enabled again
        { "delayindividualBypass0", 1.0f, true },
        { "delayrepitch0", 0.0f, false },
        { "delayindividualBypass0", 0.0f, false },
        { "delayindividualBypass0", 1.0f, true },  // the on rule does not re-apply re-pitch
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (std::string (step.id) + " " + std::to_string (step.value));
        rig.set (step.id, step.value);
        for (auto* knob : { &rate, &depth })
        {
            EXPECT_EQ (drawnEnabled (*knob), step.knobsEnabled);
            // The one-based component ID minus one gives the destination.
            EXPECT_EQ (matrix.assignGuis[knob->getComponentID().getIntValue() - 1]->destinationEnabled, step.knobsEnabled);
        }
    }
}

TEST (DelayControlStates, ReverbLinkAndSwitch)
{
    // Opening with the reverb off leaves it drawn enabled: its on rule runs on a change only.
    PageRig rig ({ { "generalreverbBypass", 0.0f } });
    auto& gui = rig.page().reverbGui;
    auto& matrix = rig.matrix();
    EXPECT_TRUE (drawnEnabled (*gui.sliderWidgets[reverb::length]));
    // Reverb destinations come after the 36 delay destinations.
    EXPECT_TRUE (matrix.assignGuis[36 + reverb::length]->destinationEnabled);
    for (int i : { reverb::dry, reverb::mix, reverb::wet, reverb::gain })
        EXPECT_FALSE (matrix.assignGuis[36 + i]->destinationEnabled) << i;

    DestinationRecorder recorder;
    matrix.addListener (&recorder);

    // Nine steps in sequence, so each state is reached from a different earlier one.
    for (bool on : { true, false, true })
        for (bool linked : { false, true, false })
        {
            SCOPED_TRACE (std::string ("on ") + (on ? "1" : "0") + " linked " + (linked ? "1" : "0"));
            rig.set ("generalreverbBypass", on ? 1.0f : 0.0f);
            rig.set ("reverblinkDryWet", linked ? 1.0f : 0.0f);

            for (int i = 0; i < reverb::numSliders; ++i)
            {
                auto& slider = *gui.sliderWidgets[i];
                const bool dryOrWet = i == reverb::dry || i == reverb::wet;
                const bool mixOrGain = i == reverb::mix || i == reverb::gain;
                // For example, reverb on and linked: dry and wet are disabled while mix and gain
                // are enabled. Reverb off disables everything.
                const bool destination = on && (dryOrWet ? ! linked : mixOrGain ? linked : true);
                EXPECT_EQ (matrix.assignGuis[36 + i]->destinationEnabled, destination) << i;
                // at throws for an index that was never reported, so every reverb destination must
                // have been reported by this step.
                EXPECT_EQ (recorder.flags.at (36 + i), destination) << i;
                EXPECT_EQ (drawnEnabled (slider), on) << i;
                if (dryOrWet || mixOrGain)
                    EXPECT_EQ (slider.isVisible(), dryOrWet != linked) << i;
            }
            EXPECT_EQ (gui.buttonWidgets[reverb::linkDryWet]->isEnabled(), on);
        }
    matrix.removeListener (&recorder);
}

TEST (DelayControlStates, DestinationOutsideTheListIsIgnored)
{
    PageRig rig;
    auto& gui = rig.page().delayOneGui;
    DestinationRecorder recorder;
    rig.matrix().addListener (&recorder);

    auto& pan = *gui.sliderWidgets[delay::pan];
    // IDs that map to no destination: zero (IDs are one-based), one past the end, negative,
    // non-numeric, too big for an int, and empty.
    for (const char* id : { "0", "53", "-4", "abc", "99999999999", "" })
    {
        // Cleared so the count covers only this ID's round.
        recorder.flags.clear();
        pan.setComponentID (id);
        // Off then on makes the on rule report every destination of delay A again.
        rig.set ("delayindividualBypass0", 0.0f);
        rig.set ("delayindividualBypass0", 1.0f);
        SCOPED_TRACE (id);
        // The 18 destinations of delay A, less pan, whose ID matches none of them.
        EXPECT_EQ (recorder.flags.size(), 17u); // every delay A destination but the stray one
        for (const auto& [destination, enabled] : recorder.flags)
            EXPECT_TRUE (destination >= 0 && destination < 18);
    }
    // Restores pan's proper ID, one above its destination 5.
    pan.setComponentID ("6");
    rig.matrix().removeListener (&recorder);
}
