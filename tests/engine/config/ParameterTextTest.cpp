/*
 * Checks both text directions of KinoraConfiguration's sliders: how each descriptor turns a value
 * into display text, and how host parameters built from the same configuration read typed text
 * back. The first two tests call the descriptors' formatting functions on a configuration of their
 * own. The third goes through the juce::AudioProcessorValueTreeState that CatalogueFixture builds,
 * so it also covers the parameter ids that the layout registers.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "tests/engine/config/ConfigFixture.h"

using namespace config_test;

namespace
{
// Calls the descriptor's string-from-value function with 0 as its second argument, so the text
// comes from the configuration alone and needs no host parameter.
juce::String textOf (const zod::parameters::SliderDescriptor<float>& slider, float value)
{
    return slider.attributes.getStringFromValueFunction() (value, 0);
}
} // namespace

TEST (KinoraParameterText, SlidersShowTheirValuesInTheirOwnUnits)
{
    KinoraConfiguration c { "KinoraVastel", makeKinoraModulations() };
    const auto& d = c.delay.sliders;
    const auto& r = c.reverb.sliders;
    const auto& g = c.general.sliders;
    const auto& t = c.timeline.sliders;

    struct Case
    {
        // Refers into the slider tables held by c, so the cases must not outlive c.
        const zod::parameters::SliderDescriptor<float>& slider;
        float value;
        const char* text;
    };
    // The rows pin the unit switches and the precision. Reverb length turns from "999 ms" into
    // "1.00 s" at 1000, loFreq 150.7 shows as "150 Hz" and 2500 as "2.50 kHz", and dry at -48
    // reads "off" while wet at -47.9 still shows a level.
    const Case cases[] = {
        { g[general::mix], 1.0f, "100" },
        { g[general::mix], 0.5f, "50.0" },
        { d[delay::pan], -0.25f, "-25.0" },
        { r[reverb::length], 999.0f, "999 ms" },
        { r[reverb::length], 1000.0f, "1.00 s" },
        { r[reverb::length], 25000.0f, "25.00 s" },
        { d[delay::timeOffset], -40.0f, "-40 ms" },
        { d[delay::loFreq], 20.0f, "20.0 Hz" },
        { d[delay::loFreq], 150.7f, "150 Hz" },
        { d[delay::loFreq], 2500.0f, "2.50 kHz" },
        { d[delay::hiFreq], 22000.0f, "22.0 kHz" },
        { d[delay::modRate], 0.4f, "0 Hz" },
        { d[delay::modRate], 10.0f, "10.0 Hz" },
        { d[delay::dry], -48.0f, "off" },
        { d[delay::wet], -47.9f, "-47.9 db" },
        { d[delay::gain], 0.0f, "0 db" },
        { g[general::inputGain], 0.0f, "0" },
        { g[general::inputGain], -60.0f, "-60.0" },
        { r[reverb::shelfGain], -12.0f, "-12.0" },
        { d[delay::timeLeftSync], 1.0f, "1/64" },
        { d[delay::timeLeftSync], 18.0f, "1/1" },
        { t[timeline::syncValue], 19.0f, "2/1" },
        { t[timeline::syncValue], 33.0f, "16/1" },
    };

    for (const auto& k : cases)
        EXPECT_EQ (textOf (k.slider, k.value), juce::String (k.text)) << k.slider.id << " at " << k.value;
}

TEST (KinoraParameterText, TimelineMultiplierShowsPowersOfTwo)
{
    KinoraConfiguration c { "KinoraVastel", makeKinoraModulations() };
    const auto& m = c.timeline.sliders[timeline::multiplier];

    struct Case
    {
        float value;
        const char* text;
    };
    // Positive values take their whole part as the power of two, so 0.99 is still x1 and 2.7 is
    // x4. Negative values round their magnitude up, so -1.0 is /2 but -1.01 is /4, and -0.0 gives
    // "/1" by its sign alone.
    const Case cases[] = {
        { 0.0f, "x1" },   { 0.99f, "x1" },   { 1.0f, "x2" },   { 1.99f, "x2" }, { 2.7f, "x4" }, { 5.0f, "x32" },
        { -0.5f, "/2" },  { -1.0f, "/2" },   { -1.01f, "/4" }, { -5.0f, "/32" }, { -0.0f, "/1" },
    };

    for (const auto& k : cases)
        EXPECT_EQ (textOf (m, k.value), juce::String (k.text)) << k.value;

    // NaN is checked through multiplierToString directly and must give an empty string.
    EXPECT_EQ (timeline::multiplierToString (std::numeric_limits<float>::quiet_NaN()), juce::String());
}

TEST (KinoraParameterText, HostReadsTypedTextBackIntoValues)
{
    CatalogueFixture f;

    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    const Case cases[] = {
        { "generalmix", "50", 0.5f },
        { "delayDry0", "off", -48.0f },
        { "delayWet1", "-12 db", -12.0f },
        { "reverbpredelay", "250 ms", 250.0f },
        { "delaytimeRightSync1", "12", 12.0f },
        { "generaldeviceOrder", "3", 3.0f },
        { "followerThreshold", "0", -6.0f },
    };

    for (const auto& k : cases)
    {
        // The ASSERT ends the whole test at the first missing id, so the rows after it go
        // unchecked.
        auto* p = f.host.parameters.getParameter (k.id);
        ASSERT_NE (p, nullptr) << k.id;
        // getValueForText gives a normalised 0..1 value, and convertFrom0to1 maps it back into the
        // parameter's range. The result need not equal the typed number: "0" for followerThreshold
        // must come back as -6.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (k.text)), k.value, 1.0e-3f) << k.id << " from " << k.text;
    }
}
