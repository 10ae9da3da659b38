/*
 * Checks the Hilbert allpass design and the detector's preparation against stored numbers.
 * computeDesign returns the scalar design values and two raw coefficient lists. init turns these
 * into per-branch sections of five coefficients and a zeroed state array per branch, and the tests
 * read them back through getSection, getNumSections and getState. Arguments that init rejects must
 * leave the previous design in place. TransientDetector::prepare must build the same Hilbert
 * design for its spec's rate and retune its high-pass side-chain filter.
 */
#include "framework/zod_dsp/TransientDetector.h"

#include <gtest/gtest.h>

using transient_shaper::IirHilbert;

namespace
{
// The tests expect the last two coefficients of a section to be exactly zero and the middle one to
// be exactly ±1, hence the 1e-12 tolerance there against 1e-9 for the outer two.
void expectSection (const IirHilbert::Section& s, double a, double b, double c)
{
    EXPECT_NEAR (s.coefficients[0], a, 1.0e-9);
    EXPECT_NEAR (s.coefficients[1], b, 1.0e-12);
    EXPECT_NEAR (s.coefficients[2], c, 1.0e-9);
    EXPECT_EQ (s.coefficients[3], 0.0);
    EXPECT_EQ (s.coefficients[4], 0.0);
}

// Maps a raw coefficient p through (mu + p) / (1 + p·mu); with p = 0 it gives mu itself, and with
// mu = 0 it leaves p unchanged.
double shifted (double p, double mu) { return (mu + p) / (1.0 + p * mu); }
} // namespace

TEST (HilbertDesign, At44100ReproducesTheKnownCoefficientSets)
{
    const auto d = IirHilbert::computeDesign (44100.0, 20.0, 200.0, 100.0);
    EXPECT_NEAR (d.k, 0.269886568, 1.0e-9);
    EXPECT_NEAR (d.q, 0.00472659613, 1.0e-11);
    EXPECT_EQ (d.order, 10);
    EXPECT_NEAR (d.mu, -0.991029147, 1.0e-9);

    const std::vector<double> raw1 { 0.184093578, -0.184093578, 0.540303529, -0.540303529, 0.898662744, -0.898662744 };
    const std::vector<double> raw2 { 0.0, 0.364566626, -0.364566626, 0.714864882, -0.714864882 };
    ASSERT_EQ (d.branch1.size(), raw1.size());
    ASSERT_EQ (d.branch2.size(), raw2.size());
    for (size_t i = 0; i < raw1.size(); ++i)
        EXPECT_NEAR (d.branch1[i], raw1[i], 1.0e-9) << i;
    for (size_t i = 0; i < raw2.size(); ++i)
        EXPECT_NEAR (d.branch2[i], raw2[i], 1.0e-9) << i;

    IirHilbert h;
    h.init (44100.0, 20.0, 200.0, 100.0, 2);
    // init keeps one section per raw value, six in branch 0 and five in branch 1, with each
    // section's outer coefficients set to the shifted raw value.
    ASSERT_EQ (h.getNumSections (0), 6);
    ASSERT_EQ (h.getNumSections (1), 5);
    EXPECT_EQ (h.getNumChannels(), 2);

    for (int i = 0; i < 6; ++i)
    {
        const auto p = shifted (raw1[(size_t) i], d.mu);
        expectSection (h.getSection (0, i), p, 1.0, p);
    }
    // Five pairs is odd, so branch 2's first numerator is negated.
    expectSection (h.getSection (1, 0), 0.991029147, -1.0, -0.991029147);
    // Starts at 1 because branch 2's first section breaks the (p, 1, p) pattern: with mu =
    // -0.991029147 it holds (-mu, -1, mu), so only its first two coefficients change sign.
    for (int i = 1; i < 5; ++i)
    {
        const auto p = shifted (raw2[(size_t) i], d.mu);
        expectSection (h.getSection (1, i), p, 1.0, p);
    }

    // 2 channels x 6 and 2 x 5 states, all clear.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (h.getState (0)[i], 0.0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (h.getState (1)[i], 0.0);
}

TEST (HilbertDesign, At48000GivesTheSameOrderWithItsOwnShift)
{
    const auto d = IirHilbert::computeDesign (48000.0, 20.0, 200.0, 100.0);
    EXPECT_EQ (d.order, 10);
    EXPECT_NEAR (d.mu, -0.991755068, 1.0e-9);

    IirHilbert h;
    h.init (48000.0, 20.0, 200.0, 100.0, 2);
    EXPECT_EQ (h.getNumSections (0), 6);
    EXPECT_EQ (h.getNumSections (1), 5);
    expectSection (h.getSection (1, 0), 0.991755068, -1.0, -0.991755068);
}

