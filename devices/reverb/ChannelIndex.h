#pragma once

#include <JuceHeader.h>

namespace RivedAre::ReverbAlgo
{
// Channel numbers from callers: a bad one asserts in debug builds and is ignored otherwise.
inline bool isValidChannel (int j, int count) noexcept
{
    jassert (j >= 0 && j < count);
    return j >= 0 && j < count;
}
} // namespace RivedAre::ReverbAlgo
