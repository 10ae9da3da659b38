// What a freshly built processor offers: the host catalogue, the non-automatable values, the data
// folders, the reachable parts and the bypassed report.
#include <gtest/gtest.h>

#include "engine/config/ConfigFixture.h"
#include "plugin/processor/ProcessorRig.h"

#include "devices/DeviceSections.h"
#include "engine/movement/MovementPathTrees.h"
#include "support/TestClock.h"

using processor_test::makeProcessor;
using processor_test::ProcessorRig;

// The processor's parameter list is checked against the catalogue a CatalogueFixture builds from
// the configuration alone, entry by entry. Comparing by index rather than looking IDs up means a
// reordered list fails even when the same IDs are present.
TEST (ProcessorConstruction, HostSeesTheWholeCatalogueOnceInOrder)
{
    auto processor = makeProcessor();
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getName(), juce::String ("Kinora Vastel"));

    // The catalogue the configuration publishes on its own, against what the host gets.
    config_test::CatalogueFixture reference;
    const auto& expected = reference.host.getParameters();
    const auto& actual = processor->getParameters();

    // The fixed count catches parameters added to or dropped from the configuration, which would
    // change both lists alike and pass the size comparison below.
    ASSERT_EQ (actual.size(), 276);
    ASSERT_EQ (actual.size(), expected.size());

    for (int i = 0; i < actual.size(); ++i)
    {
        // Every entry must be a RangedAudioParameter; a plain AudioProcessorParameter would leave
        // a or e null and stop the test here.
        auto* a = dynamic_cast<juce::RangedAudioParameter*> (actual[i]);
        auto* e = dynamic_cast<juce::RangedAudioParameter*> (expected[i]);
        ASSERT_NE (a, nullptr);
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (a->paramID, e->paramID) << i;
        EXPECT_EQ (a->getName (100), e->getName (100)) << i;
        // Each parameter carries version hint 1, whatever its position in the list.
        EXPECT_EQ (a->getVersionHint(), 1) << i;
        // Both values are normalised to 0..1, so this holds for any range. The failure message
        // names the paramID rather than the index, since a freshly built processor must not have
        // moved any value off its default.
        EXPECT_FLOAT_EQ (a->getValue(), a->getDefaultValue()) << a->paramID;
    }

    struct Spot { int index; const char* id; const char* name; };
    // Fixed positions pin the order at a few landmarks. Indexes 53 and 79 share the name "Delay -
    // Time Left", so only the IDs tell the two delays apart. The empty name at 120 checks the ID
    // alone.
    for (const auto& s : { Spot { 0, "Channel 0", "Kinora - Channel 0" },
                           Spot { 41, "generalinputGain", "General - Input Gain" },
                           Spot { 53, "delaytimeLeft0", "Delay - Time Left" },
                           Spot { 79, "delaytimeLeft1", "Delay - Time Left" },
                           Spot { 103, "reverblength", "Reverb - Length" },
                           Spot { 120, "assignationMin0", "" } })
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (actual[s.index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, juce::String (s.id)) << s.index;
        if (juce::String (s.name).isNotEmpty())
            EXPECT_EQ (p->getName (100), juce::String (s.name)) << s.index;
    }
}

// The non-automatable values live as properties of the NonAudioParameters child of the state tree,
// not as host parameters.
TEST (ProcessorConstruction, NonAudioValuesHoldTheirDefaults)
{
    auto processor = makeProcessor();
    const auto values = processor->parameters.state.getChildWithName ("NonAudioParameters");
    ASSERT_TRUE (values.isValid());

    const std::pair<const char*, bool> expected[] = {
        { "timelinepathLineOrCircle", false }, { "timelinedrawToolMagnet", false }, { "timelinedrawToolSelect", false },
        { "timelinedrawToolAdd", true },       { "timelinedrawToolDelete", false }, { "timelinedrawToolCircle", false },
        { "generalaudioPanel", false },        { "generalhexPanel", false },        { "generalvisualisations", true },
        { "generalmainPageConfig", false },    { "generaldelaySelection", false },
    };

    // The loop below checks only the listed names, so this count is what makes an extra property
    // fail.
    EXPECT_EQ (values.getNumProperties(), 11);
    for (const auto& [id, value] : expected)
    {
        ASSERT_TRUE (values.hasProperty (id)) << id;
        EXPECT_EQ ((bool) values.getProperty (id), value) << id;
    }
}

