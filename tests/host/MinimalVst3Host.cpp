/*
 * Implements a small VST3 host for tests on Linux. Plugin::load opens the bundle's shared library,
 * takes the first audio-effect class from its factory, creates and initialises the component and
 * edit controller, connects their connection points to each other and gives the controller a
 * ComponentHandler. The ComponentHandler logs every callback the plug-in makes, with its thread
 * and whether a host call was running, and keeps a host-side copy of parameter values that
 * gestured edits and host writes update. The proxies built by makeProxies wrap host calls in a
 * ComponentHandler::InsideCall so callbacks made during them are flagged, except the audio-thread
 * process call. MemoryStream carries state, ParameterChanges carries per-block parameter queues,
 * and RunLoop and EditorFrame serve the plug-in's Linux run-loop requests by polling descriptors
 * and firing timers.
 */
#include "host/MinimalVst3Host.h"

#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace minimal_vst3
{
using namespace Steinberg;

namespace
{
// Text of the most recent failed load, shared by every Plugin in the process; it stays until
// another failure replaces it.
std::string lastError;

// Lets load record a reason and bail out in one statement; the partly built Plugin in load is then
// destroyed by its unique_ptr, so the destructor's cleanup runs on whatever was set up.
std::unique_ptr<Plugin> fail (std::string what)
{
    lastError = std::move (what);
    return {};
}

// Returns the interface carrying the reference queryInterface added, or null for a null object or
// a refused query; the caller must release a non-null result.
template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Drops one reference and nulls the pointer, so a second call on the same variable does nothing.
template <typename Interface>
void releaseAndClear (Interface*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}
} // namespace

// Copies only what remains after position: with 10 bytes, position 8 and a request for 5, count is
// 2 and position ends at 10. At or past the end the count is 0 and the result is still kResultOk;
// a negative request is treated as 0.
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

// Writing past the end grows the buffer first; resize zero-fills, so with 4 bytes, a seek to 6 and
// a 3-byte write, the size becomes 9 and bytes 4 and 5 are zero.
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

// The base is 0 for kIBSeekSet, the position for kIBSeekCur and the size for any other mode; a
// negative target is refused, a target past the end is allowed and only matters to the next write.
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

// Widens each ASCII character into the UTF-16 buffer one by one, stopping after the terminator has
// been copied.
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

// The handler answers both IComponentHandler and FUnknown with the same cast, and
// IComponentHandler2 with its own; any other IID leaves the out pointer null.
tresult PLUGIN_API ComponentHandler::queryInterface (const TUID iid, void** object)
{
    if (std::memcmp (iid, Vst::IComponentHandler_iid, sizeof (TUID)) == 0 || std::memcmp (iid, FUnknown_iid, sizeof (TUID)) == 0)
        *object = static_cast<Vst::IComponentHandler*> (this);
    else if (std::memcmp (iid, Vst::IComponentHandler2_iid, sizeof (TUID)) == 0)
        *object = static_cast<Vst::IComponentHandler2*> (this);
    else
        *object = nullptr;
    return *object != nullptr ? kResultOk : kNoInterface;
}

// insideHostCall is true when callsInProgress is above zero at that moment, that is, while any
// InsideCall object is alive.
void ComponentHandler::record (const char* method, Vst::ParamID id)
{
    const std::lock_guard<std::mutex> lock (callsMutex);
    recorded.push_back ({ method, std::this_thread::get_id(), callsInProgress.load() > 0, id });
}

// Returns a copy taken under the lock, so a test can walk it while the plug-in keeps calling in.
std::vector<ComponentHandler::Call> ComponentHandler::calls() const
{
    const std::lock_guard<std::mutex> lock (callsMutex);
    return recorded;
}

// Flagged method names joined with a trailing space each, such as "performEdit endEdit "; empty
// when none was flagged.
std::string ComponentHandler::callsInsideHostCalls() const
{
    std::string inside;
    for (const auto& call : calls())
        if (call.insideHostCall)
            inside += call.method + " ";
    return inside;
}

// The controller is read before the lock is taken, so a callback it makes into this handler cannot
// block on callsMutex. Parameters whose info cannot be read are left out, and later edits to those
// ids are ignored. Open gestures are reset along with the copy.
void ComponentHandler::startCopyFromDeclaredDefaults (Vst::IEditController& controller)
{
    std::map<Vst::ParamID, double> defaults;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) == kResultOk)
            defaults[info.id] = info.defaultNormalizedValue;
    }
    const std::lock_guard<std::mutex> lock (callsMutex);
    copy = std::move (defaults);
    openGestures.clear();
}

