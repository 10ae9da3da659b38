/*
 * Paints the toggle, text and image buttons of CreativeLookAndFeel. drawToggleButton checks the
 * button's component properties in a fixed order and hands the paint to exactly one style routine.
 * Each routine reads the button's toggle, enabled, hover and press state and draws with the shared
 * colours and fonts. Several styles compare the toggle state with the press flag, so a pressed
 * button already shows the state it will take on release. Icon styles store drawable indices in
 * integer properties, with -1 meaning none.
 */
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "widgets/Fonts.h"
#include "widgets/LookAndFeelDrawing.h"

namespace
{
// Side of the delay button's disc. It is centred with integer halves, so a 30x30 button puts it at
// (3,3) and an odd leftover goes to the right or bottom.
constexpr int delayButtonDiameter = 24;
// Corner radius of the outer ends of the two dual-toggle segments.
constexpr int dualToggleCorner = 20;
// Height kept free below the draw-record outline. A 60-px-high button gets an outline 60 - 3 - 22
// = 35 px high.
constexpr int drawRecordFreeBottom = 22;
// Used when the button has no placement property: the icon is centred and may shrink to fit but is
// never enlarged.
constexpr int iconToggleDefaultPlacement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
// Text colour on the filled disc of a lit or hovered delay button.
const juce::Colour litDelayButtonText { 0xff2d3039 };
} // namespace

//==============================================================================
// Buttons and toggles.

void CreativeLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The first flag that holds decides.
    if (lnf::flag (button, zod::gui::sTitleIdentifier))
        drawTitleButton (g, button, highlighted, false);
    else if (lnf::flag (button, zod::gui::sSlidingToggleIdentifier))
        drawAudioPanelToggle (g, button, highlighted, down);
    else if (lnf::flag (button, zod::gui::sDualToggleIdentifier))
        drawDualToggle (g, button, highlighted, down);
    else if (lnf::flag (button, sPresetWindowToggleIdentifier))
        drawPresetWindowToggle (g, button, highlighted, down);
    else if (lnf::flag (button, sDrawRecordButtonIdentifier))
        drawDrawRecordButton (g, button, highlighted, down);
    else if (lnf::flag (button, sDelayButtonIdentifier))
        drawDelayButton (g, button, highlighted, down);
    else if (getEnumDrawableDefault (button, DrawableHolder::kinoraLogo) != -1)
        drawToggleButtonUsingDrawables (g, button, highlighted, down);
    else
        drawNormalToggle (g, button);
}

// Text sits right of a square slot s (at most 14) plus a gap (at most 4). A 100-px button starts
// its text at x + 18, 82 px wide, while a 10-px button gets s = 10 and gap = 0. Only while hovered
// is a radio-style ring drawn in the slot, filled when on.
void CreativeLookAndFeel::drawTitleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto b = button.getLocalBounds();
    const bool on = button.getToggleState();
    const int s = juce::jmin (b.getWidth(), 14);
    const int gap = juce::jmin (b.getWidth() - s, 4);

    g.setFont (getH1Font());
    // Text is brighter at 0.65 white when on or hovered, otherwise faint at 0.195.
    g.setColour (lnf::whiteAt (on || highlighted ? 0.65f : 0.195f));
    g.drawText (button.getButtonText(), b.getX() + s + gap, b.getY(), b.getWidth() - s - gap, b.getHeight(),
                juce::Justification::centredLeft, false);

    if (! highlighted)
        return;

    // An 11-px ring, vertically centred on a 14-px box. With s = 14 the x offset is 1.5; a
    // narrower slot shifts it left by half the shortfall.
    const juce::Rectangle<float> ring ((float) b.getX() + (float) (s - 14) / 2.0f + 1.5f,
                                       (float) b.getY() + (float) (b.getHeight() - 14) / 2.0f, 11.0f, 11.0f);
    g.setColour (colors::mainControl);
    g.drawEllipse (ring, 1.0f);
    if (on)
    {
        g.setColour (colors::sidebarBlue);
        // A 6-px dot inset 2.5 on each side, which centres it in the 11-px ring (2.5 + 6 + 2.5).
        g.fillEllipse (ring.getX() + 2.5f, ring.getY() + 2.5f, 6.0f, 6.0f);
    }
}

