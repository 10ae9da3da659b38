#pragma once

#include <JuceHeader.h>

#include "framework/zod_gui/RefreshTick.h"

#include <complex>
#include <functional>
#include <vector>

// The frequency response of a set of filters as one curve over 20 Hz to about 20.2 kHz on a
// logarithmic axis: 0 dB on the middle line, +36 dB at the top edge, -36 dB at the bottom.
// Transparent apart from its lines. It asks for the response on the editor's refresh tick while
// it shows, and redraws only when the response changed.
class FilterVisualiser : public juce::Component,
                         public zod::gui::RefreshTick::Client
{
public:
    static constexpr int numPoints = 600;
    static constexpr int pointsPerOctave = 60;
    static constexpr float lowestFrequency = 20.0f;
    static constexpr float topDb = 36.0f;
    static constexpr float floorDb = -200.0f; // a silent or undefined point reads as this
    static constexpr float ceilingDb = 200.0f;
    static inline const juce::Colour centreLineColour = juce::Colours::grey.withAlpha (0.2f);

    explicit FilterVisualiser (bool drawCentreLine);
    ~FilterVisualiser() override;

    void paint (juce::Graphics& g) override;
    // Fetches the response and rebuilds the curve when it changed; a hidden view skips it.
    void tick() override;

    // Called as (magnitudes out in dB, s-plane points, count); returns whether the values are new.
    std::function<bool (float*, std::complex<float>*, int)> magnitudeFunction;
    juce::Colour curveColour = juce::Colours::palevioletred;
    juce::PathStrokeType curveStroke { 2.0f };

    const std::vector<std::complex<float>>& getFrequencies() const noexcept { return frequencies; }
    const std::vector<float>& getMagnitudes() const noexcept { return magnitudes; }
    const juce::Path& getCurve() const noexcept { return curve; }

private:
    const bool drawCentreLine;
    juce::Path curve; // x = point index, y = dB
    std::vector<std::complex<float>> frequencies;
    std::vector<float> magnitudes, fetched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterVisualiser)
};