std::map<Vst::ParamID, double> ComponentHandler::hostCopy() const
{
    const std::lock_guard<std::mutex> lock (callsMutex);
    return copy;
}

// Only ids already in the copy change, so it keeps exactly the parameters declared at the start.
void ComponentHandler::hostWrites (Vst::ParamID id, double value)
{
    const std::lock_guard<std::mutex> lock (callsMutex);
    if (copy.count (id) != 0)
        copy[id] = value;
}

// Gestures are counted per id, so two beginEdit calls need two endEdit calls before edits stop
// counting.
tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID id)
{
    record ("beginEdit", id);
    const std::lock_guard<std::mutex> lock (callsMutex);
    ++openGestures[id];
    return kResultOk;
}

// The copy changes only while a gesture is open for this id; an edit outside a gesture is logged
// but not applied. onEdit runs after the lock is released, so it may call hostCopy or hostWrites.
tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    record ("performEdit", id);
    {
        const std::lock_guard<std::mutex> lock (callsMutex);
        const auto open = openGestures.find (id);
        if (open != openGestures.end() && open->second > 0 && copy.count (id) != 0)
            copy[id] = value;
    }
    if (onEdit)
        onEdit (id, value);
    return kResultOk;
}

// The count never drops below zero, so an unmatched endEdit leaves the id closed rather than owing
// a beginEdit.
tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID id)
{
    record ("endEdit", id);
    const std::lock_guard<std::mutex> lock (callsMutex);
    if (openGestures[id] > 0)
        --openGestures[id];
    return kResultOk;
}

// onRestart is called without the lock held and receives the flags unchanged.
tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    record ("restartComponent");
    if (onRestart)
        onRestart (flags);
    return kResultOk;
}

// These callbacks are only logged and always accepted.
tresult PLUGIN_API ComponentHandler::setDirty (TBool)
{
    record ("setDirty");
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::requestOpenEditor (FIDString)
{
    record ("requestOpenEditor");
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::startGroupEdit()
{
    record ("startGroupEdit");
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::finishGroupEdit()
{
    record ("finishGroupEdit");
    return kResultOk;
}

// Room for every parameter, so that the audio thread never grows it.
ParameterChanges::ParameterChanges() : queues (4096) {}

// Only indices below used count as queues of the current block; anything else yields null.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && (std::size_t) index < used ? &queues[(std::size_t) index] : nullptr;
}

// An id already added this block gets its existing queue and index back; a new id takes the next
// slot with its point cleared. Once all preallocated queues are in use, null is returned and
// nothing allocates.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (std::size_t i = 0; i < used; ++i)
        if (queues[i].id == id)
        {
            index = (int32) i;
            return &queues[i];
        }
    if (used == queues.size())
        return nullptr;
    auto& queue = queues[used];
    queue.id = id;
    queue.hasPoint = false;
    index = (int32) used++;
    return &queue;
}

// Returns each queue's last value in the order the ids were added, skipping queues that got no
// point, then empties the list so the same object serves the next block.
std::vector<std::pair<Vst::ParamID, double>> ParameterChanges::take()
{
    std::vector<std::pair<Vst::ParamID, double>> values;
    for (std::size_t i = 0; i < used; ++i)
        if (queues[i].hasPoint)
            values.emplace_back (queues[i].id, queues[i].last);
    used = 0;
    return values;
}

// A queue holds at most one point, so index 0 is the only valid one.
tresult PLUGIN_API ParameterChanges::Queue::getPoint (int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index != 0 || ! hasPoint)
        return kInvalidArgument;
    offset = lastOffset;
    value = last;
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::Queue::addPoint (int32 offset, Vst::ParamValue value, int32& index)
{
    // Only the last point is kept: all a host does with the plug-in's own changes is take the latest.
    lastOffset = offset;
    last = value;
    hasPoint = true;
    // The single stored point is always at index 0.
    index = 0;
    return kResultOk;
}

// Refuses a null handler or a descriptor that is already registered, so each descriptor maps to
// one handler.
tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || std::any_of (handlers.begin(), handlers.end(), [fd] (const Handler& h) { return h.fd == fd; }))
        return kInvalidArgument;
    handlers.push_back ({ fd, handler });
    return kResultTrue;
}

