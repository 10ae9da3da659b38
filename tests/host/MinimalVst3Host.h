#pragma once

// A host written directly against the VST3 SDK's interfaces, with no JUCE between the test and the plug-in:
// it calls what a DAW calls, on the threads a DAW uses, and sees every call the plug-in makes back. It loads
// the built bundle (KV_VST3_BUNDLE), wires one component to its edit controller, and processes blocks.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace minimal_vst3
{
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::tresult;
using Steinberg::TUID;

// Host-side objects live as long as the test that made them; the plug-in's references do not own them.
template <typename Interface>
class HostObject : public Interface
{
public:
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

protected:
    tresult answer (const TUID asked, const TUID own, void** object)
    {
        const bool match = std::memcmp (asked, own, sizeof (TUID)) == 0
                           || std::memcmp (asked, Steinberg::FUnknown_iid, sizeof (TUID)) == 0;
        *object = match ? static_cast<Interface*> (this) : nullptr;
        return match ? Steinberg::kResultOk : Steinberg::kNoInterface;
    }
};

// A state as a host keeps it: bytes the plug-in writes and reads back.
class MemoryStream : public HostObject<Steinberg::IBStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> contents) : bytes (std::move (contents)) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override { return answer (iid, Steinberg::IBStream_iid, object); }
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek (int64 position, int32 mode, int64* result) override;
    tresult PLUGIN_API tell (int64* position) override;

    std::vector<char> bytes;
    std::size_t position = 0;
};

class HostApplication : public HostObject<Steinberg::Vst::IHostApplication>
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return answer (iid, Steinberg::Vst::IHostApplication_iid, object);
    }
    tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override;
};

// The plug-in's calls back to the host; each is handed to the test's function, if it set one.
class ComponentHandler : public HostObject<Steinberg::Vst::IComponentHandler>
{
public:
    std::function<void (int32 flags)> onRestart;
    std::function<void (Steinberg::Vst::ParamID, double)> onEdit;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return answer (iid, Steinberg::Vst::IComponentHandler_iid, object);
    }
    tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override;
};

// One instance of the bundle's audio effect: component, processor and edit controller, connected.
class Plugin
{
public:
    // What becomes of the bundle's library when the plug-in goes: kept for the rest of the process, as
    // other hosts in it may load the same bundle, or unloaded (dlclose) as a host does when it lets go.
    enum class Library
    {
        keep,
        unload
    };

    // Empty (see error()) when the bundle does not load or has no audio effect.
    static std::unique_ptr<Plugin> load (const std::string& bundlePath, ComponentHandler& handler,
                                         Library library = Library::keep);
    ~Plugin();

    Steinberg::Vst::IComponent& component() { return *componentPtr; }
    Steinberg::Vst::IAudioProcessor& processor() { return *processorPtr; }
    Steinberg::Vst::IEditController& controller() { return *controllerPtr; }

    // Stereo in and out at this rate and largest block, then active and processing.
    bool start (double sampleRate, int32 maxBlockSize);
    void stop();

    // Processes the stereo block in place: channels[0] and channels[1] hold numSamples each.
    bool process (float* const* channels, int32 numSamples);

    std::vector<char> componentState();

    static std::string error();

private:
    Plugin() = default;

    void* library = nullptr;
    Library libraryFate = Library::keep;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* componentPtr = nullptr;
    Steinberg::Vst::IAudioProcessor* processorPtr = nullptr;
    Steinberg::Vst::IEditController* controllerPtr = nullptr;
    bool started = false;
    HostApplication hostApplication;
};
} // namespace minimal_vst3