// Sliding-style toggle: an optional title, then a 20-px ring with a dot when on.
void CreativeLookAndFeel::drawAudioPanelToggle (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    const auto b = button.getLocalBounds();
    const bool enabled = isEnabledForDrawing (button);
    // While the mouse is down this shows the opposite of the stored state, which is what release
    // will set.
    const bool shownOn = button.getToggleState() != down;
    // Hovering without pressing previews the dot at half strength.
    const bool hoverOnly = highlighted && ! down;

    // These two steps leave h = height - 16, floored at 0. A 50-px button gives h = 34, so the
    // circle's bottom sits at y + 34 before the 1-px shift down.
    int h = b.getHeight() - juce::jmin (b.getHeight(), 4);
    h -= juce::jmin (h, 12);

    auto area = b;
    drawComponentTitle (g, &button, area, {}, false);

    const auto circle = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yBottom
                                                  | juce::RectanglePlacement::doNotResize)
                            .appliedTo (juce::Rectangle<float> (20.0f, 20.0f), b.withHeight (h).toFloat())
                            .translated (0.0f, 1.0f);

    // The ring takes the tick colour only when shown on and enabled. Otherwise it is grey, at 30%
    // alpha when disabled.
    const auto ring = shownOn && enabled ? tick : colors::greyLinesButtons.withMultipliedAlpha (enabled ? 1.0f : 0.3f);
    g.setColour (ring);
    g.drawEllipse (circle, 1.0f);
    g.setColour (ring.withMultipliedAlpha (0.1f));
    // A 10% copy 1.5 px lower serves as a soft shadow.
    g.drawEllipse (circle.translated (0.0f, 1.5f), 1.0f);

    if (enabled && (shownOn || hoverOnly))
    {
        const float u = hoverOnly ? 0.5f : 1.0f;
        // A 6-px dot inset 7 px, centred in the 20-px circle.
        const juce::Rectangle<float> dot (circle.getX() + 7.0f, circle.getY() + 7.0f, 6.0f, 6.0f);
        g.setColour (tick.withMultipliedAlpha (u));
        g.fillEllipse (dot);
        g.setColour (tick.withMultipliedAlpha (u * 0.1f));
        g.fillEllipse (dot);
    }
}

// Two halves form one switch: the left shows the off text or left icon, the right the on text or
// right icon. Off selects the left half and on the right, and a disabled button selects neither.
void CreativeLookAndFeel::drawDualToggle (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    auto area = button.getLocalBounds();
    if (lnf::flag (button, zod::gui::sDisplayNameIdentifier))
        drawComponentTitle (g, &button, area, {}, false);
    lnf::trimBottom (area);
    area = area.reduced (1);

    const bool on = button.getToggleState();
    const bool frameworkEnabled = button.isEnabled();
    // half truncates. Width 101 gives a 50-px left segment and a 50-px right one starting at 51,
    // so the middle column is left out.
    const int half = (int) ((float) area.getWidth() * 0.5f);
    // Whether the left default icon resolves decides icons versus text for both segments.
    const bool hasIcons = drawableHolder != nullptr && getDrawableLeftDefault (button, *drawableHolder) != nullptr;

    const auto drawSegment = [&] (bool left)
    {
        const auto segment = left ? area.withWidth (half) : area.withTrimmedLeft (area.getWidth() - half);
        const bool selected = frameworkEnabled && left == ! on;

        // Rounded only on the outer side; inset half a pixel so the 1-px line stays sharp.
        juce::Path outline;
        const auto r = segment.toFloat().reduced (0.5f);
        outline.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), (float) dualToggleCorner,
                                     (float) dualToggleCorner, left, ! left, left, ! left);
        g.setColour (selected ? colors::sidebarBlue : colors::transparentGreyLines);
        g.strokePath (outline, juce::PathStrokeType (1.0f));

        if (hasIcons)
        {
            const int leftBase = lnf::intProperty (button, sDrawableLeftDefaultIdentifier, -1);
            // The right segment falls back to the left default icon when its own default index
            // doesn't resolve to a drawable.
            const int base = left ? leftBase : (getDrawable (lnf::intProperty (button, sDrawableRightDefaultIdentifier, -1)) != nullptr
                                                    ? lnf::intProperty (button, sDrawableRightDefaultIdentifier, -1)
                                                    : leftBase);
            const auto& onKey = left ? sDrawableLeftOnIdentifier : sDrawableRightOnIdentifier;
            const auto& disabledKey = left ? sDrawableLeftDisabledIdentifier : sDrawableRightDisabledIdentifier;

            // The on variant wins when the segment is selected, and the disabled variant when the
            // button is disabled. Each applies only if its drawable exists, otherwise the base
            // icon stays.
            auto* icon = getDrawable (base);
            if (selected && getDrawable (lnf::intProperty (button, onKey, -1)) != nullptr)
                icon = getDrawable (lnf::intProperty (button, onKey, -1));
            else if (! frameworkEnabled && getDrawable (lnf::intProperty (button, disabledKey, -1)) != nullptr)
                icon = getDrawable (lnf::intProperty (button, disabledKey, -1));

            if (icon != nullptr)
                icon->drawWithin (g, segment.withSizeKeepingCentre (20, 20).toFloat(), juce::RectanglePlacement::centred, 1.0f);
            // Icon segments draw no text.
            return;
        }

        g.setFont (getLabelsMButtonsFont());
        g.setColour (selected ? colors::sidebarBlue : colors::greyLinesButtons.withMultipliedAlpha (frameworkEnabled ? 1.0f : 0.3f));
        // The left half shows the off text and the right half the on text, matching which segment
        // each state selects.
        g.drawText (left ? zod::gui::getButtonTextOff (&button) : zod::gui::getButtonTextOn (&button), segment,
                    juce::Justification::centred, false);
    };

    // The selected segment goes last, so its outline lies over the shared edge.
    drawSegment (on);
    drawSegment (! on);
}