// Removes every entry for this handler; kResultFalse tells the plug-in it had none.
tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;
    const auto before = handlers.size();
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler == handler; }),
                    handlers.end());
    return handlers.size() < before ? kResultTrue : kResultFalse;
}

// A zero interval is refused; the first firing is one interval after registration.
tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    const std::chrono::milliseconds interval ((long long) milliseconds);
    timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto before = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                  timers.end());
    return timers.size() < before ? kResultTrue : kResultFalse;
}

// The poll timeout is cut to the earliest timer's remaining time, never below zero: with a 10 ms
// timeout and a timer due in 3 ms, poll waits 3 ms. With no descriptors, poll just sleeps.
void RunLoop::runOnce (int timeoutMs)
{
    const auto now = std::chrono::steady_clock::now();
    for (const auto& timer : timers)
        timeoutMs = std::min (timeoutMs, (int) std::max<long long> (0, std::chrono::duration_cast<std::chrono::milliseconds> (timer.due - now).count()));

    std::vector<pollfd> fds;
    for (const auto& h : handlers)
        fds.push_back ({ h.fd, POLLIN, 0 });
    if (poll (fds.data(), (nfds_t) fds.size(), timeoutMs) > 0)
        for (const auto& fd : fds)
            if ((fd.revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                // A handler may register and unregister descriptors: call only one still registered.
                for (const auto& h : handlers)
                    if (h.fd == fd.fd)
                    {
                        h.handler->onFDIsSet (fd.fd);
                        break;
                    }

    // Indexing and re-reading the size lets onTimer add timers during the loop. A timer late by
    // several intervals fires once per pass and its due time moves one interval each time:
    // interval 5, due at 0, now 12 gives a firing now and another on the next pass.
    for (std::size_t i = 0; i < timers.size(); ++i)
        if (timers[i].due <= std::chrono::steady_clock::now())
        {
            timers[i].due += timers[i].interval;
            timers[i].handler->onTimer();
        }
}

// The condition never holds, so this always runs the full duration.
void RunLoop::run (const std::vector<RunLoop*>& loops, std::chrono::milliseconds duration)
{
    runUntil (loops, [] { return false; }, duration);
}

// The condition is checked before each round: true as soon as it holds, false once the limit
// passes. Each loop gets at most 2 ms per round when several share the time, 10 ms when alone, and
// never more than what is left.
bool RunLoop::runUntil (const std::vector<RunLoop*>& loops, const std::function<bool()>& condition,
                        std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        for (auto* loop : loops)
            loop->runOnce ((int) std::min<long long> (left, loops.size() > 1 ? 2 : 10));
    }
    return true;
}

// IRunLoop is answered with the frame's own run loop member; every other IID goes through answer
// with IPlugFrame_iid.
tresult PLUGIN_API PlugFrame::queryInterface (const TUID iid, void** object)
{
    if (std::memcmp (iid, Linux::IRunLoop_iid, sizeof (TUID)) == 0)
    {
        *object = static_cast<Linux::IRunLoop*> (&runLoop);
        return kResultOk;
    }
    return answer (iid, IPlugFrame_iid, object);
}

// Any requested size is granted by passing it straight back to the view's onSize.
tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    return view->onSize (newSize);
}

namespace
{
// The InsideCall lives for the whole call, so every callback the plug-in makes during it is
// flagged; the return type follows the wrapped call.
template <typename Call>
auto insideCall (ComponentHandler& handler, Call&& call)
{
    const ComponentHandler::InsideCall inside (handler);
    return call();
}

// The plug-in's interfaces as the host calls them: every call is marked as one the host is inside.
class ViewProxy : public IPlugView
{
public:
    // The proxy takes over the reference on v that createView returned and starts with one
    // reference of its own for the caller.
    ViewProxy (IPlugView* v, ComponentHandler& h) : view (v), handler (h) {}

