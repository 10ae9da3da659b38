/*
 * Exercises MappingMatrixGui, which creates one AssignButton drop target per modulation channel
 * and one assign widget set per destination, bound to the fixture product's "assignationAssign<d>"
 * choice parameters. A handle's component ID is its destination plus one. Dropping it on a
 * channel's target sets that destination's choice index to the channel plus one, with 0 meaning
 * none, and does so before the target's listeners hear of the drop. Further tests cover which
 * sources a target accepts, the order of its listeners, the wash painted while it is drag-hovered,
 * removal, enabling notifications, and building the matrix from a full ZodPluginProcessor.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "framework/zod_gui/MeterManager.h"
#include "framework/zod_gui/MappingMatrixGui.h"
#include "framework/zod_synth/ModulationManager.h"
#include "framework/ZodPluginProcessor.h"
#include "GuiTestSupport.h"
#include "WidgetTestProduct.h"

using zod::synth::MappingMatrixGui;
using namespace widget_test;

namespace
{
using SourceDetails = juce::DragAndDropTarget::SourceDetails;

// Meter sources of a fixed number of destinations, standing in for the modulation manager.
struct StubDataSources : zod::synth::DataSourceInterface
{
    // One meter source per destination. getDataSource indexes the OwnedArray, so a destination
    // outside 0..count-1 yields nullptr.
    explicit StubDataSources (int count)
    {
        for (int i = 0; i < count; ++i)
            sources.add (new MeterDataSource());
    }

    const MeterDataSource* getDataSource (int destination) const override { return sources[destination]; }

    juce::OwnedArray<MeterDataSource> sources;
};

// Records every call; optionally runs an action inside itemDropped.
struct RecordingTargetListener : MappingMatrixGui::AssignButton::Listener
{
    // The log is held by reference, so several listeners write into one list in the order they
    // were called, and the log must outlive them.
    RecordingTargetListener (juce::String nameToUse, juce::StringArray& logToUse) : name (nameToUse), log (logToUse) {}

    void itemDragEnter (const SourceDetails&) override { log.add (name + " enter"); }
    void itemDragMove (const SourceDetails&) override { log.add (name + " move"); }
    void itemDragExit (const SourceDetails&) override { log.add (name + " exit"); }
    // onDrop runs code at the moment of the drop, such as reading a parameter or deleting the
    // target.
    void itemDropped (const SourceDetails&) override
    {
        log.add (name + " dropped");
        if (onDrop)
            onDrop();
    }

    juce::String name;
    juce::StringArray& log;
    std::function<void()> onDrop;
};

struct EnabledListener : MappingMatrixGui::Listener
{
    // Each call is recorded in order, repeats included.
    void parameterEnabled (int destination, bool enabled) override { calls.add ({ destination, enabled }); }
    juce::Array<std::pair<int, bool>> calls;
};

// A drag handle as the effect panels make it.
struct Handle : juce::Component
{
    // The ID is the destination plus one as text, so destination 4 gives "5". The modulated
    // property is set only when asked, so tests can also build plain handles.
    Handle (int destination, bool modulated)
    {
        setComponentID (juce::String (destination + 1));
        if (modulated)
            getProperties().set (zod::gui::sModulatedIdentifier, true);
    }
};

SourceDetails detailsFrom (juce::Component* source)
{
    // An empty description, the given source and no position.
    return SourceDetails (juce::var(), source, {});
}

struct MappingMatrixGuiFixture : ::testing::Test
{
    // The counts are channels per modulator kind: the default is one kind with seven channels.
    explicit MappingMatrixGuiFixture (std::vector<int> counts = { 7 }) : product (std::move (counts)) {}

    std::unique_ptr<MappingMatrixGui> makeMatrix (juce::Component* parent = nullptr)
    {
        // Without a parent, the targets and widgets stay unparented.
        return std::make_unique<MappingMatrixGui> (sources, product.parameters, product.modulations, parent);
    }

    // The choice index of the destination's assign parameter: 0 is unassigned, and channel c reads
    // as c + 1.
    int assignation (int destination)
    {
        return dynamic_cast<juce::AudioParameterChoice&> (
                   *product.parameters.getParameter ("assignationAssign" + juce::String (destination)))
            .getIndex();
    }

    WidgetFixtureProduct product;
    // Five destinations, independent of the seven channels.
    StubDataSources sources { 5 };
    juce::StringArray log;
};
} // namespace

TEST_F (MappingMatrixGuiFixture, OneTargetPerChannelAndOneWidgetPerDestination)
{
    auto matrix = makeMatrix();
    ASSERT_EQ (matrix->assignButtons.size(), 7);
    for (int channel = 0; channel < 7; ++channel)
    {
        // A target's ID is the bare channel index, unlike a handle's destination plus one.
        EXPECT_EQ (matrix->assignButtons[channel]->getComponentID(), juce::String (channel));
        EXPECT_EQ (matrix->assignButtons[channel]->getParentComponent(), nullptr);
    }
    ASSERT_EQ (matrix->assignGuis.size(), 5);
    for (int d = 0; d < 5; ++d)
        EXPECT_EQ (matrix->assignGuis[d]->assignParameter->paramID, "assignationAssign" + juce::String (d));
    for (auto* widget : matrix->assignGuis[0]->widgets)
        EXPECT_EQ (widget->getParentComponent(), nullptr);
}

TEST_F (MappingMatrixGuiFixture, TargetsJoinTheParentAfterItsOtherChildren)
{
    juce::Component parent, existing;
    parent.addAndMakeVisible (existing);
    auto matrix = makeMatrix (&parent);
    // The existing child keeps index 0, and the targets follow at 1 to 7 in channel order.
    EXPECT_EQ (parent.getChildComponent (0), &existing);
    for (int channel = 0; channel < 7; ++channel)
    {
        EXPECT_EQ (parent.getChildComponent (1 + channel), matrix->assignButtons[channel]);
        EXPECT_TRUE (matrix->assignButtons[channel]->isVisible());
    }
    // The widgets of the last destination are also attached to the parent.
    EXPECT_EQ (matrix->assignGuis[4]->nameLabel.getParentComponent(), &parent);
}

namespace
{
struct SeveralModulatorKinds : MappingMatrixGuiFixture
{
    // Kinds of two, zero and three channels: the empty kind adds no target, and the numbering
    // continues from 2 to the third kind.
    SeveralModulatorKinds() : MappingMatrixGuiFixture ({ 2, 0, 3 }) {}
};
} // namespace

TEST_F (SeveralModulatorKinds, ChannelsRunWithoutGapsOverTheKinds)
{
    auto matrix = makeMatrix();
    ASSERT_EQ (matrix->assignButtons.size(), 5);
    for (int channel = 0; channel < 5; ++channel)
        EXPECT_EQ (matrix->assignButtons[channel]->getComponentID(), juce::String (channel));
    EXPECT_EQ (matrix->assignGuis[0]->assignParameter->choices.size(), 6); // "NONE" and five channels
}

TEST_F (MappingMatrixGuiFixture, OnlyModulatedSourcesAreAccepted)
{
    auto matrix = makeMatrix();
    auto& target = *matrix->assignButtons[2];

    Handle modulated (4, true), plain (4, false), refused (4, false);
    // A modulated property that is present but false is refused, just like an absent one.
    refused.getProperties().set (zod::gui::sModulatedIdentifier, false);
    auto deleted = std::make_unique<Handle> (4, true);
    // SourceDetails holds the source weakly, so after the reset below it reads as null.
    const SourceDetails goneDetails = detailsFrom (deleted.get());
    deleted.reset();

    EXPECT_TRUE (target.isInterestedInDragSource (detailsFrom (&modulated)));
    EXPECT_FALSE (target.isInterestedInDragSource (detailsFrom (&plain)));
    EXPECT_FALSE (target.isInterestedInDragSource (detailsFrom (&refused)));
    EXPECT_FALSE (target.isInterestedInDragSource (goneDetails));
    EXPECT_FALSE (target.isInterestedInDragSource (detailsFrom (nullptr)));
}

TEST_F (MappingMatrixGuiFixture, DropAssignsTheChannelBeforeListenersHearOfIt)
{
    auto matrix = makeMatrix();
    auto& target = *matrix->assignButtons[2];
    Handle handle (4, true);
    // ID "5" is destination 4.
    ASSERT_EQ (handle.getComponentID(), juce::String ("5"));

    int seenByListener = -1;
    RecordingTargetListener listener ("a", log);
    // Reads the parameter from inside the drop, to see whether the assignment already happened.
    listener.onDrop = [&] { seenByListener = assignation (4); };
    target.addListener (&listener);

    // Records the parameter indices the processor reports to its listeners, showing that the
    // change reached the host side.
    struct HostSpy : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indices.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::Array<int> indices;
    } host;
    product.processor.addListener (&host);

    target.itemDropped (detailsFrom (&handle));
    product.processor.removeListener (&host);

    // Channel 2 gives index 3.
    EXPECT_EQ (assignation (4), 3);
    EXPECT_EQ (seenByListener, 3);
    EXPECT_EQ (matrix->getAssignationIndex (4), 3);
    EXPECT_TRUE (host.indices.contains (matrix->assignGuis[4]->assignParameter->getParameterIndex()));
    // No other destination is touched.
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ (assignation (d), 0) << d;
    target.removeListener (&listener);
}

TEST_F (MappingMatrixGuiFixture, DropOfAnUnknownDestinationOnlyTellsTheListeners)
{
    auto matrix = makeMatrix();
    auto& target = *matrix->assignButtons[1];
    RecordingTargetListener listener ("a", log);
    target.addListener (&listener);

    // "0" would be destination -1 and "6" destination 5, both outside the five destinations, and
    // the rest are not numbers: none of them changes a parameter.
    for (const char* id : { "0", "abc", "6", "-3", "" })
    {
        Handle handle (0, true);
        handle.setComponentID (id);
        target.itemDropped (detailsFrom (&handle));
        for (int d = 0; d < 5; ++d)
            EXPECT_EQ (assignation (d), 0) << id << " destination " << d;
    }
    target.itemDropped (detailsFrom (nullptr));
    // Five bad IDs plus the null source: every drop still reached the listener.
    EXPECT_EQ (log.size(), 6);
    target.removeListener (&listener);
}

TEST_F (MappingMatrixGuiFixture, ListenersHearDragsLastAddedFirstAndStopWhenTheTargetGoes)
{
    auto matrix = makeMatrix();
    auto* target = matrix->assignButtons[3];
    RecordingTargetListener first ("first", log), second ("second", log);
    target->addListener (&first);
    target->addListener (&second);
    Handle handle (0, true);
    const auto details = detailsFrom (&handle);

    target->itemDragEnter (details);
    target->itemDragMove (details);
    target->itemDragExit (details);
    // The listener added last hears each drag event first.
    EXPECT_EQ (log, juce::StringArray ({ "second enter", "first enter", "second move", "first move",
                                         "second exit", "first exit" }));

    // The later-added listener deletes the target: the earlier one is not called.
    log.clear();
    // The listener called first deletes the target during the drop.
    second.onDrop = [&] { matrix->assignButtons.removeObject (target); };
    target->itemDropped (details);
    EXPECT_EQ (log, juce::StringArray ({ "second dropped" }));
    EXPECT_EQ (matrix->assignButtons.size(), 6);
    // Handle ID "1" is destination 0, and channel 3 gives index 4.
    EXPECT_EQ (assignation (0), 4); // the assignment was made before
}

TEST_F (MappingMatrixGuiFixture, WashIsPaintedOnlyWhileTheTargetIsDragHovered)
{
    auto matrix = makeMatrix();
    auto& target = *matrix->assignButtons[0];
    // The target needs bounds for the snapshot, and 10,5 is its centre.
    target.setBounds (0, 0, 20, 10);

    auto snapshotPixel = [&] { return target.createComponentSnapshot (target.getLocalBounds()).getPixelAt (10, 5); };
    // Without the drag-hover flag, nothing is painted there.
    EXPECT_EQ (snapshotPixel().getAlpha(), 0);

    target.getProperties().set (zod::gui::sDragHoveredIdentifier, true);
    const auto washed = snapshotPixel();
    EXPECT_NEAR (washed.getAlpha(), 153, 1); // white at 0.6
    EXPECT_NEAR (washed.getRed(), 255, 3); // premultiplied storage rounds
    EXPECT_NEAR (washed.getBlue(), 255, 3);

    // The dragged component's own property does not matter.
    target.getProperties().set (zod::gui::sDragHoveredIdentifier, false);
    // A drag-hovered handle does not make the target paint.
    Handle handle (0, true);
    handle.getProperties().set (zod::gui::sDragHoveredIdentifier, true);
    EXPECT_EQ (snapshotPixel().getAlpha(), 0);
}

TEST_F (MappingMatrixGuiFixture, AssignationIndexFollowsRemoveAndDrop)
{
    auto matrix = makeMatrix();
    Handle handle (1, true);
    // Channel 5 gives index 6.
    matrix->assignButtons[5]->itemDropped (detailsFrom (&handle));
    EXPECT_EQ (matrix->getAssignationIndex (1), 6);

    matrix->assignGuis[1]->removeButton.triggerClick();
    // Messages are pumped until the index is back at 0, since the reset need not be done when
    // triggerClick returns.
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return matrix->getAssignationIndex (1) == 0; }, 30000));
    // Destinations outside 0..4 read as 0.
    EXPECT_EQ (matrix->getAssignationIndex (-1), 0); // outside the destinations
    EXPECT_EQ (matrix->getAssignationIndex (5), 0);
}

TEST_F (MappingMatrixGuiFixture, EnablingNotifiesEveryTimeAndTouchesNothingElse)
{
    auto matrix = makeMatrix();
    EnabledListener a, b;
    matrix->addListener (&a);
    matrix->addListener (&b);
    // Channel 0 gives index 1, which must survive the enabling calls below.
    matrix->assignGuis[3]->makeAssignation (0);

    matrix->setParameterEnabled (3, false);
    // A repeated identical call is notified again, not filtered out.
    matrix->setParameterEnabled (3, false);
    EXPECT_FALSE (matrix->assignGuis[3]->destinationEnabled);
    EXPECT_TRUE (matrix->assignGuis[2]->destinationEnabled);
    const juce::Array<std::pair<int, bool>> expected { std::make_pair (3, false), std::make_pair (3, false) };
    EXPECT_EQ (a.calls, expected);
    EXPECT_EQ (b.calls, expected);
    EXPECT_EQ (matrix->getAssignationIndex (3), 1);

    matrix->setParameterEnabled (3, true);
    EXPECT_TRUE (matrix->assignGuis[3]->destinationEnabled);
    // An unknown destination reaches no listener, so the count stays at 3.
    matrix->setParameterEnabled (99, false); // ignored
    EXPECT_EQ (a.calls.size(), 3);
    matrix->removeListener (&a);
    matrix->removeListener (&b);
}

namespace
{
// The smallest concrete processor: prepare does nothing and there is no editor.
struct MatrixTestProcessor : zod::ZodPluginProcessor
{
    MatrixTestProcessor() : zod::ZodPluginProcessor ("WidgetTest", std::make_unique<WidgetConfiguration>()) {}
    void prepare (juce::dsp::ProcessSpec const&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};
} // namespace

TEST (MappingMatrixGuiOnProcessor, UsesTheProcessorsTreeManagerAndConfiguration)
{
    MatrixTestProcessor processor;
    // Built from the processor alone with no parent; the counts come from WidgetConfiguration.
    MappingMatrixGui matrix (processor, nullptr);
    EXPECT_EQ (matrix.assignButtons.size(), 7);
    ASSERT_EQ (matrix.assignGuis.size(), 5);
    // The very same configuration object, not a copy.
    EXPECT_EQ (&matrix.configuration, processor.getConfigurationDescriptor().modulationsConfiguration.get());
    EXPECT_EQ (matrix.dataSource.getDataSource (2), processor.getModulationManager().getDataSource (2));

    Handle handle (2, true);
    matrix.assignButtons[6]->itemDropped (detailsFrom (&handle));
    // Channel 6 is the last of seven, index 7 of eight choices, which normalizes to 1.0.
    EXPECT_EQ (processor.parameters.getParameter ("assignationAssign2")->getValue(), 1.0f);

    // The editor binds each destination slider to the manager's meter source.
    juce::Slider slider;
    matrix.assignGuis[2]->setup<EchoSection> (processor.getModulationManager().getDataSource (2), &slider);
    // Binding disables the slider and tags it with the mod-meter property.
    EXPECT_FALSE (slider.isEnabled());
    EXPECT_TRUE ((bool) slider.getProperties()[ModulationMeterManager::sModMeterIdentifier]);
}
