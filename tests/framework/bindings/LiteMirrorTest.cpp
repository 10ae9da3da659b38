// Lite bindings answer from lock-free mirrors that notifications keep and forceUpdate refreshes.
#include <gtest/gtest.h>

#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "tests/support/TestProduct.h"

using namespace test_product;
using zod::parameters::ProcessorParameters;
using zod::parameters::ProcessorParametersLite;

namespace
{
struct LiteFixture
{
    TestProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.parameters;
    ProcessorParametersLite<FxSection> fx { processor.getTestConfiguration().fxSection, tree, nullptr, "1", nullptr };
};
} // namespace

TEST (LiteMirrors, AnswerZeroUntilForcedOrNotified)
{
    LiteFixture f;
    f.tree.getParameter ("fxmix1")->setValue (0.7f);
    f.tree.getParameter ("fxmode1")->setValue (1.0f);

    EXPECT_EQ (f.fx.getParameter (fx::mix), 0.0f);
    EXPECT_EQ (f.fx.getParameter (fx::freeTime), 0.0f);
    EXPECT_FALSE (f.fx.getParameter (fx::on));
    EXPECT_EQ (f.fx.getChoiceIndex (fx::mode), 0);
    // The name always comes from the parameter itself.
    EXPECT_EQ (f.fx.getChoiceName (fx::mode), "Three");

    setValue (f.tree, "fxfreeTime1", 500.0f);
    EXPECT_FLOAT_EQ (f.fx.getParameter (fx::freeTime), 500.0f);
    EXPECT_EQ (f.fx.getParameter (fx::mix), 0.0f);
}

TEST (LiteMirrors, FollowNotificationsFromAnyThread)
{
    LiteFixture f;
    f.fx.forceUpdate();

    std::thread host ([&]
    {
        setValue (f.tree, "fxcutoff1", 440.0f);
        setValue (f.tree, "fxsync1", 1.0f);
        setValue (f.tree, "fxmode1", 1.0f);
    });
    host.join();

    EXPECT_NEAR (f.fx.getParameter (fx::cutoff), 440.0f, 0.01f);
    EXPECT_TRUE (f.fx.getParameter (fx::sync));
    EXPECT_EQ (f.fx.getParameter (fx::mode), 1);
    EXPECT_TRUE (f.fx.consumeChoiceChanged (fx::mode));
}

TEST (LiteMirrors, HandlersAndForceUpdateConvertAsStated)
{
    LiteFixture f;

    // Handlers: any non-zero boolean (NaN included) is on, a choice is truncated.
    struct HandlerCase { float value; bool boolean; int choice; };
    for (auto c : { HandlerCase { 0.3f, true, 0 }, HandlerCase { 0.0f, false, 0 }, HandlerCase { 2.7f, true, 2 },
                    HandlerCase { std::numeric_limits<float>::quiet_NaN(), true, 0 } })
    {
        f.fx.booleanChanged (fx::link, c.value);
        f.fx.choiceChanged (fx::mode, c.value);
        EXPECT_EQ (f.fx.getParameter (fx::link), c.boolean) << c.value;
        EXPECT_EQ (f.fx.getChoiceIndex (fx::mode), c.choice) << c.value;
    }

    // forceUpdate: a boolean is on from 0.5, a choice is rounded.
    f.tree.getParameter ("fxlink1")->setValue (0.3f);
    f.fx.forceUpdate();
    EXPECT_FALSE (f.fx.getParameter (fx::link));
    f.tree.getParameter ("fxlink1")->setValue (0.5f);
    f.fx.forceUpdate();
    EXPECT_TRUE (f.fx.getParameter (fx::link));
}