// Radio-style row: a 20-px circle, then the label. When the button is narrower than 20, the circle
// is centred on the narrower slot and overhangs left by half the difference.
void CreativeLookAndFeel::drawPresetWindowToggle (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto b = button.getLocalBounds();
    const bool on = button.getToggleState();
    const int s = juce::jmin (b.getWidth(), 20);
    const int gap = juce::jmin (b.getWidth() - s, 6);
    const juce::Rectangle<float> box ((float) b.getX() - (float) (20 - s) / 2.0f,
                                      (float) (b.getY() + (b.getHeight() - 20) / 2), 20.0f, 20.0f);

    g.setColour (on ? colors::sidebarBlue : colors::mainControl);
    // An 18-px ring inset 1 px, with a 12-px dot inset 4 px when on.
    g.drawEllipse (box.getX() + 1.0f, box.getY() + 1.0f, 18.0f, 18.0f, 1.0f);
    if (on)
        g.fillEllipse (box.getX() + 4.0f, box.getY() + 4.0f, 12.0f, 12.0f);

    g.setFont (getLabelsFont());
    // The label is full white when on and 0.65 when off.
    g.setColour (lnf::whiteAt (on ? 1.0f : 0.65f));
    g.drawText (button.getButtonText(), b.getX() + s + gap, b.getY(), b.getWidth() - s - gap, b.getHeight(),
                juce::Justification::centredLeft, false);
}

// Draws a clipped rounded outline behind the icon toggle. Its open side follows the shown state.
void CreativeLookAndFeel::drawDrawRecordButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto b = button.getLocalBounds();
    const bool shownOn = button.getToggleState() != down;
    {
        // The saved state is restored at the block's end, so the icon below is drawn without the
        // exclusion.
        juce::Graphics::ScopedSaveState state (g);
        // For a 100-px button, cut = 64 and rest = 36. When shown on, x 64..100 is clipped so the
        // outline covers 0..64; when off, 0..36 is clipped and it covers 36..100.
        const int cut = (int) ((float) b.getWidth() * 0.5f) + 14;
        const int rest = juce::jmax (b.getWidth() - cut, 0);
        // The outline shows on the side of the state shown: the left part while on.
        g.excludeClipRegion (shownOn ? juce::Rectangle<int> (b.getX() + cut, b.getY(), rest, b.getHeight())
                                     : juce::Rectangle<int> (b.getX(), b.getY(), rest, b.getHeight()));
        const float h = (float) juce::jmax (juce::jmax (b.getHeight() - 3, 0) - drawRecordFreeBottom, 0);
        g.setColour (colors::transparentGreyLines);
        g.drawRoundedRectangle ((float) b.getX() + 1.5f, (float) b.getY() + 1.5f, (float) juce::jmax (b.getWidth() - 3, 0), h,
                                20.0f, 1.0f);
    }
    drawToggleButtonUsingDrawables (g, button, highlighted, down);
}