    // IPlugView and FUnknown return the proxy with a new reference; other interfaces come from the
    // real view, so calls through them are not wrapped.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (std::memcmp (iid, IPlugView::iid, sizeof (TUID)) == 0 || std::memcmp (iid, FUnknown::iid, sizeof (TUID)) == 0)
        {
            addRef();
            *object = static_cast<IPlugView*> (this);
            return kResultOk;
        }
        return view->queryInterface (iid, object);
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    // At zero the real view is released inside an InsideCall, so callbacks during the plug-in's
    // view teardown count as within a host call, and then the proxy deletes itself.
    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
        {
            {
                const ComponentHandler::InsideCall inside (handler);
                view->release();
            }
            delete this;
        }
        return (uint32) left;
    }

    tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override { return insideCall (handler, [&] { return view->isPlatformTypeSupported (type); }); }
    tresult PLUGIN_API attached (void* parent, FIDString type) override { return insideCall (handler, [&] { return view->attached (parent, type); }); }
    tresult PLUGIN_API removed() override { return insideCall (handler, [&] { return view->removed(); }); }
    tresult PLUGIN_API onWheel (float distance) override { return insideCall (handler, [&] { return view->onWheel (distance); }); }
    tresult PLUGIN_API onKeyDown (char16 key, int16 keyCode, int16 modifiers) override { return insideCall (handler, [&] { return view->onKeyDown (key, keyCode, modifiers); }); }
    tresult PLUGIN_API onKeyUp (char16 key, int16 keyCode, int16 modifiers) override { return insideCall (handler, [&] { return view->onKeyUp (key, keyCode, modifiers); }); }
    tresult PLUGIN_API getSize (ViewRect* size) override { return insideCall (handler, [&] { return view->getSize (size); }); }
    tresult PLUGIN_API onSize (ViewRect* newSize) override { return insideCall (handler, [&] { return view->onSize (newSize); }); }
    tresult PLUGIN_API onFocus (TBool state) override { return insideCall (handler, [&] { return view->onFocus (state); }); }
    tresult PLUGIN_API setFrame (IPlugFrame* frame) override { return insideCall (handler, [&] { return view->setFrame (frame); }); }
    tresult PLUGIN_API canResize() override { return insideCall (handler, [&] { return view->canResize(); }); }
    tresult PLUGIN_API checkSizeConstraint (ViewRect* rect) override { return insideCall (handler, [&] { return view->checkSizeConstraint (rect); }); }

private:
    IPlugView* view;
    ComponentHandler& handler;
    std::atomic<int> references { 1 };
};

// addRef and release do nothing because Plugin owns the proxy through a unique_ptr; queryInterface
// hands out the real component, so interfaces obtained that way bypass the proxy.
class ComponentProxy : public Vst::IComponent
{
public:
    ComponentProxy (Vst::IComponent& c, ComponentHandler& h) : component (c), handler (h) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override { return component.queryInterface (iid, object); }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API initialize (FUnknown* context) override { return insideCall (handler, [&] { return component.initialize (context); }); }
    tresult PLUGIN_API terminate() override { return insideCall (handler, [&] { return component.terminate(); }); }
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return insideCall (handler, [&] { return component.getControllerClassId (classId); }); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return insideCall (handler, [&] { return component.setIoMode (mode); }); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return insideCall (handler, [&] { return component.getBusCount (type, dir); }); }
    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return insideCall (handler, [&] { return component.getBusInfo (type, dir, index, bus); });
    }
    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override { return insideCall (handler, [&] { return component.getRoutingInfo (in, out); }); }
    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return insideCall (handler, [&] { return component.activateBus (type, dir, index, state); });
    }
    tresult PLUGIN_API setActive (TBool state) override { return insideCall (handler, [&] { return component.setActive (state); }); }
    tresult PLUGIN_API setState (IBStream* state) override { return insideCall (handler, [&] { return component.setState (state); }); }
    tresult PLUGIN_API getState (IBStream* state) override { return insideCall (handler, [&] { return component.getState (state); }); }

private:
    Vst::IComponent& component;
    ComponentHandler& handler;
};

