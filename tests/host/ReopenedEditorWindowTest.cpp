// The editor closed on one of its wide pages, opened again in JUCE's own VST3 host. On Linux the
// plug-in's wrapper builds the view on the host's thread under the message manager's lock, while the
// plug-in's own messages still run on a thread of the plug-in's until the view is attached. The view
// must have its size when it is made: one that it took later from that other thread would resize
// the host's window at the same time as the host works on it, and the host's components are not
// made for two threads (a listener list left pointing into a dead stack frame ends the host when
// the window closes).
#include "host/HostedEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace host_test;

namespace
{
// Counts the moves and resizes of the host's window and of its children by the thread they come on.
struct ResizeThreads : juce::ComponentListener
{
    explicit ResizeThreads (juce::Component& w) : window (w)
    {
        window.addComponentListener (this);
        for (auto* child : window.getChildren())
            child->addComponentListener (this);
    }

    ~ResizeThreads() override
    {
        window.removeComponentListener (this);
        for (auto* child : window.getChildren())
            child->removeComponentListener (this);
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override
    {
        ++(std::this_thread::get_id() == hostThread ? onTheHostsThread : onOtherThreads);
    }

    juce::Component& window;
    const std::thread::id hostThread = std::this_thread::get_id();
    std::atomic<int> onTheHostsThread { 0 }, onOtherThreads { 0 };
};
} // namespace

TEST (ReopenedEditorWindow, OpensAtItsPagesSizeAndOnlyTheHostsThreadResizesTheHostsWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    RealPointer pointer;
    ASSERT_TRUE (pointer.isUsable()) << "the display needs the XTEST extension";
    markTutorialSeen();

    struct Page
    {
        const char* name;
        LogicalArea toggle;
    };
    for (const Page& page : { Page { "Effects", landmarks::effectsPageToggle }, Page { "Path & Cursor", landmarks::pathCursorPageToggle } })
    {
        SCOPED_TRACE (page.name);
        HostedEditor hosted;
        ASSERT_TRUE (hosted.open ({ 40, 40 }));
        ASSERT_TRUE (hosted.waitUntilDrawn (pointer, landmarks::effectsPageToggle));
        const auto toggle = centreOnScreen (hosted.origin(), page.toggle);
        pointer.moveTo (toggle.x, toggle.y);
        runHostFor (200);
        pointer.pressLeft();
        pointer.releaseLeft();
        ASSERT_TRUE (runHostUntil ([&] { return hosted.editor->getWidth() == landmarks::wideEditorWidth; }, 10000));
        hosted.closeEditor();
        runHostFor (300);

        ASSERT_TRUE (hosted.createEditor());
        EXPECT_EQ (hosted.editor->getWidth(), landmarks::wideEditorWidth) << "the size the host made its window from";

        {
            ResizeThreads resizes (*hosted.editor);
            hosted.showEditor ({ 40, 40 });
            ASSERT_TRUE (hosted.waitUntilDrawn (pointer, landmarks::effectsPageToggle));
            runHostFor (500);
            EXPECT_EQ (hosted.editor->getWidth(), landmarks::wideEditorWidth);
            EXPECT_EQ (resizes.onOtherThreads.load(), 0) << resizes.onTheHostsThread.load() << " on the host's thread";
        }
    }
}