// A change announced on another thread while the audio thread is inside a block: the rest of that block
// reads the values the block began with, on the audio thread only, and the flag's owner decides when
// that ends. Without a flag nothing is held.
TEST (LiteMirrors, AnAnnouncedChangeLeavesTheRunningBlockOnItsValues)
{
    LiteFixture f;
    setValue (f.tree, "fxfreeTime1", 250.0f);
    setValue (f.tree, "fxmode1", 1.0f);
    setValue (f.tree, "fxon1", 1.0f);
    f.fx.keepValues();
    f.fx.answerWithKeptValues (false);

    std::atomic<bool> announced { false };
    f.fx.answerKeptWhileRaised (&announced);

    const auto loadOnAnotherThread = [&]
    {
        std::thread loader ([&]
        {
            announced = true;
            setValue (f.tree, "fxfreeTime1", 900.0f);
            setValue (f.tree, "fxmode1", 2.0f);
            setValue (f.tree, "fxon1", 0.0f);
            // The loader itself reads what it wrote.
            EXPECT_FLOAT_EQ (f.fx.getParameter (fx::freeTime), 900.0f);
        });
        loader.join();
    };
    loadOnAnotherThread();

    EXPECT_FLOAT_EQ (f.fx.getParameter (fx::freeTime), 250.0f);
    EXPECT_EQ (f.fx.getParameter (fx::mode), 1);
    EXPECT_TRUE (f.fx.getParameter (fx::on));

    // The block has ended: its owner stops pointing at the flag, and the new values are read.
    f.fx.answerKeptWhileRaised (nullptr);
    EXPECT_FLOAT_EQ (f.fx.getParameter (fx::freeTime), 900.0f);
    EXPECT_EQ (f.fx.getParameter (fx::mode), 2);
    EXPECT_FALSE (f.fx.getParameter (fx::on));

    // Lowered by the audio thread at its next block: also new values.
    f.fx.answerKeptWhileRaised (&announced);
    announced = false;
    EXPECT_FLOAT_EQ (f.fx.getParameter (fx::freeTime), 900.0f);
}

// A change that the audio thread hears as the kept values, held by its owner or announced while a block
// runs, leaves its change flag raised: a reader that took it would act on a change it cannot hear (a
// delay clears its tapes), and would miss it once the new value is heard.
TEST (LiteMirrors, AChangeHeardAsKeptLeavesItsFlagForLater)
{
    enum class Hold { owner, announced };
    for (auto hold : { Hold::owner, Hold::announced })
    {
        SCOPED_TRACE (hold == Hold::owner ? "held by its owner" : "announced");
        LiteFixture f;
        setValue (f.tree, "fxmode1", 1.0f);
        f.fx.keepValues();
        f.fx.consumeChoiceChanged (fx::mode);

        std::atomic<bool> announced { hold == Hold::announced };
        f.fx.answerWithKeptValues (hold == Hold::owner);
        f.fx.answerKeptWhileRaised (&announced);
        setValue (f.tree, "fxmode1", 2.0f);
        EXPECT_EQ (f.fx.getParameter (fx::mode), 1);
        EXPECT_FALSE (f.fx.consumeChoiceChanged (fx::mode));

        f.fx.answerWithKeptValues (false);
        announced = false;
        EXPECT_EQ (f.fx.getParameter (fx::mode), 2);
        EXPECT_TRUE (f.fx.consumeChoiceChanged (fx::mode));
        EXPECT_FALSE (f.fx.consumeChoiceChanged (fx::mode));
    }
}

// The kept copy is taken again only when a mirror changed: every change between two takes, notified
// or forced, still reaches it, and one made while the copy answers waits for the next take.
TEST (LiteMirrors, KeptValuesTakeEveryChangeBetweenTakes)
{
    LiteFixture f;
    f.fx.forceUpdate();
    auto keptMix = [&f]
    {
        f.fx.answerWithKeptValues (true);
        const auto value = f.fx.getParameter (fx::mix);
        f.fx.answerWithKeptValues (false);
        return value;
    };

    f.fx.keepValues();
    const auto first = keptMix();
    for (int take = 0; take < 3; ++take)
        f.fx.keepValues();
    EXPECT_EQ (keptMix(), first);

    setValue (f.tree, "fxmix1", 0.25f);
    f.fx.keepValues();
    EXPECT_FLOAT_EQ (keptMix(), 0.25f);

    // Changed while the kept values answer: unseen until the next take.
    f.fx.answerWithKeptValues (true);
    setValue (f.tree, "fxmix1", 0.75f);
    EXPECT_FLOAT_EQ (f.fx.getParameter (fx::mix), 0.25f);
    f.fx.answerWithKeptValues (false);
    f.fx.keepValues();
    EXPECT_FLOAT_EQ (keptMix(), 0.75f);

    // Set without a notification, then forced in, as a restore does.
    f.tree.getParameter ("fxmix1")->setValue (0.5f);
    f.fx.keepValues();
    EXPECT_FLOAT_EQ (keptMix(), 0.75f);
    f.fx.forceUpdate();
    f.fx.keepValues();
    EXPECT_FLOAT_EQ (keptMix(), f.tree.getParameter ("fxmix1")->convertFrom0to1 (0.5f));
}

