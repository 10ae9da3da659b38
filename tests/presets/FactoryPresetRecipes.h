#pragma once

// How the shipped presets are made: each recipe sets a fresh processor (every parameter at its
// default, default paths) the way a sound designer would, and the preset library writes the result
// with the recipe's type. FactoryPresetsTest checks that resources/presets holds exactly what these
// recipes write, and rewrites those files when KV_WRITE_FACTORY_PRESETS is set.

#include <JuceHeader.h>

#include "engine/movement/MovementPaths.h"
#include "framework/zod_parameters/ValueText.h"
#include "plugin/PluginProcessor.h"
#include "presets/KinoraPresetManager.h"

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace factory_recipes
{
namespace sd = zod::parameters::sync_divisions;

struct Recipe
{
    juce::String fileName;
    KinoraPresetManager::PresetTypeFlags type;
    std::function<void (PluginAudioProcessor&)> apply;
};

inline void set (PluginAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    jassert (parameter != nullptr);
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Destination numbers: delay A's sliders 0 to 17, delay B's 18 to 35, the reverb's 36 to 51, each in
// slot order. Sources 1 to 6 are the hexagon's channels 0 to 5.
inline void assign (PluginAudioProcessor& p, int destination, int channel, float minimum, float maximum)
{
    const juce::String d (destination);
    set (p, "assignationAssign" + d, (float) (channel + 1));
    set (p, "assignationMin" + d, minimum);
    set (p, "assignationMax" + d, maximum);
}

inline int delayA (delay::Sliders slot) { return (int) slot; }
inline int delayB (delay::Sliders slot) { return 18 + (int) slot; }
inline int reverbDestination (reverb::Sliders slot) { return 36 + (int) slot; }

// A closed drawn path through the anchors, each segment bowed outwards from the centre by `bow`.
inline void drawLoop (PluginAudioProcessor& p, std::vector<juce::Point<float>> anchors, float bow)
{
    anchors.push_back (anchors.front());
    auto path = std::make_unique<movement::DrawnPath>();
    for (size_t i = 0; i < anchors.size(); ++i)
    {
        const auto a = anchors[i];
        auto handle = a;
        if (i > 0)
            handle = (anchors[i - 1] + a) * 0.5f * bow;
        path->points.push_back ({ a.x, a.y, handle.x, handle.y, 0.0f, true });
    }
    path->rebuildFromPoints();
    p.virodudiProcessor->loadDrawnPath (std::move (path));
}

inline void setTimeline (PluginAudioProcessor& p, sd::FactorsEnum length, int direction)
{
    set (p, "timelinesync", 1.0f);
    set (p, "timelinesyncValue", (float) length);
    set (p, "timelineloop", 1.0f);
    set (p, "timelinedirection", (float) direction);
}

inline std::vector<juce::Point<float>> ellipse (int count, float rx, float ry, float turn)
{
    std::vector<juce::Point<float>> points;
    for (int k = 0; k < count; ++k)
    {
        const auto a = turn + juce::MathConstants<float>::twoPi * (float) k / (float) count;
        points.push_back ({ rx * std::cos (a), ry * std::sin (a) });
    }
    return points;
}

inline const std::vector<Recipe>& all()
{
    static const std::vector<Recipe> recipes {
        // Every parameter at its default, default paths, but for the level: the three devices in series
        // at their defaults, each adding its echoes or room to the dry signal, play far louder than
        // their input, so the output is turned down to the welcome preset's level, with the limiter
        // on. What "Clear" returns to.
        { "-Default-.kval", KinoraPresetManager::allTypes, [] (PluginAudioProcessor& p)
          {
              set (p, "generaloutputGain", -12.0f);
              set (p, "generallimiter", 1.0f);
          } },

        // Both delays in parallel into the reverb, a slow loop around the hexagon moving them.
        { "Welcome to Kinora Vastel.kval", KinoraPresetManager::allTypes, [] (PluginAudioProcessor& p)
          {
              set (p, "generalrouting", 1.0f); // A + B -> C
              set (p, "generalmix", 0.6f);
              set (p, "generallimiter", 1.0f);

              // Delay A: dotted eighths bouncing between the sides, a little tape wobble.
              set (p, "delaytimeLeftSync0", (float) sd::k1_8d);
              set (p, "delaytimeOffset0", 12.0f);
              set (p, "delaypingpong0", 1.0f);
              set (p, "delayfeedbackLeft0", 0.42f);
              set (p, "delaymodDepth0", 0.18f);
              set (p, "delaymodRate0", 0.6f);
              set (p, "delaytone0", -0.25f);
              set (p, "delayloFreq0", 180.0f);
              set (p, "delayhiFreq0", 7500.0f);
              set (p, "delayduck0", 0.3f);

              // Delay B: darker quarter notes, its own dry path off so the dry signal passes once.
              set (p, "delaytimeLeftSync1", (float) sd::k1_4);
              set (p, "delayfeedbackLeft1", 0.3f);
              set (p, "delaytone1", -0.5f);
              set (p, "delayhiFreq1", 4200.0f);
              set (p, "delayDry1", -48.0f);
              set (p, "delayWet1", -6.0f);

              // A medium, slightly pre-delayed room.
              set (p, "reverblength", 3200.0f);
              set (p, "reverbcharacter", 0.45f);
              set (p, "reverbpredelay", 25.0f);
              set (p, "reverbSize", 0.68f);
              set (p, "reverbdistance", 0.6f);
              set (p, "reverbloFreq", 140.0f);
              set (p, "reverbhiFreq", 9000.0f);
              set (p, "reverblinkDryWet", 1.0f);
              set (p, "reverbMix", 0.3f);

              // The hexagon's channels move feedback, wobble, room size and reverb amount.
              assign (p, delayA (delay::feedbackLeft), 0, 0.3f, 0.6f);
              assign (p, delayA (delay::modDepth), 1, 0.05f, 0.35f);
              assign (p, delayB (delay::wet), 2, 0.55f, 0.85f);
              assign (p, reverbDestination (reverb::size), 3, 0.45f, 0.85f);
              assign (p, reverbDestination (reverb::mix), 4, 0.2f, 0.45f);
              assign (p, delayA (delay::tone), 5, 0.3f, 0.55f);

              drawLoop (p, { { 0.0f, -0.72f }, { 0.62f, -0.32f }, { 0.5f, 0.42f }, { -0.08f, 0.7f }, { -0.6f, 0.22f }, { -0.45f, -0.45f } }, 1.12f);
              setTimeline (p, sd::k4_1, 0);
          } },

        // Effect mapping: an echo that answers across the stereo field into a long hall.
        { "Dotted Echo Hall.kve", KinoraPresetManager::effectMapping, [] (PluginAudioProcessor& p)
          {
              set (p, "delayindividualBypass1", 0.0f);
              set (p, "delaytimeLeftSync0", (float) sd::k1_8d);
              set (p, "delaypingpong0", 1.0f);
              set (p, "delayrepitch0", 0.0f);
              set (p, "delayfeedbackLeft0", 0.5f);
              set (p, "delayhiFreq0", 6000.0f);
              set (p, "delayWet0", -3.0f);
              set (p, "generaloutputGain", -2.5f);
              set (p, "reverblength", 6500.0f);
              set (p, "reverbcharacter", 0.8f);
              set (p, "reverbSize", 0.85f);
              set (p, "reverblinkDryWet", 1.0f);
              set (p, "reverbMix", 0.35f);
              assign (p, delayA (delay::feedbackLeft), 0, 0.35f, 0.7f);
              assign (p, reverbDestination (reverb::mix), 1, 0.2f, 0.5f);
          } },

        // Effect mapping: half-note chunks played backwards, blooming into a large room.
        { "Reverse Bloom.kve", KinoraPresetManager::effectMapping, [] (PluginAudioProcessor& p)
          {
              set (p, "generalrouting", 2.0f); // A -> B + C
              set (p, "generaloutputGain", -12.0f);
              set (p, "generallimiter", 1.0f);
              set (p, "delaytimeLeftSync0", (float) sd::k1_2);
              set (p, "delayreverse0", 1.0f);
              set (p, "delayfeedbackLeft0", 0.3f);
              set (p, "delaytimeLeftSync1", (float) sd::k1_4d);
              set (p, "delayfeedbackLeft1", 0.25f);
              set (p, "delaytone1", -0.4f);
              set (p, "reverblength", 9000.0f);
              set (p, "reverbpredelay", 60.0f);
              set (p, "reverbSize", 0.9f);
              set (p, "reverbtone", -0.2f);
              set (p, "reverblinkDryWet", 1.0f);
              set (p, "reverbMix", 0.4f);
              assign (p, delayA (delay::mix), 0, 0.4f, 1.0f);
              assign (p, reverbDestination (reverb::size), 2, 0.6f, 1.0f);
              assign (p, delayB (delay::modDepth), 4, 0.0f, 0.4f);
          } },

        // Path and cursor: a wide orbit once every two bars, strong pull.
        { "Orbit.kvp", KinoraPresetManager::pathAndCursor, [] (PluginAudioProcessor& p)
          {
              set (p, "hexrange", 0.45f);
              set (p, "hexstrength", 0.9f);
              drawLoop (p, ellipse (6, 0.7f, 0.7f, 0.3f), 1.15f);
              setTimeline (p, sd::k2_1, 0);
          } },

        // Path and cursor: a narrow sweep across the hexagon and back, one bar each way.
        { "Pendulum Sweep.kvp", KinoraPresetManager::pathAndCursor, [] (PluginAudioProcessor& p)
          {
              set (p, "hexrange", 0.35f);
              set (p, "hexrelease", 900.0f);
              drawLoop (p, ellipse (4, 0.85f, 0.18f, 0.0f), 1.05f);
              setTimeline (p, sd::k1_1, 2); // pendulum
          } },

        // Everything: a wobbling tape echo whose time and colour follow a slow figure.
        { "Tape Wander.kva", KinoraPresetManager::allTypes, [] (PluginAudioProcessor& p)
          {
              set (p, "generaldelayBypass", 1.0f);
              set (p, "delayindividualBypass1", 0.0f);
              set (p, "delaysync0", 0.0f);
              set (p, "delaytimeLeft0", 420.0f);
              set (p, "delaytimeOffset0", -18.0f);
              set (p, "delayfeedbackLeft0", 0.5f);
              set (p, "generaloutputGain", -2.5f);
              set (p, "delaymodDepth0", 0.35f);
              set (p, "delaymodRate0", 0.25f);
              set (p, "delayloFreq0", 250.0f);
              set (p, "delayhiFreq0", 5200.0f);
              set (p, "reverblength", 2200.0f);
              set (p, "reverblinkDryWet", 1.0f);
              set (p, "reverbMix", 0.2f);
              assign (p, delayA (delay::timeLeft), 0, 0.55f, 0.62f);
              assign (p, delayA (delay::tone), 1, 0.3f, 0.7f);
              set (p, "hexrange", 0.4f);
              drawLoop (p, { { -0.6f, -0.3f }, { 0.0f, 0.35f }, { 0.6f, -0.3f }, { 0.0f, -0.5f } }, 1.2f);
              setTimeline (p, sd::k8_1, 0);
          } },
    };
    return recipes;
}
} // namespace factory_recipes
