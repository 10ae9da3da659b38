/*
 * Draws the echo patterns of delay A and delay B as bars, the left channel in the upper half and
 * the right channel in the lower, over a time axis in bars. The constructor joins a shared refresh
 * tick; on each tick, tick() checks the records' change flags and repaints only when the values it
 * reads differ from the last ones it kept. paint() reads both records again and runs in a fixed
 * order: adjustRatio() picks the span and grid that the background labels and lines use, then
 * storeTaps() places the bars as fractions of that span, then paintDelayLines() draws A and then B
 * for each channel.
 */
#include "panels/DelayGraphs.h"

#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

namespace
{
// Level in dB of a linear gain, floored at -100 dB; 0 or less, and NaN, are -100 dB.
float toDb (float gain)
{
    return gain > 0.0f ? juce::jmax (20.0f * std::log10 (gain), DelayGraph::silentDb) : DelayGraph::silentDb;
}

bool usableTime (float bars)
{
    return std::isfinite (bars) && bars > 0.0f;
}
} // namespace

// Delegates to the constructor that takes the two records, so the graph can also be built over
// records that no processor owns.
DelayGraph::DelayGraph (PluginAudioProcessor& processor)
    : DelayGraph (processor.delayA.getDisplayValues(), processor.delayB.getDisplayValues())
{
}

DelayGraph::DelayGraph (Record& a, Record& b)
    : delayA (a),
      delayB (b),
      ratios { 1.0f / 256, 1.0f / 128, 1.0f / 64, 1.0f / 32, 1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 1.0f },
      ratioLabels { "/256", "/128", "/64", "/32", "/16", "/8", "/4", "/2", "/1" }
{
    joinRefreshTick (this);
}

// Leaves the refresh tick so that tick() is not called on a destroyed graph.
DelayGraph::~DelayGraph()
{
    leaveRefreshTick();
}

// Exact float comparison: a NaN field never equals itself, so it always counts as a change and
// causes a repaint.
bool DelayGraph::same (const Values& a, const Values& b)
{
    for (int c = 0; c < 2; ++c)
        if (a.shownTime[c] != b.shownTime[c] || a.targetTime[c] != b.targetTime[c] || a.feedback[c] != b.feedback[c])
            return false;
    return a.wetLevel == b.wetLevel && a.dryLevel == b.dryLevel && a.duckLevel == b.duckLevel && a.pingPong == b.pingPong
           && a.on == b.on && a.wetUsable == b.wetUsable;
}

void DelayGraph::tick()
{
    // The devices publish on every block: what they publish is looked at only while it shows.
    if (! zod::gui::RefreshTick::shows (*this))
        return;

    // Returns early only when neither flag is set; a flag is cleared only when its exchange is
    // evaluated.
    if (! delayA.changed.exchange (false) && ! delayB.changed.exchange (false))
        return;

    // `published` only decides whether to repaint; paint() reads the records again rather than
    // using it.
    const Values now[2] = { read (delayA), read (delayB) };
    if (havePublished && same (now[0], published[0]) && same (now[1], published[1]))
        return;

    published[0] = now[0];
    published[1] = now[1];
    havePublished = true;
    repaint();
}

// Title strip at the top, then a gap, then the plot block with its height capped. A label column
// on the right is split in half for "L" and "R". The plot is split the same way, with the right
// half starting one pixel below the middle. The time labels take whatever height is left under the
// plot.
void DelayGraph::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto t = juce::jmin (h, titleHeight);
    titleArea = { titleInset, titleTop, juce::jmax (w - titleInset, 0.0f), juce::jmax (t - titleTop, 0.0f) };

    const auto gap = juce::jmin (h - t, blockGap);
    const auto top = t + gap;
    const auto blockWidth = juce::jmax (w - blockX, 0.0f);
    const auto plotHeight = juce::jmin (h - t - gap, maxPlotHeight);

    const auto labelWidth = juce::jmin (blockWidth, labelColumnWidth);
    leftLabelArea = { blockX + blockWidth - labelWidth, top, labelWidth, plotHeight / 2 };
    rightLabelArea = { blockX + blockWidth - labelWidth, top + plotHeight / 2, labelWidth, plotHeight - plotHeight / 2 };

    plotArea = { blockX, top, blockWidth - labelWidth, plotHeight };
    leftArea = { blockX, top, blockWidth - labelWidth, plotHeight / 2 };
    rightArea = { blockX, top + plotHeight / 2 + 1.0f, blockWidth - labelWidth, plotHeight / 2 };

    timeLabelArea = { blockX, top + plotHeight,
                      juce::jmax (juce::jmax (w - labelColumnWidth, 0.0f) - blockX, 0.0f),
                      h - t - gap - plotHeight };
}

