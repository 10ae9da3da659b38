/*
 * Builds the delay's parameter tables: sizes the slider, boolean and choice tables from the counts
 * the delay enums end with, then stores each descriptor in the slot its enumerator names. The
 * delay device reads these slots through the same enumerators, so each enumerator and its
 * descriptor must stay paired.
 */
#include "devices/delay/DelaySection.h"

#include "framework/zod_parameters/SectionBuilders.h"
#include "framework/zod_parameters/ValueText.h"

DelaySection::DelaySection()
{
    using namespace zod::parameters;
    using namespace zod::parameters::sections;
    namespace sd = sync_divisions;

    // Sizing comes first because every slot below is written by index; numChoices is 0, so no
    // choice slots exist.
    sizeTables (*this, delay::numSliders, delay::numBooleans, delay::numChoices, 0);
    groupAttributes = makeGroup ("delay", "Delay", "Delay ", true, true);

    // Synced and free times are both kept for each channel, and the delay picks one pair by the
    // sync toggle.
    sliders[delay::timeLeftSync] = sd::createSyncValueDecriptor ("timeLeftSync", "Time Left", "Time Left Sync", sd::k1_64, sd::k1_1, sd::k1_8, false);
    sliders[delay::timeRightSync] = sd::createSyncValueDecriptor ("timeRightSync", "Time Right", "Time Right Sync", sd::k1_64, sd::k1_1, sd::k1_8, false);
    sliders[delay::timeLeft] = createMsDescriptor ("timeLeft", "Time Left", "Time Left", 1.0f, 5000.0f, 1000.0f, 0.3f);
    sliders[delay::timeRight] = createMsDescriptor ("timeRight", "Time Right", "Time Right", 1.0f, 5000.0f, 1000.0f, 0.3f);
    // With linkTime on, the right time slot is not read and this offset shifts one channel
    // instead: left 1000 ms with offset 20 plays 1000 ms left and 1020 ms right.
    sliders[delay::timeOffset] = createMsDescriptor ("timeOffset", "Right Offset", "Right Offset", -40.0f, 40.0f, 0.0f, 1.0f);
    sliders[delay::pan] = bipolar ("Pan", "Pan", "Pan");
    sliders[delay::feedbackLeft] = percentage ("feedbackLeft", "Feedback L", "Feedback Left", 0.2f);
    sliders[delay::feedbackRight] = percentage ("feedbackRight", "Feedback R", "Feedback Right", 0.2f);
    sliders[delay::modDepth] = percentage ("modDepth", "Mod Depth", "Mod Depth", 0.0f);
    sliders[delay::modRate] = frequency ("modRate", "Mod Rate", "Mod Rate", 0.05f, 10.0f, 0.4f);
    sliders[delay::tone] = bipolar ("tone", "Tone", "Tone");
    // The delay multiplies this knob by 10 and caps it at 1, so the default 0.2 already ducks
    // fully.
    sliders[delay::duck] = percentage ("duck", "Duck", "Duck", 0.2f);
    sliders[delay::dry] = createDbDescriptor ("Dry", "Dry", "Dry", -48.0f, 6.0f, 0.0f, true);
    sliders[delay::mix] = percentage ("Mix", "Mix", "Mix", 1.0f);
    sliders[delay::wet] = createDbDescriptor ("Wet", "Wet", "Wet", -48.0f, 6.0f, 0.0f, true);
    sliders[delay::gain] = createDbDescriptor ("gain", "Gain", "Gain", -48.0f, 6.0f, 0.0f, true);
    sliders[delay::loFreq] = frequency ("loFreq", "Lo-cut", "Low Frequency", 20.0f, 22000.0f, 20.0f);
    sliders[delay::hiFreq] = frequency ("hiFreq", "Hi-cut", "Hi Frequency", 20.0f, 22000.0f, 22000.0f);

    // When this is off, the delay skips its work only once the toggle's smoothed value has stopped
    // moving.
    booleans[delay::individualBypass] = toggle ("individualBypass", "Delay On", "On", true);
    booleans[delay::reverse] = toggle ("reverse", "Reverse", "Reverse", false);
    booleans[delay::pingpong] = toggle ("pingpong", "Ping-Pong", "Ping-Pong", false);
    booleans[delay::repitch] = toggle ("repitch", "Re-Pitch", "Re-Pitch", true);
    booleans[delay::sync] = toggle ("sync", "Sync", "On", true);
    booleans[delay::linkTime] = toggle ("linkTime", "Link", "Link Time", true);
    booleans[delay::linkFeedback] = toggle ("linkFeedback", "Link", "Link Feedback", true);
    booleans[delay::linkDryWet] = toggle ("linkDryWet", "Link", "Link Dry/Wet", false);
}

DelaySection::~DelaySection() = default;
