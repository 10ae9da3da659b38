/*
 * Builds a hexagon spoke from the stacked idle and channel sliders plus a display slider that
 * repaints only around its moving handle. VirodudiSlider adopts both given sliders as children and
 * tags all three with the hexagon flag and its index. It routes forwarded mouse events so that
 * presses in the wedge hit zone drive the idle slider, whose value changes reach the display
 * slider and the engine channel. ChannelDisplaySlider installs a cached image whose invalidateAll
 * narrows a value-driven whole repaint. This works only because showValue raises showingValue just
 * around its setValue call.
 */
#include "hexagon/VirodudiSlider.h"

#include "engine/KinoraProcessor.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "plugin/PluginProcessor.h"
#include "widgets/CreativeLookAndFeel.h"

namespace
{
void setFlag (juce::Component& c, const juce::Identifier& key, bool value)
{
    c.getProperties().set (key, value);
}

void setUpValueSlider (juce::Slider& s)
{
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    // An interval of 0 lets the value move continuously across 0..1.
    s.setRange (0.0, 1.0, 0.0);
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    s.setColour (juce::Slider::backgroundColourId, VirodudiSlider::channelBackground);
}
} // namespace

//==============================================================================
class ChannelDisplaySlider::HandleRepaints : public juce::CachedComponentImage
{
public:
    explicit HandleRepaints (ChannelDisplaySlider& s) : slider (s) {}

    // The whole slider is painted directly each time, so nothing is actually cached; the class
    // only intercepts invalidation.
    void paint (juce::Graphics& g) override { slider.paintEntireComponent (g, false); }
    // Returning false drops the whole-component repaint, after repaintHandleOnly has already asked
    // for a smaller area. Returning true lets the whole repaint go ahead.
    bool invalidateAll() override { return slider.repaintHandleOnly(); }
    // Area repaints, including the narrowed one, go through unchanged.
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

private:
    ChannelDisplaySlider& slider;
};

ChannelDisplaySlider::ChannelDisplaySlider()
{
    setCachedComponentImage (new HandleRepaints (*this));
}

bool ChannelDisplaySlider::showValue (double value)
{
    // Moved by hand since (a drag in select mode): whatever comes next is shown.
    if ((float) getValue() != shown.get())
        shown.forget();

    // When update declines the value, the handle need not move, and nothing is set or repainted.
    if (! shown.update ((float) value))
        return false;

    // The old position is recorded before setValue so the repaint can cover both places.
    // showingValue is true only during setValue, so only that repaint is narrowed.
    shownPosition = getPositionOfValue (getValue());
    const juce::ScopedValueSetter<bool> showing (showingValue, true);
    setValue (shown.get(), juce::dontSendNotification);
    return true;
}

bool ChannelDisplaySlider::repaintHandleOnly()
{
    // Repaints not started by showValue, or on a vertical slider, stay whole. Clearing the flag
    // limits the narrowing to the first whole repaint.
    if (! showingValue || ! isHorizontal())
        return true;
    showingValue = false;

    // The handle is a disc on the track, across the middle of the slider: a box around both its
    // places, with its outline and smoothing, covers it and the stretch of track under it.
    const auto now = getPositionOfValue (getValue());
    const auto reach = CreativeLookAndFeel::linearThumbDiameter * 0.5f + 3.0f;
    const auto middle = (float) getHeight() * 0.5f;
    // With a reach of, say, 10 on a slider 20 high, a move from x 40 to 50 repaints x 30..60 and y
    // 0..20.
    repaint (juce::Rectangle<float>::leftTopRightBottom (juce::jmin (shownPosition, now) - reach, middle - reach,
                                                         juce::jmax (shownPosition, now) + reach, middle + reach)
                 .getSmallestIntegerContainer());
    return false;
}

//==============================================================================
VirodudiSlider::VirodudiSlider (juce::Slider* idle, juce::Slider* channel, int i, juce::AudioProcessorValueTreeState& state)
    : idleSlider (idle), valueTreeState (state), index (i), channelSlider (channel)
{
    // Both slider pointers must be non-null; the destructor dereferences them.
    jassert (idleSlider != nullptr && channelSlider != nullptr);
    // The page forwards mouse events to this component instead of clicks landing on it.
    setInterceptsMouseClicks (false, false);

    addAndMakeVisible (idleSlider);
    addAndMakeVisible (channelSlider);
    addAndMakeVisible (displaySlider);

    for (auto* s : std::initializer_list<juce::Slider*> { idleSlider, channelSlider, &displaySlider })
    {
        setFlag (*s, sHexagonSliderIdentifier, true);
        // All three sliders share the spoke's index as their component ID.
        s->setComponentID (juce::String (index));
    }

    idleSlider->setSliderStyle (juce::Slider::LinearHorizontal);
    idleSlider->setAlwaysOnTop (true);
    idleSlider->setColour (juce::Slider::backgroundColourId, idleBackground);
    setUpValueSlider (*channelSlider);
    setUpValueSlider (displaySlider);

    // Every idle value change goes through writeChannel, which ignores it while the sliders are
    // inactive.
    idleSlider->onValueChange = [this] { writeChannel(); };
}

