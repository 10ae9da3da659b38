/*
 * Designs a pair of first-order allpass chains whose outputs differ by 90 degrees across a band,
 * and prepares the detector objects that hold one. computeDesign derives an order from the
 * attenuation and band, then deals one coefficient pair per pole alternately to two branches. init
 * shifts every coefficient, then allocates the sections and zeroed per-channel state.
 * TransientDetector sets its envelope times at construction and sizes its parts in prepare.
 */
#include "framework/zod_dsp/TransientDetector.h"

#include <cmath>

namespace transient_shaper
{

namespace
{
constexpr double pi = 3.141592653589793;
}

IirHilbert::Design IirHilbert::computeDesign (double sampleRate, double lowestHz, double highestHz, double attenuationDb)
{
    Design d;
    const double a = std::tan (pi * lowestHz / sampleRate);
    const double b = std::tan (pi * highestHz / sampleRate);
    const double theta1 = std::atan (std::sqrt (a / b)) - pi / 4.0;
    const double theta2 = std::atan (std::sqrt (b / a)) + pi / 4.0;
    // This is the stop-band attenuation as a linear amplitude: 100 dB gives 1e-5.
    const double t = std::pow (10.0, attenuationDb / -20.0);

    d.k = std::tan (theta1) / std::tan (theta2);
    const double kPrime = std::sqrt (std::sqrt (1.0 - d.k * d.k));
    const double q0 = (1.0 - kPrime) / (2.0 * (1.0 + kPrime));
    d.q = q0 + 2.0 * std::pow (q0, 5) + 15.0 * std::pow (q0, 9) + 150.0 * std::pow (q0, 13);

    const double order = std::ceil (-2.0 * std::log (16.0 * (1.0 - t * t) / (t * t)) / std::log (d.q));
    // A non-finite order becomes 0, and others are clamped to 0..maxOrder. Orders below 2 produce
    // no pole pairs.
    d.order = std::isfinite (order) ? (int) juce::jlimit (0.0, (double) maxOrder, order) : 0;

    // branch2 opens with a zero coefficient. Order 8 deals i = 1, 3 to branch1 (four coefficients)
    // and i = 2, 4 to branch2 (five).
    d.branch2.push_back (0.0);

    if (d.order >= 2)
    {
        // L rounds the order up to odd: 8 gives 9, and 9 stays 9.
        const int L = d.order | 1;
        const double V = 2.0 * std::pow (d.q, 0.25);

        for (int i = 1; i <= d.order / 2; ++i)
        {
            const double phi = i * pi / L;
            double num = 0.0;
            for (int m = 0; m <= 6; ++m)
                num += (m % 2 == 0 ? 1.0 : -1.0) * std::pow (d.q, m * (m + 1)) * std::sin ((2 * m + 1) * phi);
            num *= V;

            double den = 0.0;
            for (int m = 1; m <= 6; ++m)
                den += (m % 2 == 0 ? 1.0 : -1.0) * std::pow (d.q, m * m) * std::cos (2 * m * phi);
            den = 1.0 + 2.0 * den;

            const double w = (num / den) * (num / den);
            const double x = 2.0 * std::sqrt ((1.0 - w / d.k) * (1.0 - d.k * w)) / (1.0 + w);
            const double p = std::sqrt ((2.0 - x) / (2.0 + x));

            auto& branch = (i % 2 == 1) ? d.branch1 : d.branch2;
            branch.push_back (p);
            branch.push_back (-p);
        }
    }

    const double g = std::sqrt (a * b);
    d.mu = (g - 1.0) / (g + 1.0);
    return d;
}

void IirHilbert::init (double sampleRate, double lowestHz, double highestHz, double attenuationDb, int numChannels)
{
    const bool valid = std::isfinite (sampleRate) && lowestHz > 0.0 && lowestHz < highestHz && highestHz < sampleRate / 2.0
                       && attenuationDb > 0.0 && std::isfinite (attenuationDb) && numChannels >= 0;
    jassert (valid);
    // An invalid argument leaves the previous design and its state untouched; the assertion fires
    // only in debug builds.
    if (! valid)
        return;

    const auto d = computeDesign (sampleRate, lowestHz, highestHz, attenuationDb);

    channels = numChannels;
    sections1 = (int) d.branch1.size();
    sections2 = (int) d.branch2.size();
    // The old arrays are freed first, since reset(new ...) would allocate the new array while the
    // old one is still held.
    branch1.reset();
    branch2.reset();
    state1.reset();
    state2.reset();
    branch1.reset (new Section[(size_t) sections1]());
    branch2.reset (new Section[(size_t) sections2]());
    // The arrays are value-initialised, so every state starts at 0; they are laid out as channels
    // × sections.
    state1.reset (new double[(size_t) (channels * sections1)]());
    state2.reset (new double[(size_t) (channels * sections2)]());

    // Move the quarter-rate centre of the half-band design to the geometric centre of the band.
    const auto shift = [mu = d.mu] (double p, Section& s)
    {
        // With mu = 0, reached when a·b = 1, p passes unchanged.
        const double shifted = (mu + p) / (1.0 + p * mu);
        s.coefficients[0] = shifted;
        s.coefficients[1] = 1.0;
        s.coefficients[2] = shifted;
        s.coefficients[3] = 0.0;
        s.coefficients[4] = 0.0;
    };

    for (int i = 0; i < sections1; ++i)
        shift (d.branch1[(size_t) i], branch1[(size_t) i]);
    for (int i = 0; i < sections2; ++i)
        shift (d.branch2[(size_t) i], branch2[(size_t) i]);

    if ((d.order / 2) % 2 == 1)
    {
        branch2[0].coefficients[0] = -branch2[0].coefficients[0];
        branch2[0].coefficients[1] = -branch2[0].coefficients[1];
    }
}

void IirHilbert::clearState() noexcept
{
    if (state1 != nullptr)
        std::fill (state1.get(), state1.get() + channels * sections1, 0.0);
    if (state2 != nullptr)
        std::fill (state2.get(), state2.get() + channels * sections2, 0.0);
}

const IirHilbert::Section& IirHilbert::getSection (int branch, int index) const noexcept
{
    static const Section none {};
    const auto count = getNumSections (branch);
    const auto& sections = branch == 0 ? branch1 : branch2;
    // Any branch other than 0 reads branch2. An out-of-range index, including a negative one,
    // returns a shared all-zero section.
    return juce::isPositiveAndBelow (index, count) ? sections[(size_t) index] : none;
}

void IirHilbertEnvelopeProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    // At a sample rate of 400 Hz or less the band fails init's check and the old design stays;
    // clearing afterwards zeroes its state either way.
    hilbert.init (spec.sampleRate, 20.0, 200.0, 100.0, (int) spec.numChannels);
    buffer.setSize (2, (int) spec.maximumBlockSize);
    hilbert.clearState();
}

} // namespace transient_shaper

namespace zod::dsp
{

template <typename SampleType>
TransientDetector<SampleType>::TransientDetector()
{
    // BallisticsFilter times are in milliseconds; envelope3 gets only a release time.
    envelope1.setAttackTime ((SampleType) attack1);
    envelope1.setReleaseTime ((SampleType) release1);
    envelope2.setAttackTime ((SampleType) attack2);
    envelope2.setReleaseTime ((SampleType) release2);
    envelope3.setReleaseTime ((SampleType) release3);
    sideChainFilter.setCutoffFrequency (sideChainCutoff);
    // This marks the stored settings as used to silence unused-member warnings; none is read here.
    juce::ignoreUnused (settingA, settingB, settingC, settingD, switchA, switchB, switchC);
}

template <typename SampleType>
void TransientDetector<SampleType>::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    envelope1.prepare (spec);
    envelope2.prepare (spec);
    envelope3.prepare (spec);
    work.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    hilbertEnvelope.prepare (spec);
    sideChainFilter.prepare (spec);
    sideChainFilter.setType (SVFType::highPass);
    sideChainFilter.setCutoffFrequency (200.0f);
}

// Only the float version is instantiated here, matching the extern template declaration in the
// header.
template class TransientDetector<float>;

} // namespace zod::dsp