TEST (LiteMirrors, IgnoreIdsOfOtherSectionsAndInstances)
{
    LiteFixture f;
    f.fx.forceUpdate();
    auto& smoother = f.fx.getSmoothParameterBuffer (fx::mix);
    ASSERT_FALSE (smoother.isSmoothing());

    for (auto* id : { "fxmix0", "mix", "beta", "assignationMin1", "fxmix" })
        f.fx.parameterChanged (id, 0.9f);

    EXPECT_FLOAT_EQ (f.fx.getParameter (fx::mix), 0.5f);
    f.fx.prepare ({ 48000.0, 64, 1 });
    EXPECT_FALSE (f.fx.getSmoothParameterBuffer (fx::mix).isSmoothing());
}

TEST (SectionBinding, BindsTheIdsTheCatalogueComposed)
{
    TestProcessor processor;
    auto& configuration = processor.getTestConfiguration();
    ProcessorParameters<PlainSection> plain (configuration.plainSection, processor.parameters, nullptr, {}, nullptr);
    ProcessorParameters<FxSection> fx0 (configuration.fxSection, processor.parameters, nullptr, "0", nullptr);
    ProcessorParameters<SettingsSection> settings (configuration.settingsSection, processor.parameters, nullptr, {}, nullptr);

    EXPECT_EQ (plain.getSliderIds(), (std::vector<juce::String> { "alpha", "beta" }));
    EXPECT_EQ (plain.getChoiceIds(), (std::vector<juce::String> { "delta" }));
    EXPECT_EQ (fx0.getSliderIds().front(), "fxfreeTime0");
    EXPECT_EQ (fx0.getBooleanIds().back(), "fxon0");
    EXPECT_EQ (settings.getSliderIds().front(), "settingsgain");

    for (int i = 0; i < fx0.getNumSliders(); ++i)
        EXPECT_NE (fx0.getSliderParameter (i), nullptr) << i;

    // A plain binding reads the parameter objects directly.
    setValue (processor.parameters, "alpha", 7.5f);
    setValue (processor.parameters, "delta", 2.0f);
    EXPECT_FLOAT_EQ (plain.getParameter (plain::alpha), 7.5f);
    EXPECT_EQ (plain.getChoiceIndex (plain::delta), 2);
    EXPECT_EQ (plain.getChoiceName (plain::delta), "C");
    EXPECT_FALSE (plain.getParameter (plain::gamma));
}

TEST (SectionBinding, IntegerValuesGetDefaultsAndManagers)
{
    TestProcessor processor;
    auto& tree = processor.parameters;
    auto nonAudio = tree.state.getChildWithName (zod::parameters::sNonAudioParametersId);
    nonAudio.removeProperty ("fxslot", nullptr);

    ProcessorParameters<FxSection> fx (processor.getTestConfiguration().fxSection, tree, nullptr, "1", nullptr);

    // The integer value's key carries the suffix here, unlike the section-wide defaults.
    EXPECT_EQ ((int) nonAudio.getProperty ("fxslot1"), 3);
    ASSERT_EQ (fx.getNonAudioManagers().size(), 1);
    nonAudio.setProperty ("fxslot1", 5, nullptr);
    int reported = -1;
    fx.getNonAudioManagers().getFirst()->setValueChangedCallback ([&] (juce::var v) { reported = (int) v; }, true);
    EXPECT_EQ (reported, 5);
    EXPECT_FALSE (nonAudio.hasProperty ("fxslot"));
}

namespace
{
// Counts the notifications that reach it.
struct ListenerSpy : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String&, float) override { ++calls; }
    int calls = 0;
};

