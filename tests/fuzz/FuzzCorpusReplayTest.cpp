// Replays the minimised fuzz corpus of every target (tests/data/fuzz/<target>/, merged from the long runs
// of `./kv fuzz`) through the same targets, without libFuzzer or a sanitizer: every file, each an input
// that reached code no other input reached, must keep its target's checks.
#include <gtest/gtest.h>

#include "fuzz/FuzzTarget.h"

#include <cstdint>

class FuzzCorpus : public ::testing::TestWithParam<const fuzzing::Target*>
{
};

TEST_P (FuzzCorpus, EveryInputKeepsTheTargetSound)
{
    const auto& target = *GetParam();
    const auto folder = juce::File (KV_TEST_DATA_DIR).getChildFile ("fuzz").getChildFile (target.name);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty()) << folder.getFullPathName();
    files.sort();

    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input)) << file.getFullPathName();
        EXPECT_STREQ (target.run (static_cast<const std::uint8_t*> (input.getData()), input.getSize()), nullptr)
            << file.getFileName();
    }

    target.release();
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzCorpus, ::testing::ValuesIn (fuzzing::allTargets()),
                          [] (const ::testing::TestParamInfo<const fuzzing::Target*>& info) { return std::string (info.param->name); });
