// A host changes a parameter whose change makes the plug-in switch another one; afterwards the
// host's value of that other parameter equals the plug-in's own. The rules live in the editor, so
// the plug-in's editor is open, in a window on the display.
#include <gtest/gtest.h>
#include "host/HostedPlugin.h"
#include "support/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
int quietHostXErrors (Display*, XErrorEvent*) { return 0; }

void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

// Checks between slices of the message loop: reading the plug-in's state is not cheap.
bool pumpUntil (const std::function<bool()>& condition, int maxMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pumpFor (25);
    }
    return true;
}

juce::AudioProcessorParameter* hostParameter (juce::AudioPluginInstance& plugin, const char* id)
{
    const auto hostId = host_test::hostParameterId (id);
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == hostId)
                return p;
    return nullptr;
}

// A VST3 host keeps the plug-in's own state, base64-encoded, in its "IComponent" element.
std::unique_ptr<juce::XmlElement> hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::ValueTree pluginState (juce::AudioPluginInstance& plugin)
{
    auto host = hostState (plugin);
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock own;
    if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
        return {};
    auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::MemoryBlock hostStateWith (juce::AudioPluginInstance& plugin, const juce::ValueTree& own)
{
    juce::MemoryBlock ownBlock;
    juce::AudioProcessor::copyXmlToBinary (*own.createXml(), ownBlock);

    auto host = hostState (plugin);
    auto* component = host->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (ownBlock.toBase64Encoding());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*host, block);
    return block;
}

// The plug-in's own value, as its state holds it; -1 when it holds none.
float pluginValue (juce::AudioPluginInstance& plugin, const char* id)
{
    const auto record = pluginState (plugin).getChildWithProperty ("id", juce::String (id));
    return record.isValid() ? (float) (double) record.getProperty ("value") : -1.0f;
}

float hostValue (juce::AudioPluginInstance& plugin, const char* id)
{
    auto* parameter = hostParameter (plugin, id);
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}

// Where recording can stay armed and Play can play: the Path & Cursor page open, Record chosen, a
// recorded gesture to play.
juce::MemoryBlock recordModeState (juce::AudioPluginInstance& plugin)
{
    auto state = pluginState (plugin);
    state.getOrCreateChildWithName ("NonAudioParameters", nullptr).setProperty ("generalhexPanel", true, nullptr);
    state.getChildWithProperty ("id", "timelinedraw").setProperty ("value", 1.0, nullptr);

    juce::ValueTree recording ("magnetPath");
    recording.setProperty ("sampleRate", 48000.0, nullptr);
    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree point ("point");
        point.setProperty ("x", -0.5 + i / 40.0, nullptr);
        point.setProperty ("y", 0.2, nullptr);
        point.setProperty ("samplePosition", i * 512, nullptr);
        point.setProperty ("distanceFromStart", i / 40.0, nullptr);
        point.setProperty ("mouseClicked", false, nullptr);
        recording.appendChild (point, nullptr);
    }
    state.removeChild (state.getChildWithName ("magnetPath"), nullptr);
    state.appendChild (recording, nullptr);

    return hostStateWith (plugin, state);
}

struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (40, 40);
        // Unmanaged: a window manager that sizes every window itself would resize the host's window
        // against the plug-in's size without end.
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        editor->setVisible (true);
        XSetErrorHandler (quietHostXErrors);
    }

    ~OpenEditor()
    {
        editor.reset();
        XSetErrorHandler (quietHostXErrors);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

struct Setting
{
    const char* id;
    float value;
};

struct Rule
{
    const char* what;
    std::vector<Setting> before; // set from the host first, one by one
    Setting change;              // then this, from the host
    Setting follows;             // the parameter the plug-in switches, and its value then
};

const Rule hostRules[] = {
    { "Record switches Play off", { { "timelineplay", 1 } }, { "timelinearmRecord", 1 }, { "timelineplay", 0 } },
    { "Play switches Record off", { { "timelinearmRecord", 1 } }, { "timelineplay", 1 }, { "timelinearmRecord", 0 } },
    { "Draw switches Record off", { { "timelinearmRecord", 1 } }, { "timelinedraw", 0 }, { "timelinearmRecord", 0 } },
    { "select mode switches Record off", { { "timelinearmRecord", 1 } }, { "hexselect", 1 }, { "timelinearmRecord", 0 } },
    { "select mode switches Attract off", { { "hexattract", 1 } }, { "hexselect", 1 }, { "hexattract", 0 } },
    { "Attract switches select mode off", { { "hexselect", 1 } }, { "hexattract", 1 }, { "hexselect", 0 } },
    { "Click On switches Constant off", { { "hexconstantMagnet", 1 } }, { "hexclickOnMagnet", 1 }, { "hexconstantMagnet", 0 } },
    { "Click Off switches Constant off", { { "hexconstantMagnet", 1 } }, { "hexclickOffMagnet", 1 }, { "hexconstantMagnet", 0 } },
    { "Click On switches Click Off off", { { "hexclickOffMagnet", 1 } }, { "hexclickOnMagnet", 1 }, { "hexclickOffMagnet", 0 } },
    { "Constant switches Click On off", { { "hexclickOnMagnet", 1 } }, { "hexconstantMagnet", 1 }, { "hexclickOnMagnet", 0 } },
    { "no click mode left makes the magnet constant", { { "hexclickOnMagnet", 1 } }, { "hexclickOnMagnet", 0 }, { "hexconstantMagnet", 1 } },
};
} // namespace

TEST (HostInStepOnScreen, TheHostHearsEveryParameterThePluginSwitchesInReply)
{
    auto plugin = host_test::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    OpenEditor open (*plugin);
    ASSERT_NE (open.editor, nullptr);
    // The editor is built once its window is on the display.
    ASSERT_TRUE (pumpUntil ([&] { return open.editor->getWidth() > 0 && open.editor->getHeight() > 0; }, 30000));

    const auto base = recordModeState (*plugin);

    const auto inStep = [&plugin] (const char* id)
    {
        const auto host = hostValue (*plugin, id);
        return host >= 0.0f && host == pluginValue (*plugin, id);
    };

    for (const auto& rule : hostRules)
    {
        SCOPED_TRACE (rule.what);
        plugin->setStateInformation (base.getData(), (int) base.getSize());
        // The page follows the restored values and the engine takes the recording over on its 4 Hz
        // timer: two of its turns, counted by a timer of the same period.
        test_support::pumpMessagesForTurns (250, 2);

        for (const auto& s : rule.before)
        {
            auto* parameter = hostParameter (*plugin, s.id);
            ASSERT_NE (parameter, nullptr) << s.id;
            parameter->setValueNotifyingHost (s.value);
            EXPECT_TRUE (pumpUntil ([&] { return pluginValue (*plugin, s.id) == s.value && inStep (s.id); }, 30000));
            // Nothing switches it back on the page's next ticks.
            test_support::pumpMessagesForTurns (33, 3);
            ASSERT_EQ (pluginValue (*plugin, s.id), s.value) << s.id << " holds before the change";
            ASSERT_TRUE (inStep (s.id)) << s.id;
        }
        ASSERT_NE (pluginValue (*plugin, rule.follows.id), rule.follows.value) << "the change has something to switch";

        auto* changed = hostParameter (*plugin, rule.change.id);
        ASSERT_NE (changed, nullptr) << rule.change.id;
        changed->setValueNotifyingHost (rule.change.value);

        EXPECT_TRUE (pumpUntil ([&] { return pluginValue (*plugin, rule.follows.id) == rule.follows.value; }, 30000))
            << "the plug-in switches " << rule.follows.id;
        // Whatever else arrives, the host's value ends where the plug-in's is.
        EXPECT_TRUE (pumpUntil ([&] { return inStep (rule.follows.id); }, 30000))
            << rule.follows.id << ": host " << hostValue (*plugin, rule.follows.id) << ", plug-in "
            << pluginValue (*plugin, rule.follows.id);
        EXPECT_TRUE (inStep (rule.change.id)) << rule.change.id;
    }
}
