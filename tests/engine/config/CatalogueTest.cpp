/*
 * Checks the published parameter catalogue against hand-written tables of expected rows.
 * `expectedSections` builds one group per host subgroup from small factory helpers that fill the
 * kind-specific range fields of each `Row`. The tests walk the host's parameter tree in step with
 * `publishedSections`, where one delay descriptor stands behind both delay groups. They compare
 * ids, names, ranges, defaults, default texts and labels, then descriptor short names and greyout
 * values, choice lists, slot enumerators, the 52 modulation destinations with three host
 * parameters each, the non-audio properties and the device order table. Everything is matched by
 * position: row i of a group is host parameter i, and within a descriptor the sliders come first,
 * then booleans, then choices.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "engine/IdleValueSlider.h"
#include "tests/engine/config/ConfigFixture.h"

using namespace config_test;

#include <cmath>
#include <vector>

namespace
{
// The kind picks which checks `checkRange` runs, which label the host parameter must carry and
// which greyout value its descriptor slider must have.
enum class Kind { percentage, bipolar, ms, db, dbOff, hz, sync, plain, boolean, choice };

// One expected host parameter. lo/hi/shape: range ends and skew (ms), interval (plain), unused elsewhere.
struct Row
{
    juce::String id;
    const char* name;
    const char* shortName;
    Kind kind;
    float lo, hi, shape;
    // In plain units: percentages as 0 to 1, a choice's item index, a boolean's 1 or 0.
    float defaultValue;
    // Compared with the section's own text function for the stored default when it has one, else
    // with the host's current text.
    juce::String defaultText;
};

// A percentage runs 0 to 1 and its text carries no suffix, so a default of 0.2 reads "20.0"; shape
// is unused.
Row pct (juce::String id, const char* name, const char* shortName, float def, juce::String text)
{
    return { std::move (id), name, shortName, Kind::percentage, 0, 1, 0, def, std::move (text) };
}
// Bipolar runs -1 to 1 with a centred default whose text is "0.0".
Row bip (juce::String id, const char* name, const char* shortName)
{
    return { std::move (id), name, shortName, Kind::bipolar, -1, 1, 0, 0, "0.0" };
}
// The skew travels in shape and is compared with `EXPECT_FLOAT_EQ`, not exactly.
Row ms (juce::String id, const char* name, const char* shortName, float lo, float hi, float skew, float def, juce::String text)
{
    return { std::move (id), name, shortName, Kind::ms, lo, hi, skew, def, std::move (text) };
}
Row db (juce::String id, const char* name, const char* shortName, float lo, float hi, float def, juce::String text)
{
    return { std::move (id), name, shortName, Kind::db, lo, hi, 0, def, std::move (text) };
}
// Every dbOff row shares -48 to 6 dB with a 0 dB default; -48 is also the greyout value expected
// for these sliders.
Row dbOff (juce::String id, const char* name, const char* shortName)
{
    return { std::move (id), name, shortName, Kind::dbOff, -48, 6, 0, 0, "0 db" };
}
Row hz (juce::String id, const char* name, const char* shortName, float lo, float hi, float def, juce::String text)
{
    return { std::move (id), name, shortName, Kind::hz, lo, hi, 0, def, std::move (text) };
}
// first and last are division indices, not times: delay rows run 1 to 18 with default 10, shown
// "1/8".
Row sync (juce::String id, const char* name, const char* shortName, float first, float last, float def, juce::String text)
{
    return { std::move (id), name, shortName, Kind::sync, first, last, 0, def, std::move (text) };
}
// shape holds the interval, which `checkRange` compares exactly.
Row plain (juce::String id, const char* name, const char* shortName, float lo, float hi, float interval, float def, juce::String text)
{
    return { std::move (id), name, shortName, Kind::plain, lo, hi, interval, def, std::move (text) };
}
// Range fields are unused here, because `checkRange` skips booleans; the default text is "On" or
// "Off".
Row onOff (juce::String id, const char* name, const char* shortName, bool def)
{
    return { std::move (id), name, shortName, Kind::boolean, 0, 1, 0, def ? 1.0f : 0.0f, def ? "On" : "Off" };
}
// Only the index and its item text matter for a choice; the range fields stay zero.
Row pick (juce::String id, const char* name, const char* shortName, int def, juce::String text)
{
    return { std::move (id), name, shortName, Kind::choice, 0, 0, 0, (float) def, std::move (text) };
}

// The character between routing stages, built from UTF-8 bytes so the expected choice texts, and
// the text parsed back to an index, hold the same characters as the configuration.
const juce::String arrow = juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92"));

// One table serves both delay instances: d ("0" or "1") suffixes each host id. Its 18 float rows
// come first, then 8 booleans, the order of the delay descriptor's sliders and booleans; the
// modulation test counts those 18 sliders per instance.
std::vector<Row> delayRows (const juce::String& d)
{
    return {
        sync ("delaytimeLeftSync" + d, "Delay - Time Left Sync", "Time Left", 1, 18, 10, "1/8"),
        sync ("delaytimeRightSync" + d, "Delay - Time Right Sync", "Time Right", 1, 18, 10, "1/8"),
        ms ("delaytimeLeft" + d, "Delay - Time Left", "Time Left", 1, 5000, 0.3f, 1000, "1.00 s"),
        ms ("delaytimeRight" + d, "Delay - Time Right", "Time Right", 1, 5000, 0.3f, 1000, "1.00 s"),
        ms ("delaytimeOffset" + d, "Delay - Right Offset", "Right Offset", -40, 40, 1, 0, "0 ms"),
        bip ("delayPan" + d, "Delay - Pan", "Pan"),
        pct ("delayfeedbackLeft" + d, "Delay - Feedback Left", "Feedback L", 0.2f, "20.0"),
        pct ("delayfeedbackRight" + d, "Delay - Feedback Right", "Feedback R", 0.2f, "20.0"),
        pct ("delaymodDepth" + d, "Delay - Mod Depth", "Mod Depth", 0, "0.0"),
        hz ("delaymodRate" + d, "Delay - Mod Rate", "Mod Rate", 0.05f, 10, 0.4f, "0 Hz"),
        bip ("delaytone" + d, "Delay - Tone", "Tone"),
        pct ("delayduck" + d, "Delay - Duck", "Duck", 0.2f, "20.0"),
        dbOff ("delayDry" + d, "Delay - Dry", "Dry"),
        pct ("delayMix" + d, "Delay - Mix", "Mix", 1, "100"),
        dbOff ("delayWet" + d, "Delay - Wet", "Wet"),
        dbOff ("delaygain" + d, "Delay - Gain", "Gain"),
        hz ("delayloFreq" + d, "Delay - Low Frequency", "Lo-cut", 20, 22000, 20, "20.0 Hz"),
        hz ("delayhiFreq" + d, "Delay - Hi Frequency", "Hi-cut", 20, 22000, 22000, "22.0 kHz"),
        onOff ("delayindividualBypass" + d, "Delay - On", "Delay On", true),
        onOff ("delayreverse" + d, "Delay - Reverse", "Reverse", false),
        onOff ("delaypingpong" + d, "Delay - Ping-Pong", "Ping-Pong", false),
        onOff ("delayrepitch" + d, "Delay - Re-Pitch", "Re-Pitch", true),
        onOff ("delaysync" + d, "Delay - On", "Sync", true),
        onOff ("delaylinkTime" + d, "Delay - Link Time", "Link", true),
        onOff ("delaylinkFeedback" + d, "Delay - Link Feedback", "Link", true),
        onOff ("delaylinkDryWet" + d, "Delay - Link Dry/Wet", "Link", false),
    };
}

// A host subgroup's id and name, with its rows in the order the host lists the parameters.
struct Group
{
    const char* id;
    const char* name;
    std::vector<Row> rows;
};

// Eight groups in host order: kinora, hex, timeline, follower, general, delay0, delay1, reverb.
// Index g must line up with `publishedSections` and with the host's top-level subgroups.
std::vector<Group> expectedSections()
{
    std::vector<Group> groups;

    // Six slots each: rows 0-5 of the kinora group, and the first six rows of the hex group.
    std::vector<Row> channels, idle;
    for (int i = 0; i < 6; ++i)
    {
        const auto n = juce::String (i);
        // Empty names: they follow from the slot (expectedName, expectedShortName).
        channels.push_back (pct ("Channel " + n, "", "", 0.5f, "50.0"));
        // Idle values go before the hex group's own rows, so their index in the group equals their
        // slot number, which `expectedName` and `expectedShortName` rely on.
        idle.push_back (pct ("hexidleValue" + n, "", "", 0.5f, "50.0"));
    }
    groups.push_back ({ "kinora", "Kinora", channels });

    // A copy of the idle rows with the hex group's own rows appended, giving 16 rows.
    std::vector<Row> hex = idle;
    for (auto r : std::vector<Row> {
             pct ("hexrange", "Virodudi - Range", "Range", 0.3f, "30.0"),
             pct ("hexstrength", "Virodudi - Strength", "Strength", 0.8f, "80.0"),
             ms ("hexhold", "Virodudi - Hold", "Hold", 0, 5000, 0.5f, 500, "500 ms"),
             ms ("hexrelease", "Virodudi - Release", "Release", 10, 5000, 0.5f, 2000, "2.00 s"),
             onOff ("hexattract", "Virodudi - Attract", "Attract", true),
             onOff ("hexselect", "Virodudi - Select Mode", "Select", false),
             onOff ("hexwrite", "Virodudi - Write Mode", "Write", false),
             onOff ("hexconstantMagnet", "Virodudi - Constant Magnet", "Constant", true),
             onOff ("hexclickOnMagnet", "Virodudi - Magnet Click On", "Click On", false),
             onOff ("hexclickOffMagnet", "Virodudi - Magnet Click Off", "Click Off", false) })
        hex.push_back (r);
    groups.push_back ({ "hex", "Virodudi", hex });

    // The sync length runs from division index 10 to 33, the "1/1" default sitting at 18.
    groups.push_back ({ "timeline", "Timeline", {
        pct ("timelinetrimRecordingStart", "Timeline - Recording Start", "Recording Start", 0, "0.0"),
        pct ("timelinetrimRecordingEnd", "Timeline - Recording End", "Recording End", 1, "100"),
        ms ("timelinelengthValue", "Timeline - Length Value", "Time", 50, 10000, 0.5f, 1000, "1.00 s"),
        sync ("timelinesyncValue", "Timeline - Sync Length", "Time", 10, 33, 18, "1/1"),
        plain ("timelinemultiplier", "Timeline - Multiplier", "Multiplier", -5, 5, 0, 0, "x1"),
        pct ("timelineoffset", "Timeline - Offset", "Offset", 0, "0.0"),
        onOff ("timelinesync", "Timeline - Sync", "Sync", true),
        onOff ("timelineplay", "Timeline - Play", "Play", false),
        onOff ("timelinearmRecord", "Timeline - Recording", "Rec.", false),
        onOff ("timelinefreeDuration", "Timeline - Free Duration", "Duration", false),
        onOff ("timelinespeed", "Timeline - Constant Cursor Speed", "Cursor Speed", true),
        onOff ("timelineloop", "Timeline - Loop", "Loop", true),
        onOff ("timelinedraw", "Timeline - Record / Draw", "Draw", false),
        pick ("timelineretrigger", "Timeline - Retriger Type", "Retrigger", 2, "Sync"),
        pick ("timelinedirection", "Timeline - Direction", "Direction", 0, "Forward") } });

    // The host group is "follower", but its descriptor is the configuration's sidechain section,
    // the fourth in `publishedSections`.
    groups.push_back ({ "follower", "Follower", {
        db ("followerfollowgain", "Follower - Gain", "Gain", -24, 24, 0, "0"),
        ms ("followerAttack", "Follower - Attack", "Attack", 10, 2000, 0.5f, 15, "15 ms"),
        ms ("followerfollowrelease", "Follower - Release", "Release", 10, 2000, 0.5f, 200, "200 ms"),
        db ("followerThreshold", "Follower - Threshold", "Threshold", -72, -6, -48, "-48.0") } });

    groups.push_back ({ "general", "General", {
        db ("generalinputGain", "General - Input Gain", "IN", -60, 12, 0, "0"),
        db ("generaloutputGain", "General - Output Gain", "OUT", -60, 12, 0, "0"),
        pct ("generalmix", "General - General Dry/Wet", "WET", 1, "100"),
        plain ("generaldeviceOrder", "General - Devices Order", "Device Order", 0, 5, 1, 0, "0"),
        onOff ("generallimiter", "General - Limiter - On", "Limiter", false),
        onOff ("generalinputThrough", "General - Input Through", "InputThrough", true),
        onOff ("generalbypass", "General - Global - On", "Bypass", true),
        onOff ("generaldelayBypass", "General - On", "Delay", true),
        onOff ("generalreverbBypass", "General - On", "Reverb", true),
        pick ("generalrouting", "General - Routing", "Routing", 0, "A " + arrow + " B " + arrow + " C") } });

    // Both delay groups carry the same name, "Delay"; only the id and the id suffix of each row
    // differ.
    groups.push_back ({ "delay0", "Delay", delayRows ("0") });
    groups.push_back ({ "delay1", "Delay", delayRows ("1") });

    groups.push_back ({ "reverb", "Reverb", {
        ms ("reverblength", "Reverb - Length", "Length", 160, 25000, 0.37f, 1000, "1.00 s"),
        pct ("reverbcharacter", "Reverb - Character", "Character", 0, "0.0"),
        ms ("reverbpredelay", "Reverb - Pre-Delay", "Pre-Delay", 0, 500, 0.5f, 0, "0 ms"),
        pct ("reverbstereo", "Reverb - Stereo", "Stereo", 1, "100"),
        pct ("reverbSize", "Reverb - Size", "Size", 0.77f, "77.0"),
        pct ("reverbdistance", "Reverb - Distance", "Distance", 0.77f, "77.0"),
        db ("reverbshelfGain", "Reverb - Shelf Gain", "Shelf Gain", -12, 12, 0, "0"),
        hz ("reverbshelfFreq", "Reverb - Shelf Freq", "Shelf Freq", 20, 22000, 20000, "20.0 kHz"),
        bip ("reverbtone", "Reverb - Tone", "Tone"),
        pct ("reverbduck", "Reverb - Duck", "Duck", 0.2f, "20.0"),
        dbOff ("reverbDry", "Reverb - Dry", "Dry"),
        pct ("reverbMix", "Reverb - Mix", "Mix", 1, "100"),
        dbOff ("reverbWet", "Reverb - Wet", "Wet"),
        dbOff ("reverbgain", "Reverb - Gain", "Gain"),
        hz ("reverbloFreq", "Reverb - Low Frequency", "Lo-cut", 20, 22000, 20, "20.0 Hz"),
        hz ("reverbhiFreq", "Reverb - Hi Frequency", "Hi-cut", 20, 22000, 22000, "22.0 kHz"),
        onOff ("reverblinkDryWet", "Reverb - Link Dry/Wet", "Link", false) } });

    return groups;
}

// Sections in publication order; the delay table stands behind both of its groups.
std::vector<const zod::parameters::ProcessorDescriptor*> publishedSections (const KinoraConfiguration& c)
{
    // The delay descriptor appears twice so that index g stays aligned with the eight expected
    // groups.
    return { &c.kinora, &c.virodudi, &c.timeline, &c.sidechain, &c.general, &c.delay, &c.delay, &c.reverb };
}

// An explicit name wins. Only the channel and idle rows leave it empty, and for them the index in
// the group gives the name: kinora index 3 gives "Kinora - Channel 3"; hex index 3 gives "Virodudi
// - Idle Value3", with no space before the number.
juce::String expectedName (const Row& row, int indexInGroup, const juce::String& groupId)
{
    if (juce::String (row.name).isNotEmpty())
        return row.name;
    // Kinora channels and idle values: the names follow the slot.
    if (groupId == "kinora")
        return "Kinora - Channel " + juce::String (indexInGroup);
    return "Virodudi - Idle Value" + juce::String (indexInGroup);
}

// Like `expectedName`: an explicit short name wins, else "Channel 3" in the kinora group or
// "idleValue3" for an idle slot.
juce::String expectedShortName (const Row& row, int indexInGroup, const juce::String& groupId)
{
    if (juce::String (row.shortName).isNotEmpty())
        return row.shortName;
    return groupId == "kinora" ? "Channel " + juce::String (indexInGroup) : "idleValue" + juce::String (indexInGroup);
}

// Exact comparisons per kind: percentages and bipolars step 0.0001 and are linear; milliseconds
// are continuous with the row's one-sided skew; decibels step 0.1; sync indices step 1; plain rows
// step by their own interval. Booleans and choices have no float range to check.
void checkRange (const Row& row, const juce::NormalisableRange<float>& r)
{
    switch (row.kind)
    {
        case Kind::percentage:
        case Kind::bipolar:
            EXPECT_EQ (r.start, row.lo);
            EXPECT_EQ (r.end, row.hi);
            EXPECT_EQ (r.interval, 0.0001f);
            EXPECT_EQ (r.skew, 1.0f);
            break;
        case Kind::ms:
            EXPECT_EQ (r.start, row.lo);
            EXPECT_EQ (r.end, row.hi);
            EXPECT_EQ (r.interval, 0.0f);
            EXPECT_FLOAT_EQ (r.skew, row.shape);
            EXPECT_FALSE (r.symmetricSkew);
            break;
        case Kind::db:
        case Kind::dbOff:
            EXPECT_EQ (r.start, row.lo);
            EXPECT_EQ (r.end, row.hi);
            EXPECT_EQ (r.interval, 0.1f);
            EXPECT_EQ (r.skew, 1.0f);
            break;
        case Kind::hz:
            EXPECT_EQ (r.start, row.lo);
            EXPECT_EQ (r.end, row.hi);
            // Logarithmic: the middle of the travel is the geometric mean.
            EXPECT_NEAR (r.convertFrom0to1 (0.5f), std::sqrt (row.lo * row.hi), std::sqrt (row.lo * row.hi) * 1.0e-4f);
            EXPECT_NEAR (r.convertTo0to1 (std::sqrt (row.lo * row.hi)), 0.5f, 1.0e-5f);
            // The top end must map back exactly to hi, so the log mapping does not fall short at
            // full travel.
            EXPECT_FLOAT_EQ (r.convertFrom0to1 (1.0f), row.hi);
            break;
        case Kind::sync:
            EXPECT_EQ (r.start, row.lo);
            EXPECT_EQ (r.end, row.hi);
            EXPECT_EQ (r.interval, 1.0f);
            EXPECT_EQ (r.skew, 1.0f);
            break;
        case Kind::plain:
            EXPECT_EQ (r.start, row.lo);
            EXPECT_EQ (r.end, row.hi);
            EXPECT_EQ (r.interval, row.shape);
            EXPECT_EQ (r.skew, 1.0f);
            break;
        case Kind::boolean:
        case Kind::choice:
            break;
    }
}
} // namespace

TEST (KinoraCatalogue, SectionsArePublishedInOrderWithEveryIdNameRangeAndDefault)
{
    CatalogueFixture f;
    const auto groups = expectedSections();
    const auto sections = publishedSections (f.configuration);
    // Direct subgroups only; each is indexed by the same g as the expected group.
    const auto topGroups = f.host.getParameterTree().getSubgroups (false);

    // Only the first eight subgroups are compared, so the tree may hold more after them.
    ASSERT_GE (topGroups.size(), (int) groups.size());
    int total = 0;

    for (size_t g = 0; g < groups.size(); ++g)
    {
        const auto& expected = groups[g];
        const auto* group = topGroups[(int) g];
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (group->getID(), juce::String (expected.id));
        EXPECT_EQ (group->getName(), juce::String (expected.name));
        EXPECT_EQ (group->getSeparator(), juce::String (" - "));

        const auto params = group->getParameters (false);
        // Fatal, so the row loop below never indexes past either list.
        ASSERT_EQ (params.size(), (int) expected.rows.size());
        total += params.size();

        for (int i = 0; i < params.size(); ++i)
        {
            const auto& row = expected.rows[(size_t) i];
            auto* param = params[i];
            SCOPED_TRACE (row.id.toStdString());

            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
            ASSERT_NE (withId, nullptr);
            EXPECT_EQ (withId->getParameterID(), row.id);
            EXPECT_EQ (withId->getVersionHint(), 1);
            // A length of 100 keeps the host from shortening long names before they are compared.
            EXPECT_EQ (param->getName (100), expectedName (row, i, expected.id));
            EXPECT_TRUE (param->isAutomatable());

            // Booleans have no float range; their default is checked through the text, the typed
            // value and the base class default.
            if (row.kind == Kind::boolean)
            {
                EXPECT_EQ (param->getCurrentValueAsText(), row.defaultText);
                auto* b = dynamic_cast<juce::AudioParameterBool*> (param);
                ASSERT_NE (b, nullptr);
                EXPECT_EQ (b->get(), row.defaultValue > 0.5f);
                EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (b)->getDefaultValue(), row.defaultValue);
            }
            else if (row.kind == Kind::choice)
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (param);
                ASSERT_NE (c, nullptr);
                EXPECT_EQ (param->getCurrentValueAsText(), row.defaultText);
                // The stored default of a choice is its item index, so "Sync" at index 2 for the
                // retrigger type.
                EXPECT_EQ (c->getIndex(), (int) row.defaultValue);
            }
            else
            {
                auto* p = dynamic_cast<juce::AudioParameterFloat*> (param);
                ASSERT_NE (p, nullptr);
                EXPECT_FLOAT_EQ (p->get(), row.defaultValue);
                checkRange (row, p->range);

                // The section's text for the stored default (the host's own path goes through the
                // normalised value, whose rounding can move a skewed default by a fraction of a unit).
                const auto& slider = sections[g]->sliders[(size_t) i];
                EXPECT_EQ (slider.attributes.getStringFromValueFunction() != nullptr
                               ? slider.attributes.getStringFromValueFunction() (p->get(), 0)
                               : param->getCurrentValueAsText(),
                           row.defaultText);

                // Only percentages, bipolars and plain decibels carry a label. dbOff, ms, hz, sync
                // and plain rows expect an empty label, their unit being in the text where there
                // is one.
                const auto label = row.kind == Kind::percentage || row.kind == Kind::bipolar ? "%" : row.kind == Kind::db ? "db" : "";
                EXPECT_EQ (p->getLabel(), juce::String (label));
            }
        }
    }

    // 6 kinora + 16 hex + 15 timeline + 4 follower + 10 general + 26 per delay twice + 17 reverb =
    // 120.
    EXPECT_EQ (total, 120);
}

TEST (KinoraCatalogue, DescriptorsCarryShortNamesFlagsAndWidgetHints)
{
    CatalogueFixture f;
    auto& c = f.configuration;
    const auto groups = expectedSections();

    const auto sections = publishedSections (c);

    for (size_t g = 0; g < groups.size(); ++g)
    {
        const auto& section = *sections[g];
        const auto& rows = groups[g].rows;
        SCOPED_TRACE (groups[g].id);
        // The descriptor's three lists together must hold exactly the group's rows, so the offsets
        // below stay in range.
        ASSERT_EQ (section.sliders.size() + section.booleans.size() + section.choices.size(), rows.size());

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            SCOPED_TRACE (row.id.toStdString());
            const auto shortName = expectedShortName (row, (int) i, groups[g].id);

            // Row i falls into sliders, booleans or choices by offset: the timeline has 6 sliders
            // and 7 booleans, so row 13 is choices[0], the retrigger type.
            if (i < section.sliders.size())
            {
                const auto& s = section.sliders[i];
                EXPECT_EQ (s.shortName, shortName);
                EXPECT_TRUE (s.modulatable);
                // Every slider is expected to be modulatable and smoothed over 0.02 s.
                EXPECT_NEAR (s.smoothingSeconds, 0.02f, 1.0e-6f);

                const bool greyedAtZero = row.kind == Kind::percentage || row.kind == Kind::bipolar || row.kind == Kind::ms || row.kind == Kind::db;
                const bool greyedAtOff = row.kind == Kind::dbOff;
                EXPECT_EQ (s.greyout, greyedAtZero || greyedAtOff);
                // -48 for dbOff sliders, 0 for percentage, bipolar, ms and db sliders, and -1 with
                // greyout off for hz, sync and plain ones.
                EXPECT_EQ (s.greyoutValue, greyedAtOff ? -48.0f : (greyedAtZero ? 0.0f : -1.0f));
            }
            else if (i < section.sliders.size() + section.booleans.size())
            {
                EXPECT_EQ (section.booleans[i - section.sliders.size()].shortName, shortName);
            }
            else
            {
                EXPECT_EQ (section.choices[i - section.sliders.size() - section.booleans.size()].shortName, shortName);
            }
        }
    }

    // Only the six idle values get the hexagon's own slider; every other slider is a plain one.
    for (size_t i = 0; i < c.virodudi.sliders.size(); ++i)
    {
        std::unique_ptr<juce::Slider> slider (c.virodudi.sliders[i].createSlider());
        // Slots 0 through `idleValue5` are the six idle values at the front of the section.
        EXPECT_EQ (dynamic_cast<IdleValueSlider*> (slider.get()) != nullptr, i <= virodudi::idleValue5) << i;
    }
    // A delay slider, as a control case outside the hex section.
    std::unique_ptr<juce::Slider> plainSlider (c.delay.sliders[delay::feedbackLeft].createSlider());
    EXPECT_EQ (dynamic_cast<IdleValueSlider*> (plainSlider.get()), nullptr);
}

TEST (KinoraCatalogue, ChoiceListsAndEnumeratorsMatchTheirSlots)
{
    CatalogueFixture f;
    auto& c = f.configuration;

    EXPECT_EQ (c.timeline.choices[timeline::retrigger].choices, juce::StringArray ({ "Off", "On", "Sync" }));
    EXPECT_EQ (c.timeline.choices[timeline::direction].choices, juce::StringArray ({ "Forward", "Backwards", "Pendulum" }));
    EXPECT_EQ (c.general.choices[general::routing].choices,
               juce::StringArray (juce::Array<juce::String> { "A " + arrow + " B " + arrow + " C", "A + B " + arrow + " C", "A " + arrow + " B + C", "A + B + C" }));

    // The host parses its own item texts back to the index.
    auto* routing = f.host.parameters.getParameter ("generalrouting");
    ASSERT_NE (routing, nullptr);
    // The second routing item must parse back to index 1 through the normalised value.
    EXPECT_FLOAT_EQ (routing->convertFrom0to1 (routing->getValueForText ("A + B " + arrow + " C")), 1.0f);

    // Holds a reference to the descriptor's own id string, so each check reads what the
    // configuration stores.
    struct Slot
    {
        int enumerator;
        const juce::String& id;
    };
    const Slot slots[] = {
        { kinora::channel5, c.kinora.sliders[5].id },
        { virodudi::release, c.virodudi.sliders[virodudi::release].id },
        { timeline::offset, c.timeline.sliders[timeline::offset].id },
        { general::deviceOrder, c.general.sliders[general::deviceOrder].id },
        { sidechain::threshold, c.sidechain.sliders[sidechain::threshold].id },
        { delay::dry, c.delay.sliders[delay::dry].id },
        { delay::mix, c.delay.sliders[delay::mix].id },
        { delay::wet, c.delay.sliders[delay::wet].id },
        { reverb::dry, c.reverb.sliders[reverb::dry].id },
        { reverb::wet, c.reverb.sliders[reverb::wet].id },
    };
    // The descriptor's ids, which for delay, reverb and the other prefixed groups lack the group
    // prefix and instance suffix the host ids carry.
    const char* ids[] = { "Channel 5", "release", "offset", "deviceOrder", "Threshold", "Dry", "Mix", "Wet", "Dry", "Wet" };
    // Indices into each section's slider list, matching the tables above: delay dry, mix and wet
    // are the 13th, 14th and 15th delay sliders.
    const int positions[] = { 5, 9, 5, 3, 3, 12, 13, 14, 10, 12 };

    for (size_t i = 0; i < std::size (slots); ++i)
    {
        EXPECT_EQ (slots[i].enumerator, positions[i]);
        EXPECT_EQ (slots[i].id, juce::String (ids[i]));
    }
    // Boolean enumerators are checked through the id they select.
    EXPECT_EQ (c.delay.booleans[delay::linkDryWet].id, juce::String ("linkDryWet"));
    EXPECT_EQ (c.reverb.booleans[reverb::linkDryWet].id, juce::String ("linkDryWet"));
    EXPECT_EQ (c.general.booleans[general::reverbBypass].id, juce::String ("reverbBypass"));
}

TEST (KinoraCatalogue, AssignmentParametersFollowTheFiftyTwoDestinations)
{
    CatalogueFixture f;
    auto& c = f.configuration;

    // Destination names in publication order: delay A, delay B, reverb.
    juce::StringArray labels;
    // 18 delay sliders per instance twice plus 16 reverb sliders gives the 52 labels, each built
    // from a short name.
    for (const auto* prefix : { "Delay 1 - ", "Delay 2 - " })
        for (const auto& s : c.delay.sliders)
            labels.add (prefix + s.shortName);
    for (const auto& s : c.reverb.sliders)
        labels.add ("Reverb - " + s.shortName);

    ASSERT_EQ (labels.size(), 52);
    // Index 2 is the third delay slider; index 20 is 18 + 2 in the second instance; index 36 is
    // the first reverb slider.
    EXPECT_EQ (labels[2], juce::String ("Delay 1 - Time Left"));
    EXPECT_EQ (labels[20], juce::String ("Delay 2 - Time Left"));
    EXPECT_EQ (labels[36], juce::String ("Reverb - Length"));
    EXPECT_EQ (c.destinationLabels, labels);
    EXPECT_EQ (c.modulationsConfiguration->numDestinations, 52);

    // Rows of destination indices: delay A 0-17, delay B 18-35, reverb 36-51, nothing for the other sections.
    ASSERT_EQ (c.delay.modulationIndices.size(), 2u);
    ASSERT_EQ (c.reverb.modulationIndices.size(), 1u);
    for (int i = 0; i < delay::numSliders; ++i)
    {
        EXPECT_EQ (c.delay.modulationIndices[0][(size_t) i], i);
        EXPECT_EQ (c.delay.modulationIndices[1][(size_t) i], 18 + i);
    }
    for (int i = 0; i < reverb::numSliders; ++i)
        EXPECT_EQ (c.reverb.modulationIndices[0][(size_t) i], 36 + i);
    // Sections that are not modulated keep a single row holding -1 in every slot.
    for (const auto* section : std::initializer_list<const zod::parameters::ProcessorDescriptor*> { &c.kinora, &c.virodudi, &c.timeline, &c.sidechain, &c.general })
    {
        ASSERT_EQ (section->modulationIndices.size(), 1u);
        for (auto index : section->modulationIndices[0])
            EXPECT_EQ (index, -1);
    }
    EXPECT_EQ (c.delay.instanceIndex, 2);

    // In the host: after the 120 section parameters, three per destination, in destination order.
    const auto& all = f.host.getParameters();
    // 52 destinations times three parameters is 156, listed after the 120 section parameters.
    ASSERT_EQ (all.size(), 120 + 156);
    const char* suffixes[] = { "Min", "Max", "Modulator" };
    const char* stems[] = { "assignationMin", "assignationMax", "assignationAssign" };

    for (int d = 0; d < 52; ++d)
        for (int k = 0; k < 3; ++k)
        {
            // Destination d, parameter k sits at 120 + 3d + k: the Min of destination 36 is
            // parameter 228, id "assignationMin36", named "Mod - Reverb - Length - Min".
            auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (all[120 + 3 * d + k]);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->getParameterID(), stems[k] + juce::String (d));
            EXPECT_EQ (p->getName (200), "Mod - " + labels[d] + " - " + suffixes[k]);
        }

    auto* assign = dynamic_cast<juce::AudioParameterChoice*> (f.host.parameters.getParameter ("assignationAssign51"));
    ASSERT_NE (assign, nullptr);
    // The last destination's assignment choice has eight items and starts at index 0.
    EXPECT_EQ (assign->choices.size(), 8);
    EXPECT_EQ (assign->getIndex(), 0);
}

TEST (KinoraCatalogue, NonAudioParametersHoldTheElevenPageAndToolValues)
{
    CatalogueFixture f;
    const auto child = f.host.parameters.state.getChildWithName (zod::parameters::sNonAudioParametersId);
    ASSERT_TRUE (child.isValid());

    struct Expected
    {
        const char* key;
        bool value;
    };
    const Expected expected[] = {
        { "timelinepathLineOrCircle", false }, { "timelinedrawToolMagnet", false }, { "timelinedrawToolSelect", false },
        { "timelinedrawToolAdd", true },       { "timelinedrawToolDelete", false }, { "timelinedrawToolCircle", false },
        { "generalaudioPanel", false },        { "generalhexPanel", false },        { "generalvisualisations", true },
        { "generalmainPageConfig", false },    { "generaldelaySelection", false },
    };

    // An exact count, so no property beyond the eleven listed may sit in the non-audio child.
    EXPECT_EQ (child.getNumProperties(), (int) std::size (expected));
    for (const auto& e : expected)
    {
        ASSERT_TRUE (child.hasProperty (e.key)) << e.key;
        EXPECT_EQ ((bool) child.getProperty (e.key), e.value) << e.key;
    }

    // None of them reaches the host.
    for (const auto& e : expected)
        EXPECT_EQ (f.host.parameters.getParameter (e.key), nullptr) << e.key;

    // Display names of these values need not follow their ids, as "Resize" for the circle tool
    // shows.
    const auto& t = f.configuration.timeline.boolValues;
    EXPECT_EQ (t[timeline::drawToolCircle].name, juce::String ("Resize"));
    const auto& g = f.configuration.general.boolValues;
    EXPECT_EQ (g[general::delaySelection].name, juce::String ("1/2"));
    EXPECT_EQ (g[general::hexPanel].name, juce::String ("Kinora"));
}

TEST (KinoraCatalogue, DeviceOrdersAreTheSixOrderingsOfTheThreeDevices)
{
    // The six orderings of three devices in lexicographic order; row k is what the order slider's
    // value k selects.
    const std::array<std::array<int, 3>, 6> expected { { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } } };
    EXPECT_EQ (general::sDeviceOrders, expected);

    // The order slider reaches exactly the rows of the table.
    KinoraConfiguration c { "KinoraVastel", makeKinoraModulations() };
    // The slider's top value is the last row's index, 5, so every row can be reached and none lies
    // past the table.
    EXPECT_EQ ((int) c.general.sliders[general::deviceOrder].range.end, general::numDeviceOrders - 1);
}
