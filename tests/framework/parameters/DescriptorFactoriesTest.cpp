/*
 * Checks the default values of the parameter descriptor records and what each descriptor factory
 * produces: names, ranges, defaults, greyout settings, labels and text conversion. Most checks
 * read the descriptor's fields directly. Text output is checked through the local text helper,
 * which calls the descriptor's string-from-value function. The cases cover empty names, defaults
 * outside the range, and off or bipolar variants.
 */
#include <gtest/gtest.h>

#include "framework/zod_parameters/ValueText.h"

#include <cstring>
#include <memory>

using namespace zod::parameters;

namespace
{

// Calls the stored string-from-value function with a maximum length of 10, the same way a host
// would ask for display text.
juce::String text (const SliderDescriptor<float>& d, float value)
{
    return d.attributes.getStringFromValueFunction() (value, 10);
}

TEST (ParameterDescriptors, DefaultSliderRecord)
{
    const SliderDescriptor<float> slider;
    EXPECT_EQ (slider.range.start, 0.0f);
    EXPECT_EQ (slider.range.end, 1.0f);
    EXPECT_EQ (slider.range.interval, 0.0001f);
    EXPECT_EQ (slider.range.skew, 1.0f);
    EXPECT_EQ (slider.defaultValue, 0.0f);
    EXPECT_TRUE (slider.attributes.getAudioProcessorParameterWithIDAttributes().getAutomatable());
    EXPECT_TRUE (slider.modulatable);
    EXPECT_FALSE (slider.greyout);
    EXPECT_EQ (slider.greyoutValue, -1.0f);
    EXPECT_FALSE (slider.reservedFlag);

    // The float's raw bits are compared with a fixed constant, so even a one-step rounding
    // difference in the default fails the test.
    std::uint32_t bits = 0;
    std::memcpy (&bits, &slider.smoothingSeconds, sizeof (bits));
    EXPECT_EQ (bits, 0x3CA3D70Bu);

    // Each call makes a new plain slider that the caller owns.
    std::unique_ptr<juce::Slider> first (slider.createSlider());
    std::unique_ptr<juce::Slider> second (slider.createSlider());
    ASSERT_NE (first, nullptr);
    EXPECT_NE (first.get(), second.get());
    // Comparing typeid through the dereferenced pointer checks the dynamic type, so a subclass of
    // juce::Slider would fail.
    EXPECT_EQ (typeid (*first), typeid (juce::Slider));
}

TEST (ParameterDescriptors, DefaultSectionAndOtherRecords)
{
    const ProcessorDescriptor section;
    EXPECT_EQ (section.groupAttributes.separator, " - ");
    EXPECT_TRUE (section.groupAttributes.groupId.isEmpty());
    EXPECT_TRUE (section.groupAttributes.automatable);
    EXPECT_FALSE (section.groupAttributes.modulatable);
    EXPECT_FALSE (section.groupAttributes.prefixNames);
    EXPECT_FALSE (section.groupAttributes.prefixIds);
    EXPECT_EQ (section.instanceIndex, 0);
    EXPECT_TRUE (section.identifier.isNull());
    EXPECT_TRUE (section.sliders.empty() && section.booleans.empty() && section.choices.empty());

    const BooleanDescriptor toggle;
    EXPECT_FALSE (toggle.defaultValue);
    EXPECT_FALSE (toggle.momentary);

    const ComboBoxDescriptor choice;
    EXPECT_EQ (choice.defaultIndex, 0);
    EXPECT_TRUE (choice.choices.isEmpty());
}

// Copying must keep the per-instance counter and modulation rows as well as the records, because
// one descriptor can be published more than once.
TEST (ParameterDescriptors, SectionCopiesCarryCountersAndRows)
{
    ProcessorDescriptor section;
    section.sliders.resize (2);
    section.instanceIndex = 3;
    section.modulationIndices = { { 0, -1 } };
    section.groupAttributes.groupId = "g";

    const ProcessorDescriptor copy (section);
    EXPECT_EQ (copy.instanceIndex, 3);
    EXPECT_EQ (copy.modulationIndices, section.modulationIndices);
    EXPECT_EQ (copy.sliders.size(), 2u);
    EXPECT_EQ (copy.groupAttributes.groupId, "g");
}

TEST (DescriptorFactories, PercentageDescriptor)
{
    const auto unipolar = createPercentageDescriptor ("mix", "", "", 0.3f, false);
    EXPECT_EQ (unipolar.id, "mix");
    // An empty short name or long name falls back to the ID.
    EXPECT_EQ (unipolar.shortName, "mix"); // empty names take the ID
    EXPECT_EQ (unipolar.name, "mix");
    EXPECT_EQ (unipolar.range.start, 0.0f);
    EXPECT_EQ (unipolar.range.end, 1.0f);
    EXPECT_EQ (unipolar.range.interval, 0.0001f);
    EXPECT_EQ (unipolar.defaultValue, 0.3f);
    EXPECT_TRUE (unipolar.greyout);
    EXPECT_EQ (unipolar.greyoutValue, 0.0f);
    EXPECT_EQ (text (unipolar, 1.0f), "100");
    EXPECT_EQ (unipolar.attributes.getAudioProcessorParameterWithIDAttributes().getLabel(), "%");
    EXPECT_EQ (unipolar.smoothingSeconds, 0.020000001f);
    EXPECT_TRUE (unipolar.modulatable);

    // The bipolar variant spans -1 to 1, and with false as the last argument it has no greyout.
    const auto bipolar = createPercentageDescriptor ("pan", "Pan", "Panorama", 0.0f, true, false);
    EXPECT_EQ (bipolar.shortName, "Pan");
    EXPECT_EQ (bipolar.name, "Panorama");
    EXPECT_EQ (bipolar.range.start, -1.0f);
    EXPECT_EQ (bipolar.range.end, 1.0f);
    EXPECT_FALSE (bipolar.greyout);
    EXPECT_EQ (bipolar.greyoutValue, -1.0f);
}

TEST (DescriptorFactories, FrequencyDescriptor)
{
    const auto cut = createFreqDescriptor<0> ("lowCut", "", "Low Cut", 20.0f, 20000.0f, 200.0f);
    EXPECT_EQ (cut.shortName, "lowCut");
    EXPECT_EQ (cut.name, "Low Cut");
    EXPECT_EQ (cut.range.start, 20.0f);
    EXPECT_EQ (cut.range.end, 20000.0f);
    // At the slider's midpoint the range returns the geometric mean of its ends, sqrt(20 * 20000)
    // ≈ 632.46 Hz, which shows the mapping is logarithmic rather than linear.
    EXPECT_NEAR (cut.range.convertFrom0to1 (0.5f), std::sqrt (20.0f * 20000.0f), 0.01f);
    EXPECT_EQ (cut.defaultValue, 200.0f);
    // Values of 1000 Hz or more are shown in kHz with two decimals, and parsing also accepts text
    // with a unit.
    EXPECT_EQ (text (cut, 2500.0f), "2.50 kHz");
    EXPECT_FLOAT_EQ (cut.attributes.getValueFromStringFunction() ("440 Hz"), 440.0f);
    EXPECT_EQ (cut.attributes.getAudioProcessorParameterWithIDAttributes().getLabel(), "");
    EXPECT_FALSE (cut.greyout);
    EXPECT_EQ (cut.greyoutValue, -1.0f);
}

TEST (DescriptorFactories, MillisecondDescriptorLimitsItsDefault)
{
    struct Case { float defaultValue, expected; };
    // An in-range default is kept, and out-of-range defaults are clamped to the nearer end: 2
    // becomes 10 and 9000 becomes 5000.
    for (auto c : { Case { 500.0f, 500.0f }, Case { 2.0f, 10.0f }, Case { 9000.0f, 5000.0f } })
    {
        const auto d = createMsDescriptor ("release", "Release", "Release", 10.0f, 5000.0f, c.defaultValue, 0.5f);
        EXPECT_EQ (d.defaultValue, c.expected) << c.defaultValue;
        EXPECT_EQ (d.range.start, 10.0f);
        EXPECT_EQ (d.range.end, 5000.0f);
        EXPECT_EQ (d.range.interval, 0.0f);
        // The skew passed as the last argument is stored unchanged and applied asymmetrically.
        EXPECT_EQ (d.range.skew, 0.5f);
        EXPECT_FALSE (d.range.symmetricSkew);
        EXPECT_TRUE (d.greyout);
        EXPECT_EQ (d.greyoutValue, 0.0f);
        // 1500 ms is shown in seconds, as "1.50 s".
        EXPECT_EQ (text (d, 1500.0f), "1.50 s");
        EXPECT_EQ (d.attributes.getAudioProcessorParameterWithIDAttributes().getLabel(), "");
    }
}

TEST (DescriptorFactories, DecibelDescriptorKeepsItsDefault)
{
    // Asking for an off state puts the greyout at the range start, -48, and that value displays as
    // "off".
    const auto withOff = createDbDescriptor ("wet", "", "", -48.0f, 0.0f, 6.0f, true);
    EXPECT_EQ (withOff.name, "wet");
    EXPECT_EQ (withOff.defaultValue, 6.0f); // outside the range, kept
    EXPECT_EQ (withOff.range.interval, 0.1f);
    EXPECT_EQ (withOff.range.skew, 1.0f);
    EXPECT_TRUE (withOff.greyout);
    EXPECT_EQ (withOff.greyoutValue, -48.0f);
    EXPECT_EQ (text (withOff, -48.0f), "off");
    EXPECT_EQ (withOff.attributes.getAudioProcessorParameterWithIDAttributes().getLabel(), "");

    const auto plain = createDbDescriptor ("gain", "Gain", "Gain", -24.0f, 24.0f, -30.0f, false);
    EXPECT_EQ (plain.defaultValue, -30.0f);
    // Without the off state the greyout sits at 0 dB, and the label is "db".
    EXPECT_EQ (plain.greyoutValue, 0.0f);
    EXPECT_EQ (text (plain, -6.0f), "-6.0");
    EXPECT_EQ (plain.attributes.getAudioProcessorParameterWithIDAttributes().getLabel(), "db");
}

TEST (DescriptorFactories, SyncDescriptorKeepsEmptyNames)
{
    using namespace sync_divisions;
    // Unlike the other factories, this one leaves empty names empty instead of copying in the ID.
    const auto sync = createSyncValueDecriptor ("syncTime", "", "", k1_64, k4_1, k1_4);
    EXPECT_EQ (sync.id, "syncTime");
    EXPECT_TRUE (sync.shortName.isEmpty());
    EXPECT_TRUE (sync.name.isEmpty());
    // The divisions map to a whole-number range with step 1: here start 1, end 21 and default 13.
    EXPECT_EQ (sync.range.start, 1.0f);
    EXPECT_EQ (sync.range.end, 21.0f);
    EXPECT_EQ (sync.range.interval, 1.0f);
    EXPECT_EQ (sync.defaultValue, 13.0f);
    EXPECT_EQ (text (sync, 13.0f), "1/4");
    EXPECT_EQ (text (sync, 18.0f), "1/1");
    // Plain numeric text parses back to the same step number.
    EXPECT_FLOAT_EQ (sync.attributes.getValueFromStringFunction() ("13"), 13.0f);
    EXPECT_FALSE (sync.greyout);
    EXPECT_EQ (sync.greyoutValue, -1.0f);

    // The trailing true switches the text to bar counts, so the top step reads "4 bar".
    const auto bars = createSyncValueDecriptor ("length", "Len", "Length", k1_1, k16_1, k4_1, true);
    EXPECT_EQ (text (bars, 21.0f), "4 bar");
    EXPECT_EQ (bars.name, "Length");
}

} // namespace
