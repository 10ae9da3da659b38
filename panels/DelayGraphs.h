#pragma once

#include <JuceHeader.h>

#include "devices/delay/KinoraDelay.h"
#include "framework/zod_gui/RefreshTick.h"

#include <array>
#include <vector>

class PluginAudioProcessor;

// The echoes of both delays as bars on a time axis in bars of music: the left channel above the
// middle line, the right channel below it; delay A purple, delay B green. The first bar of each
// delay, at time 0, is its dry level; each echo after the first is lower by the feedback. The
// span starts at 1/8 bar and doubles until every echo louder than -48 dB fits (up to 8 bars),
// and the grid and the time labels (musical fractions such as 3/8) follow it.
class DelayGraph : public juce::Component,
                   public zod::gui::RefreshTick::Client
{
public:
    using Record = KinoraDelay::DisplayValues;

    // One bar, in px relative to its channel area.
    struct Tap
    {
        float left = 0.0f;
        float right = 0.0f;
        float level = 0.0f; // height as a fraction of the usable channel height
        float cut = 0.0f;   // px left out next to the middle line; below cutThreshold means none
    };

    static constexpr float titleHeight = 30.0f;
    static constexpr float titleInset = 8.0f;
    static constexpr float titleTop = 6.0f;
    static constexpr float blockGap = 8.0f;
    static constexpr float blockX = 10.0f;
    static constexpr float maxPlotHeight = 287.0f;
    static constexpr float labelColumnWidth = 25.0f;
    static constexpr float channelLabelOffset = 20.0f;
    static constexpr float middleLineEndInset = 8.0f;
    static constexpr float timeLabelWidth = 40.0f;
    static constexpr float labelFontHeight = 11.0f;

    static constexpr float startSpan = 0.125f;    // bars
    static constexpr float growUntilSpan = 8.0f;  // the span search stops doubling here
    static constexpr double ignoredEchoTime = 16.0; // bars: later echoes are not searched
    static constexpr float audibleDb = -48.0f;
    static constexpr float silentDb = -100.0f;
    static constexpr int maxGridLines = 32;
    static constexpr float barWidth = 2.0f;
    static constexpr float barGap = 1.0f;
    static constexpr float minBarHeight = 1.5f;
    static constexpr float barBaseInset = 2.5f;
    static constexpr float cutGap = 3.0f;
    static constexpr float cutThreshold = 4.5f;

    static inline const juce::Colour dimText { 0x80ffffff };
    static inline const juce::Colour brightGridLine { 0x66ffffff };
    static inline const juce::Colour gridLine { 0x33ffffff };

    explicit DelayGraph (PluginAudioProcessor& processor);
    // Reads the two records directly (they must outlive the graph).
    DelayGraph (Record& delayA, Record& delayB);
    ~DelayGraph() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // On the editor's refresh tick, while it shows: repaints when a delay has published values
    // that draw differently since the last tick. Delay A's change is taken first, delay B's on a
    // later tick.
    void tick() override;

    // What the last paint computed.
    float getSpan() const noexcept { return span; }
    float getGridStep() const noexcept { return gridStep; }
    int getNumGridLines() const noexcept { return numGridLines; }
    juce::StringArray getTimeLabels() const;
    // Taps of delay A (0) or B (1), left (0) or right (1) channel.
    const std::vector<Tap>& getTaps (int delay, int channel) const;

    juce::Rectangle<float> getTitleArea() const noexcept { return titleArea; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }
    juce::Rectangle<float> getLeftArea() const noexcept { return leftArea; }
    juce::Rectangle<float> getRightArea() const noexcept { return rightArea; }
    juce::Rectangle<float> getTimeLabelArea() const noexcept { return timeLabelArea; }

private:
    // One delay's record as read for one paint, each field once, with the values that cannot
    // be drawn made safe.
    struct Values
    {
        float shownTime[2] {};
        float targetTime[2] {};
        float feedback[2] {}; // 0 ... 1
        float wetLevel = 0.0f;
        float dryLevel = 0.0f;
        float duckLevel = 0.0f;
        bool pingPong = false;
        bool on = false;
        bool wetUsable = false;
    };

    static Values read (const Record& record);
    static bool same (const Values& a, const Values& b);
    void adjustRatio (const Values (&delays)[2]);
    void paintBackground (juce::Graphics& g);
    void drawTitle (juce::Graphics& g);
    void paintBackgroundLines (juce::Graphics& g);
    void storeDelayLinesCoordinates (const Values (&delays)[2]);
    void storeTaps (const Values& delay, std::array<std::vector<Tap>, 2>& taps) const;
    void paintDelayLines (juce::Graphics& g, juce::Rectangle<float> area, int channel);

    Record& delayA;
    Record& delayB;
    // What each delay published when last looked at; a first look always repaints.
    Values published[2];
    bool havePublished = false;

    float span = 1.0f;
    float gridStep = 1.0f;
    int gridIndex = 0;
    int spanIndex = 0;
    int labelIndex = 0;
    int numGridLines = 0;
    int numDivisions = 0;
    juce::NormalisableRange<float> levelRange { -80.0f, 0.0f };
    std::vector<float> ratios;
    std::vector<juce::String> ratioLabels;
    std::array<std::vector<Tap>, 2> tapsA;
    std::array<std::vector<Tap>, 2> tapsB;
    std::vector<Tap> tapsBCopy; // delay B's taps of one channel with this paint's cuts

    juce::Rectangle<float> leftLabelArea, rightLabelArea, titleArea, timeLabelArea, plotArea, leftArea, rightArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayGraph)
};
