/*
 * Paints a frame, a title, nine grid lines, four blurred silhouettes and three time labels, all
 * sized from the reverb's graph record. The constructor loads the silhouettes and joins the
 * refresh tick, and tick() asks for a repaint every few ticks while the graph shows. paint() reads
 * the record and also advances the random walk, so the jitter moves only when a paint runs.
 * resized() lays out the title, plot and label strips and sizes the offscreen image that paint()
 * fills and blurs.
 */
#include "panels/ReverbGraph.h"

#include "BinaryData.h"
#include "framework/zod_gui/Colours.h"
#include "panels/StackBlur.h"
#include "plugin/PluginProcessor.h"
#include "widgets/Fonts.h"

#include <cmath>

namespace
{
float finiteOrZero (float value)
{
    // NaN or infinity from the record becomes 0, which keeps every size below finite.
    return std::isfinite (value) ? value : 0.0f;
}

// A number in its shortest decimal form: 5000, 12.5.
juce::String shortest (double value)
{
    auto text = juce::String (value, 3);
    // Only text with a point is trimmed, so 12.500 becomes 12.5 and 5000.000 becomes 5000, while a
    // bare 5000 keeps its zeros.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

// Shapes are stretched into their rectangles through the renderer's fixed-point coordinates,
// so a width far beyond anything the parameters give is held to this many component widths.
constexpr double maxWidthInComponents = 64.0;
} // namespace

ReverbGraph::ReverbGraph (PluginAudioProcessor& processor) : ReverbGraph (processor.reverb.getGraphValues())
{
}

ReverbGraph::ReverbGraph (const Record& values) : reverbData (values)
{
    const std::pair<const char*, int> sources[] = {
        { BinaryData::reverbShapeS_svg, BinaryData::reverbShapeS_svgSize },
        { BinaryData::reverbShapeM_svg, BinaryData::reverbShapeM_svgSize },
        { BinaryData::reverbShapeL_svg, BinaryData::reverbShapeL_svgSize },
        { BinaryData::reverbShapeXL_svg, BinaryData::reverbShapeXL_svgSize },
    };
    for (const auto& [data, size] : sources)
    {
        auto shape = juce::Drawable::createFromImageData (data, (size_t) size);
        if (shape != nullptr)
            shape->replaceColour (juce::Colours::black, shapeColour);
        // A shape that fails to load is still added as null, so index k stays the k-th shape;
        // paint() skips null entries.
        shapes.add (std::move (shape));
    }

    joinRefreshTick (this);
}

ReverbGraph::~ReverbGraph()
{
    // Leaving the tick here stops tick() from reaching a graph that is being destroyed.
    leaveRefreshTick();
}

void ReverbGraph::tick()
{
    // The counter resets whether or not the graph shows, so the wait between repaints stays the
    // same.
    if (++ticks < zod::gui::RefreshTick::hz / refreshHz)
        return;
    ticks = 0;

    if (zod::gui::RefreshTick::shows (*this))
        repaint();
}

void ReverbGraph::setRandomWalkSeed (juce::int64 seed)
{
    random.setSeed (seed);
    // Clearing the offsets with the seed makes a reseeded walk start from rest each time.
    jitter = {};
}

void ReverbGraph::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto t = juce::jmin (h, titleHeight);
    const auto r = juce::jmax (w - labelColumnWidth, 0.0f);
    // For a 400 x 350 graph: t = 30 and r = 375, so the title is {8, 6, 367, 24}; the plot is {10,
    // 38, 365, 287}, capped at 287 high; the labels get {10, 325, 365, 25}.
    titleArea = { titleInset, titleTop, juce::jmax (r - titleInset, 0.0f), juce::jmax (t - titleTop, 0.0f) };

    const auto gap = juce::jmin (h - t, blockGap);
    const auto plotHeight = juce::jmin (h - t - gap, maxPlotHeight);
    plotArea = { plotX, t + gap, juce::jmax (r - plotX, 0.0f), plotHeight };
    timeLabelArea = { plotX, t + gap + plotHeight, juce::jmax (r - plotX, 0.0f), h - t - gap - plotHeight };

    // No image for a component that has no pixels.
    if (getWidth() >= 1 && getHeight() >= 1)
        offscreen = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    else
        offscreen = {};
}

juce::Rectangle<float> ReverbGraph::getGraphBounds() const
{
    // The plot area is moved by the component's own position.
    return plotArea + getPosition().toFloat();
}

juce::StringArray ReverbGraph::getTimeLabels() const
{
    // The span is either 10000 ms, labelled 0, 5000ms, 10000ms, or 25000 ms, labelled 0, 12.5s,
    // 25s.
    if (spanMs < longSpanMs)
        return { "0", shortest (spanMs / 2) + "ms", shortest (spanMs) + "ms" };
    return { "0", shortest (spanMs / 2000) + "s", shortest (spanMs / 1000) + "s" };
}

