#pragma once

// Whole-processor settings shared by the output reference test and the benchmarks, reached only
// through juce::AudioProcessor's parameters.
#include <JuceHeader.h>

namespace chain
{
inline juce::RangedAudioParameter* findParameter (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID == id)
                return ranged;
    return nullptr;
}

inline void setPlain (juce::AudioProcessor& p, const juce::String& id, float value)
{
    if (auto* parameter = findParameter (p, id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    else
        jassertfalse;
}

// Every device in parallel, both delays re-pitched and reversed at their longest free times with
// the deepest modulation, the longest reverb, and every assignable destination driven by one of
// the six hexagon channels. Returns how many destinations it assigned.
inline int applyHeaviestSettings (juce::AudioProcessor& p)
{
    setPlain (p, "generalrouting", 3.0f);
    setPlain (p, "generallimiter", 1.0f);
    for (const juce::String d : { "0", "1" })
    {
        setPlain (p, "delayindividualBypass" + d, 1.0f);
        setPlain (p, "delayrepitch" + d, 1.0f);
        setPlain (p, "delayreverse" + d, 1.0f);
        setPlain (p, "delaysync" + d, 0.0f);
        setPlain (p, "delaylinkTime" + d, 0.0f);
        setPlain (p, "delaytimeLeft" + d, 5000.0f);
        setPlain (p, "delaytimeRight" + d, 5000.0f);
        setPlain (p, "delaymodDepth" + d, 1.0f);
        setPlain (p, "delaymodRate" + d, 10.0f);
        setPlain (p, "delayfeedbackLeft" + d, 0.9f);
        setPlain (p, "delayfeedbackRight" + d, 0.9f);
    }
    setPlain (p, "reverblength", 25000.0f);

    int destination = 0;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID.startsWith ("assignationAssign"))
                ranged->setValueNotifyingHost (ranged->convertTo0to1 ((float) (1 + destination++ % 6)));
    return destination;
}
} // namespace chain
