#pragma once

// A host written directly against the VST3 SDK's interfaces, with no JUCE between the test and the plug-in:
// it calls what a DAW calls, on the threads a DAW uses, and sees every call the plug-in makes back. It loads
// the built bundle (KV_VST3_BUNDLE), wires one component to its edit controller, and processes blocks.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/gui/iplugview.h>

#include <cstring>
#include <chrono>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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

// The plug-in's calls back to the host; each is handed to the test's function, if it set one, and each
// is recorded with the thread it came on and whether the host was inside a call into the plug-in then
// (a host may hold a lock across its calls that its handler takes too). The handler also keeps the
// host's own copy of every parameter as Ardour 7 keeps its controls (what it saves, automates and
// undoes): the declared defaults at first, then only what the plug-in sends by performEdit inside
// beginEdit and endEdit.
class ComponentHandler : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2
{
public:
    struct Call
    {
        std::string method;
        std::thread::id thread;
        bool insideHostCall = false;
        Steinberg::Vst::ParamID id = 0;
    };

    // While one lives, the host is inside a call into the plug-in (the Plugin's interfaces make one
    // for every call but process, which the audio thread makes).
    class InsideCall
    {
    public:
        explicit InsideCall (ComponentHandler& h) : handler (h) { ++handler.callsInProgress; }
        ~InsideCall() { --handler.callsInProgress; }
        InsideCall (const InsideCall&) = delete;
        InsideCall& operator= (const InsideCall&) = delete;

    private:
        ComponentHandler& handler;
    };

    // The host's copy starts from each parameter's declared default.
    void startCopyFromDeclaredDefaults (Steinberg::Vst::IEditController& controller);
    std::map<Steinberg::Vst::ParamID, double> hostCopy() const;
    // The host's own write of a value (its automation, or its generic editor) goes into its copy too.
    void hostWrites (Steinberg::Vst::ParamID id, double value);
    // The calls that arrived while the host was inside a call into the plug-in, as text.
    std::string callsInsideHostCalls() const;

    std::function<void (int32 flags)> onRestart;
    std::function<void (Steinberg::Vst::ParamID, double)> onEdit;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override;
    tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override;
    tresult PLUGIN_API restartComponent (int32 flags) override;

    tresult PLUGIN_API setDirty (Steinberg::TBool) override;
    tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString) override;
    tresult PLUGIN_API startGroupEdit() override;
    tresult PLUGIN_API finishGroupEdit() override;

    std::vector<Call> calls() const;

private:
    void record (const char* method, Steinberg::Vst::ParamID id = 0);

    mutable std::mutex callsMutex;
    std::vector<Call> recorded;
    std::atomic<int> callsInProgress { 0 };
    std::map<Steinberg::Vst::ParamID, double> copy;
    std::map<Steinberg::Vst::ParamID, int> openGestures;
};

// Parameter changes as a host hands them to process and reads them back: one point per parameter.
class ParameterChanges : public HostObject<Steinberg::Vst::IParameterChanges>
{
public:
    ParameterChanges();

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return answer (iid, Steinberg::Vst::IParameterChanges_iid, object);
    }
    int32 PLUGIN_API getParameterCount() override { return (int32) used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, int32& index) override;

    // The last value of each parameter, then empty.
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> take();

private:
    class Queue : public HostObject<Steinberg::Vst::IParamValueQueue>
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            return answer (iid, Steinberg::Vst::IParamValueQueue_iid, object);
        }
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return hasPoint ? 1 : 0; }
        tresult PLUGIN_API getPoint (int32 index, int32& offset, Steinberg::Vst::ParamValue& value) override;
        tresult PLUGIN_API addPoint (int32 offset, Steinberg::Vst::ParamValue value, int32& index) override;

        Steinberg::Vst::ParamID id = 0;
        Steinberg::Vst::ParamValue last = 0.0;
        int32 lastOffset = 0;
        bool hasPoint = false;
    };

    std::vector<Queue> queues;
    std::size_t used = 0;
};

// A host's run loop for plug-in windows as Ardour 7 makes it: a descriptor has one handler (a second
// registration of it is refused); unregistering a handler drops each of its descriptors; running it
// calls the handlers of the readable descriptors and the timers due, on the thread that runs it (the
// host's GUI thread). Ardour lends one such loop to every window's frame; other hosts lend each
// window a loop of its own.
class RunLoop : public HostObject<Steinberg::Linux::IRunLoop>
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return answer (iid, Steinberg::Linux::IRunLoop_iid, object);
    }
    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    // Serves the handlers of each loop given, in turn, until the condition holds; false when the time
    // ran out first. A host with a run loop a window runs them all on its one thread.
    static bool runUntil (const std::vector<RunLoop*>& loops, const std::function<bool()>& condition,
                          std::chrono::milliseconds limit);
    static void run (const std::vector<RunLoop*>& loops, std::chrono::milliseconds duration);

    std::size_t descriptorCount() const { return handlers.size(); }

