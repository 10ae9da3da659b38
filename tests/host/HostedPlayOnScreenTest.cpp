// The VST3 in JUCE's own host, its editor open, the audio running: the host restores a state that
// brings Play on with a path, and the next block comes 0, 20, 100 or 200 ms later. Until that block
// the path waits for the plug-in's audio thread while the editor's tick runs. Play stays on in the
// plug-in and in the host.
#include "host/HostedEditor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace host_test;

namespace
{
// The host's audio thread: blocks of 512 samples at about the pace of 48 kHz while the audio flows.
class HostAudio
{
public:
    explicit HostAudio (juce::AudioPluginInstance& p) : plugin (p)
    {
        plugin.prepareToPlay (48000.0, 512);
        thread = std::thread ([this] { run(); });
    }

    ~HostAudio()
    {
        quit = true;
        thread.join();
        plugin.releaseResources();
    }

    void flow (bool on) { flowing = on; }

    // One block now, whether or not the audio flows.
    void oneBlock()
    {
        const auto before = blocks.load();
        wanted = true;
        runHostUntil ([&] { return blocks.load() > before; }, 30000);
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        while (! quit.load())
        {
            if (flowing.load() || wanted.exchange (false))
            {
                buffer.clear();
                plugin.processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            else
            {
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> flowing { false }, wanted { false }, quit { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

// The plug-in's own state inside the host's: a VST3 host keeps it base64-encoded in "IComponent".
juce::ValueTree ownStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    auto host = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock own;
    if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
        return {};
    auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::MemoryBlock hostStateHolding (juce::AudioPluginInstance& plugin, const juce::ValueTree& own)
{
    juce::MemoryBlock ownBlock;
    juce::AudioProcessor::copyXmlToBinary (*own.createXml(), ownBlock);

    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    auto host = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    auto* component = host->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (ownBlock.toBase64Encoding());

    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*host, out);
    return out;
}

float ownValue (juce::AudioPluginInstance& plugin, const char* id)
{
    const auto record = ownStateOf (plugin).getChildWithProperty ("id", juce::String (id));
    return record.isValid() ? (float) (double) record.getProperty ("value") : -1.0f;
}

juce::ValueTree drawnPathTree()
{
    juce::ValueTree path ("magnetDrawnPath");
    const float points[][4] = { { -0.5f, 0.2f, -0.5f, 0.2f }, { 0.5f, -0.3f, 0.0f, -0.05f }, { 0.1f, 0.5f, 0.3f, 0.1f } };
    for (const auto& p : points)
    {
        juce::ValueTree point ("point");
        point.setProperty ("pointx", p[0], nullptr);
        point.setProperty ("pointy", p[1], nullptr);
        point.setProperty ("controlx", p[2], nullptr);
        point.setProperty ("controly", p[3], nullptr);
        point.setProperty ("mouseClicked", true, nullptr);
        path.appendChild (point, nullptr);
    }
    return path;
}

juce::ValueTree recordingTree()
{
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
    return recording;
}

// The plug-in's state with these paths (empty ones clear the plug-in's), Record or Draw, and Play.
juce::MemoryBlock sessionWith (juce::AudioPluginInstance& plugin, juce::ValueTree drawn, juce::ValueTree recording,
                               bool record, bool play)
{
    auto own = ownStateOf (plugin);
    for (const char* type : { "magnetDrawnPath", "magnetPath" })
        own.removeChild (own.getChildWithName (type), nullptr);
    own.appendChild (drawn, nullptr);
    own.appendChild (recording, nullptr);
    own.getChildWithProperty ("id", "timelinedraw").setProperty ("value", record ? 1.0 : 0.0, nullptr);
    own.getChildWithProperty ("id", "timelineplay").setProperty ("value", play ? 1.0 : 0.0, nullptr);
    return hostStateHolding (plugin, own);
}
} // namespace

TEST (HostedPlayOnScreen, PlayStaysOnInThePluginAndTheHostAfterAStateLoadWhateverTheGapToTheNextBlock)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    markTutorialSeen();
    HostedEditor hosted;
    ASSERT_TRUE (hosted.open ({ 40, 40 }));
    // The editor is built once its window is on the display.
    ASSERT_TRUE (runHostUntil ([&] { return hosted.editor->getWidth() > 0 && hosted.editor->getHeight() > 0; }, 30000));
    auto& plugin = *hosted.plugin;
    auto* play = hosted.parameter ("timelineplay");
    ASSERT_NE (play, nullptr);

    HostAudio audio (plugin);
    const auto empty = sessionWith (plugin, juce::ValueTree ("magnetDrawnPath"), juce::ValueTree ("magnetPath"), false, false);
    const auto bringingDrawn = sessionWith (plugin, drawnPathTree(), juce::ValueTree ("magnetPath"), false, true);
    const auto bringingRecording = sessionWith (plugin, juce::ValueTree ("magnetDrawnPath"), recordingTree(), true, true);

    for (const bool recorded : { false, true })
        for (const int gap : { 0, 20, 100, 200 })
        {
            SCOPED_TRACE (juce::String (recorded ? "a recording" : "a drawn path") + ", the next block " + juce::String (gap)
                          + " ms after the load");

            // Before: no path, Play off, the audio running.
            plugin.setStateInformation (empty.getData(), (int) empty.getSize());
            audio.flow (true);
            ASSERT_TRUE (runHostUntil ([&] { return play->getValue() == 0.0f && ownValue (plugin, "timelineplay") == 0.0f; }, 30000));
            test_support::pumpMessagesForTurns (10, 10);

            // The load, between two blocks: the editor's timers run in the gap, counted in turns of
            // a 10 ms timer so that a loaded machine gives them as many chances.
            audio.flow (false);
            const auto& session = recorded ? bringingRecording : bringingDrawn;
            plugin.setStateInformation (session.getData(), (int) session.getSize());
            test_support::pumpMessagesForTurns (10, gap / 10);
            audio.oneBlock();
            audio.flow (true);

            // Whatever arrives, the host and the plug-in end with Play on, and stay so.
            EXPECT_TRUE (runHostUntil ([&] { return play->getValue() == 1.0f && ownValue (plugin, "timelineplay") == 1.0f; }, 30000))
                << "host " << play->getValue() << ", plug-in " << ownValue (plugin, "timelineplay");
            test_support::pumpMessagesForTurns (10, 30);
            EXPECT_EQ (play->getValue(), 1.0f) << "in the host";
            EXPECT_EQ (ownValue (plugin, "timelineplay"), 1.0f) << "in the plug-in";
        }

    audio.flow (false);
}