// Feedback is made finite and limited to 0 to 1 here, so storeTaps() can take its dB value. The
// wet level is only flagged, and times are checked where they are used.
DelayGraph::Values DelayGraph::read (const Record& record)
{
    Values v;
    v.shownTime[0] = record.shownLeftTime.load();
    v.shownTime[1] = record.shownRightTime.load();
    v.targetTime[0] = record.targetLeftTime.load();
    v.targetTime[1] = record.targetRightTime.load();
    const float feedback[] = { record.leftFeedback.load(), record.rightFeedback.load() };
    v.wetLevel = record.wetLevel.load();
    v.dryLevel = record.dryLevel.load();
    v.duckLevel = record.duckLevel.load();
    v.pingPong = record.pingPong.load();
    v.on = record.on.load();

    for (int c = 0; c < 2; ++c)
        v.feedback[c] = std::isfinite (feedback[c]) ? juce::jlimit (0.0f, 1.0f, feedback[c]) : 0.0f;
    v.wetUsable = std::isfinite (v.wetLevel);
    return v;
}

void DelayGraph::paint (juce::Graphics& g)
{
    const Values delays[2] = { read (delayA), read (delayB) };

    adjustRatio (delays);
    paintBackground (g);
    storeDelayLinesCoordinates (delays);
    paintDelayLines (g, leftArea, 0);
    paintDelayLines (g, rightArea, 1);
}

// Example, assuming a span that starts at 1/8 bar and a floor of -48 dB: time 1/4 bar, wet 0 dB,
// feedback 0.5 (about -6 dB a step). The span doubles to 1/4, 1/2, 1 and then 2 bars. At that
// point echo 9 lies at 2.25 bars with about -48.2 dB, which is no longer audible, so the span
// stays at 2 bars.
void DelayGraph::adjustRatio (const Values (&delays)[2])
{
    // The span: from 1/8 bar, doubled until it holds the last echo louder than -48 dB of every
    // line, as long as it is below 8 bars before that echo.
    span = startSpan;
    for (const auto& delay : delays)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto time = delay.targetTime[c];
            if (! delay.wetUsable || ! usableTime (time))
                continue;

            const double firstLevel = toDb (delay.wetLevel);
            if (delay.wetLevel <= 0.0f || firstLevel <= audibleDb)
                continue;

            // Echo k (from 1) lies at k * time with the level firstLevel + (k - 1) * step. The
            // echoes that the span already holds change nothing, so the search goes straight to
            // the first one beyond it: a few steps per line, however short the time.
            const double step = toDb (delay.feedback[c]);
            double echo = 1.0;
            double echoTime = time;
            while (span < growUntilSpan && echoTime <= ignoredEchoTime && firstLevel + (echo - 1.0) * step > audibleDb)
            {
                while (echoTime > span)
                    span *= 2.0f;

                // Jumps to the first echo whose time lies past the current span, skipping the
                // echoes inside it.
                echo = std::max (echo + 1.0, std::floor (span / (double) time) + 1.0);
                // Past the span even where k * time rounds onto it.
                echoTime = std::max (echo * time, std::nextafter ((double) span, ignoredEchoTime + 1.0));
            }
        }
    }

    // The grid: the first ratio above the shortest time (or a quarter of the span), at most 32
    // lines.
    auto shortest = span / 4.0f;
    // Only non-finite times are skipped here, so a time of zero or less makes `shortest` that
    // small, and the grid then takes the first ratio.
    for (const auto& delay : delays)
        for (auto time : delay.targetTime)
            if (std::isfinite (time))
                shortest = juce::jmin (shortest, time);

    const int lastRatio = (int) ratios.size() - 1;
    spanIndex = 0;
    for (int i = 0; i <= lastRatio; ++i)
        if (ratios[(size_t) i] <= span)
            spanIndex = i;

    gridIndex = lastRatio;
    for (int i = 0; i <= lastRatio; ++i)
        if (ratios[(size_t) i] > shortest)
        {
            gridIndex = i;
            break;
        }
    gridStep = ratios[(size_t) gridIndex];

    // Example: span 2 and shortest 1/4 give a grid step of 1/2 and 4 lines. Span above 1 then
    // gives 2 divisions labelled in whole bars: "0", "1/1", "2/1".
    int n = (int) (span / gridStep);
    while (n > maxGridLines)
    {
        gridStep *= 2.0f;
        ++gridIndex;
        n = (int) (span / gridStep);
    }
    numGridLines = juce::jmax (n, 1);

    if (span > 1.0f)
    {
        numDivisions = juce::roundToInt (span);
        labelIndex = lastRatio;
    }
    else if (n < 9)
    {
        numDivisions = 2;
        labelIndex = spanIndex - 1;
    }
    else
    {
        numDivisions = juce::jmin (n / 4, 4);
        labelIndex = (int) ((float) spanIndex - std::log2 ((float) numDivisions));
    }
    labelIndex = juce::jlimit (0, lastRatio, labelIndex);
    numDivisions = juce::jmax (numDivisions, 1);
}

