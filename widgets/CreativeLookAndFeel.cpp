/*
 * Sets up the editor's look-and-feel: the constructor applies a fixed colour table, and the
 * helpers here read tags from a component's properties to pick icons, test enablement, classify
 * rotary sliders and split slider value text into number and unit. Titles are drawn in a strip cut
 * from the bottom of the caller's area, so the caller lays out the rest of the widget in what is
 * left. The icons come through the drawable holder given at construction, which may be null.
 */
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "widgets/Fonts.h"
#include "widgets/LookAndFeelDrawing.h"

namespace
{
// Title strips.
constexpr int titleStripHeight = 16;
// Opacity of the title text when either enabled test fails.
constexpr float disabledTitleAlpha = 0.3f;
constexpr float smallTitlePointHeight = 10.0f;
// Centred, never resized.
const juce::RectanglePlacement numberIconPlacement { juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize };

// Used only for small title strips; full-size strips use getLabelsFont().
juce::Font smallTitleFont()
{
    return getInterMedium().withPointHeight (smallTitlePointHeight).withExtraKerningFactor (labelsKerning);
}

// Colour scheme set by the constructor, in this order.
struct SchemeColour
{
    int id;
    juce::Colour colour;
};

// Builds a fresh table on each call; the constructor reads it once. The default-constructed
// juce::Colour is fully transparent black.
std::vector<SchemeColour> colourScheme()
{
    const juce::Colour transparent;
    return {
        { juce::Label::textColourId, colors::greyLinesButtons },
        { juce::ComboBox::backgroundColourId, colors::white },
        { juce::ComboBox::outlineColourId, colors::greyLinesButtons },
        { juce::ComboBox::textColourId, colors::mainControl },
        { juce::ComboBox::arrowColourId, colors::mainControl },
        { juce::PopupMenu::backgroundColourId, transparent },
        { juce::PopupMenu::textColourId, colors::mainControl },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white },
        { juce::PopupMenu::highlightedTextColourId, colors::sidebarBlue },
        { juce::Slider::backgroundColourId, juce::Colours::lightgrey },
        { juce::Slider::thumbColourId, colors::sidebarBlue },
        { juce::Slider::rotarySliderFillColourId, colors::sidebarBlue },
        { juce::Slider::rotarySliderOutlineColourId, lnf::whiteAt (0.3f) },
        { juce::Slider::textBoxOutlineColourId, transparent },
        { juce::Slider::textBoxBackgroundColourId, transparent },
        { juce::Slider::textBoxTextColourId, colors::mainControl },
        { juce::Slider::textBoxHighlightColourId, lnf::whiteAt (0.5f) },
        { juce::TextButton::buttonColourId, colors::greyLinesButtons },
        { juce::TextButton::textColourOnId, juce::Colours::black },
        { juce::TextButton::textColourOffId, juce::Colours::black },
        { juce::ToggleButton::tickColourId, colors::sidebarBlue },
        { juce::ToggleButton::tickDisabledColourId, colors::lightGrey },
        { juce::ToggleButton::textColourId, colors::greyLinesButtons },
        { juce::DrawableButton::backgroundColourId, transparent },
        { juce::DrawableButton::backgroundOnColourId, transparent },
        { juce::ListBox::backgroundColourId, transparent },
        { juce::ScrollBar::backgroundColourId, transparent },
        { juce::ScrollBar::thumbColourId, lnf::whiteAt (0.4f) },
        { juce::ScrollBar::trackColourId, transparent },
        { juce::TextEditor::textColourId, colors::mainControl },
        { juce::TextEditor::highlightedTextColourId, lnf::whiteAt (0.5f) },
        { juce::TextEditor::outlineColourId, transparent },
        { juce::TextEditor::focusedOutlineColourId, transparent },
        { juce::TextEditor::highlightColourId, colors::mainControl },
        { juce::CaretComponent::caretColourId, lnf::whiteAt (0.65f) },
        { juce::BubbleComponent::backgroundColourId, colors::white },
        { juce::BubbleComponent::outlineColourId, colors::greyLinesButtons },
        { juce::TooltipWindow::outlineColourId, colors::greyLinesButtons },
        { juce::TooltipWindow::textColourId, colors::mainControl },
        { juce::TooltipWindow::backgroundColourId, colors::white },
    };
}
} // namespace