void ReverbGraph::paint (juce::Graphics& g)
{
    const auto preDelay = finiteOrZero (reverbData.preDelay.load());
    const auto size = finiteOrZero (reverbData.size.load());
    const auto wet = finiteOrZero (reverbData.wet.load());
    const auto length = finiteOrZero (reverbData.length.load());
    float lfo[numShapes];
    for (int k = 0; k < numShapes; ++k)
        lfo[k] = finiteOrZero (reverbData.lfo[(size_t) k].load());

    const auto& plot = plotArea;

    g.setColour (colors::transparentGreyLines);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 4.0f, 1.0f);

    g.setColour (dimText);
    g.setFont (getH1Font());
    g.drawText ("Reverb", titleArea, juce::Justification::centredLeft, true);

    for (int k = 0; k <= 8; ++k)
    {
        const auto x = plot.getX() + 1.0f + (float) k * plot.getWidth() / 8.0f;
        g.setColour (k % 4 == 0 ? brightGridLine : gridLine);
        g.drawLine (x, plot.getY() + juce::jmax (plot.getHeight(), 0.0f), x, plot.getY());
    }

    // For example, pre-delay 3000 plus length 8000 is 11000 ms, which is past 10000, so the 25 s
    // axis is used; x and d are then fractions of that span.
    spanMs = preDelay + length < shortSpanMs ? shortSpanMs : longSpanMs;
    const double x = (double) length / spanMs;
    const double d = (double) preDelay / spanMs;
    // At size 0 the shapes are 30% of the plot's height, and at size 1 they are its full height.
    const double baseHeight = (0.3 + 0.7 * (double) size) * plot.getHeight();
    const auto opacity = juce::jlimit (0.0f, 1.0f, 0.3f + 0.7f * wet);
    const double maxWidth = maxWidthInComponents * juce::jmax (getWidth(), 1);

    std::optional<juce::Graphics> shapesGraphics;
    if (offscreen.isValid())
    {
        // The image is cleared every paint, so shapes from the last frame do not pile up under the
        // blur.
        offscreen.clear (offscreen.getBounds());
        shapesGraphics.emplace (offscreen);
    }

    for (int k = 0; k < numShapes; ++k)
    {
        if (randomWalk)
        {
            // Each step has a size in [0, 1) and a random sign; the running offset is held within
            // ±10 px.
            auto step = random.nextFloat();
            if (! random.nextBool())
                step = -step;
            jitter[(size_t) k] = juce::jlimit (-maxJitter, maxJitter, jitter[(size_t) k] + step);
        }

        // For shape 0 (slope 1, anchor 1) the factor is x squared, so x = 0.5 gives a quarter of
        // the plot width. For shape 3, x = 0.5 gives (0.3 + 0.15 × 0.2) × 0.5 = 0.165.
        const double a = widthSlope[k], b = widthAnchor[k];
        const auto width = juce::jlimit ((double) minShapeWidth, maxWidth,
                                         oscillatorReach * lfo[k] + (b + a * (x - b)) * x * plot.getWidth() + jitter[(size_t) k]);

        // The heights take the oscillators and the offsets in reverse order.
        auto height = oscillatorReach * (k + 1) * (double) lfo[numShapes - 1 - k] + baseHeight + jitter[(size_t) (numShapes - 1 - k)];
        // The 20 px floor is checked first, so it wins even when the plot is shorter than 20 px.
        height = height < minShapeHeight ? (double) minShapeHeight : juce::jmin (height, (double) plot.getHeight());

        // Each shape stands on the plot's bottom and starts the pre-delay's fraction of the width
        // in from the left.
        const juce::Rectangle<double> area (plot.getX() + plot.getWidth() * d, plot.getBottom() - height, width, height);
        // The recorded bounds come from every pass, including shapes that are not drawn.
        drawnShapes[(size_t) k] = { area.toFloat(), opacity };

        if (shapesGraphics && shapes[k] != nullptr && area.intersects (offscreen.getBounds().toDouble()))
            shapes[k]->drawWithin (*shapesGraphics, area.toFloat(), juce::RectanglePlacement::stretchToFit, opacity);
    }

    if (shapesGraphics)
    {
        // The Graphics is released before the blur, so nothing is still drawing into the image
        // while it is blurred.
        shapesGraphics.reset();
        applyStackBlur (offscreen, blurRadius);
        g.drawImageAt (offscreen, 0, 0);
    }

    g.setColour (dimText);
    g.setFont (getLabelsFont().withHeight (labelFontHeight));
    const auto& labelArea = timeLabelArea;
    const auto labels = getTimeLabels();
    // Each 50 px label box starts 24 px left of its time (0, half and full width), so the text
    // sits centred near its grid line.
    for (int k = 0; k < labels.size(); ++k)
        g.drawText (labels[k],
                    juce::Rectangle<float> (labelArea.getX() - timeLabelLead + (float) k * labelArea.getWidth() / 2, labelArea.getY(),
                                            timeLabelWidth, juce::jmax (labelArea.getHeight(), 0.0f)),
                    juce::Justification::centred, true);
}