VirodudiSlider::~VirodudiSlider()
{
    // The idle and channel sliders outlive the spoke: drop the callback and release them.
    idleSlider->onValueChange = nullptr;
    // Removing the children only detaches them; deleting them is left to their owner.
    removeChildComponent (idleSlider);
    removeChildComponent (channelSlider);
}

void VirodudiSlider::writeChannel()
{
    if (! slidersActive)
        return;

    const auto value = idleSlider->getValue();
    // The display follows the drag asynchronously, and the engine channel gets the same value as a
    // float.
    displaySlider.setValue (value, juce::sendNotificationAsync);
    if (auto* processor = getKinoraAudioProcessor (valueTreeState))
        if (processor->kinoraProcessor != nullptr)
            processor->kinoraProcessor->setChannelValue (index, (float) value);
}

void VirodudiSlider::setActive (bool active)
{
    // The previous state is read from the idle slider alone, because all three sliders are set
    // together.
    const bool previous = idleSlider->getProperties().getWithDefault (zod::gui::sActiveIdentifier, false);
    for (auto* s : std::initializer_list<juce::Slider*> { idleSlider, channelSlider, &displaySlider })
        setFlag (*s, zod::gui::sActiveIdentifier, active);

    // The refresh tick calls this on every tick, so repainting only on a change avoids redrawing
    // three sliders each time.
    if (active != previous)
        for (auto* s : std::initializer_list<juce::Slider*> { idleSlider, channelSlider, &displaySlider })
            s->repaint();
}

void VirodudiSlider::shouldDisplayTrack (bool display)
{
    // The property stores the inverse, "should not display", on the channel and display sliders
    // only.
    setFlag (*channelSlider, zod::gui::sShouldNotDisplayTrackIdentifier, ! display);
    setFlag (displaySlider, zod::gui::sShouldNotDisplayTrackIdentifier, ! display);
}

bool VirodudiSlider::isInHitZone (juce::Point<float> p) const
{
    const auto b = getLocalBounds().toFloat();
    // The bounds test is half-open: points on the right or bottom edge are outside.
    if (p.x < b.getX() || p.x >= b.getRight() || p.y < b.getY() || p.y >= b.getBottom())
        return false;

    // In a rectangle 40 high, (10, 5) lies under the top triangle's hypotenuse (y = 20 − x/10) and
    // is rejected, while (190, 15) clears both triangles and is accepted.
    return ! bottomTriangle.contains (p) && ! topTriangle.contains (p);
}

void VirodudiSlider::resized()
{
    for (auto* s : std::initializer_list<juce::Slider*> { idleSlider, channelSlider, &displaySlider })
        s->setBounds (getLocalBounds());

    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    juce::ignoreUnused (w);
    bottomTriangle.clear();
    // Each triangle is wedgeLength wide and half the height tall, cut from the left end's corners.
    bottomTriangle.addTriangle (x, y + h, x + wedgeLength, y + h, x, y + 0.5f * h);
    topTriangle.clear();
    topTriangle.addTriangle (x, y, x + wedgeLength, y, x, y + 0.5f * h);
}

void VirodudiSlider::showOnlyIdleSlider()
{
    idleSlider->setVisible (true);
    channelSlider->setVisible (false);
    displaySlider.setVisible (false);
}

void VirodudiSlider::mouseDown (const juce::MouseEvent& e)
{
    const auto e2 = e.getEventRelativeTo (idleSlider);
    // The idle slider gets the press in its own coordinates; a press outside the zone or while
    // inactive only hides it.
    if (slidersActive && isInHitZone (e2.position))
    {
        showOnlyIdleSlider();
        idleSlider->mouseDown (e2);
        return;
    }
    idleSlider->setVisible (false);
}

void VirodudiSlider::mouseDrag (const juce::MouseEvent& e)
{
    const auto e2 = e.getEventRelativeTo (idleSlider);
    // The test uses the press position, so a drag started in the zone continues wherever the
    // pointer goes.
    if (! slidersActive || ! isInHitZone (e2.mouseDownPosition))
        return;

    showOnlyIdleSlider();
    idleSlider->mouseDrag (e2);
}

void VirodudiSlider::mouseUp (const juce::MouseEvent& e)
{
    const auto e2 = e.getEventRelativeTo (idleSlider);
    if (slidersActive && isInHitZone (e2.mouseDownPosition))
        idleSlider->mouseUp (e2);

    // After every release, whatever it hit, only the display slider shows.
    idleSlider->setVisible (false);
    channelSlider->setVisible (false);
    displaySlider.setVisible (true);
}
