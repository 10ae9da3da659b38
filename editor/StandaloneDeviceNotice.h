#pragma once

// The standalone program's word on a missing audio device. Its window already has a notice bar
// above the editor ("Audio input is muted…", with "Settings..."): while no audio device is open,
// that bar says so instead, and why the page stands still. Nothing happens inside a host.

#include <JuceHeader.h>

class StandaloneDeviceNotice : private juce::ComponentListener,
                               private juce::ChangeListener
{
public:
    // Short enough for the bar beside the smallest editor.
    static inline const juce::String noDeviceText { "No audio device is open, so nothing plays or moves. Choose one under Settings..." };

    // The editor outlives the notice.
    explicit StandaloneDeviceNotice (juce::AudioProcessorEditor& editor);
    ~StandaloneDeviceNotice() override;

    // The bar's text, once the editor is in the standalone window; null before and inside a host.
    juce::Label* getNoticeLabel() const noexcept { return notice.getComponent(); }

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void attach();
    void detach();
    void update();

    juce::AudioProcessorEditor& editor;
    juce::AudioDeviceManager* devices = nullptr;
    juce::Component::SafePointer<juce::Label> notice;
    juce::String ownText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneDeviceNotice)
};
