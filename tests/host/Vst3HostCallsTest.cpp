// What a VST3 host keeps of the plug-in's values is what the plug-in plays, and the plug-in never calls
// the host from inside one of the host's calls into it (a host may hold a lock across its calls that
// its handler takes too, and one that reads its values back while it writes them reads old ones). The
// host here keeps its own copy of the values as Ardour 7 keeps its controls: from the declared
// defaults, then only what the plug-in sends by performEdit inside beginEdit and endEdit. No editor is
// open, so nothing runs the plug-in's message loop on the host's thread: what the plug-in holds for
// the host waits (Vst3HostCallsWindow has the editor open).
#include "host/HostCopy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vst3_host_calls_test
{
namespace
{
using namespace host_copy;
using namespace std::chrono_literals;

const ParamID armRecord = idOf ("timelinearmRecord");
const ParamID trimStart = idOf ("timelinetrimRecordingStart");
const ParamID trimEnd = idOf ("timelinetrimRecordingEnd");
} // namespace

TEST (Vst3HostCalls, AFreshInstanceIsKnownToTheHostWithoutASingleCallFromThePlugin)
{
    Values withWelcome;
    {
        const host_test::WelcomePresetInstalled welcome;
        ArdourLikeHost host;
        ASSERT_TRUE (host.make()) << minimal_vst3::Plugin::error();
        host.play (141, true); // 1.5 s
        host.readEverything();

        EXPECT_EQ (editsHeard (host.handler), 0) << "a new instance wrote automation or undo into the host";
        EXPECT_EQ (host.handler.callsInsideHostCalls(), "");
        withWelcome = readValues (host.plugin->controller());
        EXPECT_EQ (differences ({ { "host's copy", host.handler.hostCopy() },
                                  { "edit controller", withWelcome },
                                  { "processor", processorValues (*host.plugin) } }),
                   "");
    }

    // The welcome preset sets values of its own: an instance with the tests' empty one has others.
    minimal_vst3::ComponentHandler handler;
    auto plain = load (handler);
    ASSERT_NE (plain, nullptr) << minimal_vst3::Plugin::error();
    EXPECT_NE (differences ({ { "with the welcome preset", withWelcome }, { "without", readValues (plain->controller()) } }), "");
}

// Every kind of call a host makes, after each thing that leaves the plug-in something to tell the host.
TEST (Vst3HostCalls, NothingReachesTheHostFromInsideOneOfItsCalls)
{
    ArdourLikeHost host;
    ASSERT_TRUE (host.make()) << minimal_vst3::Plugin::error();
    const auto original = host.plugin->componentState();
    const auto other = otherState ({ { "generalmix", 0.2 }, { "delaytimeLeft0", 0.8 }, { "reverblength", 0.3 } });
    ASSERT_FALSE (other.empty());

    struct Case
    {
        const char* name;
        std::function<void()> steps;
    };
    const std::vector<Case> cases {
        { "making and starting the instance", [] {} },
        { "a state the host loads", [&] { host.loadState (other); } },
        { "the state loaded back", [&] { host.loadState (original); } },
        { "a recording armed, which resets its trims",
          [&]
          {
              host.play (1, true, { { armRecord, 0.0 }, { trimStart, 0.3 }, { trimEnd, 0.6 } });
              host.play (3, true);
              host.play (1, true, { { armRecord, 1.0 } });
              host.play (10, true);
          } },
        { "the state saved while a change is pending",
          [&]
          {
              host.play (1, true, { { armRecord, 0.0 }, { trimStart, 0.4 }, { trimEnd, 0.5 } });
              host.play (3, true);
              host.play (1, true, { { armRecord, 1.0 } });
              host.plugin->componentState();
          } },
        { "a value the host writes", [&] { host.write (idOf ("generalmix"), 0.35); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.steps();
        // The host's interface goes on calling the plug-in: reading, showing, setting up, saving.
        for (int round = 0; round < 3; ++round)
        {
            host.readEverything();
            host.plugin->componentState();
            host.play (5, true);
            std::this_thread::sleep_for (20ms);
        }
        host.plugin->stop();
        ASSERT_TRUE (host.plugin->start (48000.0, blockSize));
        EXPECT_EQ (host.handler.callsInsideHostCalls(), "");
    }
    EXPECT_EQ (callsOffThread (host.handler, host.hostThread), "");
}

// A value the host writes reads back as written, at once and after the blocks that follow, whatever
// came just before it: a state the host loaded, the first block, or both; the transport rolling (the
// processor takes the value from the blocks) or stopped (from the edit controller).
TEST (Vst3HostCalls, AValueTheHostWritesReadsBackAsWrittenAfterAStateLoadAndTheFirstBlock)
{
    const auto loaded = otherState ({ { "generalmix", 0.6 }, { "delaytimeLeft0", 0.25 }, { "reverblength", 0.8 } });
    ASSERT_FALSE (loaded.empty());
    const std::vector<std::pair<ParamID, double>> writes { { idOf ("generalmix"), 0.1 },
                                                           { idOf ("delaytimeLeft0"), 0.9 },
                                                           { idOf ("reverblength"), 0.05 } };
    struct Order
    {
        const char* name;
        bool blockBeforeLoad, blockBeforeWrite;
    };
    for (const auto& order : { Order { "load, write, first block", false, false },
                               Order { "load, first block, write", false, true },
                               Order { "first block, load, write", true, false } })
        for (const bool rolling : { true, false })
        {
            SCOPED_TRACE (std::string (order.name) + (rolling ? ", rolling" : ", stopped"));
            ArdourLikeHost host;
            ASSERT_TRUE (host.make()) << minimal_vst3::Plugin::error();
            if (order.blockBeforeLoad)
                host.play (1, rolling);
            host.loadState (loaded);
            if (order.blockBeforeWrite)
                host.play (1, rolling);

            const auto expectWritten = [&] (const char* when)
            {
                const auto copy = host.handler.hostCopy();
                for (const auto& [id, value] : writes)
                {
                    EXPECT_EQ (host.plugin->controller().getParamNormalized (id), value) << when << ", parameter " << id;
                    EXPECT_EQ (copy.at (id), value) << when << ", the host's copy of parameter " << id;
                }
            };
            for (const auto& [id, value] : writes)
            {
                host.write (id, value);
                EXPECT_EQ (host.plugin->controller().getParamNormalized (id), value) << "at once, parameter " << id;
            }
            expectWritten ("after the writes");
            host.readEverything();
            host.play (20, rolling);
            host.readEverything();
            expectWritten ("after 20 blocks");
            const auto processor = processorValues (*host.plugin);
            for (const auto& [id, value] : writes)
                EXPECT_NEAR (processor.at (id), value, 1.0e-6) << "the processor's value of parameter " << id;
            EXPECT_EQ (host.handler.callsInsideHostCalls(), "");
        }
}
} // namespace vst3_host_calls_test