TEST (ProcessorConstruction, CreatesTheDataAndPresetFoldersAndStartsWithTheShippedWelcomePreset)
{
    const auto data = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Lumora Audio")
                          .getChildFile ("Kinora Vastel");
    // The folder is removed first so the checks below prove that construction creates it. The
    // ASSERT stops the test if the removal failed.
    data.deleteRecursively();
    ASSERT_FALSE (data.exists());

    auto processor = makeProcessor();

    EXPECT_EQ (PluginAudioProcessor::getDataDirectory(), data);
    EXPECT_TRUE (data.getChildFile ("Presets").isDirectory());
    EXPECT_EQ (PluginAudioProcessor::getPresetRootDirectory(), data.getChildFile ("Presets"));
    EXPECT_EQ (processor->getDefaultPreset().getPresetFile(),
               data.getChildFile ("Presets/All/Welcome to Kinora Vastel.kval"));
    // The names run against expectation: getDefaultPreset is the welcome preset, while
    // getInitPreset is the "-Default-" file.
    EXPECT_EQ (processor->getInitPreset().getPresetFile(), data.getChildFile ("Presets/All/-Default-.kval"));
    EXPECT_EQ (processor->getPreferences()->getFile(), data.getChildFile ("settings.pref"));

    // No data folder at all: the shipped presets are written and the welcome preset applies.
    EXPECT_TRUE (processor->getInitPreset().getPresetFile().existsAsFile());
    // After a first start, the preset in use is the welcome preset, not the init preset.
    EXPECT_EQ (processor->getPresetManager()->getCurrentPreset().getPresetFile(), processor->getDefaultPreset().getPresetFile());
}

TEST (ProcessorConstruction, PartsAndAccessFunctionsAreReachable)
{
    auto processor = makeProcessor();
    ASSERT_NE (processor->virodudiProcessor, nullptr);
    ASSERT_NE (processor->kinoraProcessor, nullptr);
    // The modulation manager's modulator is the same object as kinoraProcessor, not a second
    // instance.
    EXPECT_EQ (processor->getModulationManager().getModulator(), processor->kinoraProcessor);
    EXPECT_NE (processor->getPresetManager(), nullptr);
    EXPECT_NE (processor->getFavoritesManager(), nullptr);
    EXPECT_EQ (processor->delayA.index, 0);
    EXPECT_EQ (processor->delayB.index, 1);
    EXPECT_TRUE (processor->modulationPanelBounds.isEmpty());
    EXPECT_TRUE (processor->overlayBounds.isEmpty());

    // The lookup functions lead from the processor, or from its parameter state, back to the same
    // processor and its configuration; a null processor gives null.
    EXPECT_EQ (getVirodudiAudioProcessor (processor.get()), processor.get());
    EXPECT_EQ (getVirodudiAudioProcessor (nullptr), nullptr);
    EXPECT_EQ (getKinoraAudioProcessor (processor->parameters), processor.get());
    EXPECT_EQ (getKinoraConfiguration (processor->parameters), &processor->getConfigurationDescriptor());
    // The devices bind to the catalogue's own delay and reverb tables.
    const auto* sections = DeviceSections::of (processor->parameters);
    ASSERT_NE (sections, nullptr);
    EXPECT_EQ (&sections->getDelaySection(), &getKinoraConfiguration (processor->parameters)->delay);
    EXPECT_EQ (&sections->getReverbSection(), &getKinoraConfiguration (processor->parameters)->reverb);

    // A CatalogueFixture host is not this processor, so every lookup through it gives null.
    config_test::CatalogueFixture foreign;
    EXPECT_EQ (getVirodudiAudioProcessor (&foreign.host), nullptr);
    EXPECT_EQ (getKinoraAudioProcessor (foreign.host.parameters), nullptr);
    EXPECT_EQ (getKinoraConfiguration (foreign.host.parameters), nullptr);
    EXPECT_EQ (DeviceSections::of (foreign.host.parameters), nullptr);

    // Four response points are asked for without prepareToPlay, and every magnitude that comes
    // back must be finite.
    std::vector<float> magnitudes (4, -1.0f);
    std::vector<std::complex<float>> points (4);
    processor->getMagnitudes (magnitudes.data(), points.data(), 4);
    for (auto m : magnitudes)
        EXPECT_TRUE (std::isfinite (m));
}

