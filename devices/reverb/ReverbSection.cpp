/*
 * Builds the reverb's parameter tables. The constructor sizes the slider, boolean and choice
 * tables from the counts at the end of the reverb enums, then creates the group. It then fills
 * each slot with one descriptor, indexed by its enumerator, so the order of the assignments does
 * not decide which slot gets which parameter.
 */
#include "devices/reverb/ReverbSection.h"

#include "framework/zod_parameters/SectionBuilders.h"
#include "framework/zod_parameters/ValueText.h"

ReverbSection::ReverbSection()
{
    using namespace zod::parameters;
    using namespace zod::parameters::sections;
    // Sizing must come first because every line below indexes these tables. Each of the sixteen
    // Sliders and the one Booleans enumerator gets exactly one descriptor below, and the choice
    // table is left empty.
    sizeTables (*this, reverb::numSliders, reverb::numBooleans, reverb::numChoices, 0);
    groupAttributes = makeGroup ("reverb", "Reverb", "Reverb", true, true);

    // Times are in milliseconds: 160 ms up to 25 s, with a default of 1 s.
    sliders[reverb::length] = createMsDescriptor ("length", "Length", "Length", 160.0f, 25000.0f, 1000.0f, 0.37f);
    sliders[reverb::character] = percentage ("character", "Character", "Character", 0.0f);
    // Pre-delay runs from 0 to 500 ms and starts at none.
    sliders[reverb::predelay] = createMsDescriptor ("predelay", "Pre-Delay", "Pre-Delay", 0.0f, 500.0f, 0.0f, 0.5f);
    sliders[reverb::stereo] = percentage ("stereo", "Stereo", "Stereo", 1.0f);
    sliders[reverb::size] = percentage ("Size", "Size", "Size", 0.77f);
    sliders[reverb::distance] = percentage ("distance", "Distance", "Distance", 0.77f);
    // The shelf spans ±12 dB around 0 dB. The three level sliders below share -48 to +6 dB and
    // differ from this one in the final flag.
    sliders[reverb::shelfGain] = createDbDescriptor ("shelfGain", "Shelf Gain", "Shelf Gain", -12.0f, 12.0f, 0.0f, false);
    sliders[reverb::shelfFreq] = frequency ("shelfFreq", "Shelf Freq", "Shelf Freq", 20.0f, 22000.0f, 20000.0f);
    sliders[reverb::tone] = bipolar ("tone", "Tone", "Tone");
    sliders[reverb::duck] = percentage ("duck", "Duck", "Duck", 0.2f);
    sliders[reverb::dry] = createDbDescriptor ("Dry", "Dry", "Dry", -48.0f, 6.0f, 0.0f, true);
    sliders[reverb::mix] = percentage ("Mix", "Mix", "Mix", 1.0f);
    sliders[reverb::wet] = createDbDescriptor ("Wet", "Wet", "Wet", -48.0f, 6.0f, 0.0f, true);
    sliders[reverb::gain] = createDbDescriptor ("gain", "Gain", "Gain", -48.0f, 6.0f, 0.0f, true);
    sliders[reverb::loFreq] = frequency ("loFreq", "Lo-cut", "Low Frequency", 20.0f, 22000.0f, 20.0f);
    sliders[reverb::hiFreq] = frequency ("hiFreq", "Hi-cut", "Hi Frequency", 20.0f, 22000.0f, 22000.0f);

    // The only boolean, off by default.
    booleans[reverb::linkDryWet] = toggle ("linkDryWet", "Link", "Link Dry/Wet", false);
}

ReverbSection::~ReverbSection() = default;
