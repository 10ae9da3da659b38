#pragma once

// Painting the graphs in tests: a software renderer that counts every shape, line, image and
// transform it is given with a coordinate that is not finite.

#include <JuceHeader.h>

#include <cmath>

namespace graph_test
{
inline bool finite (const juce::AffineTransform& t)
{
    for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (v))
            return false;
    return true;
}

inline bool finite (juce::Rectangle<float> r)
{
    return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight());
}

class GeometryCheckingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GeometryCheckingRenderer (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void addTransform (const juce::AffineTransform& t) override
    {
        count (finite (t));
        LowLevelGraphicsSoftwareRenderer::addTransform (t);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        count (finite (r));
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (auto r : list)
            count (finite (r));
        LowLevelGraphicsSoftwareRenderer::fillRectList (list);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        count (finite (path.getBounds()) && finite (t));
        LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }

    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        count (finite (t));
        LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
    }

    void drawLine (const juce::Line<float>& line) override
    {
        count (std::isfinite (line.getStartX()) && std::isfinite (line.getStartY()) && std::isfinite (line.getEndX())
               && std::isfinite (line.getEndY()));
        LowLevelGraphicsSoftwareRenderer::drawLine (line);
    }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        count (finite (t));
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

    int operations = 0;
    int nonFinite = 0;

private:
    void count (bool isFinite)
    {
        ++operations;
        if (! isFinite)
            ++nonFinite;
    }
};

struct CheckedPaint
{
    juce::Image image;
    int operations = 0;
    int nonFinite = 0;
};

// Paints the component (without its children) into a transparent image through the checking
// renderer.
inline CheckedPaint checkedPaint (juce::Component& component)
{
    CheckedPaint result;
    result.image = juce::Image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1), juce::jmax (component.getHeight(), 1), true);
    GeometryCheckingRenderer renderer (result.image);
    {
        juce::Graphics g (renderer);
        component.paint (g);
    }
    result.operations = renderer.operations;
    result.nonFinite = renderer.nonFinite;
    return result;
}

// Sum of the alpha of the pixels of one row between two columns (inclusive): a line's strength
// whatever sub-pixel position smears it over two columns.
inline int alphaAcross (const juce::Image& image, int y, int fromX, int toX)
{
    int sum = 0;
    for (int x = fromX; x <= toX; ++x)
        sum += image.getPixelAt (x, y).getAlpha();
    return sum;
}
} // namespace graph_test
