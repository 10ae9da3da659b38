// The parameter values a VST3 host reads through the edit controller (getParamNormalized) are the ones
// the processor holds, whatever brought them there: the welcome preset a fresh instance starts with, or
// a state the host loads. A host that saves them beside the state and applies them after it on the next
// load (Ardour 7's headless export does) renders what the state alone renders, whether it reads the values
// as it makes the instance or starts its copy from the declared defaults and waits to be told (Ardour 7).
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vst3_reported_values_test
{
namespace
{
using Steinberg::Vst::ParamID;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<minimal_vst3::Plugin> load (minimal_vst3::ComponentHandler& handler)
{
    return minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
}

struct Parameter
{
    ParamID id;
    std::string title;
};

std::vector<Parameter> everyParameter (Steinberg::Vst::IEditController& controller)
{
    std::vector<Parameter> all;
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) != Steinberg::kResultOk)
            continue;
        std::string title;
        for (const auto c : info.title)
        {
            if (c == 0)
                break;
            title += (char) c;
        }
        all.push_back ({ info.id, title });
    }
    return all;
}

std::map<ParamID, double> readValues (Steinberg::Vst::IEditController& controller)
{
    std::map<ParamID, double> values;
    for (const auto& p : everyParameter (controller))
        values[p.id] = controller.getParamNormalized (p.id);
    return values;
}

// The state's values as an instance that restores it reports them, the host calling both halves of
// the load: the edit controller's setComponentState reads every parameter of the processor afresh.
void restore (minimal_vst3::Plugin& plugin, const std::vector<char>& state)
{
    minimal_vst3::MemoryStream forComponent (state), forController (state);
    plugin.component().setState (&forComponent);
    plugin.controller().setComponentState (&forController);
}

// Each shipped preset's file, restored in an instance of its own and saved back as a host keeps it.
struct ShippedState
{
    std::string name;
    std::vector<char> state;
};

std::vector<ShippedState> shippedStates()
{
    // An instance installs the shipped presets where they are missing.
    minimal_vst3::ComponentHandler installing;
    if (load (installing) == nullptr)
        return {};

    std::vector<ShippedState> states;
    for (const auto& file : host_test::shippedPresetFolder().findChildFiles (juce::File::findFiles, false, "*.kv*"))
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.isEmpty())
            continue;
        minimal_vst3::ComponentHandler handler;
        auto maker = load (handler);
        if (maker == nullptr)
            return {};
        restore (*maker, std::vector<char> ((const char*) data.getData(), (const char*) data.getData() + data.getSize()));
        states.push_back ({ file.getFileNameWithoutExtension().toStdString(), maker->componentState() });
    }
    std::sort (states.begin(), states.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });
    return states;
}

// How the instance reached its values before the host reads them.
struct ValuesCase
{
    std::string name;
    std::function<void (minimal_vst3::Plugin&)> reach;
};

std::vector<ValuesCase> valuesCases (const std::vector<ShippedState>& states)
{
    std::vector<ValuesCase> cases { { "a fresh instance, with the welcome preset", [] (minimal_vst3::Plugin&) {} } };
    for (const auto& s : states)
    {
        // The host reads once IComponent::setState has returned, before it calls setComponentState: a
        // host hears of the new values then, and some never call the second half.
        cases.push_back ({ "the host's setState of " + s.name, [&s] (minimal_vst3::Plugin& plugin)
                           {
                               minimal_vst3::MemoryStream stream (s.state);
                               plugin.component().setState (&stream);
                           } });
    }
    return cases;
}

// Bursts of noise and a 440 Hz tone, the same for every render.
void fillInput (int block, std::uint32_t& noise, std::vector<float>& left, std::vector<float>& right)
{
    for (int i = 0; i < blockSize; ++i)
    {
        const auto t = block * blockSize + i;
        noise = noise * 1664525u + 1013904223u;
        const bool burst = t % 24000 < 2400;
        const auto tone = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t / rate);
        left[(std::size_t) i] = (burst ? (float) (noise >> 8) / 16777216.0f - 0.5f : 0.0f) + (t % 96000 < 48000 ? tone : 0.0f);
        right[(std::size_t) i] = left[(std::size_t) i] * 0.5f;
    }
}