juce::StringArray DelayGraph::getTimeLabels() const
{
    // With two divisions of a span under one bar, only the first division gets a label.
    const int count = (numDivisions == 2 && span < 1.0f) ? 2 : numDivisions + 1;
    juce::StringArray labels;
    for (int k = 0; k < count; ++k)
        labels.add (k == 0 ? juce::String ("0") : juce::String (k) + ratioLabels[(size_t) labelIndex]);
    return labels;
}

// Any delay other than 0 gives B's taps, and the channel is clamped to 0 or 1.
const std::vector<DelayGraph::Tap>& DelayGraph::getTaps (int delay, int channel) const
{
    const auto& taps = delay == 0 ? tapsA : tapsB;
    return taps[(size_t) juce::jlimit (0, 1, channel)];
}

void DelayGraph::paintBackground (juce::Graphics& g)
{
    drawTitle (g);

    g.setColour (dimText);
    g.setFont (getLabelsFont().withHeight (labelFontHeight));

    const auto offset = (int) channelLabelOffset;
    const auto leftLabel = leftLabelArea.toNearestInt();
    g.drawFittedText ("L", leftLabel.withHeight (juce::jmax (leftLabel.getHeight() - offset, 0)),
                      juce::Justification::centredBottom, 1);
    const auto rightLabel = rightLabelArea.toNearestInt();
    g.drawFittedText ("R", rightLabel.translated (0, offset).withHeight (juce::jmax (rightLabel.getHeight() - offset, 0)),
                      juce::Justification::centredTop, 1);

    const auto& area = timeLabelArea;
    // Each label is centred on a division boundary, with the first one at the left edge of the
    // time-label area.
    const auto step = area.getWidth() / (float) numDivisions;
    const auto labels = getTimeLabels();
    for (int k = 0; k < labels.size(); ++k)
        g.drawText (labels[k],
                    juce::Rectangle<float> (area.getX() - timeLabelWidth / 2 + (float) k * step, area.getY(),
                                            timeLabelWidth, juce::jmax (area.getHeight(), 0.0f)),
                    juce::Justification::centred, true);

    paintBackgroundLines (g);
}

void DelayGraph::drawTitle (juce::Graphics& g)
{
    const auto font = getH1Font();
    juce::AttributedString title;
    title.append ("Delay ", font, dimText);
    title.append ("1", font, colors::coldPurple);
    title.append (" & ", font, dimText);
    title.append ("2", font, colors::algaeGreen);
    title.setJustification (juce::Justification::centredLeft);
    title.draw (g, titleArea);
}

void DelayGraph::paintBackgroundLines (juce::Graphics& g)
{
    g.setColour (colors::transparentGreyLines);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 4.0f, 1.0f);

    const auto u = leftLabelArea.getUnion (plotArea).getUnion (rightLabelArea);
    const auto middle = u.getY() + u.getHeight() / 2;
    g.setColour (brightGridLine);
    g.drawLine (u.getX(), middle, u.getRight() - middleLineEndInset, middle);

    const auto& p = plotArea;
    // The plot width less 2 pixels is divided into equal steps; every fourth line, counting the
    // first, is drawn bright.
    const auto q = juce::jmax (p.getWidth() - 2.0f, 0.0f) / (float) numGridLines;
    for (int k = 0; k <= numGridLines; ++k)
    {
        const auto x = p.getX() + 1.0f + (float) k * q;
        g.setColour (k % 4 == 0 ? brightGridLine : gridLine);
        g.drawLine (x, p.getY() + 1.0f + p.getHeight(), x, p.getY() + 1.0f);
    }
}

void DelayGraph::storeDelayLinesCoordinates (const Values (&delays)[2])
{
    storeTaps (delays[0], tapsA);
    storeTaps (delays[1], tapsB);
}

