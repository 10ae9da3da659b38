/*
 * Builds the processor through the plug-in's own entry point, as a host would, and checks its
 * fixed identity answers, which mono and stereo bus layouts it accepts, one headless block giving
 * only finite samples, and that its state survives a round trip while garbage or empty state
 * leaves it unchanged.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include <memory>

// The host's entry point; the caller owns the returned processor, hence the unique_ptr below.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Each test takes a fresh instance, so no test sees another's parameters or state.
std::unique_ptr<juce::AudioProcessor> makeHostedProcessor()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}
} // namespace

TEST (ProcessorSmoke, IdentityAndFixedAnswers)
{
    auto p = makeHostedProcessor();
    EXPECT_EQ (p->getName(), juce::String ("Kinora Vastel"));
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_TRUE (p->hasEditor());
}

TEST (ProcessorSmoke, AcceptsOnlyMonoAndStereoLayouts)
{
    auto p = makeHostedProcessor();
    using CS = juce::AudioChannelSet;
    struct Case { CS in, out; bool ok; };
    // Mono may widen to stereo, but stereo may not fold down to mono, and surround is refused.
    const Case cases[] = {
        { CS::mono(), CS::mono(), true },
        { CS::stereo(), CS::stereo(), true },
        { CS::mono(), CS::stereo(), true },
        { CS::stereo(), CS::mono(), false },
        { CS::create5point1(), CS::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), c.ok)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorSmoke, ProcessesABlockHeadlesslyWithFiniteOutput)
{
    auto p = makeHostedProcessor();
    p->setPlayConfigDetails (2, 2, 48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, std::sin (0.01f * (float) i) * 0.5f);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    p->releaseResources();
}

TEST (ProcessorSmoke, StateRoundTripsAndGarbageIsIgnored)
{
    auto p = makeHostedProcessor();
    juce::MemoryBlock first;
    p->getStateInformation (first);
    ASSERT_GT (first.getSize(), 0u);

    const char garbage[] = "not a state at all";
    // The size counts the terminating null, so the whole literal is offered as state.
    p->setStateInformation (garbage, (int) sizeof (garbage));
    // A null pointer with zero size must be ignored too.
    p->setStateInformation (nullptr, 0);

    juce::MemoryBlock second;
    p->getStateInformation (second);
    // Equal bytes prove that neither bad input changed any parameter.
    EXPECT_EQ (first, second);

    auto q = makeHostedProcessor();
    // A second instance loaded from the first's bytes must write those same bytes back.
    q->setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock third;
    q->getStateInformation (third);
    EXPECT_EQ (first, third);
}
