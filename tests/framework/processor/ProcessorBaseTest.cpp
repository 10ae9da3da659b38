// The processor base: fixed answers, buses, catalogue and tree, and preparation only on real change.
#include <gtest/gtest.h>

#include "tests/support/TestProduct.h"

using namespace test_product;

// Program calls are ignored: after setCurrentProgram (3) the current program is still 0, and the
// rename leaves the name empty.
TEST (ProcessorBase, GivesTheFixedAnswers)
{
    TestProcessor p;
    EXPECT_EQ (p.getName(), "Kinora Vastel");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String());

    // One input bus and one output bus, both stereo by default.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
}

TEST (ProcessorBase, BuildsTheTreeFromTheCatalogueWithNonAudioDefaults)
{
    TestProcessor p;
    EXPECT_EQ (p.parameters.state.getType(), juce::Identifier ("TestProduct"));
    EXPECT_TRUE (p.getConfigurationDescriptor().hasCreatedParameterLayout());

    for (auto* id : { "alpha", "fxmix0", "fxmix1", "settingsgain", "assignationAssign11" })
        EXPECT_NE (p.parameters.getParameter (id), nullptr) << id;

    auto nonAudio = p.parameters.state.getChildWithName (zod::parameters::sNonAudioParametersId);
    ASSERT_TRUE (nonAudio.isValid());
    // Defaults of the non-audio values: fxslot 3, fxpage false, settingsshowHelp true.
    EXPECT_EQ ((int) nonAudio.getProperty ("fxslot"), 3);
    EXPECT_EQ ((bool) nonAudio.getProperty ("fxpage"), false);
    EXPECT_EQ ((bool) nonAudio.getProperty ("settingsshowHelp"), true);
}

// prepareCount counts only real preparations. The second identical call adds nothing, and in the
// table a changed rate gives 2, a changed block size gives 3, and a repeat stays at 3.
TEST (ProcessorBase, PreparesOnlyWhenTheHostSettingsChange)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.prepareCount, 1);
    EXPECT_EQ (p.lastPrepared.sampleRate, 48000.0);
    EXPECT_EQ (p.lastPrepared.maximumBlockSize, 512u);
    EXPECT_EQ (p.lastPrepared.numChannels, 2u);

    struct Change { double rate; int block; int expectedCount; };
    for (auto c : { Change { 44100.0, 512, 2 }, Change { 44100.0, 256, 3 }, Change { 44100.0, 256, 3 } })
    {
        p.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (p.prepareCount, c.expectedCount) << c.rate << " " << c.block;
    }

    // Only the channel layout changes: mono in, mono out.
    auto layout = p.getBusesLayout();
    // The rate and block size stay the same, so the layout change alone triggers the fourth
    // preparation.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (p.prepareCount, 4);
    EXPECT_EQ (p.lastPrepared.numChannels, 1u);

    // Mono in, stereo out: the larger side counts.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (p.prepareCount, 5);
    EXPECT_EQ (p.lastPrepared.numChannels, 2u);
}

// The prepared spec is the requested spec after adjustSpec, but changes are detected by comparing
// requested specs only.
TEST (ProcessorBase, SpecRequirementsChangeWhatIsPreparedButNotWhatIsCompared)
{
    TestProcessor p;
    // Requested 300 samples on 2 channels become 600 samples on 1 channel when prepared.
    p.adjustSpec = [] (juce::dsp::ProcessSpec& spec) { spec.maximumBlockSize *= 2; spec.numChannels = 1; };

    p.prepareToPlay (48000.0, 300);
    EXPECT_EQ (p.lastPrepared.maximumBlockSize, 600u);
    EXPECT_EQ (p.lastPrepared.numChannels, 1u);
    EXPECT_EQ (p.getPreparedSpec().maximumBlockSize, 600u);
    EXPECT_EQ (p.getRequestedSpec().maximumBlockSize, 300u);
    EXPECT_EQ (p.getRequestedSpec().numChannels, 2u);

    p.prepareToPlay (48000.0, 300);
    EXPECT_EQ (p.prepareCount, 1);
    // 600 equals the prepared size but differs from the requested 300, so it still prepares again.
    p.prepareToPlay (48000.0, 600);
    EXPECT_EQ (p.prepareCount, 2);
}

TEST (ProcessorBase, ProcessingAndReleasingDoNothing)
{
    TestProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.25f * (float) (ch + 1));
    juce::MidiBuffer midi;

    // processBlock leaves the buffer as filled: channel 0 stays at 0.25 and channel 1 at 0.5.
    p.processBlock (buffer, midi);
    p.releaseResources();
    EXPECT_EQ (buffer.getSample (0, 10), 0.25f);
    EXPECT_EQ (buffer.getSample (1, 63), 0.5f);
}