// A session as a host saves it: the plug-in's state, and beside it every parameter's value as the host
// last heard it.
struct SavedSession
{
    std::vector<char> state;
    std::map<ParamID, double> values;
};

// How a host learns the values: it follows the plug-in's edits and, told that the values changed, reads
// them all again. One reads every value when it makes the instance. Another (Ardour 7) starts from the
// declared defaults, has the edit controller take the component's state at once, sets the instance up,
// and then makes no call into the edit controller until it saves. No editor is open, so nothing runs
// the plug-in's message loop on the host's thread and the plug-in tells the host nothing: after loading
// a state each reads every value itself.
enum class HostKind
{
    readsWhenItMakesTheInstance,
    startsFromTheDefaults
};

class SavingHost
{
public:
    explicit SavingHost (HostKind k) : kind (k)
    {
        handler.onEdit = [this] (ParamID id, double value) { heard.emplace_back (id, value); };
        handler.onRestart = [this] (Steinberg::int32 flags)
        {
            if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
                readAgain = true;
        };
    }

    // The instance, set up; empty when it does not load or start.
    std::unique_ptr<minimal_vst3::Plugin> make()
    {
        auto plugin = load (handler);
        if (plugin == nullptr)
            return {};

        if (kind == HostKind::readsWhenItMakesTheInstance)
        {
            values = readValues (plugin->controller());
        }
        else
        {
            for (Steinberg::int32 i = 0; i < plugin->controller().getParameterCount(); ++i)
            {
                Steinberg::Vst::ParameterInfo info {};
                if (plugin->controller().getParameterInfo (i, info) == Steinberg::kResultOk)
                    values[info.id] = info.defaultNormalizedValue;
            }
            minimal_vst3::MemoryStream state (plugin->componentState());
            plugin->controller().setComponentState (&state);
        }

        if (! plugin->start (rate, blockSize))
            return {};
        plugin->stop();
        return plugin;
    }

    void loadState (minimal_vst3::Plugin& plugin, const std::vector<char>& state)
    {
        restore (plugin, state);
        values = readValues (plugin.controller());
    }

    SavedSession save (minimal_vst3::Plugin& plugin)
    {
        // Whatever the plug-in told the host (reading can bring more along): until none is left.
        for (int round = 0; round < 4 && (readAgain || ! heard.empty()); ++round)
        {
            for (const auto& [id, value] : std::exchange (heard, {}))
                values[id] = value;
            if (std::exchange (readAgain, false))
                values = readValues (plugin.controller());
        }
        return { plugin.componentState(), values };
    }

private:
    const HostKind kind;
    minimal_vst3::ComponentHandler handler;
    std::map<ParamID, double> values;
    std::vector<std::pair<ParamID, double>> heard;
    bool readAgain = false;
};

// The session rendered offline by a fresh instance, from its first sample: the state restored, and
// with `applyValues` the saved values too, in the first block's parameter changes.
std::vector<float> renderSession (const SavedSession& session, bool applyValues, std::string& failure)
{
    minimal_vst3::ComponentHandler handler;
    auto plugin = load (handler);
    if (plugin == nullptr)
    {
        failure = minimal_vst3::Plugin::error();
        return {};
    }
    restore (*plugin, session.state);
    if (! plugin->start (rate, blockSize, true))
    {
        failure = "the plug-in does not start";
        return {};
    }

    constexpr int blocks = (int) (3.0 * rate) / blockSize;
    std::vector<float> left (blockSize), right (blockSize), output;
    output.reserve ((std::size_t) (2 * blocks * blockSize));
    float* channels[] { left.data(), right.data() };
    Steinberg::Vst::ProcessContext context {};
    context.sampleRate = rate;
    context.tempo = 120.0;
    context.state = Steinberg::Vst::ProcessContext::kTempoValid | Steinberg::Vst::ProcessContext::kPlaying;
    std::uint32_t noise = 1;
    for (int b = 0; b < blocks; ++b)
    {
        fillInput (b, noise, left, right);
        minimal_vst3::BlockInput input;
        context.projectTimeSamples = (Steinberg::int64) b * blockSize;
        input.context = &context;
        if (b == 0 && applyValues)
            input.changes.assign (session.values.begin(), session.values.end());
        plugin->process (channels, blockSize, input);
        for (int i = 0; i < blockSize; ++i)
        {
            output.push_back (left[(std::size_t) i]);
            output.push_back (right[(std::size_t) i]);
        }
    }
    plugin->stop();
    return output;
}
} // namespace

