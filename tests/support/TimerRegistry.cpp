/*
 * Keeps a process-wide set of each juce::Timer that has been started, fed by the wrapped start
 * functions and destructor, and reports which of them are running. Each start records the timer
 * before calling the real function, and the destructor removes it before the real destructor runs,
 * so a timer leaves the set as its destruction begins. running walks the set under the same mutex,
 * and callbacksPerSecond and describe summarise what it returns.
 */
#include "support/TimerRegistry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <typeinfo>

namespace
{
// Both are built on first use, so a timer started during another file's static initialisation
// still finds them.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::set<const juce::Timer*>& registeredTimers()
{
    static std::set<const juce::Timer*> timers;
    return timers;
}

void registerTimer (const juce::Timer* timer)
{
    const std::lock_guard<std::mutex> scope (registryLock());
    // A set, so restarting a timer does not add it twice.
    registeredTimers().insert (timer);
}

void forgetTimer (const juce::Timer* timer)
{
    const std::lock_guard<std::mutex> scope (registryLock());
    registeredTimers().erase (timer);
}

std::string typeNameOf (const juce::Timer& timer)
{
    int status = 0;
    // typeid on a reference to a polymorphic type gives the dynamic type, the class that derives
    // from Timer.
    const char* mangled = typeid (timer).name();
    char* demangled = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
    // Falls back to the mangled name if demangling fails; std::free of null does nothing.
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free (demangled);
    return name;
}
} // namespace

// The linker routes calls to these members here (--wrap); the real ones keep their own names
// with a __real_ prefix. `this` comes first, as for any member function.
extern "C"
{
// Declared only; the linker binds these to the original functions.
void __real__ZN4juce5Timer10startTimerEi (juce::Timer*, int);
void __real__ZN4juce5Timer12startTimerHzEi (juce::Timer*, int);
void __real__ZN4juce5TimerD2Ev (juce::Timer*);

void __wrap__ZN4juce5Timer10startTimerEi (juce::Timer* timer, int milliseconds)
{
    registerTimer (timer);
    __real__ZN4juce5Timer10startTimerEi (timer, milliseconds);
}

void __wrap__ZN4juce5Timer12startTimerHzEi (juce::Timer* timer, int hertz)
{
    registerTimer (timer);
    __real__ZN4juce5Timer12startTimerHzEi (timer, hertz);
}

void __wrap__ZN4juce5TimerD2Ev (juce::Timer* timer)
{
    forgetTimer (timer);
    __real__ZN4juce5TimerD2Ev (timer);
}
}

namespace test_support::timers
{
std::vector<Running> running()
{
    std::vector<Running> found;
    const std::lock_guard<std::mutex> scope (registryLock());
    // Timers that were started and have since stopped stay registered but are skipped.
    for (const auto* timer : registeredTimers())
        if (timer->isTimerRunning())
            found.push_back ({ timer, typeNameOf (*timer), timer->getTimerInterval() });
    return found;
}

double callbacksPerSecond (const std::vector<Running>& timers)
{
    double total = 0.0;
    for (const auto& t : timers)
        total += t.intervalMs > 0 ? 1000.0 / t.intervalMs : 0.0;
    return total;
}

std::string describe (const std::vector<Running>& timers)
{
    // Keyed by type and interval, so the lines come out sorted; three Foo timers at 50 ms become
    // "Foo x 3 every 50 ms".
    std::map<std::pair<std::string, int>, int> groups;
    for (const auto& t : timers)
        ++groups[{ t.type, t.intervalMs }];

    std::ostringstream text;
    for (const auto& [key, count] : groups)
        text << key.first << " x " << count << " every " << key.second << " ms\n";
    return text.str();
}
} // namespace test_support::timers
