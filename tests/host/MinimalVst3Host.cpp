#include "host/MinimalVst3Host.h"

#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace minimal_vst3
{
using namespace Steinberg;

namespace
{
std::string lastError;

std::unique_ptr<Plugin> fail (std::string what)
{
    lastError = std::move (what);
    return {};
}

template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

template <typename Interface>
void releaseAndClear (Interface*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}
} // namespace

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    const auto available = position < bytes.size() ? bytes.size() - position : 0;
    const auto count = std::min (available, (std::size_t) std::max (numBytes, 0));
    std::memcpy (buffer, bytes.data() + position, count);
    position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = (int32) count;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    if (bytes.size() < position + (std::size_t) numBytes)
        bytes.resize (position + (std::size_t) numBytes);
    std::memcpy (bytes.data() + position, buffer, (std::size_t) numBytes);
    position += (std::size_t) numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 offset, int32 mode, int64* result)
{
    const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
    if (base + offset < 0)
        return kInvalidArgument;
    position = (std::size_t) (base + offset);
    if (result != nullptr)
        *result = (int64) position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* where)
{
    if (where != nullptr)
        *where = (int64) position;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    const char* text = "Minimal VST3 host";
    for (int i = 0;; ++i)
        if ((name[i] = (Vst::TChar) text[i]) == 0)
            break;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** object)
{
    // No messages or attribute lists: the component and its controller are connected directly.
    *object = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    if (onEdit)
        onEdit (id, value);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    if (onRestart)
        onRestart (flags);
    return kResultOk;
}

std::string Plugin::error() { return lastError; }

