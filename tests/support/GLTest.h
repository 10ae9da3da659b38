#pragma once

// A GoogleTest fixture for checks that need an OpenGL context: a fresh 128 × 128 window with a
// 4.1+ core context and the eye's entry points loaded. Skips without a display.

#include "support/GLContextWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test_support
{

class GLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";

        window = std::make_unique<GLContextWindow>();
        ASSERT_TRUE (window->getProblem().empty()) << window->getProblem();
    }

    void TearDown() override { window.reset(); }

    // Runs the checks on the render thread with the context current. OpenGL state that a check
    // changes stays changed for the next check of the same test.
    void onRenderThread (const std::function<void()>& checks)
    {
        ASSERT_TRUE (window->runOnRenderThread (checks)) << "the render thread did not finish the checks";
    }

    std::unique_ptr<GLContextWindow> window;
};

} // namespace test_support
