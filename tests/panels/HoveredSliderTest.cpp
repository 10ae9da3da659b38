// The page marks the knobs that share the modulator of the knob under the mouse.

#include "panels/AudioPageRig.h"

using audio_page_test::PageRig;

// The modulator numbers run out of order and include zero, so a value left over from an earlier
// hover, or a default of zero, cannot pass by chance; the General sliders must not carry the
// property at all, not even with another value.
TEST (HoveredSlider, WritesTheModulatorIntoEveryEffectSlider)
{
    PageRig rig;
    auto& page = rig.page();

    std::vector<juce::Slider*> effectSliders;
    for (auto* set : { &page.delayOneGui.sliderWidgets, &page.delayTwoGui.sliderWidgets, &page.reverbGui.sliderWidgets })
        effectSliders.insert (effectSliders.end(), set->begin(), set->end());
    // The combined slider count of both delays and the reverb; any change to those effects'
    // parameter lists changes it.
    ASSERT_EQ (effectSliders.size(), 52u);

    for (int modulator : { 3, 0, 7 })
    {
        page.setHoveredSlider (modulator);
        for (auto* slider : effectSliders)
        {
            const auto value = slider->getProperties()["SelectedModulator"];
            EXPECT_TRUE (value.isDouble());
            EXPECT_EQ ((double) value, (double) modulator);
        }
        for (auto* slider : rig.general().sliderWidgets)
            EXPECT_FALSE (slider->getProperties().contains ("SelectedModulator"));
    }
}
