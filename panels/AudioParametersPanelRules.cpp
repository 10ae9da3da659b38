// How the delay and reverb controls follow their switches: which of the controls that share a
// cell is shown, which are drawn enabled, which modulation destinations are enabled, and how the
// delay times are converted when sync is switched.

#include "panels/AudioParametersPanel.h"

#include "plugin/PluginProcessor.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_gui/MappingMatrixGui.h"
#include "panels/SyncTimeConversion.h"

namespace
{
bool isOn (juce::Button& button) { return button.getToggleState(); }
} // namespace

void AudioParametersPanel::setDrawnEnabled (juce::Component& component, bool on)
{
    component.getProperties().set (zod::gui::sEnabledIdentifier, on);
    component.repaint();
}

void AudioParametersPanel::setDestinationEnabled (juce::Slider& slider, bool on)
{
    if (mappingMatrix == nullptr)
        return;

    // The component ID is the destination number plus one; anything else names no destination.
    const auto id = slider.getComponentID();
    if (id.isEmpty() || ! id.containsOnly ("0123456789") || id.length() > 9)
        return;
    const int destination = id.getIntValue() - 1;
    if (destination < 0 || destination >= mappingMatrix->assignGuis.size())
        return;

    mappingMatrix->setParameterEnabled (destination, on);
}

bool AudioParametersPanel::isDelayOn (const Delay& delay) const
{
    return isOn (generalButton (general::delayBypass)) && isOn (*delay.gui.buttonWidgets[delay::individualBypass]);
}

bool AudioParametersPanel::isReverbOn() const
{
    return isOn (generalButton (general::reverbBypass));
}

//==============================================================================
void AudioParametersPanel::updateTimeControls (const Delay& delay, bool visibilityToo)
{
    auto& s = delay.gui.sliderWidgets;
    const bool sync = isOn (*delay.gui.buttonWidgets[delay::sync]);
    const bool link = isOn (*delay.gui.buttonWidgets[delay::linkTime]);

    if (visibilityToo)
    {
        // With linked times the right time's cell shows the stereo offset.
        s[delay::timeLeftSync]->setVisible (sync);
        s[delay::timeRightSync]->setVisible (sync && ! link);
        s[delay::timeLeft]->setVisible (! sync);
        s[delay::timeRight]->setVisible (! sync && ! link);
        s[delay::timeOffset]->setVisible (link);
    }

    const bool en = isDelayOn (delay);
    setDestinationEnabled (*s[delay::timeLeftSync], en && sync);
    setDestinationEnabled (*s[delay::timeRightSync], en && sync && ! link);
    setDestinationEnabled (*s[delay::timeLeft], en && ! sync);
    setDestinationEnabled (*s[delay::timeRight], en && ! sync && ! link);
    setDestinationEnabled (*s[delay::timeOffset], en && link);
}

void AudioParametersPanel::updateFeedbackLink (const Delay& delay, bool visibilityToo)
{
    auto& right = *delay.gui.sliderWidgets[delay::feedbackRight];
    const bool linked = isOn (*delay.gui.buttonWidgets[delay::linkFeedback]);

    if (visibilityToo)
    {
        right.setVisible (! linked);
        delay.linkedFeedback.setVisible (linked);
    }

    setDestinationEnabled (right, isDelayOn (delay) && ! linked);
}

void AudioParametersPanel::updateDryWetLink (const Delay& delay, bool visibilityToo)
{
    auto& s = delay.gui.sliderWidgets;
    const bool linked = isOn (*delay.gui.buttonWidgets[delay::linkDryWet]);

    if (visibilityToo)
    {
        s[delay::dry]->setVisible (! linked);
        s[delay::wet]->setVisible (! linked);
        s[delay::mix]->setVisible (linked);
        s[delay::gain]->setVisible (linked);
    }

    const bool en = isDelayOn (delay);
    setDestinationEnabled (*s[delay::dry], en && ! linked);
    setDestinationEnabled (*s[delay::wet], en && ! linked);
    setDestinationEnabled (*s[delay::mix], en && linked);
    setDestinationEnabled (*s[delay::gain], en && linked);
}

