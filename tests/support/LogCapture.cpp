/*
 * Swaps in a logger that appends every message to a string under a mutex, and puts the previous
 * logger back on destruction.
 */
#include "support/LogCapture.h"

#include <JuceHeader.h>

#include <mutex>

namespace test_support
{

struct LogCapture::Impl : public juce::Logger
{
    // Runs on whichever thread logs, so each append takes the lock that getText also takes.
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        text += message.toStdString() + "\n";
    }

    mutable std::mutex mutex;
    std::string text;
    juce::Logger* previous = nullptr;
};

LogCapture::LogCapture() : impl (std::make_unique<Impl>())
{
    // Saved before the swap, so the destructor restores whatever logger was current, even a null
    // one.
    impl->previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (impl.get());
}

LogCapture::~LogCapture()
{
    juce::Logger::setCurrentLogger (impl->previous);
}

std::string LogCapture::getText() const
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    return impl->text;
}

} // namespace test_support