// A 24-px disc labelled with the component name, not the button text. It is filled with dark text
// when on or hovered, and only outlined otherwise.
void CreativeLookAndFeel::drawDelayButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto b = button.getLocalBounds();
    const bool on = button.getToggleState();
    const auto tc = button.findColour (juce::ToggleButton::textColourId);
    const juce::Rectangle<int> box (b.getX() + (b.getWidth() - delayButtonDiameter) / 2,
                                    b.getY() + (b.getHeight() - delayButtonDiameter) / 2, delayButtonDiameter, delayButtonDiameter);

    // A hovered but off button fills at 0.85 alpha, so hover stays distinguishable from on.
    g.setColour (tc.withAlpha (highlighted && ! on ? 0.85f : 1.0f));
    if (on || highlighted)
    {
        g.fillEllipse (box.toFloat());
        g.setColour (litDelayButtonText);
    }
    else
    {
        g.drawEllipse (box.toFloat(), 1.0f);
        g.setColour (tc);
    }
    g.setFont (getLabelsMButtonsFont());
    // The last argument allows an ellipsis when the name is wider than the 24-px disc.
    g.drawText (button.getName(), box, juce::Justification::centred, true);
}

// Picks one drawable from the state properties and draws it in the button. The disabled icon is
// used only if set. A disabled button without one falls through to the state rules.
void CreativeLookAndFeel::drawToggleButtonUsingDrawables (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto icon = [this, &button] (const juce::Identifier& key) { return getDrawable (lnf::intProperty (button, key, -1)); };
    auto* defaultIcon = icon (sDrawableDefaultIdentifier);
    auto* onIcon = icon (sDrawableOnIdentifier);
    auto* hoverIcon = icon (sDrawableHoverIdentifier);
    auto* onHoverIcon = icon (sDrawableOnHoverIdentifier);
    auto* disabledIcon = icon (sDrawableDisabledIdentifier);

    const bool shownOn = button.getToggleState() != down;
    const bool hoverOnly = highlighted && ! down;
    const auto firstOf = [] (std::initializer_list<juce::Drawable*> candidates) -> juce::Drawable*
    {
        for (auto* d : candidates)
            if (d != nullptr)
                return d;
        return nullptr;
    };

    juce::Drawable* chosen = nullptr;
    // Each state falls back toward the default icon. On-and-hovered, for example, tries on-hover,
    // then hover, then on, then default.
    if (disabledIcon != nullptr && ! button.isEnabled())
        chosen = disabledIcon;
    else if (shownOn && hoverOnly)
        chosen = firstOf ({ onHoverIcon, hoverIcon, onIcon, defaultIcon });
    else if (shownOn)
        chosen = firstOf ({ onIcon, defaultIcon });
    else if (hoverOnly)
        chosen = firstOf ({ hoverIcon, defaultIcon });
    else
        chosen = defaultIcon;

    // Nothing is drawn when no candidate resolves.
    if (chosen == nullptr)
        return;

    // A missing or non-positive scale means 1.
    auto scale = (float) lnf::numberProperty (button, zod::gui::sScaleFactorIdentifier, -1.0);
    if (scale <= 0.0f)
        scale = 1.0f;
    int placement = lnf::intProperty (button, zod::gui::sPlacementIdentifier, -1);
    if (placement == -1)
        placement = iconToggleDefaultPlacement;

    const auto bounds = button.getLocalBounds().toFloat();
    auto area = bounds;
    const auto floatWidth = lnf::numberProperty (button, zod::gui::sFloatWidthIdentifier, -1.0);
    const auto floatHeight = lnf::numberProperty (button, zod::gui::sFloatHeightIdentifier, -1.0);
    // The explicit size applies only when both width and height are set, centred in the button.
    if (floatWidth != -1.0 && floatHeight != -1.0)
        area = bounds.withSizeKeepingCentre ((float) floatWidth, (float) floatHeight);
    // Scaling is about the button's centre, so a scale of 0.5 yields a half-size area around the
    // same centre.
    area = area.transformedBy (juce::AffineTransform::scale (scale, scale, bounds.getCentreX(), bounds.getCentreY()));

    chosen->drawWithin (g, area, juce::RectanglePlacement (placement), 1.0f);
}

