#pragma once

// Builds the widgets of one parameter section and binds each to its host parameter or
// non-automatable value. Panels own a builder, reach the control of enum entry i as element i
// of the matching array, and do all layout and styling themselves.

#include <JuceHeader.h>
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_gui/DeferredButtonAttachment.h"
#include "framework/zod_gui/ParameterAttachments.h"
#include "framework/zod_parameters/MomentaryButton.h"
#include "framework/zod_parameters/NonAudioParameters.h"
#include "framework/zod_parameters/ParameterDescriptors.h"
#include "framework/zod_parameters/TypedValue.h"

#include <vector>

namespace zod::parameters
{
template <typename T>
class ProcessorDescriptorGui
{
public:
    using SliderAttachment = zod::gui::SliderAttachment;
    using ButtonAttachment = zod::gui::ButtonAttachment;
    using ComboBoxAttachment = zod::gui::ComboBoxAttachment;

    /** `instanceSuffix` spells the instance the catalogue published: the decimal instance number
        for sections published with index suffixes, empty otherwise. A null parent builds and
        attaches the widgets without adding them anywhere. */
    ProcessorDescriptorGui (const T& descriptor,
                            juce::AudioProcessorValueTreeState& parameters,
                            juce::Component* parent,
                            const juce::String& instanceSuffix)
    {
        const ProcessorDescriptor& section = descriptor;
        const auto& group = section.groupAttributes;
        const juce::String prefix = group.prefixIds ? group.groupId : juce::String();
        const int instance = instanceSuffix.isEmpty() ? 0 : instanceSuffix.getIntValue();
        const auto fullId = [&] (const juce::String& id) { return prefix + id + instanceSuffix; };

        const std::vector<int>* modulationRow = nullptr;
        if (instance >= 0 && (size_t) instance < section.modulationIndices.size())
            modulationRow = &section.modulationIndices[(size_t) instance];

        for (size_t i = 0; i < section.sliders.size(); ++i)
        {
            const auto& s = section.sliders[i];
            auto* slider = s.createSlider ? s.createSlider() : nullptr;
            if (slider == nullptr)
                slider = new juce::Slider();
            sliderWidgets.add (slider);

            slider->setName (s.shortName);
            slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 50, 15);
            slider->setTextValueSuffix (" " + s.attributes.getAudioProcessorParameterWithIDAttributes().getLabel());
            slider->getProperties().set (zod::gui::sSliderGreyoutIdentifier, s.greyout);
            slider->getProperties().set (zod::gui::sSliderGreyoutValueIdentifier, (double) s.greyoutValue);

            if (s.modulatable)
            {
                int destination = -1;
                if (modulationRow != nullptr && i < modulationRow->size())
                    destination = (*modulationRow)[i];
                else
                    jassertfalse; // the section was not published this many times
                slider->setComponentID (juce::String (destination + 1));
            }

            if (parent != nullptr)
                parent->addAndMakeVisible (slider);

            if (auto* parameter = findParameter (parameters, fullId (s.id)))
            {
                sliderAttachments.add (new SliderAttachment (*parameter, *slider));
                readTypedTextThroughParameter (*slider, *parameter);
            }
            widgets.push_back (slider);
        }

        for (const auto& b : section.booleans)
        {
            if (b.momentary)
            {
                // Wired and shown by the owner.
                buttonWidgets.add (new zod::gui::MomentaryButton<juce::TextButton>());
                attachedButtons.resize ((size_t) buttonWidgets.size());
                continue;
            }

            auto* button = new juce::ToggleButton();
            buttonWidgets.add (button);
            attachedButtons.resize ((size_t) buttonWidgets.size());
            if (auto* parameter = findParameter (parameters, fullId (b.id)))
            {
                attachedButtons.back() = { parameter, buttonAttachments.add (new ButtonAttachment (*parameter, *button)) };
            }
            if (parent != nullptr)
                parent->addAndMakeVisible (button);
            button->setName (b.shortName);
            button->setButtonText (b.shortName);
            widgets.push_back (button);
        }