TEST (HilbertDesign, LowOrderDesignIsOneShiftedSectionInBranchTwo)
{
    const auto d = IirHilbert::computeDesign (44100.0, 1000.0, 2000.0, 1.0);
    // A 1000 to 2000 Hz band with 1.0 as the last argument brings the order below 2, the case this
    // test covers.
    ASSERT_LT (d.order, 2);

    IirHilbert h;
    h.init (44100.0, 1000.0, 2000.0, 1.0, 1);
    EXPECT_EQ (h.getNumSections (0), 0);
    ASSERT_EQ (h.getNumSections (1), 1);
    // Unlike the order-10 designs, the lone branch-2 section keeps the plain (mu, 1, mu) form with
    // no sign change.
    expectSection (h.getSection (1, 0), d.mu, 1.0, d.mu);
    EXPECT_NEAR (d.mu, -0.81624283696, 1.0e-9);
}

TEST (HilbertDesign, RedesignReplacesTheOldDesign)
{
    IirHilbert h;
    h.init (44100.0, 20.0, 200.0, 100.0, 2);
    const auto first = h.getSection (0, 2);
    h.init (96000.0, 20.0, 200.0, 100.0, 1);
    EXPECT_NE (h.getSection (0, 2).coefficients[0], first.coefficients[0]);
    h.init (44100.0, 20.0, 200.0, 100.0, 2);
    // Redesigning with the first arguments gives bitwise-equal coefficients (EXPECT_EQ, not NEAR)
    // and two channels again, so nothing of the 96 kHz design lingers.
    EXPECT_EQ (h.getSection (0, 2).coefficients[0], first.coefficients[0]);
    EXPECT_EQ (h.getNumChannels(), 2);
}

TEST (HilbertDesign, InvalidArgumentsKeepThePreviousDesign)
{
#if JUCE_DEBUG
    GTEST_SKIP() << "asserts in debug builds";
#else
    IirHilbert h;
    h.init (44100.0, 20.0, 200.0, 100.0, 2);
    // Each array breaks one argument: a zero low edge, a low edge above the high one, a 300 Hz
    // rate whose 150 Hz Nyquist lies below the 200 Hz edge, a zero last argument, and a NaN rate.
    for (auto args : { std::array<double, 4> { 44100.0, 0.0, 200.0, 100.0 }, std::array<double, 4> { 44100.0, 300.0, 200.0, 100.0 },
                       std::array<double, 4> { 300.0, 20.0, 200.0, 100.0 }, std::array<double, 4> { 44100.0, 20.0, 200.0, 0.0 },
                       std::array<double, 4> { std::nan (""), 20.0, 200.0, 100.0 } })
    {
        h.init (args[0], args[1], args[2], args[3], 2);
        EXPECT_EQ (h.getNumSections (0), 6);
        EXPECT_EQ (h.getNumSections (1), 5);
    }
#endif
}

TEST (TransientDetectorPrepare, DesignsForTheSpecAndSetsUpTheSideChain)
{
    zod::dsp::TransientDetector<float> detector;
    // Before prepare the side-chain filter sits at 170 Hz; prepare moves it to a 200 Hz high-pass
    // at the spec's rate, which the loop below checks.
    EXPECT_EQ (detector.getSideChainFilter().getCutoffFrequency(), 170.0f);

    const juce::dsp::ProcessSpec spec { 48000.0, 256, 2 };
    for (int round = 0; round < 2; ++round) // preparing again gives the same result
    {
        detector.prepare (spec);
        EXPECT_EQ (detector.getSpec().sampleRate, 48000.0);
        EXPECT_EQ (detector.getWorkBuffer().getNumChannels(), 2);
        EXPECT_EQ (detector.getWorkBuffer().getNumSamples(), 256);
        EXPECT_EQ (detector.getHilbertEnvelope().getBuffer().getNumChannels(), 2);
        EXPECT_EQ (detector.getHilbertEnvelope().getBuffer().getNumSamples(), 256);

        const auto& h = detector.getHilbertEnvelope().getHilbert();
        EXPECT_EQ (h.getNumChannels(), 2);
        EXPECT_EQ (h.getNumSections (0), 6);
        EXPECT_EQ (h.getNumSections (1), 5);
        // Same branch-2 first section as the 48 kHz design test, so the Hilbert design follows the
        // spec's sample rate.
        expectSection (h.getSection (1, 0), 0.991755068, -1.0, -0.991755068);

        const auto& f = detector.getSideChainFilter();
        EXPECT_EQ (f.getType(), zod::dsp::SVFType::highPass);
        EXPECT_EQ (f.getCutoffFrequency(), 200.0f);
        EXPECT_EQ (f.getSampleRate(), 48000.0);
    }
}