// Same ownership as the component proxy: counting is a no-op and queries reach the real processor.
class ProcessorProxy : public Vst::IAudioProcessor
{
public:
    ProcessorProxy (Vst::IAudioProcessor& p, ComponentHandler& h) : processor (p), handler (h) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override { return processor.queryInterface (iid, object); }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return insideCall (handler, [&] { return processor.setBusArrangements (inputs, numIns, outputs, numOuts); });
    }
    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
    {
        return insideCall (handler, [&] { return processor.getBusArrangement (dir, index, arr); });
    }
    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return insideCall (handler, [&] { return processor.canProcessSampleSize (size); }); }
    uint32 PLUGIN_API getLatencySamples() override { return insideCall (handler, [&] { return processor.getLatencySamples(); }); }
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override { return insideCall (handler, [&] { return processor.setupProcessing (setup); }); }
    tresult PLUGIN_API setProcessing (TBool state) override { return insideCall (handler, [&] { return processor.setProcessing (state); }); }
    // The audio thread's call: not one of the host's interface calls.
    tresult PLUGIN_API process (Vst::ProcessData& data) override { return processor.process (data); }
    uint32 PLUGIN_API getTailSamples() override { return insideCall (handler, [&] { return processor.getTailSamples(); }); }

private:
    Vst::IAudioProcessor& processor;
    ComponentHandler& handler;
};

// Same ownership as the other proxies; the host copy is also updated here when the host writes a
// value.
class ControllerProxy : public Vst::IEditController
{
public:
    ControllerProxy (Vst::IEditController& c, ComponentHandler& h) : controller (c), handler (h) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override { return controller.queryInterface (iid, object); }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API initialize (FUnknown* context) override { return insideCall (handler, [&] { return controller.initialize (context); }); }
    tresult PLUGIN_API terminate() override { return insideCall (handler, [&] { return controller.terminate(); }); }
    tresult PLUGIN_API setComponentState (IBStream* state) override { return insideCall (handler, [&] { return controller.setComponentState (state); }); }
    tresult PLUGIN_API setState (IBStream* state) override { return insideCall (handler, [&] { return controller.setState (state); }); }
    tresult PLUGIN_API getState (IBStream* state) override { return insideCall (handler, [&] { return controller.getState (state); }); }
    int32 PLUGIN_API getParameterCount() override { return insideCall (handler, [&] { return controller.getParameterCount(); }); }
    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override { return insideCall (handler, [&] { return controller.getParameterInfo (index, info); }); }
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        return insideCall (handler, [&] { return controller.getParamStringByValue (id, value, text); });
    }
    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        return insideCall (handler, [&] { return controller.getParamValueByString (id, text, value); });
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override
    {
        return insideCall (handler, [&] { return controller.normalizedParamToPlain (id, value); });
    }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        return insideCall (handler, [&] { return controller.plainParamToNormalized (id, value); });
    }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return insideCall (handler, [&] { return controller.getParamNormalized (id); }); }
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        // The host copy takes the written value before the controller sees it, outside the
        // InsideCall.
        handler.hostWrites (id, value);
        return insideCall (handler, [&] { return controller.setParamNormalized (id, value); });
    }
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* h) override { return insideCall (handler, [&] { return controller.setComponentHandler (h); }); }
    // The real view is wrapped, so the editor's own calls are flagged too; the proxy takes over
    // the reference createView returned.
    IPlugView* PLUGIN_API createView (FIDString name) override
    {
        auto* view = insideCall (handler, [&] { return controller.createView (name); });
        return view != nullptr ? new ViewProxy (view, handler) : nullptr;
    }

private:
    Vst::IEditController& controller;
    ComponentHandler& handler;
};
} // namespace

// Must run after all three raw pointers are set; load does it last.
void Plugin::makeProxies (ComponentHandler& handler)
{
    componentProxy = std::make_unique<ComponentProxy> (*componentPtr, handler);
    processorProxy = std::make_unique<ProcessorProxy> (*processorPtr, handler);
    controllerProxy = std::make_unique<ControllerProxy> (*controllerPtr, handler);
}

std::string Plugin::error() { return lastError; }