        auto nonAudio = parameters.state.getOrCreateChildWithName (sNonAudioParametersId, nullptr);

        for (const auto& v : section.boolValues)
        {
            auto value = v;
            value.id = fullId (v.id);
            addNonAudioParameter (nonAudio, value);

            auto* toggle = new juce::ToggleButton();
            nonAudioToggles.add (toggle);
            toggle->setName (v.name);
            toggle->setButtonText (v.name);
            toggle->setClickingTogglesState (true);
            if (parent != nullptr)
                parent->addAndMakeVisible (toggle);

            nonAudioBooleanManagers.add (new NonAudioBooleanManager (parameters, value.id, *toggle));
            widgets.push_back (toggle);
        }

        for (const auto& v : section.intValues)
        {
            auto value = v;
            value.id = fullId (v.id);
            addNonAudioParameter (nonAudio, value);
            nonAudioParameterManagers.add (new NonAudioParameterManager (parameters, value.id));
        }

        for (const auto& d : section.choices)
        {
            auto* box = new juce::ComboBox();
            comboBoxWidgets.add (box);
            for (int k = 0; k < d.choices.size(); ++k)
                box->addItem (d.choices[k], k + 1);
            box->setName (d.shortName);
            if (parent != nullptr)
                parent->addAndMakeVisible (box);
            if (auto* parameter = findParameter (parameters, fullId (d.id)))
                comboBoxAttachments.add (new ComboBoxAttachment (*parameter, *box));
            widgets.push_back (box);
        }
    }

    virtual ~ProcessorDescriptorGui() = default;

    /** Binds toggle `index` so that a change of its parameter from outside the editor reaches it
        only after the call that made it has returned: for toggles whose handlers switch other
        parameters, which a host would otherwise never hear of (DeferredButtonAttachment). */
    void deferParameterChanges (int index)
    {
        if (! juce::isPositiveAndBelow (index, (int) attachedButtons.size()))
            return;

        auto& attached = attachedButtons[(size_t) index];
        if (attached.parameter == nullptr || attached.attachment == nullptr)
            return;

        buttonAttachments.removeObject (attached.attachment);
        attached.attachment = nullptr;
        deferredButtonAttachments.add (new zod::gui::DeferredButtonAttachment (*attached.parameter, *buttonWidgets[index]));
    }

    /** Shows or hides every listed widget; momentary buttons are left to their owner. */
    virtual void setVisible (bool shouldBeVisible)
    {
        for (auto* widget : widgets)
            widget->setVisible (shouldBeVisible);
    }

    juce::OwnedArray<juce::Slider> sliderWidgets;
    juce::OwnedArray<juce::Button> buttonWidgets;
    juce::OwnedArray<juce::ToggleButton> nonAudioToggles;
    juce::OwnedArray<juce::ComboBox> comboBoxWidgets;
    std::vector<juce::Component*> widgets;
    // Declared after the widgets so they are destroyed first: managers and attachments never
    // outlive the widgets they refer to.
    juce::OwnedArray<NonAudioBooleanManager> nonAudioBooleanManagers;
    juce::OwnedArray<NonAudioParameterManager> nonAudioParameterManagers;
    juce::OwnedArray<SliderAttachment> sliderAttachments;
    juce::OwnedArray<ButtonAttachment> buttonAttachments;
    juce::OwnedArray<zod::gui::DeferredButtonAttachment> deferredButtonAttachments;
    juce::OwnedArray<ComboBoxAttachment> comboBoxAttachments;

private:
    struct AttachedButton
    {
        juce::RangedAudioParameter* parameter = nullptr;
        ButtonAttachment* attachment = nullptr;
    };
    // By button index.
    std::vector<AttachedButton> attachedButtons;

    static juce::RangedAudioParameter* findParameter (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
    {
        auto* parameter = parameters.getParameter (id);
        jassert (parameter != nullptr); // every ID must name a parameter the catalogue created
        return parameter;
    }

    JUCE_DECLARE_NON_COPYABLE (ProcessorDescriptorGui)
};
} // namespace zod::parameters
