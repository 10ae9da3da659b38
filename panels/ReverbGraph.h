#pragma once

#include <JuceHeader.h>

#include "framework/zod_gui/RefreshTick.h"

#include "devices/reverb/KinoraReverb.h"

#include <array>
#include <optional>

class PluginAudioProcessor;

// The reverb's decay pictured on a 10 or 25 second axis: four soft silhouettes of a reverb tail
// (S, M, L, XL) standing on the bottom-left of the plot, shifted right by the pre-delay,
// stretched in width by the length and in height by the size, more opaque with more wet level,
// and kept moving by the reverb's four modulation oscillators and a small random walk, ten times
// a second while it shows (every third refresh tick).
class ReverbGraph : public juce::Component,
                    public zod::gui::RefreshTick::Client
{
public:
    using Record = KinoraReverb::GraphValues;

    static constexpr int numShapes = 4;
    static constexpr int refreshHz = 10;
    static constexpr float titleHeight = 30.0f;
    static constexpr float titleInset = 8.0f;
    static constexpr float titleTop = 6.0f;
    static constexpr float labelColumnWidth = 25.0f;
    static constexpr float blockGap = 8.0f;
    static constexpr float plotX = 10.0f;
    static constexpr float maxPlotHeight = 287.0f;
    static constexpr float shortSpanMs = 10000.0f;
    static constexpr float longSpanMs = 25000.0f;
    static constexpr float minShapeWidth = 10.0f;
    static constexpr float minShapeHeight = 20.0f;
    static constexpr float oscillatorReach = 20.0f; // px per unit of oscillator output
    static constexpr float maxJitter = 10.0f;
    static constexpr int blurRadius = 12;
    static constexpr float timeLabelWidth = 50.0f;
    static constexpr float timeLabelLead = 24.0f; // a label box starts this far left of its time
    static constexpr float labelFontHeight = 11.0f;

    // Width law of each shape: slope and anchor.
    static constexpr float widthSlope[numShapes] = { 1.0f, 0.75f, 0.6f, 0.15f };
    static constexpr float widthAnchor[numShapes] = { 1.0f, 0.85f, 0.5f, 0.3f };

    static inline const juce::Colour shapeColour = juce::Colour (0xff9194cb).withAlpha (0.45f);
    static inline const juce::Colour dimText { 0x80ffffff };
    static inline const juce::Colour brightGridLine { 0x66ffffff };
    static inline const juce::Colour gridLine { 0x33ffffff };

    explicit ReverbGraph (PluginAudioProcessor& processor);
    // Reads the record directly (it must outlive the graph).
    explicit ReverbGraph (const Record& values);
    ~ReverbGraph() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void tick() override;

    // The plot area in the parent's coordinates.
    juce::Rectangle<float> getGraphBounds() const;

    // The random walk that keeps the shapes moving: restarted from a seed, or held still.
    void setRandomWalkSeed (juce::int64 seed);
    void setRandomWalkEnabled (bool enabled) noexcept { randomWalk = enabled; }

    // What the last paint used.
    struct Shape
    {
        juce::Rectangle<float> bounds;
        float opacity = 0.0f;
    };
    const std::array<Shape, numShapes>& getShapes() const noexcept { return drawnShapes; }
    const std::array<float, numShapes>& getJitter() const noexcept { return jitter; }
    float getSpanMs() const noexcept { return spanMs; }
    juce::StringArray getTimeLabels() const;
    const juce::Drawable* getShapeDrawable (int index) const { return shapes[index]; }

    juce::Rectangle<float> getTitleArea() const noexcept { return titleArea; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }
    juce::Rectangle<float> getTimeLabelArea() const noexcept { return timeLabelArea; }

private:
    juce::OwnedArray<juce::Drawable> shapes;
    std::array<float, numShapes> jitter {};
    juce::Random random;
    bool randomWalk = true;
    int ticks = 0;
    const Record& reverbData;

    juce::Rectangle<float> titleArea, timeLabelArea, plotArea;

    juce::Image offscreen; // the shapes before their blur, the component's size
    std::array<Shape, numShapes> drawnShapes {};
    float spanMs = shortSpanMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbGraph)
};
