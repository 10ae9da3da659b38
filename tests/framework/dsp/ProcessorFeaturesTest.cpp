// KV_SIMD holds the run-time dispatch to a narrower instruction set for the whole process; the reference
// renders run again under it (tests/CMakeLists.txt) and compare their bits against that path's own.
// A ceiling that did not hold would let them compare the widest path's bits under another name.
#include "devices/reverb/HallVerb.h"
#include "framework/zod_dsp/ProcessorFeatures.h"
#include "support/OutputReference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST (SimdCeiling, DispatchTakesNothingWiderThanTheEnvironmentAllows)
{
    const char* asked = std::getenv ("KV_SIMD");
    const std::string ceiling = asked == nullptr ? "" : asked;
    if (asked != nullptr && ceiling != "sse2" && ceiling != "avx" && ceiling != "avx2")
        ADD_FAILURE() << "KV_SIMD=" << ceiling << " names no instruction set the dispatch knows (sse2, avx, avx2)";
    const bool avxAllowed = ceiling != "sse2";
    const bool avx2Allowed = avxAllowed && ceiling != "avx";
    const bool avx512Allowed = avx2Allowed && ceiling != "avx2";

    __builtin_cpu_init();
    const bool avx = __builtin_cpu_supports ("avx") && avxAllowed;
    const bool avx2 = __builtin_cpu_supports ("avx2") && avx2Allowed;
    const bool avx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && avx512Allowed;
    EXPECT_EQ (zod::dsp::processorHasAvx(), avx);
    EXPECT_EQ (zod::dsp::processorHasAvx2(), avx2);
    EXPECT_EQ (zod::dsp::processorHasAvx512vl(), avx512);
    EXPECT_EQ (output_reference::dispatchPath(), avx512 ? "avx512" : avx2 ? "avx2" : avx ? "avx" : "sse2");

    // A device that picks its kernel at run time follows.
    using FeaturesHall = Tarsk::HallVerb<2, 4, 2>;
    FeaturesHall hall;
    hall.setFrameKernelBuild (FeaturesHall::evexBuild);
    if (avx512 && KV_HALL_EVEX)
        EXPECT_EQ (hall.getFrameKernelBuild(), FeaturesHall::evexBuild);
    else if (avx && KV_HALL_AVX)
        EXPECT_EQ (hall.getFrameKernelBuild(), FeaturesHall::avxBuild);
    else
        EXPECT_EQ (hall.getFrameKernelBuild(), FeaturesHall::sse2Build);
    std::printf ("dispatch path: %s (KV_SIMD %s)\n", output_reference::dispatchPath().c_str(),
                 asked == nullptr ? "unset" : asked);
}
