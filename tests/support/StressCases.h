#pragma once

// Sample rates and block sizes of the stress runs, shared by the plain-processor and the hosted runs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace stress
{
struct StressCase
{
    double sampleRate;
    int preparedBlockSize;
    int hostBlockSize; // larger than prepared: the host breaks its promise
};

inline void PrintTo (const StressCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, blocks of " << c.hostBlockSize << " prepared for " << c.preparedBlockSize;
}

// Every common rate with every block size, and one block larger than prepared.
inline std::vector<StressCase> stressCases()
{
    std::vector<StressCase> cases;
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (int size : { 1, 16, 64, 512, 1024, 4096 })
            cases.push_back ({ rate, size, size });
        cases.push_back ({ rate, 512, 3001 });
    }
    return cases;
}

inline std::string caseName (const ::testing::TestParamInfo<StressCase>& info)
{
    const auto& c = info.param;
    std::string name = std::to_string ((int) c.sampleRate) + "Hz_" + std::to_string (c.hostBlockSize);
    if (c.hostBlockSize != c.preparedBlockSize)
        name += "_into" + std::to_string (c.preparedBlockSize);
    return name;
}
} // namespace stress