// The error_code overload of directory_iterator does not throw, so a missing Contents/x86_64-linux
// folder just leaves binary empty and the load fails with the folder in the message.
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
    // Every call below is one the host makes into the plug-in.
    const ComponentHandler::InsideCall inside (handler);
    // RTLD_NOW resolves every symbol at open time, so an unresolved symbol fails here; RTLD_LOCAL
    // keeps the library's symbols out of the global namespace.
    plugin->library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin->library == nullptr)
        return fail (dlerror());
    // Set only once dlopen has succeeded; the destructor reads it to decide whether to dlclose.
    plugin->libraryFate = library;

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (*)();
    // ModuleEntry receives the library handle and must return true before the factory is used.
    auto entry = reinterpret_cast<EntryFunction> (dlsym (plugin->library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (plugin->library, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || ! entry (plugin->library))
        return fail ("no ModuleEntry or GetPluginFactory");
    plugin->factory = getFactory();
    if (plugin->factory == nullptr)
        return fail ("no factory");

    TUID effect {};
    bool found = false;
    // The loop stops at the first class whose category is the audio-effect category.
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
    // A missing processor interface is only checked together with the controller's initialisation
    // below.
    plugin->processorPtr = query<Vst::IAudioProcessor> (plugin->componentPtr, Vst::IAudioProcessor_iid);

    TUID controllerClass {};
    object = nullptr;
    if (plugin->componentPtr->getControllerClassId (controllerClass) != kResultOk
        || plugin->factory->createInstance (controllerClass, Vst::IEditController_iid, &object) != kResultOk || object == nullptr)
        return fail ("the edit controller was not created");
    plugin->controllerPtr = static_cast<Vst::IEditController*> (object);
    if (plugin->controllerPtr->initialize (&plugin->hostApplication) != kResultOk || plugin->processorPtr == nullptr)
        return fail ("the edit controller did not initialise");

    // Each side is connected to the other; the references from query are dropped right after,
    // leaving the connection itself in place.
    auto* componentPoint = query<Vst::IConnectionPoint> (plugin->componentPtr, Vst::IConnectionPoint_iid);
    auto* controllerPoint = query<Vst::IConnectionPoint> (plugin->controllerPtr, Vst::IConnectionPoint_iid);
    if (componentPoint == nullptr || controllerPoint == nullptr)
        return fail ("no connection points");
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
    componentPoint->release();
    controllerPoint->release();

    // The host's own copy of the values starts from the declared defaults, as Ardour 7's does.
    handler.startCopyFromDeclaredDefaults (*plugin->controllerPtr);
    // Set after the defaults are copied, so any edit the controller reports once it has a handler
    // lands on a filled copy.
    plugin->controllerPtr->setComponentHandler (&handler);
    plugin->makeProxies (handler);
    return plugin;
}

Plugin::~Plugin()
{
    // The host's calls go through the proxies where they exist: they mark the host as inside one.
    stop();
    // Disconnects only when both parts exist and both answer IConnectionPoint.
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
        // The handler is taken away before terminate, so nothing is reported to it during
        // teardown.
        controllerPtr->setComponentHandler (nullptr);
        controllerPtr->terminate();
    }
    // The controller is terminated and released before the component, and the factory after both.
    releaseAndClear (controllerPtr);
    releaseAndClear (processorPtr);
    if (componentPtr != nullptr)
        componentPtr->terminate();
    releaseAndClear (componentPtr);
    releaseAndClear (factory);
    // ModuleExit is called only if exported, after every object from the library is released; the
    // library is unloaded only when asked.
    if (library != nullptr)
    {
        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            exit();
        if (libraryFate == Library::unload)
            dlclose (library);
    }
}

// Sets up one stereo bus each way with 32-bit samples; the arrangement and bus results are not
// checked. If setupProcessing or setActive fails, started stays false and stop does nothing.
bool Plugin::start (double sampleRate, int32 maxBlockSize, bool offline)
{
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    processMode = offline ? Vst::kOffline : Vst::kRealtime;
    Vst::ProcessSetup setup { processMode, Vst::kSample32, maxBlockSize, sampleRate };
    processor().setBusArrangements (&stereo, 1, &stereo, 1);
    component().activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component().activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    if (processor().setupProcessing (setup) != kResultOk || component().setActive (true) != kResultOk)
        return false;
    processor().setProcessing (true);
    started = true;
    return true;
}

// Affects only the mode given to later process calls; the setup passed to setupProcessing at start
// is unchanged.
void Plugin::setProcessMode (bool offline)
{
    processMode = offline ? Vst::kOffline : Vst::kRealtime;
}