// Default toggle: an optional title, an optional rounded border, and centred text.
void CreativeLookAndFeel::drawNormalToggle (juce::Graphics& g, juce::ToggleButton& button)
{
    auto area = button.getLocalBounds();
    if (lnf::flag (button, zod::gui::sDisplayNameIdentifier))
    {
        drawComponentTitle (g, &button, area, {}, false);
        area = area.reduced (2);
    }

    const bool on = button.getToggleState();
    const bool enabled = isEnabledForDrawing (button);
    const bool textOnOff = lnf::flag (button, zod::gui::sTextOnOffIdentifier);
    const bool action = lnf::flag (button, zod::gui::sActionButtonIdentifier);

    auto text = button.getButtonText();
    if (textOnOff)
    {
        text = on ? zod::gui::getButtonTextOn (&button) : zod::gui::getButtonTextOff (&button);
        // An empty on/off text falls back to "On" or "Off".
        if (text.isEmpty())
            text = on ? "On" : "Off";
    }

    // A border appears for on/off-text, on or action buttons, or when borders are requested. It is
    // blue only for action buttons.
    if (textOnOff || on || action || lnf::flag (button, zod::gui::sBordersIdentifier))
    {
        g.setColour (action ? colors::sidebarBlue : colors::transparentGreyLines);
        g.drawRoundedRectangle ((float) area.getX() + 1.0f, (float) area.getY() + 1.0f, (float) juce::jmax (area.getWidth() - 2, 0),
                                (float) juce::jmax (area.getHeight() - 2, 0), area.getHeight() < 30 ? 14.0f : 20.0f, 1.0f);
    }

    // Text is blue when enabled and on, on/off-text or action. Otherwise it is grey, at 30% alpha
    // when disabled.
    g.setColour (enabled && (on || textOnOff || action) ? colors::sidebarBlue
                                                        : colors::greyLinesButtons.withMultipliedAlpha (enabled ? 1.0f : 0.3f));
    g.setFont (getLabelsFont());
    g.drawText (text, area, juce::Justification::centred, false);
}

void CreativeLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // The "6" button is a plain disc.
    if (button.getButtonText() == "6")
    {
        const auto b = button.getLocalBounds().toFloat();
        g.setColour (button.findColour (juce::TextButton::buttonColourId));
        g.fillEllipse (b);
        g.setColour (juce::Colours::black);
        g.drawEllipse (b, 2.0f);
        return;
    }
    // All other text buttons keep the LookAndFeel_V2 text.
    juce::LookAndFeel_V2::drawButtonText (g, button, highlighted, down);
}

// Draws the image scaled about its own centre and moved onto the button's centre. The image is
// painted at imageOpacity unless the overlay is opaque. The overlay then tints the image's alpha
// shape unless it is fully transparent, so a semi-transparent overlay does both.
void CreativeLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int, int, int, int,
                                           const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    if (image == nullptr || ! image->isValid())
        return;

    // Every image button of the editor sets "ScaleFactor"; without one the image keeps its size.
    auto scale = (float) lnf::numberProperty (button, zod::gui::sScaleFactorIdentifier, 1.0);
    if (scale <= 0.0f)
        scale = 1.0f;

    const auto b = button.getLocalBounds();
    const auto i = image->getBounds();
    // Scaled about its own centre, then centred on the button.
    const auto transform = juce::AffineTransform::scale (scale, scale, (float) (i.getX() + i.getWidth() / 2), (float) (i.getY() + i.getHeight() / 2))
                               .translated ((float) (b.getX() + b.getWidth() / 2 - i.getX() - i.getWidth() / 2),
                                            (float) (b.getY() + b.getHeight() / 2 - i.getY() - i.getHeight() / 2));

    if (! overlayColour.isOpaque())
    {
        g.setOpacity (imageOpacity);
        g.drawImageTransformed (*image, transform, false);
    }
    if (! overlayColour.isTransparent())
    {
        g.setColour (overlayColour);
        g.drawImageTransformed (*image, transform, true);
    }
}
