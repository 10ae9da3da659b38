/*
 * Takes over the text of the standalone window's notice bar while no audio device is open. Once
 * the editor sits inside a StandaloneFilterWindow, it finds the bar's label, keeps the label's own
 * text and listens to the plug-in holder's device manager. On each change it switches the label
 * between that text and noDeviceText. Inside a host it never listens, and detaching writes the
 * saved text back.
 */
#include "editor/StandaloneDeviceNotice.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// The window's bar is a sibling of the editor; its text is the label JUCE names "notification".
juce::Label* findNoticeLabel (juce::Component& editor)
{
    // Searches two levels only: the children of each of the parent's children.
    auto* content = editor.getParentComponent();
    if (content == nullptr)
        return nullptr;
    for (auto* bar : content->getChildren())
        for (auto* child : bar->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getName() == "notification")
                return label;
    return nullptr;
}
} // namespace

StandaloneDeviceNotice::StandaloneDeviceNotice (juce::AudioProcessorEditor& e) : editor (e)
{
    // Only the standalone wrapper listens for parent changes; elsewhere attach never runs, so
    // nothing is touched.
    if (editor.processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        editor.addComponentListener (this);
}

StandaloneDeviceNotice::~StandaloneDeviceNotice()
{
    editor.removeComponentListener (this);
    detach();
}

void StandaloneDeviceNotice::componentParentHierarchyChanged (juce::Component&)
{
    // The window takes the editor's parent only once both are built.
    attach();
}

void StandaloneDeviceNotice::attach()
{
    auto* window = editor.findParentComponentOfClass<juce::StandaloneFilterWindow>();
    auto* holder = window != nullptr ? window->getPluginHolder() : nullptr;
    auto* label = findNoticeLabel (editor);
    if (holder == nullptr || label == nullptr)
    {
        // Without a window, holder or label, it stops listening and writes the label's own text
        // back.
        detach();
        return;
    }
    // Attaching again to the same manager and label is skipped; otherwise ownText would be read
    // while noDeviceText is showing and would be kept as the bar's own text.
    if (devices == &holder->deviceManager && notice.getComponent() == label)
        return;

    detach();
    devices = &holder->deviceManager;
    devices->addChangeListener (this);
    notice = label;
    ownText = label->getText();
    update();
}

void StandaloneDeviceNotice::detach()
{
    if (devices != nullptr)
        devices->removeChangeListener (this);
    devices = nullptr;
    // An empty saved text is never written back.
    if (auto* label = notice.getComponent(); label != nullptr && ownText.isNotEmpty())
        label->setText (ownText, juce::dontSendNotification);
    notice = nullptr;
}

void StandaloneDeviceNotice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    update();
}

void StandaloneDeviceNotice::update()
{
    auto* label = notice.getComponent();
    if (devices == nullptr || label == nullptr)
        return;
    label->setText (devices->getCurrentAudioDevice() == nullptr ? noDeviceText : ownText, juce::dontSendNotification);
}