// Repeated calls do nothing once stopped; processing is switched off before deactivation, the
// reverse of start.
void Plugin::stop()
{
    if (! started)
        return;
    processor().setProcessing (false);
    component().setActive (false);
    started = false;
}

bool Plugin::process (float* const* channels, int32 numSamples, ParameterChanges* outputChanges)
{
    return processWith (channels, numSamples, nullptr, outputChanges, nullptr);
}

bool Plugin::process (float* const* channels, int32 numSamples, ParameterChanges* in, ParameterChanges* out)
{
    return processWith (channels, numSamples, in, out, nullptr);
}

// Each change becomes one point at sample offset 0 in a fresh ParameterChanges; a repeated id
// reuses its queue, so its last value wins. Output changes are not collected here.
bool Plugin::process (float* const* channels, int32 numSamples, const BlockInput& block)
{
    ParameterChanges changes;
    for (const auto& [id, value] : block.changes)
    {
        int32 index = 0, point = 0;
        if (auto* queue = changes.addParameterData (id, index))
            queue->addPoint (0, value, point);
    }
    return processWith (channels, numSamples, &changes, nullptr, block.context);
}

// Input and output share the same buffers, so processing is in place on exactly two channels;
// context may be null. The raw processor is called, not the proxy, so this call is never flagged.
bool Plugin::processWith (float* const* channels, int32 numSamples, ParameterChanges* in, ParameterChanges* out,
                          const Vst::ProcessContext* context)
{
    Vst::AudioBusBuffers input, output;
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = output.channelBuffers32 = const_cast<float**> (channels);

    Vst::ProcessData data;
    data.processMode = processMode;
    data.processContext = const_cast<Vst::ProcessContext*> (context);
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = in;
    data.outputParameterChanges = out;
    return processorPtr->process (data) == kResultOk;
}

// Goes through the controller proxy, so the returned view is a ViewProxy.
IPlugView* Plugin::createView()
{
    return controller().createView (Vst::ViewType::kEditor);
}

// The result of getState is not checked; the bytes are whatever the component wrote.
std::vector<char> Plugin::componentState()
{
    MemoryStream stream;
    component().getState (&stream);
    return stream.bytes;
}

namespace
{
// Steady-clock milliseconds as a double, used by EditorFrame's timers.
double nowMilliseconds()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Each call is noted with the current process id.
void EditorFrame::record (const char* method)
{
    calls.push_back ({ method, (int) getpid() });
}

EditorFrame::~EditorFrame()
{
    close();
}

// The frame serves both IPlugFrame and IRunLoop itself, without taking references.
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

// Needs an X display. The window is at least 1 by 1 and is mapped and synced so it exists on the
// server before attached; setFrame comes first so the view can register run-loop handlers through
// this frame. Early false returns leave display and view set for close.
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

// The view is told it is removed and loses its frame before release; the window is destroyed
// before the display closes, and the members are reset so a second call finds nothing to do.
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

// Runs for the given time; each wait is cut to the earliest timer and rounded up, so 0.3 ms
// becomes a 1 ms poll instead of zero.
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
        // fds were built from handlers in the same order, so the same index pairs a ready
        // descriptor with its handler; both sizes bound the loop.
        for (std::size_t i = 0; i < ready.size() && i < current.size(); ++i)
            if ((ready[i].revents & POLLIN) != 0)
                current[i].first->onFDIsSet (current[i].second);

        // A firing timer is rescheduled from now, not from its old due time, so a late timer fires
        // once and does not catch up. Rescheduling happens before onTimer, and iterating a copy
        // lets onTimer register or unregister timers.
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

// Handlers are appended without a duplicate check, and the call always succeeds.
tresult PLUGIN_API EditorFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    record ("registerEventHandler");
    handlers.emplace_back (handler, fd);
    return kResultOk;
}

tresult PLUGIN_API EditorFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    record ("unregisterEventHandler");
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.first == handler; }),
                    handlers.end());
    return kResultOk;
}

// The first firing is one interval after registration; any interval, including zero, is accepted.
tresult PLUGIN_API EditorFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    record ("registerTimer");
    timers.push_back ({ handler, (int) milliseconds, nowMilliseconds() + (double) milliseconds });
    return kResultOk;
}

tresult PLUGIN_API EditorFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    record ("unregisterTimer");
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                  timers.end());
    return kResultOk;
}
} // namespace minimal_vst3