//==============================================================================
int getEnumDrawableDefault (juce::Component& component, DrawableHolder::DrawableNames)
{
    // A component without the property yields -1. The second argument is not used.
    return (int) component.getProperties().getWithDefault (sDrawableDefaultIdentifier, -1);
}

juce::Drawable* getDrawableLeftDefault (juce::Component& component, DrawableHolder& holder)
{
    // An untagged component passes -1 to the holder.
    return holder.getDrawable ((int) component.getProperties().getWithDefault (sDrawableLeftDefaultIdentifier, -1));
}

//==============================================================================
CreativeLookAndFeel::CreativeLookAndFeel (DrawableHolder* holder) : drawableHolder (holder)
{
    // Each entry overrides the LookAndFeel_V4 default for that colour id.
    for (const auto& entry : colourScheme())
        setColour (entry.id, entry.colour);
}

CreativeLookAndFeel::~CreativeLookAndFeel() = default;

bool CreativeLookAndFeel::isEnabledForDrawing (juce::Component& component)
{
    // A component counts as enabled only if both its own flag and its "Enabled" property allow it.
    return component.isEnabled() && zod::gui::isEnabled (component);
}

bool CreativeLookAndFeel::isMainRotarySlider (const juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    // Missing tags count as false, so a plain rotary slider is a main rotary.
    return slider.isRotary()
           && ! (bool) properties.getWithDefault (zod::gui::sTextRotarySliderIdentifier, false)
           && ! (bool) properties.getWithDefault (sModulationTextRotarySliderIdentifier, false);
}

std::pair<juce::String, juce::String> CreativeLookAndFeel::splitValueAndUnit (const juce::String& valueText)
{
    // Spaces go first, so "2.5 kHz" becomes "2.5kHz" before any unit is matched.
    auto number = valueText.removeCharacters (" ");
    juce::String unit;
    // Every character of a matching unit goes, wherever it stands; the last match names the unit.
    for (const char* u : { "kHz", "Hz", "db" })
        if (number.contains (u))
        {
            // For "12.5kHz", "kHz" matches and its k, H and z are removed, leaving "12.5". "Hz"
            // then no longer matches, so the unit stays "kHz". For "440Hz", only "Hz" matches.
            number = number.removeCharacters (u);
            unit = u;
        }
    return { number, unit };
}

juce::Drawable* CreativeLookAndFeel::getDrawable (int index) const noexcept
{
    // With no holder every lookup gives null, and the callers skip drawing the icon.
    return drawableHolder != nullptr ? drawableHolder->getDrawable (index) : nullptr;
}

void CreativeLookAndFeel::drawComponentTitleExternal (juce::Graphics& g, juce::Component* component,
                                                      juce::Rectangle<int>& area, const juce::String& title, bool small)
{
    // A null component is drawn at full opacity.
    const float alpha = component == nullptr || isEnabledForDrawing (*component) ? 1.0f : disabledTitleAlpha;
    // `area` is taken by reference, so the caller keeps only the part above this strip.
    const auto strip = area.removeFromBottom (small ? lnf::smallTitleStripHeight : titleStripHeight);
    // The component's name is used only when the title is empty and a component is given;
    // otherwise the title is used as it is, even when empty.
    const auto text = title.isNotEmpty() || component == nullptr ? title : component->getName();

    g.setColour (colors::greyLinesButtons.withMultipliedAlpha (alpha));
    g.setFont (small ? smallTitleFont() : getLabelsFont());
    // Drawn without ellipsis, so a title too wide for the strip is not shortened with dots.
    g.drawText (text, strip, juce::Justification::centred, false);
}

void CreativeLookAndFeel::drawComponentTitle (juce::Graphics& g, juce::Component* component,
                                              juce::Rectangle<int>& area, const juce::String& title, bool small)
{
    // Only the exact title "Number" takes the icon path.
    if (title != "Number")
    {
        drawComponentTitleExternal (g, component, area, title, small);
        return;
    }

    // The strip is removed even when no icon exists, so `area` shrinks the same way as on the text
    // path. The icon is never dimmed for a disabled component.
    const auto strip = area.removeFromBottom (small ? lnf::smallTitleStripHeight : titleStripHeight);
    // The icon is centred in the strip at its own size and is never scaled to fit.
    if (auto* icon = getDrawable (DrawableHolder::numberLabel))
        icon->drawWithin (g, strip.toFloat(), numberIconPlacement, 1.0f);
}