TEST (Vst3ReportedValues, EveryValueTheHostReadsIsTheProcessorsAndTheSavedStates)
{
    const host_test::WelcomePresetInstalled welcome;
    const auto states = shippedStates();
    ASSERT_EQ (states.size(), 7u);

    for (const auto& c : valuesCases (states))
    {
        SCOPED_TRACE (c.name);
        minimal_vst3::ComponentHandler handler;
        auto plugin = load (handler);
        ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
        c.reach (*plugin);
        const auto read = readValues (plugin->controller());
        const auto parameters = everyParameter (plugin->controller());
        ASSERT_GT (parameters.size(), 200u);

        // What the processor holds: the controller's setComponentState reads it afresh.
        const auto state = plugin->componentState();
        minimal_vst3::MemoryStream stream (state);
        plugin->controller().setComponentState (&stream);
        const auto held = readValues (plugin->controller());

        // What the saved state holds: a fresh instance that restores it.
        minimal_vst3::ComponentHandler otherHandler;
        auto other = load (otherHandler);
        ASSERT_NE (other, nullptr) << minimal_vst3::Plugin::error();
        restore (*other, state);
        const auto saved = readValues (other->controller());

        int differing = 0;
        for (const auto& p : parameters)
        {
            const auto r = read.at (p.id), h = held.at (p.id), s = saved.at (p.id);
            if (r == h && h == s)
                continue;
            if (++differing <= 5)
                ADD_FAILURE() << p.title << ": the host reads " << r << ", the processor holds " << h << ", the state " << s;
        }
        EXPECT_EQ (differing, 0) << "of " << parameters.size() << " parameters";
    }
}

TEST (Vst3ReportedValues, AHostThatAppliesItsSavedValuesAfterTheStateRendersWhatTheStateAloneRenders)
{
    const host_test::WelcomePresetInstalled welcome;
    const auto states = shippedStates();
    ASSERT_EQ (states.size(), 7u);

    // The session saved from a fresh instance, and from one whose state the host loaded (each shipped
    // preset's), by either kind of host.
    struct SessionCase
    {
        std::string name;
        HostKind host;
        const std::vector<char>* loaded;
    };
    std::vector<SessionCase> cases;
    for (const auto& [hostName, host] : { std::make_pair ("a host that reads the values at once", HostKind::readsWhenItMakesTheInstance),
                                          std::make_pair ("a host that starts from the defaults", HostKind::startsFromTheDefaults) })
    {
        cases.push_back ({ std::string (hostName) + ", a fresh instance with the welcome preset", host, nullptr });
        for (const auto& s : states)
            cases.push_back ({ std::string (hostName) + ", loaded " + s.name, host, &s.state });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SavingHost host (c.host);
        auto plugin = host.make();
        ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
        if (c.loaded != nullptr)
            host.loadState (*plugin, *c.loaded);
        const auto session = host.save (*plugin);
        plugin.reset();

        std::string failure;
        const auto stateOnly = renderSession (session, false, failure);
        ASSERT_FALSE (stateOnly.empty()) << failure;
        float peak = 0.0f;
        for (const auto s : stateOnly)
            peak = std::max (peak, std::abs (s));
        ASSERT_GT (peak, 0.01f) << "the render is silent";

        const auto withValues = renderSession (session, true, failure);
        ASSERT_EQ (withValues.size(), stateOnly.size()) << failure;
        std::size_t first = withValues.size();
        float largest = 0.0f;
        for (std::size_t i = 0; i < withValues.size(); ++i)
            if (withValues[i] != stateOnly[i])
            {
                first = std::min (first, i);
                largest = std::max (largest, std::abs (withValues[i] - stateOnly[i]));
            }
        EXPECT_EQ (first, withValues.size()) << "differs from frame " << first / 2 << " on, by up to " << largest
                                             << " (peak " << peak << ")";
    }
}
} // namespace vst3_reported_values_test
