#include "panels/FilterVisualiser.h"

#include <cmath>

FilterVisualiser::FilterVisualiser (bool centreLine) : drawCentreLine (centreLine)
{
    // Sixty points per octave over ten octaves, on the imaginary axis.
    constexpr float twoPi = 6.2831855f;
    frequencies.reserve ((size_t) numPoints);
    for (int i = 0; i < numPoints; ++i)
        frequencies.emplace_back (0.0f, std::exp2 ((float) i / (float) pointsPerOctave) * lowestFrequency * twoPi);
    magnitudes.assign (frequencies.size(), 0.0f);
    fetched.assign (frequencies.size(), 0.0f);

    joinRefreshTick (this);
}

FilterVisualiser::~FilterVisualiser()
{
    leaveRefreshTick();
}

void FilterVisualiser::tick()
{
    if (! magnitudeFunction || ! zod::gui::RefreshTick::shows (*this))
        return;

    const auto n = (int) fetched.size();
    if (! magnitudeFunction (fetched.data(), frequencies.data(), n))
        return;

    // No infinite or undefined point reaches the path: the curve leaves the view there as it
    // would at any level beyond +-36 dB.
    for (auto& m : fetched)
        if (std::isnan (m) || m == -std::numeric_limits<float>::infinity())
            m = floorDb;
        else if (m == std::numeric_limits<float>::infinity())
            m = ceilingDb;

    // The same response draws the same curve.
    if (fetched == magnitudes && ! curve.isEmpty())
        return;
    magnitudes = fetched;

    // The path keeps its storage from one refresh to the next.
    curve.clear();
    curve.preallocateSpace (3 * n + 3);
    if (n > 0)
    {
        curve.startNewSubPath (0.0f, magnitudes[0]);
        for (int i = 1; i < n; ++i)
            curve.lineTo ((float) i, magnitudes[(size_t) i]);
    }
    repaint();
}

void FilterVisualiser::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto middle = (float) getHeight() * 0.5f;

    g.setColour (centreLineColour);
    if (drawCentreLine)
        g.drawHorizontalLine ((int) middle, 0.0f, width);

    const auto n = (int) magnitudes.size();
    if (curve.isEmpty() || n < 2)
        return;

    g.setColour (curveColour);
    g.strokePath (curve, curveStroke,
                  juce::AffineTransform::fromTargetPoints (0.0f, 0.0f, 0.0f, middle,
                                                           (float) (n - 1), 0.0f, width, middle,
                                                           0.0f, topDb, 0.0f, 0.0f));
}