// Each channel starts at x 0 with the dry bar, then gets echoes at the wet level times the duck
// level, and each later echo drops by the feedback in dB. For example, with dry 0 dB, wet -6 dB
// and feedback -6 dB the levels are 0, -6, -12 and so on, clamped to -80 to 0 dB. Both times must
// be finite and positive, or x would never reach 1.
void DelayGraph::storeTaps (const Values& delay, std::array<std::vector<Tap>, 2>& taps) const
{
    taps[0].clear();
    taps[1].clear();
    if (! delay.on || ! delay.wetUsable || ! usableTime (delay.shownTime[0]) || ! usableTime (delay.shownTime[1]))
        return;

    const auto dry = toDb (delay.dryLevel);
    const auto wet = toDb (delay.wetLevel * delay.duckLevel);
    const auto xL = delay.shownTime[0] / span;
    const auto xR = delay.shownTime[1] / span;

    // Example with ping-pong, xL 0.25 and xR 0.125: the left taps lie at 0, 0.25 and 0.625, and
    // the right taps at 0, 0.375 and 0.75. Both stop before x reaches 1.
    for (int c = 0; c < 2; ++c)
    {
        // Ping-pong: the left channel's first echo comes after the left time, the right
        // channel's after both; every later echo of either channel after both.
        const auto firstStep = c == 0 ? xL : (delay.pingPong ? xL + xR : xR);
        const auto laterStep = delay.pingPong ? xL + xR : (c == 0 ? xL : xR);
        const auto width = (c == 0 ? leftArea : rightArea).getWidth();
        const auto feedbackDb = toDb (delay.feedback[c]);
        auto& list = taps[(size_t) c];

        float offset = 0.0f;
        float x = 0.0f;
        for (int k = 0; x < 1.0f; ++k)
        {
            const auto p = width * x - 1.0f;
            // Each bar starts at least barGap after the previous one, so bars never overlap within
            // a channel.
            const auto left = list.empty() ? p : juce::jmax (list.back().right + barGap, p);
            // Bars pushed right by their neighbours end the list at the channel's edge.
            if (left >= width && ! list.empty())
                break;

            Tap tap;
            tap.left = left;
            // A bar pushed right keeps at least zero width, but it ends no later than barWidth
            // past its own position.
            tap.right = juce::jmax (p + barWidth, left);
            const auto db = juce::jlimit (-80.0f, 0.0f, offset + (k == 0 ? dry : wet));
            tap.level = levelRange.convertTo0to1 (db);
            list.push_back (tap);

            if (k > 0)
                offset += feedbackDb;
            x += k == 0 ? firstStep : laterStep;
        }
    }
}

void DelayGraph::paintDelayLines (juce::Graphics& g, juce::Rectangle<float> area, int channel)
{
    // Upper bars grow up from the base `usable` pixels down the area; lower bars hang down from
    // barBaseInset. In both cases the end nearest the middle line is the one that a cut trims.
    const bool upper = channel == 0;
    const auto usable = area.getHeight() - barBaseInset;
    auto& taps = tapsA[(size_t) channel];
    // B's list is copied so that the cut marks set below go to the copy, and tapsB keeps the
    // positions that storeTaps() computed.
    tapsBCopy = tapsB[(size_t) channel];

    const auto drawTap = [&] (const Tap& tap)
    {
        const auto h = tap.level * usable;
        // Bars shorter than minBarHeight are not drawn at all, and every drawn bar has ends
        // rounded by half its width.
        if (h < minBarHeight)
            return;

        juce::Rectangle<float> bar (area.getX() + tap.left, upper ? area.getY() + usable - h : area.getY() + barBaseInset,
                                    tap.right - tap.left, h);
        if (tap.cut >= cutThreshold)
        {
            const auto height = juce::jmax (h - tap.cut, 0.0f);
            bar = upper ? bar.withHeight (height) : bar.withY (bar.getY() + tap.cut).withHeight (height);
        }
        if (bar.getWidth() > 0.0f && bar.getHeight() > 0.0f)
            g.fillRoundedRectangle (bar, bar.getWidth() / 2);
    };

    // Where an A bar and a B bar overlap, the taller one is cut open next to the middle line so
    // that the shorter one shows. Both lists run left to right, so one pass finds every pair.
    size_t first = 0;
    g.setColour (colors::coldPurple);
    for (auto& a : taps)
    {
        // B bars that end before this A bar starts are skipped for good, since later A bars lie
        // further right.
        while (first < tapsBCopy.size() && tapsBCopy[first].right <= a.left)
            ++first;
        for (auto i = first; i < tapsBCopy.size() && tapsBCopy[i].left < a.right; ++i)
        {
            auto& b = tapsBCopy[i];
            if (juce::jmax (a.left, b.left) >= juce::jmin (a.right, b.right))
                continue;

            if (b.level > a.level)
            {
                // The taller bar's cut is the shorter bar's height plus cutGap, so it is drawn
                // only beyond the shorter one. A cut below cutThreshold leaves the bar whole.
                if (const auto v = a.level * usable + cutGap; v >= cutThreshold)
                    b.cut = v;
            }
            else if (const auto v = b.level * usable + cutGap; v >= cutThreshold)
            {
                a.cut = v;
            }
            // Only the first B bar that overlaps each A bar is compared.
            break;
        }
        drawTap (a);
    }

    // B is drawn after A, in its own colour, with the cuts marked during A's pass.
    g.setColour (colors::algaeGreen);
    for (const auto& b : tapsBCopy)
        drawTap (b);
}
