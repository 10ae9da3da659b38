#pragma once

#include <JuceHeader.h>

#include <atomic>

// A level computed on one thread and read by meters on another. The producer prepares, tunes and
// runs the ballistics filter it derives from and publishes the latest output in `value`; meters
// only read `value`. The editor's MeterManager exposes this type as MeterManager::DataSource.
struct MeterDataSource : public juce::dsp::BallisticsFilter<float>
{
    MeterDataSource() { reset(); }

    std::atomic<float> value { 0.0f };
};