// Notifications that still reach a binding of type Binding, or its extra listener, once it is destroyed.
// The binding lives in storage that outlives it; after its destructor a spy is built at the address the
// tree would call, so a listener left behind is counted instead of reaching a dead object.
template <typename Binding>
void expectNoCallsAfterDestruction (const char* what)
{
    SCOPED_TRACE (what);
    TestProcessor processor;
    auto& tree = processor.parameters;
    ListenerSpy extra;

    alignas (Binding) alignas (ListenerSpy) unsigned char storage[sizeof (Binding) + sizeof (ListenerSpy)];
    auto* binding = new (storage) Binding (processor.getTestConfiguration().fxSection, tree, &extra, "0", nullptr);
    auto* place = static_cast<juce::AudioProcessorValueTreeState::Listener*> (binding);
    ASSERT_LE ((reinterpret_cast<unsigned char*> (place) - storage) + sizeof (ListenerSpy), sizeof (storage));

    setValue (tree, "fxmix0", 0.3f);
    ASSERT_EQ (extra.calls, 1) << "the spy hears what the binding hears";

    binding->~Binding();
    auto* inPlace = new (place) ListenerSpy();
    extra.calls = 0;

    setValue (tree, "fxmix0", 0.1f);
    setValue (tree, "fxon0", 0.0f);
    setValue (tree, "fxmode0", 2.0f);
    EXPECT_EQ (inPlace->calls, 0) << "the destroyed binding still listens";
    EXPECT_EQ (extra.calls, 0) << "its extra listener still listens";
    inPlace->~ListenerSpy();
}
} // namespace

TEST (SectionBinding, StopsListeningWhenDestroyed)
{
    expectNoCallsAfterDestruction<ProcessorParameters<FxSection>> ("binding");
    expectNoCallsAfterDestruction<ProcessorParametersLite<FxSection>> ("lite binding");
}

TEST (SectionBinding, PassesNotificationsToAnExtraListener)
{
    struct Recorder : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& id, float) override { ids.add (id); }
        juce::StringArray ids;
    } recorder;

    TestProcessor processor;
    auto& tree = processor.parameters;
    {
        ProcessorParameters<PlainSection> plain (processor.getTestConfiguration().plainSection, tree, &recorder, {}, nullptr);
        setValue (tree, "beta", 0.9f);
        EXPECT_TRUE (recorder.ids.contains ("beta"));
    }

    recorder.ids.clear();
    setValue (tree, "beta", 0.1f);
    EXPECT_TRUE (recorder.ids.isEmpty());
}

TEST (SectionBinding, MissingParametersAndBadIndicesAreHarmless)
{
    TestProcessor processor;
    auto& tree = processor.parameters;
    // No "alpha7", "beta7", "gamma7" or "delta7" exists in the catalogue.
    ProcessorParametersLite<PlainSection> missing (processor.getTestConfiguration().plainSection, tree, nullptr, "7", nullptr);
    missing.forceUpdate();
    missing.prepare ({ 48000.0, 32, 2 });

    EXPECT_EQ (missing.getSliderParameter (plain::alpha), nullptr);
    EXPECT_EQ (missing.getParameter (plain::alpha), 0.0f);
    EXPECT_FALSE (missing.getParameter (plain::gamma));
    EXPECT_EQ (missing.getChoiceName (plain::delta), juce::String());
    EXPECT_EQ (missing.getModulated (plain::alpha, 32, 0).getSample (1, 31), 0.0f);
    missing.parameterChanged ("alpha7", 3.0f);
    EXPECT_EQ (missing.getParameter (plain::alpha), 3.0f);

    // Indices outside the section answer neutrally and never touch memory they do not own.
    LiteFixture f;
    f.fx.prepare ({ 48000.0, 32, 2 });
    const auto outside = (fx::Sliders) 40;
    EXPECT_EQ (f.fx.getParameter (outside), 0.0f);
    EXPECT_EQ (f.fx.getModulated (outside, 32, 0).getNumSamples(), 0u);
    EXPECT_EQ (f.fx.getSliderParameter (-1), nullptr);
    EXPECT_FALSE (f.fx.consumeChoiceChanged ((fx::Choices) 5));
    f.fx.floatChanged (99, 1.0f);
    f.fx.booleanChanged (-1, 1.0f);
    f.fx.updateSmoothParameterBuffer ((fx::Booleans) 12);
    EXPECT_EQ (f.fx.getModulationDestination (outside), -1);
}