void AudioParametersPanel::switchSyncMode (const Delay& delay)
{
    updateTimeControls (delay, true);

    // Only the user's own switch converts the times. A change that comes through the parameter
    // tree (automation, a preset, a restored state) brings its own times, which stay as they are.
    if (delay.syncSwitch == nullptr || ! delay.syncSwitch->takeUserSwitch())
        return;

    auto* processor = getKinoraAudioProcessor (parameters);
    if (processor == nullptr)
        return;
    const double bpm = processor->bpm.load();

    auto& s = delay.gui.sliderWidgets;
    const bool sync = isOn (*delay.gui.buttonWidgets[delay::sync]);
    const bool linked = isOn (*delay.gui.buttonWidgets[delay::linkTime]);

    const auto convert = [bpm, sync] (juce::Slider& ms, juce::Slider& division)
    {
        if (sync)
        {
            if (const auto index = sync_time::convertMsToSyncTime (ms.getValue(), bpm))
                division.setValue (*index, juce::sendNotificationAsync);
        }
        else if (const auto length = sync_time::convertSyncTimeToMs (division.getValue(), bpm))
            ms.setValue (*length, juce::sendNotificationAsync);
    };

    convert (*s[delay::timeLeft], *s[delay::timeLeftSync]);
    if (! linked)
        convert (*s[delay::timeRight], *s[delay::timeRightSync]);
}

void AudioParametersPanel::updateDelayEnablement (const Delay& delay)
{
    const bool en = isDelayOn (delay);
    auto& gui = delay.gui;
    auto* onSwitch = gui.buttonWidgets[delay::individualBypass];

    for (auto* widget : gui.widgets)
        if (widget != onSwitch)
            setDrawnEnabled (*widget, en);

    for (int i = delay::individualBypass + 1; i < delay::numBooleans; ++i)
        gui.buttonWidgets[i]->setEnabled (en);

    for (auto* slider : gui.sliderWidgets)
        setDestinationEnabled (*slider, en);

    // The controls that share cells take the destinations of what they show.
    updateTimeControls (delay, false);
    updateFeedbackLink (delay, false);
    updateDryWetLink (delay, false);

    // A switched-off delay's frequency slider stays closed; its icon keeps taking clicks.
    delay.frequency.hoverGroup.enabled = en;
    setDrawnEnabled (delay.frequency.crossoverButton, en);

    setDrawnEnabled (delay.linkedFeedback, en);

    // The delay's own switch still takes clicks while the General one is off.
    setDrawnEnabled (*onSwitch, isOn (generalButton (general::delayBypass)));
}

void AudioParametersPanel::updateRepitchControls (const Delay& delay)
{
    // Follows the re-pitch switch alone, whether the delay is on or not.
    const bool repitch = isOn (*delay.gui.buttonWidgets[delay::repitch]);
    for (int i : { delay::modRate, delay::modDepth })
    {
        auto& slider = *delay.gui.sliderWidgets[i];
        setDrawnEnabled (slider, repitch);
        setDestinationEnabled (slider, repitch);
    }
}

//==============================================================================
void AudioParametersPanel::updateReverbLink()
{
    auto& s = reverbGui.sliderWidgets;
    const bool on = isReverbOn();
    const bool linked = isOn (*reverbGui.buttonWidgets[reverb::linkDryWet]);

    setDestinationEnabled (*s[reverb::dry], on && ! linked);
    setDestinationEnabled (*s[reverb::wet], on && ! linked);
    setDestinationEnabled (*s[reverb::mix], on && linked);
    setDestinationEnabled (*s[reverb::gain], on && linked);

    s[reverb::dry]->setVisible (! linked);
    s[reverb::wet]->setVisible (! linked);
    s[reverb::gain]->setVisible (linked);
    s[reverb::mix]->setVisible (linked);
}

void AudioParametersPanel::updateReverbEnablement()
{
    const bool on = isReverbOn();

    for (auto* widget : reverbGui.widgets)
        setDrawnEnabled (*widget, on);
    for (auto* toggle : reverbGui.buttonWidgets)
        toggle->setEnabled (on);
    for (auto* slider : reverbGui.sliderWidgets)
        setDestinationEnabled (*slider, on);

    reverbFrequency.crossoverButton.setEnabled (on);
    reverbFrequency.hoverGroup.enabled = on;

    updateReverbLink();
}
