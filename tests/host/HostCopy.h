#pragma once

// What a VST3 host knows of an instance's values, beside what the instance holds: the host's own copy
// (minimal_vst3::ComponentHandler keeps it as Ardour 7 keeps its controls), what the edit controller
// reports, and what the processor holds.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <string>
#include <vector>

namespace host_copy
{
using Steinberg::Vst::ParamID;
using Values = std::map<ParamID, double>;

inline ParamID idOf (const char* productId) { return (ParamID) host_test::hostParameterId (productId).getLargeIntValue(); }

inline std::unique_ptr<minimal_vst3::Plugin> load (minimal_vst3::ComponentHandler& handler)
{
    return minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
}

inline std::vector<ParamID> everyId (Steinberg::Vst::IEditController& controller)
{
    std::vector<ParamID> ids;
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) == Steinberg::kResultOk)
            ids.push_back (info.id);
    }
    return ids;
}

inline Values readValues (Steinberg::Vst::IEditController& controller)
{
    Values values;
    for (auto id : everyId (controller))
        values[id] = controller.getParamNormalized (id);
    return values;
}

// The processor's values: a second instance restores the first one's state in IComponent::setState,
// after which its edit controller reports what its processor took.
inline Values processorValues (minimal_vst3::Plugin& plugin)
{
    const auto state = plugin.componentState();
    minimal_vst3::ComponentHandler handler;
    auto other = load (handler);
    if (other == nullptr)
        return {};
    minimal_vst3::MemoryStream stream (state);
    other->component().setState (&stream);
    return readValues (other->controller());
}

// "" when every parameter of the first source holds the same value in each of the others; else the
// first few that do not. Within a millionth: the processor holds floats, and the processor's values as
// read here come through a saved state, whose values the plug-in rounds to ones that restore exactly
// (a float step or two off a value the host wrote as a double).
inline std::string differences (const std::vector<std::pair<std::string, Values>>& sources)
{
    if (sources.empty() || sources.front().second.empty())
        return "nothing to compare";
    std::ostringstream out;
    out.precision (9);
    int differing = 0;
    for (const auto& [id, value] : sources.front().second)
    {
        bool same = true;
        for (const auto& source : sources)
            same = same && source.second.count (id) != 0 && std::abs (source.second.at (id) - value) <= 1.0e-6;
        if (same)
            continue;
        if (++differing <= 5)
        {
            out << "parameter " << id << ":";
            for (const auto& [name, values] : sources)
                out << " " << name << " " << (values.count (id) != 0 ? values.at (id) : -1.0);
            out << "; ";
        }
    }
    if (differing > 0)
        out << differing << " of " << sources.front().second.size() << " differ";
    return out.str();
}

// The plug-in's calls that a host keeps as automation or undo.
inline int editsHeard (const minimal_vst3::ComponentHandler& handler)
{
    int edits = 0;
    for (const auto& call : handler.calls())
        edits += call.method == "beginEdit" || call.method == "performEdit" || call.method == "endEdit" ? 1 : 0;
    return edits;
}

inline std::string callsOffThread (const minimal_vst3::ComponentHandler& handler, std::thread::id hostThread)
{
    std::string off;
    for (const auto& call : handler.calls())
        if (call.thread != hostThread)
            off += call.method + " ";
    return off;
}
constexpr int blockSize = 512;

// A host as Ardour 7 is: besides its copy of the values (the handler's), a shadow of them that it
// re-reads from the edit controller when told the values changed and hands each value that changed to
// the processor in the next block; its own writes go to the shadow, to the next block and to the edit
// controller. Its interface calls the plug-in on the thread that made it; blocks run on the thread
// that plays them.
class ArdourLikeHost
{
public:
    ArdourLikeHost()
    {
        handler.onRestart = [this] (Steinberg::int32 flags)
        {
            if ((flags & Steinberg::Vst::kParamValuesChanged) == 0 || plugin == nullptr)
                return;
            for (auto& [id, value] : shadow)
            {
                const auto read = plugin->controller().getParamNormalized (id);
                if (read != value)
                    sendToProcessor (id, value = read);
            }
        };
    }

    ~ArdourLikeHost() { stopAudio(); }

    bool make()
    {
        plugin = load (handler);
        if (plugin == nullptr || ! plugin->start (48000.0, blockSize))
            return false;
        for (Steinberg::int32 i = 0; i < plugin->controller().getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            if (plugin->controller().getParameterInfo (i, info) == Steinberg::kResultOk)
                shadow[info.id] = info.defaultNormalizedValue;
        }
        return true;
    }

    void write (ParamID id, double value)
    {
        shadow[id] = value;
        sendToProcessor (id, value);
        plugin->controller().setParamNormalized (id, value);
    }

    void loadState (const std::vector<char>& state)
    {
        minimal_vst3::MemoryStream forComponent (state), forController (state);
        plugin->component().setState (&forComponent);
        plugin->controller().setComponentState (&forController);
    }

    // Blocks at a sound card's pace on the calling thread, the transport rolling or not, with the
    // host's values for them.
    void play (int blocks, bool rolling, std::vector<std::pair<ParamID, double>> changes = {})
    {
        Steinberg::Vst::ProcessContext context {};
        context.sampleRate = 48000.0;
        context.state = rolling ? Steinberg::Vst::ProcessContext::kPlaying : 0;
        std::vector<float> left (blockSize), right (blockSize);
        float* channels[] { left.data(), right.data() };
        auto next = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            minimal_vst3::BlockInput input;
            input.context = &context;
            {
                const std::lock_guard<std::mutex> lock (toProcessorMutex);
                input.changes = std::exchange (toProcessor, {});
            }
            input.changes.insert (input.changes.end(), changes.begin(), changes.end());
            changes.clear();
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            plugin->process (channels, blockSize, input);
            context.projectTimeSamples += blockSize;
            std::this_thread::sleep_until (next += std::chrono::microseconds (10667));
        }
    }

    // Blocks on an audio thread of the host's own until stopAudio.
    void startAudio (bool rolling)
    {
        playing = true;
        audio = std::thread ([this, rolling]
        {
            while (playing)
                play (1, rolling);
        });
    }

    void stopAudio()
    {
        playing = false;
        if (audio.joinable())
            audio.join();
    }

    // One round of a host's interface: it reads every value and shows each as text.
    void readEverything()
    {
        auto& controller = plugin->controller();
        for (auto id : everyId (controller))
        {
            const auto value = controller.getParamNormalized (id);
            Steinberg::Vst::String128 text {};
            controller.getParamStringByValue (id, value, text);
        }
    }

    minimal_vst3::ComponentHandler handler;
    std::unique_ptr<minimal_vst3::Plugin> plugin;
    Values shadow;
    const std::thread::id hostThread = std::this_thread::get_id();

private:
    void sendToProcessor (ParamID id, double value)
    {
        const std::lock_guard<std::mutex> lock (toProcessorMutex);
        toProcessor.emplace_back (id, value);
    }

    std::mutex toProcessorMutex;
    std::vector<std::pair<ParamID, double>> toProcessor;
    std::atomic<bool> playing { false };
    std::thread audio;
};

// A state other than a fresh instance's: a few values changed by the host, saved.
inline std::vector<char> otherState (const std::vector<std::pair<const char*, double>>& values)
{
    ArdourLikeHost maker;
    if (! maker.make())
        return {};
    for (const auto& [id, value] : values)
        maker.write (idOf (id), value);
    maker.play (2, false);
    return maker.plugin->componentState();
}
} // namespace host_copy
