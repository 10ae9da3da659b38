#pragma once

// Editor side of the modulation assignment: one drop target per modulator channel and one
// assignment widget per destination. A destination slider's drag handle (property "Modulated",
// component ID = destination index + 1) dropped on a channel's target assigns that channel.

#include <JuceHeader.h>
#include "framework/MeterDataSource.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"
#include "framework/zod_gui/RefreshTick.h"
#include "framework/zod_parameters/NonAudioParameters.h"
#include "framework/zod_synth/ModulationsConfiguration.h"

#include <atomic>
#include <functional>
#include <memory>

class ModulationMeterManager;

namespace zod
{
class ZodPluginProcessor;
}

namespace zod::synth
{
class DataSourceInterface;

class MappingMatrixGui
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterEnabled (int destination, bool enabled) = 0;
    };

    /** The assignment widget of one destination: name label, minimum and maximum sliders, the
        source choice box and a remove button; plus the binding of the destination's own slider.
        The assign parameter may change on any thread; the widget applies it on the message
        thread on the editor's refresh tick. */
    class AssignGui : public zod::parameters::ProcessorDescriptorGui<MappingMatrixAssignationDescriptor>,
                      public juce::AudioProcessorValueTreeState::Listener,
                      public zod::gui::RefreshTick::Client
    {
    public:
        /** Mirrors the destination's minimum and maximum into the slider's "Min" and "Max".
            Changes made on the message thread are written at once; changes from other threads
            only raise a flag, and `applyPendingChanges` writes the current values later. */
        class MinMaxManager
        {
        public:
            MinMaxManager (juce::AudioProcessorValueTreeState& parameters,
                           juce::Slider* slider,
                           const juce::String& minParameterId,
                           const juce::String& maxParameterId);

            /** Message thread. */
            void applyPendingChanges();

            juce::OwnedArray<zod::parameters::ParameterCallbackManager> callbacks;

        private:
            struct Bound
            {
                juce::Identifier property;
                std::atomic<float>* rawValue = nullptr;
                std::atomic<bool> pending { false };
            };

            void write (Bound& bound, float value);

            juce::Component::SafePointer<juce::Slider> slider;
            Bound bounds[2];
        };

        AssignGui (const ModulationsConfiguration& configuration,
                   juce::AudioProcessorValueTreeState& parameters,
                   juce::Component* parent,
                   int destinationIndex);
        ~AssignGui() override;

        void setVisible (bool shouldBeVisible) override;
        void parameterChanged (const juce::String& parameterId, float newValue) override;
        /** Applies what changed since the last tick: the minimum and maximum, and the assignment. */
        void tick() override;

        /** Binds the destination's own slider and its meter source. The section type only
            documents where the slider comes from. */
        template <typename SectionType>
        void setup (const MeterDataSource* source, juce::Slider* slider)
        {
            setupDestination (source, slider);
        }

        /** Channel m, or -1 to remove the assignment. */
        void makeAssignation (int channel);

        /** 0 for no channel, k + 1 for channel k. */
        int getAssignationIndex() const;

        juce::String getMinParameterId() const;
        juce::String getMaxParameterId() const;
        int getDestinationIndex() const noexcept { return destinationIndex; }
        juce::Slider* getDestinationSlider() const noexcept { return destinationSlider; }

        juce::Label nameLabel;
        juce::ToggleButton removeButton { "X" };
        std::function<void (int)> onAssignationChanged;

    private:
        void setupDestination (const MeterDataSource* source, juce::Slider* slider);
        void applyToDestinationSlider (int assignation);

        int destinationIndex = 0;
        juce::String assignParameterId;
        juce::Slider* destinationSlider = nullptr;
        juce::AudioProcessorValueTreeState& parameters;
        const MappingMatrixAssignationDescriptor* descriptor = nullptr;

    public:
        juce::AudioParameterChoice* assignParameter = nullptr;

    private:
        std::atomic<bool> needsUpdate { false };

    public:
        bool destinationEnabled = true;

    private:
        std::unique_ptr<MinMaxManager> minMaxManager;
        std::unique_ptr<ModulationMeterManager> meterManager;

        JUCE_DECLARE_NON_COPYABLE (AssignGui)
    };

    /** Drop target of one modulator channel; its component ID is the channel number. */
    class AssignButton : public juce::Component,
                         public juce::DragAndDropTarget
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void itemDragEnter (const SourceDetails&) {}
            virtual void itemDragMove (const SourceDetails&) {}
            virtual void itemDragExit (const SourceDetails&) {}
            virtual void itemDropped (const SourceDetails&) = 0;
        };

        AssignButton (int channel, MappingMatrixGui& owner);
        ~AssignButton() override;

        void paint (juce::Graphics& g) override;
        void itemDropped (const SourceDetails& details) override;
        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragEnter (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails& details) override;
        void itemDragMove (const SourceDetails& details) override;

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

        juce::ListenerList<Listener> listeners;

    private:
        MappingMatrixGui& owner;

        JUCE_DECLARE_NON_COPYABLE (AssignButton)
    };

    MappingMatrixGui (const DataSourceInterface& dataSource,
                      juce::AudioProcessorValueTreeState& parameters,
                      const ModulationsConfiguration& configuration,
                      juce::Component* parent);
    /** The editor's constructor: the processor's modulation manager, tree and configuration. */
    MappingMatrixGui (zod::ZodPluginProcessor& processor, juce::Component* parent);
    ~MappingMatrixGui();

    /** 0 for no channel, k + 1 for channel k; 0 for an index outside the destinations. */
    int getAssignationIndex (int destination) const;

    /** Sets the destination's flag and tells every listener, changed or not. */
    void setParameterEnabled (int destination, bool enabled);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    juce::ListenerList<Listener> listeners;
    juce::OwnedArray<AssignButton> assignButtons;
    juce::OwnedArray<AssignGui> assignGuis;
    const DataSourceInterface& dataSource;
    const ModulationsConfiguration& configuration;

    JUCE_DECLARE_NON_COPYABLE (MappingMatrixGui)
};
} // namespace zod::synth
