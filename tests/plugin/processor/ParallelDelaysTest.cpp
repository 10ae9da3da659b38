// Two delays side by side in the routing run as a pair, their tone stages in one loop. The whole
// processor's output must be what the two give when each runs on its own: the same processor with
// the delays behind stand-ins (which the chain runs one after the other) gives the reference, bit
// for bit, for either delay ducking, both or neither, either delay first, the pair before or after
// the reverb, block sizes that are not multiples of 16, host blocks longer than prepared, and mono.
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tests/presets/FactoryPresetRecipes.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Runs a delay as the chain runs any device of the caller's: alone.
class OnItsOwn : public PluginAudioProcessor::Device
{
public:
    explicit OnItsOwn (KinoraDelay& d) : delay (d) {}
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override { delay.process (context); }
    bool isBypassed() override { return delay.isBypassed(); }
    void reset() override { delay.reset(); }
    void silence() override { delay.silence(); }

private:
    KinoraDelay& delay;
};

struct PairCase
{
    const char* name;
    float routing; // 1: A + B -> C, 2: A -> B + C
    float deviceOrder;
    float duckA, duckB;
    int channels;
    int preparedBlock;
    int hostBlock;
};

std::unique_ptr<PluginAudioProcessor> makeProcessor (const PairCase& c)
{
    std::unique_ptr<PluginAudioProcessor> p (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
    for (const auto& recipe : factory_recipes::all())
        if (recipe.fileName == "Welcome to Kinora Vastel.kval")
            recipe.apply (*p);
    factory_recipes::set (*p, "generalrouting", c.routing);
    factory_recipes::set (*p, "generaldeviceOrder", c.deviceOrder);
    factory_recipes::set (*p, "delayduck0", c.duckA);
    factory_recipes::set (*p, "delayduck1", c.duckB);
    p->setPlayConfigDetails (c.channels, c.channels, 48000.0, c.preparedBlock);
    p->prepareToPlay (48000.0, c.preparedBlock);
    return p;
}

// Noise bursts and silences, both sides alike, with the tone settings of both delays moving.
std::vector<float> render (PluginAudioProcessor& p, const PairCase& c)
{
    constexpr int total = 48000;
    std::vector<float> out;
    out.reserve ((size_t) total * (size_t) c.channels);
    juce::Random random (3);
    juce::AudioBuffer<float> buffer (c.channels, c.hostBlock);
    juce::MidiBuffer midi;
    for (int start = 0, block = 0; start < total; start += c.hostBlock, ++block)
    {
        const auto moving = (float) std::sin (block * 0.21);
        factory_recipes::set (p, "delaytone0", 0.8f * moving);
        factory_recipes::set (p, "delaytone1", -0.6f * moving);
        factory_recipes::set (p, "delayhiFreq1", 3000.0f + 2500.0f * moving);
        factory_recipes::set (p, "delayloFreq0", 200.0f + 150.0f * moving);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.hostBlock; ++i)
                buffer.setSample (ch, i, (start + i) % 9600 < 4000 ? 0.7f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < c.channels; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + c.hostBlock);
    }
    return out;
}
} // namespace

TEST (ParallelDelays, RunAsAPairGiveWhatEachGivesOnItsOwn)
{
    const PairCase cases[] = {
        { "welcome: A ducks", 1.0f, 0.0f, 0.3f, 0.0f, 2, 512, 512 },
        { "both duck", 1.0f, 0.0f, 0.4f, 0.5f, 2, 512, 512 },
        { "B ducks", 1.0f, 0.0f, 0.0f, 0.6f, 2, 512, 512 },
        { "A ducks, B first", 1.0f, 2.0f, 0.5f, 0.0f, 2, 512, 512 },
        { "neither ducks, pair after the reverb", 2.0f, 4.0f, 0.0f, 0.0f, 2, 512, 512 },
        { "odd blocks, host blocks longer than prepared", 1.0f, 0.0f, 0.3f, 0.2f, 2, 97, 250 },
        { "mono", 1.0f, 0.0f, 0.3f, 0.2f, 1, 128, 128 },
    };
    for (const auto& c : cases)
    {
        auto paired = makeProcessor (c);
        auto alone = makeProcessor (c);
        OnItsOwn a (alone->delayA), b (alone->delayB);
        alone->substituteDevice (0, &a);
        alone->substituteDevice (1, &b);

        const auto expected = render (*alone, c);
        const auto actual = render (*paired, c);
        alone->releaseResources();
        paired->releaseResources();

        ASSERT_EQ (actual.size(), expected.size()) << c.name;
        size_t differing = 0, first = actual.size();
        for (size_t i = 0; i < actual.size(); ++i)
            if (std::memcmp (&actual[i], &expected[i], sizeof (float)) != 0)
                first = differing++ == 0 ? i : first;
        EXPECT_EQ (differing, 0u) << c.name << ": first at sample " << first;

        bool heard = false;
        for (const auto x : actual)
            heard = heard || std::abs (x) > 1.0e-3f;
        EXPECT_TRUE (heard) << c.name << ": the chain is silent, so the comparison shows nothing";
    }
}
