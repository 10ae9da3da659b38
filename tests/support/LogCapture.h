#pragma once

// Collects what is written to JUCE's log while it exists (from any thread). GL-free and JUCE-free
// header, for tests that include glad.

#include <memory>
#include <string>

namespace test_support
{

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    std::string getText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace test_support
