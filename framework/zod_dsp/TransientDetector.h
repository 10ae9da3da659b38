#pragma once

#include "framework/zod_dsp/SVF.h"
#include "framework/zod_dsp/ForkFreeMemory.h"

#include <JuceHeader.h>

#include <memory>
#include <vector>

namespace transient_shaper
{

// A pair of first-order allpass chains whose outputs differ in phase by 90 degrees over a chosen band.
class IirHilbert
{
public:
    // One first-order allpass (p + z^-1) / (1 + p z^-1), stored as (p, 1, p, 0, 0).
    struct Section
    {
        double coefficients[5] {};
    };

    // The intermediate figures of a design, for checking it.
    struct Design
    {
        double k = 0, q = 0, mu = 0;
        int order = 0;
        std::vector<double> branch1, branch2; // raw coefficients, before the band shift
    };

    // Designs for a 90-degree difference between lowestHz and highestHz, with attenuationDb the stop-band
    // attenuation of the underlying half-band design; needs 0 < lowestHz < highestHz < sampleRate / 2.
    static Design computeDesign (double sampleRate, double lowestHz, double highestHz, double attenuationDb);

    // Replaces any earlier design and clears the state. Arguments outside the valid range keep the old one.
    void init (double sampleRate, double lowestHz, double highestHz, double attenuationDb, int channels);

    void clearState() noexcept;

    int getNumChannels() const noexcept { return channels; }
    int getNumSections (int branch) const noexcept { return branch == 0 ? sections1 : sections2; }
    const Section& getSection (int branch, int index) const noexcept;
    // Channels x sections of the branch.
    const double* getState (int branch) const noexcept { return branch == 0 ? state1.get() : state2.get(); }

    // Orders above this are not designed: they come only from a band squeezed to nothing.
    static constexpr int maxOrder = 128;

private:
    int channels = 0;
    int sections1 = 0;
    int sections2 = 0;
    std::unique_ptr<Section[]> branch1;
    std::unique_ptr<Section[]> branch2;
    std::unique_ptr<double[]> state1;
    std::unique_ptr<double[]> state2;
};

class IirHilbertEnvelopeProcessor
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);

    const IirHilbert& getHilbert() const noexcept { return hilbert; }
    const juce::AudioBuffer<double>& getBuffer() const noexcept { return buffer; }

private:
    IirHilbert hilbert;
    zod::dsp::fork_free::AudioBuffer<double> buffer;
};

} // namespace transient_shaper

namespace zod::dsp
{

// The parts of a transient detector: a side-chain filter, three envelopes, a work buffer and a Hilbert
// envelope. Preparing designs the allpass pair for the sample rate.
template <typename SampleType>
class TransientDetector
{
public:
    TransientDetector();

    void prepare (const juce::dsp::ProcessSpec& spec);

    const juce::dsp::ProcessSpec& getSpec() const noexcept { return spec; }
    const SVF<float>& getSideChainFilter() const noexcept { return sideChainFilter; }
    const transient_shaper::IirHilbertEnvelopeProcessor& getHilbertEnvelope() const noexcept { return hilbertEnvelope; }
    const juce::AudioBuffer<SampleType>& getWorkBuffer() const noexcept { return work; }

private:
    float attack1 = 0.0f, release1 = 200.0f;
    float attack2 = 68.0f, release2 = 200.0f;
    float release3 = 270.0f;
    float settingA = -20.0f, settingB = -29.0f, settingC = 16.0f, settingD = 1.9f;
    float sideChainCutoff = 170.0f;
    bool switchA = true, switchB = true, switchC = true;
    juce::dsp::ProcessSpec spec { -1.0, 0, 0 };
    SVF<float> sideChainFilter;
    juce::dsp::BallisticsFilter<SampleType> envelope2;
    juce::dsp::BallisticsFilter<SampleType> envelope1;
    juce::dsp::BallisticsFilter<SampleType> envelope3;
    zod::dsp::fork_free::AudioBuffer<SampleType> work;
    transient_shaper::IirHilbertEnvelopeProcessor hilbertEnvelope;
};

extern template class TransientDetector<float>;

} // namespace zod::dsp