private:
    struct Handler
    {
        Steinberg::Linux::FileDescriptor fd;
        Steinberg::Linux::IEventHandler* handler;
    };
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };
    void runOnce (int timeoutMs);

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

// The host's side of a plug-in window: the view's frame, which lends the window's run loop.
class PlugFrame : public HostObject<Steinberg::IPlugFrame>
{
public:
    explicit PlugFrame (RunLoop& loop) : runLoop (loop) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override;
    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

private:
    RunLoop& runLoop;
};

// What a host hands over with one block beside the audio: the transport, and parameter values that take
// effect at the block's first sample.
struct BlockInput
{
    const Steinberg::Vst::ProcessContext* context = nullptr;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> changes;
};

// The host's window for the plug-in's view, with the host's run loop (Linux's IRunLoop) that serves the
// plug-in's file descriptors and timers on the thread that calls pump(): the host's GUI thread.
class EditorFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    EditorFrame() = default;
    ~EditorFrame();

    // Creates the controller's view and attaches it to a window of its own on the display; false if
    // there is no display or no view.
    bool open (Steinberg::Vst::IEditController& controller);
    void close();
    // Serves the plug-in's descriptors and timers for this long.
    void pump (int milliseconds);

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API resizeView (Steinberg::IPlugView*, Steinberg::ViewRect*) override { return Steinberg::kResultOk; }

    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    // Every call into the run loop, with the process that made it: a forked child calls its own copy of
    // the frame, which records the child's calls.
    struct RunLoopCall
    {
        std::string method;
        int process;
    };
    const std::vector<RunLoopCall>& runLoopCalls() const { return calls; }

private:
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        int milliseconds;
        double due;
    };
    void record (const char* method);

    std::vector<RunLoopCall> calls;
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
    Steinberg::IPlugView* view = nullptr;
    void* display = nullptr;
    unsigned long window = 0;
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

    // The plug-in's interfaces as the host calls them: each call but process marks the host as inside
    // a call into the plug-in (ComponentHandler::InsideCall); a view the controller makes does the same.
    Steinberg::Vst::IComponent& component() { return *componentProxy; }
    Steinberg::Vst::IAudioProcessor& processor() { return *processorProxy; }
    Steinberg::Vst::IEditController& controller() { return *controllerProxy; }

    // Stereo in and out at this rate and largest block, then active and processing.
    // Offline (a host's export) sets up the processing mode kOffline and marks every block so.
    bool start (double sampleRate, int32 maxBlockSize, bool offline = false);
    void stop();
    // Marks the blocks from now on offline or real-time without setting up again, as a host does that
    // freewheels its engine for an export.
    void setProcessMode (bool offline);

    // Processes the stereo block in place: channels[0] and channels[1] hold numSamples each. The
    // plug-in's output parameter changes go to outputChanges, if given.
    bool process (float* const* channels, int32 numSamples, ParameterChanges* outputChanges = nullptr);
    // The same, with the host's parameter changes for the block (either may be null).
    bool process (float* const* channels, int32 numSamples, ParameterChanges* in, ParameterChanges* out);
    // The same, with the transport and the host's values that the block hands over.
    bool process (float* const* channels, int32 numSamples, const BlockInput& input);

    std::vector<char> componentState();

    // The edit controller's editor view, which the caller releases; null when it has none.
    Steinberg::IPlugView* createView();

    static std::string error();

private:
    Plugin() = default;

    bool processWith (float* const* channels, int32 numSamples, ParameterChanges* in, ParameterChanges* out,
                      const Steinberg::Vst::ProcessContext* context);

    void makeProxies (ComponentHandler& handler);

    void* library = nullptr;
    Library libraryFate = Library::keep;
    std::unique_ptr<Steinberg::Vst::IComponent> componentProxy;
    std::unique_ptr<Steinberg::Vst::IAudioProcessor> processorProxy;
    std::unique_ptr<Steinberg::Vst::IEditController> controllerProxy;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* componentPtr = nullptr;
    Steinberg::Vst::IAudioProcessor* processorPtr = nullptr;
    Steinberg::Vst::IEditController* controllerPtr = nullptr;
    bool started = false;
    int32 processMode = 0;
    HostApplication hostApplication;
};
} // namespace minimal_vst3
