// A host that sets its window's size without asking which sizes the editor takes (Ardour does so)
// hands the editor an area of another shape. The editor takes the largest size of its own shape in
// it, and the host hears of that size, so that it can fit its window to it.
#include "editor/EditorRig.h"

namespace
{
// What JUCE's VST3 wrapper does around the editor: a host's size sets the editor's bounds, changes
// the editor makes while they are set go unheard, and a size the editor takes afterwards is asked
// of the host.
struct HostView : public juce::Component
{
    void resized() override
    {
        if (auto* editor = getChildComponent (0))
        {
            settingEditor = true;
            editor->setBounds (getLocalBounds());
            settingEditor = false;
        }
        lastKnown = getLocalBounds();
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (settingEditor)
            return;
        const auto taken = child->getBoundsInParent();
        if (taken != lastKnown)
        {
            askedOfHost.push_back (taken.getWidth() * 10000 + taken.getHeight());
            lastKnown = taken;
        }
    }

    bool settingEditor = false;
    juce::Rectangle<int> lastKnown;
    std::vector<int> askedOfHost; // width * 10000 + height
};

std::unique_ptr<PluginAudioProcessor> makeHostedProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = test_support::makeProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
} // namespace

TEST (EditorHostSize, AnAreaOfAnotherShapeIsAnsweredWithTheSizeTakenOnce)
{
    auto processor = makeHostedProcessor();
    ASSERT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    dynamic_cast<VirodudiAudioProcessorEditor&> (*editor).getEditorComponent().getOnboarding().setVisible (false);

    HostView view;
    view.setSize (editor->getWidth(), editor->getHeight());
    view.addAndMakeVisible (*editor);
    test_support::pumpMessages (100);
    view.askedOfHost.clear();

    struct Case
    {
        int width, height, taken;
    };
    for (const auto& c : { Case { 1400, 900, 900 }, Case { 700, 1000, 700 }, Case { 1000, 1000, 1000 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        view.askedOfHost.clear();
        view.setSize (c.width, c.height);
        test_support::pumpMessages (100);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, c.taken, c.taken));
        const std::vector<int> asked = c.taken == c.width && c.taken == c.height ? std::vector<int>()
                                                                                : std::vector<int> { c.taken * 10000 + c.taken };
        EXPECT_EQ (view.askedOfHost, asked);

        // A host (or its window manager) that keeps its area is not asked again, each time it
        // hands the same area over.
        view.resized();
        test_support::pumpMessages (100);
        EXPECT_EQ (view.askedOfHost, asked);
    }

    // A maximising window manager keeps the host's window at the screen's size: the host asks for the
    // editor's size, its view has it for a moment, and the manager's size comes back. Asked once,
    // not in a loop with the manager.
    view.askedOfHost.clear();
    for (const auto& area : { juce::Rectangle<int> (0, 0, 1920, 1166), juce::Rectangle<int> (0, 0, 1166, 1166),
                              juce::Rectangle<int> (0, 0, 1920, 1166), juce::Rectangle<int> (0, 0, 1166, 1166),
                              juce::Rectangle<int> (0, 0, 1920, 1166) })
    {
        view.setBounds (area);
        test_support::pumpMessages (100);
    }
    EXPECT_EQ (view.askedOfHost, std::vector<int> { 1166 * 10000 + 1166 });

    view.removeChildComponent (editor.get());
    editor.reset();
}