std::unique_ptr<Plugin> Plugin::load (const std::string& bundlePath, ComponentHandler& handler)
{
    namespace fs = std::filesystem;
    const fs::path binaries = fs::path (bundlePath) / "Contents" / "x86_64-linux";
    std::error_code error;
    fs::path binary;
    for (const auto& entry : fs::directory_iterator (binaries, error))
        if (entry.path().extension() == ".so")
            binary = entry.path();
    if (binary.empty())
        return fail ("no .so in " + binaries.string());

    std::unique_ptr<Plugin> plugin (new Plugin());
    // Kept loaded for the rest of the process, as other hosts in it may load the same bundle.
    plugin->library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin->library == nullptr)
        return fail (dlerror());

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFunction> (dlsym (plugin->library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (plugin->library, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || ! entry (plugin->library))
        return fail ("no ModuleEntry or GetPluginFactory");
    plugin->factory = getFactory();
    if (plugin->factory == nullptr)
        return fail ("no factory");

    TUID effect {};
    bool found = false;
    for (int32 i = 0; i < plugin->factory->countClasses() && ! found; ++i)
    {
        PClassInfo info;
        if (plugin->factory->getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
        {
            std::memcpy (effect, info.cid, sizeof (TUID));
            found = true;
        }
    }
    if (! found)
        return fail ("no audio effect class");

    void* object = nullptr;
    if (plugin->factory->createInstance (effect, Vst::IComponent_iid, &object) != kResultOk || object == nullptr)
        return fail ("the component was not created");
    plugin->componentPtr = static_cast<Vst::IComponent*> (object);
    if (plugin->componentPtr->initialize (&plugin->hostApplication) != kResultOk)
        return fail ("the component did not initialise");
    plugin->processorPtr = query<Vst::IAudioProcessor> (plugin->componentPtr, Vst::IAudioProcessor_iid);

    TUID controllerClass {};
    object = nullptr;
    if (plugin->componentPtr->getControllerClassId (controllerClass) != kResultOk
        || plugin->factory->createInstance (controllerClass, Vst::IEditController_iid, &object) != kResultOk || object == nullptr)
        return fail ("the edit controller was not created");
    plugin->controllerPtr = static_cast<Vst::IEditController*> (object);
    if (plugin->controllerPtr->initialize (&plugin->hostApplication) != kResultOk || plugin->processorPtr == nullptr)
        return fail ("the edit controller did not initialise");

    auto* componentPoint = query<Vst::IConnectionPoint> (plugin->componentPtr, Vst::IConnectionPoint_iid);
    auto* controllerPoint = query<Vst::IConnectionPoint> (plugin->controllerPtr, Vst::IConnectionPoint_iid);
    if (componentPoint == nullptr || controllerPoint == nullptr)
        return fail ("no connection points");
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
    componentPoint->release();
    controllerPoint->release();

    plugin->controllerPtr->setComponentHandler (&handler);
    return plugin;
}

Plugin::~Plugin()
{
    stop();
    if (componentPtr != nullptr && controllerPtr != nullptr)
    {
        auto* componentPoint = query<Vst::IConnectionPoint> (componentPtr, Vst::IConnectionPoint_iid);
        auto* controllerPoint = query<Vst::IConnectionPoint> (controllerPtr, Vst::IConnectionPoint_iid);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        releaseAndClear (componentPoint);
        releaseAndClear (controllerPoint);
    }
    if (controllerPtr != nullptr)
    {
        controllerPtr->setComponentHandler (nullptr);
        controllerPtr->terminate();
    }
    releaseAndClear (controllerPtr);
    releaseAndClear (processorPtr);
    if (componentPtr != nullptr)
        componentPtr->terminate();
    releaseAndClear (componentPtr);
    releaseAndClear (factory);
    if (library != nullptr)
        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            exit();
}

bool Plugin::start (double sampleRate, int32 maxBlockSize, bool offline)
{
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    processMode = offline ? Vst::kOffline : Vst::kRealtime;
    Vst::ProcessSetup setup { processMode, Vst::kSample32, maxBlockSize, sampleRate };
    processorPtr->setBusArrangements (&stereo, 1, &stereo, 1);
    componentPtr->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    componentPtr->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    if (processorPtr->setupProcessing (setup) != kResultOk || componentPtr->setActive (true) != kResultOk)
        return false;
    processorPtr->setProcessing (true);
    started = true;
    return true;
}

void Plugin::stop()
{
    if (! started)
        return;
    processorPtr->setProcessing (false);
    componentPtr->setActive (false);
    started = false;
}

bool Plugin::process (float* const* channels, int32 numSamples)
{
    return process (channels, numSamples, {});
}

bool Plugin::process (float* const* channels, int32 numSamples, const BlockInput& block)
{
    ParameterChanges changes (block.changes);
    Vst::AudioBusBuffers input, output;
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = output.channelBuffers32 = const_cast<float**> (channels);

    Vst::ProcessData data;
    data.processMode = processMode;
    data.processContext = const_cast<Vst::ProcessContext*> (block.context);
    data.inputParameterChanges = &changes;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    return processorPtr->process (data) == kResultOk;
}

std::vector<char> Plugin::componentState()
{
    MemoryStream stream;
    componentPtr->getState (&stream);
    return stream.bytes;
}

ParameterChanges::ParameterChanges (const std::vector<std::pair<Vst::ParamID, double>>& changes)
{
    for (const auto& [id, value] : changes)
        queues.push_back (std::make_unique<Queue> (id, value));
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && (std::size_t) index < queues.size() ? queues[(std::size_t) index].get() : nullptr;
}

tresult PLUGIN_API ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v)
{
    if (index != 0)
        return kResultFalse;
    sampleOffset = 0;
    v = value;
    return kResultOk;
}

namespace
{
double nowMilliseconds()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

EditorFrame::~EditorFrame()
{
    close();
}

tresult PLUGIN_API EditorFrame::queryInterface (const TUID iid, void** object)
{
    if (std::memcmp (iid, IPlugFrame::iid, sizeof (TUID)) == 0 || std::memcmp (iid, FUnknown::iid, sizeof (TUID)) == 0)
    {
        *object = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }
    if (std::memcmp (iid, Linux::IRunLoop::iid, sizeof (TUID)) == 0)
    {
        *object = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

bool EditorFrame::open (Vst::IEditController& controller)
{
    auto* x = XOpenDisplay (nullptr);
    if (x == nullptr)
        return false;
    display = x;
    view = controller.createView (Vst::ViewType::kEditor);
    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return false;
    ViewRect size;
    view->getSize (&size);
    window = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, (unsigned) std::max (1, size.getWidth()),
                                  (unsigned) std::max (1, size.getHeight()), 0, 0, 0);
    XMapWindow (x, window);
    XSync (x, False);
    view->setFrame (this);
    return view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) == kResultOk;
}

void EditorFrame::close()
{
    if (view != nullptr)
    {
        view->removed();
        view->setFrame (nullptr);
        releaseAndClear (view);
    }
    if (display != nullptr)
    {
        auto* x = static_cast<Display*> (display);
        if (window != 0)
            XDestroyWindow (x, window);
        XCloseDisplay (x);
    }
    display = nullptr;
    window = 0;
}

void EditorFrame::pump (int milliseconds)
{
    const auto end = nowMilliseconds() + milliseconds;
    for (auto now = nowMilliseconds(); now < end; now = nowMilliseconds())
    {
        auto wait = end - now;
        for (const auto& t : timers)
            wait = std::min (wait, std::max (0.0, t.due - now));

        std::vector<pollfd> fds;
        for (const auto& [handler, fd] : handlers)
            fds.push_back ({ fd, POLLIN, 0 });
        poll (fds.data(), (nfds_t) fds.size(), (int) std::ceil (wait));

        // Copies: a callback may register or unregister handlers.
        const auto ready = fds;
        const auto current = handlers;
        for (std::size_t i = 0; i < ready.size() && i < current.size(); ++i)
            if ((ready[i].revents & POLLIN) != 0)
                current[i].first->onFDIsSet (current[i].second);

        now = nowMilliseconds();
        const auto due = timers;
        for (const auto& t : due)
            if (t.due <= now)
            {
                for (auto& own : timers)
                    if (own.handler == t.handler)
                        own.due = now + own.milliseconds;
                t.handler->onTimer();
            }
    }
}

tresult PLUGIN_API EditorFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    handlers.emplace_back (handler, fd);
    return kResultOk;
}

tresult PLUGIN_API EditorFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.first == handler; }),
                    handlers.end());
    return kResultOk;
}

tresult PLUGIN_API EditorFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    timers.push_back ({ handler, (int) milliseconds, nowMilliseconds() + (double) milliseconds });
    return kResultOk;
}

tresult PLUGIN_API EditorFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                  timers.end());
    return kResultOk;
}
} // namespace minimal_vst3