TEST (ProcessorConstruction, ForceUpdateKeepsTheValues)
{
    ProcessorRig rig;
    rig.set ("generalinputGain", -12.0f);
    rig.set ("delaytimeLeft1", 250.0f);
    rig.set ("reverbMix", 0.25f);

    // Called twice, so a second update over an already updated state must not move the values
    // either.
    rig.processor->forceUpdate();
    rig.processor->forceUpdate();

    EXPECT_NEAR (rig.get ("generalinputGain"), -12.0f, 1.0e-4f);
    // The delay time gets a wider tolerance, in line with its larger range in its own units.
    EXPECT_NEAR (rig.get ("delaytimeLeft1"), 250.0f, 1.0e-2f);
    EXPECT_NEAR (rig.get ("reverbMix"), 0.25f, 1.0e-4f);
}

TEST (ProcessorConstruction, ReportsBypassedUntilABlockRunsAndAgain301MillisecondsAfterTheLast)
{
    using test_support::TestClock;
    ProcessorRig rig;
    // With the test clock in place, TestClock::advance sets the time processBypassed measures
    // against.
    rig.processor->setMillisecondClock (&TestClock::now);
    EXPECT_TRUE (rig.processor->processBypassed());

    rig.prepare();
    TestClock::advance (5000);
    // Preparing alone does not count as activity, even with 5 s passed.
    EXPECT_TRUE (rig.processor->processBypassed()); // prepared, but nothing processed yet

    struct Case { std::int64_t elapsed; bool bypassed; };
    // Each case runs one block and then advances the clock, so elapsed is counted from that block:
    // 300 ms still reads as active, while 301 ms reads as bypassed.
    const Case cases[] = { { 0, false }, { 300, false }, { 301, true }, { 302, true }, { 100000, true } };
    for (const auto& c : cases)
    {
        rig.run (rig.blockSize, 0.1f);
        TestClock::advance (c.elapsed);
        EXPECT_EQ (rig.processor->processBypassed(), c.bypassed) << c.elapsed << " ms after the last block";
    }
}

TEST (ProcessorConstruction, WhileBypassedTheEnginesPendingOperationsRunOnTheCallingThread)
{
    using test_support::TestClock;
    ProcessorRig rig;
    rig.processor->setMillisecondClock (&TestClock::now);
    rig.prepare();
    auto& engine = *rig.processor->virodudiProcessor;

    // A recording of two points, at x 0 and 0.1 and at sample positions 0 and 64, at the rig's
    // sample rate.
    juce::ValueTree recording (movement::trees::recordingType);
    recording.setProperty (movement::trees::sampleRateId, rig.sampleRate, nullptr);
    for (int i = 0; i < 2; ++i)
        recording.appendChild (juce::ValueTree (movement::trees::pointType)
                                   .setProperty (movement::trees::xId, 0.1f * (float) i, nullptr)
                                   .setProperty (movement::trees::samplePositionId, i * 64, nullptr),
                               nullptr);

    // One block first, so the processor counts as active when the recording is handed over.
    rig.run (rig.blockSize, 0.1f);
    ASSERT_TRUE (engine.setNewRecordedPath (recording));

    // A block ran 300 ms ago: the next block takes the recording over, not this call.
    TestClock::advance (300);
    EXPECT_FALSE (rig.processor->processBypassed());
    EXPECT_FALSE (engine.hasRecordedPath());

    // At 301 ms the processor reads as bypassed, and the pending recording is taken over on this
    // thread during the check itself.
    TestClock::advance (1);
    EXPECT_TRUE (rig.processor->processBypassed());
    EXPECT_TRUE (engine.hasRecordedPath());

    // A deletion while bypassed also applies without any block running.
    engine.deleteRecordedPath();
    TestClock::advance (1);
    EXPECT_TRUE (rig.processor->processBypassed());
    EXPECT_FALSE (engine.hasRecordedPath());
}

TEST (ProcessorConstruction, OneSecondDefaultsReadInSecondsAfterTheHostsRoundTrip)
{
    auto processor = makeProcessor();
    // Two delay times, the reverb length and the timeline length all default to one second.
    for (const char* id : { "delaytimeLeft0", "delaytimeRight1", "reverblength", "timelinelengthValue" })
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String ("1.00 s")) << id;
        // The normalised default, as a host stores it, converts back to the same text as the
        // current value.
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 100), juce::String ("1.00 s")) << id;
    }
}
