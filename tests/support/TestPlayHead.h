#pragma once

// A play head whose position the test sets field by field; `hasPosition` false makes it report none.
#include <JuceHeader.h>

class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    TestPlayHead& setBpm (double bpm) { info.setBpm (bpm); return *this; }
    TestPlayHead& setTimeInSamples (juce::int64 samples) { info.setTimeInSamples (samples); return *this; }
    TestPlayHead& setTimeInSeconds (double seconds) { info.setTimeInSeconds (seconds); return *this; }
    TestPlayHead& setPpqPosition (double ppq) { info.setPpqPosition (ppq); return *this; }
    TestPlayHead& setTimeSignature (int numerator, int denominator)
    {
        info.setTimeSignature (TimeSignature { numerator, denominator });
        return *this;
    }
    TestPlayHead& setPlaying (bool playing) { info.setIsPlaying (playing); return *this; }
    TestPlayHead& setRecording (bool recording) { info.setIsRecording (recording); return *this; }
    TestPlayHead& setLooping (bool looping) { info.setIsLooping (looping); return *this; }

    // Moves the position on by one block, as a host that plays on would.
    TestPlayHead& advance (int numSamples)
    {
        const auto samples = info.getTimeInSamples().orFallback (0) + numSamples;
        info.setTimeInSamples (samples);
        return *this;
    }

    PositionInfo info;
    bool hasPosition = true;
};
