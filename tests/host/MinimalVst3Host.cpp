#include "host/MinimalVst3Host.h"

#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <dlfcn.h>

#include <algorithm>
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

std::unique_ptr<Plugin> Plugin::load (const std::string& bundlePath, ComponentHandler& handler, Library library)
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
    plugin->library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin->library == nullptr)
        return fail (dlerror());
    plugin->libraryFate = library;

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
    {
        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            exit();
        if (libraryFate == Library::unload)
            dlclose (library);
    }
}

bool Plugin::start (double sampleRate, int32 maxBlockSize)
{
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };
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
    Vst::AudioBusBuffers input, output;
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = output.channelBuffers32 = const_cast<float**> (channels);

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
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
} // namespace minimal_vst3
