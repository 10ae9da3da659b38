// How soon the editor answers the display's real pointer, measured in the two setups where it used
// to lag: an X server with GLX, where Mesa renders OpenGL in software, and one without GLX. In each,
// in JUCE's own VST3 host (a run loop that calls the plug-in's handlers only when their descriptors
// are readable) and in the standalone program, with the default environment (the eye enabled):
//   hover: from the pointer's move onto delay A's Feedback L knob to the knob's drag handle on the
//          screen;
//   drag:  from a 90-pixel drag of that knob to its new value: the host's parameter, or in the
//          standalone, which has no host, the knob drawn anew on the screen.
// Twenty tries of each. Each setup runs in a child process under an X server of its own, with no
// window manager, so every window keeps the size and place it asks for. Every try must be answered;
// the figures are printed. They are times, which a loaded machine stretches: only with
// KV_EDITOR_RESPONSE_BUDGET=1 (scripts/editor-response.sh, on a quiet machine) are they held to the
// budget, a median under 50 ms and every try under 150 ms.
#include "host/HostedEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace host_test;

namespace
{
constexpr const char* setupVariable = "KV_EDITOR_RESPONSE_SETUP";
constexpr const char* budgetVariable = "KV_EDITOR_RESPONSE_BUDGET";
constexpr int triesPerFigure = 20;
constexpr double medianBudget = 50.0;
constexpr double longestBudget = 150.0;
constexpr int unanswered = 10000;

struct Figure
{
    std::string where, what;
    std::vector<double> milliseconds;
    int unansweredTries = 0;

    double median() const
    {
        auto sorted = milliseconds;
        std::sort (sorted.begin(), sorted.end());
        const auto n = sorted.size();
        return n == 0 ? 0.0 : (n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]));
    }

    double longest() const { return milliseconds.empty() ? 0.0 : *std::max_element (milliseconds.begin(), milliseconds.end()); }
};

// Where the editor lies on the screen.
struct Placement
{
    juce::Point<int> origin;

    ScreenArea area (const LogicalArea& a) const { return onScreen (origin, a); }
    juce::Point<int> centre (const LogicalArea& a) const { return centreOnScreen (origin, a); }
};

class ResponseMeter
{
public:
    explicit ResponseMeter (RealPointer& p) : pointer (p) {}

    // The pointer rests on a bare spot until the knob's handle has gone, then moves onto the knob.
    std::optional<double> hover (const Placement& editor)
    {
        const auto handle = editor.area (landmarks::delayAFeedbackLeftHandle);
        moveTo (editor.centre (landmarks::delaySectionBareSpot));
        if (! hidden)
        {
            // The first time the pointer has not been on the knob yet: the screen settles with no
            // handle.
            runHostFor (400);
            hidden = pointer.read (handle);
            for (int settle = 0; settle < 20; ++settle)
            {
                runHostFor (100);
                const auto again = pointer.read (handle);
                if (again == *hidden)
                    break;
                hidden = again;
            }
        }
        // The handle hides 300 ms after the pointer left the knob, later on a loaded machine.
        if (! runHostUntil ([&] { return pointer.read (handle) == *hidden; }, unanswered))
            return std::nullopt;

        const auto knob = editor.centre (landmarks::delayAFeedbackLeftKnob);
        const auto start = Clock::now();
        pointer.moveTo (knob.x, knob.y);
        if (! runHostUntil ([&] { return pointer.read (handle) != *hidden; }, unanswered))
            return std::nullopt;
        return millisecondsSince (start);
    }

    // Presses on the knob, then drags it by `dy` pixels at once; `answered` says when the new value
    // has arrived. `before` runs with the button held, just before the drag.
    std::optional<double> drag (const Placement& editor, int dy, const std::function<void()>& before,
                                const std::function<bool()>& answered)
    {
        moveTo (editor.centre (landmarks::delayAFeedbackLeftKnob));
        runHostFor (300);
        pointer.pressLeft();
        runHostFor (200);
        before();

        const auto start = Clock::now();
        pointer.moveBy (0, dy);
        const bool arrived = runHostUntil (answered, unanswered);
        const double milliseconds = millisecondsSince (start);
        pointer.releaseLeft();
        runHostFor (200);
        if (! arrived)
            return std::nullopt;
        return milliseconds;
    }

private:
    void moveTo (juce::Point<int> p) { pointer.moveTo (p.x, p.y); }

    RealPointer& pointer;
    // The handle's area as it looks with the pointer away from the knob.
    std::optional<std::vector<std::uint32_t>> hidden;
};

// Twenty tries of one kind; a try that was never answered counts as the time waited.
Figure measure (const std::string& where, const std::string& what, const std::function<std::optional<double> (int)>& once)
{
    Figure figure { where, what, {}, 0 };
    for (int i = 0; i < triesPerFigure; ++i)
    {
        const auto answered = once (i);
        figure.unansweredTries += answered ? 0 : 1;
        figure.milliseconds.push_back (answered.value_or (double (unanswered)));
    }
    return figure;
}

std::vector<Figure> measureInTheHost (RealPointer& pointer)
{
    HostedEditor hosted;
    if (! hosted.open ({ 30, 30 }) || ! hosted.waitUntilDrawn (pointer, landmarks::effectsPageToggle)
        || ! hosted.openEffectsPage (pointer) || ! hosted.waitUntilDrawn (pointer, landmarks::delayAFeedbackLeftKnob))
    {
        ADD_FAILURE() << "the hosted editor did not open with its Effects page";
        return {};
    }

    auto* parameter = hosted.parameter ("delayfeedbackLeft0");
    if (parameter == nullptr)
    {
        ADD_FAILURE() << "no delayfeedbackLeft0 in the host";
        return {};
    }

    ResponseMeter meter (pointer);
    const Placement editor { hosted.origin() };
    auto hover = measure ("host", "hover", [&] (int) { return meter.hover (editor); });
    float value = 0.0f;
    auto drag = measure ("host", "drag",
                         [&] (int i)
                         {
                             return meter.drag (
                                 editor, i % 2 == 0 ? -90 : 90, [&] { value = parameter->getValue(); },
                                 [&] { return parameter->getValue() != value; });
                         });
    return { hover, drag };
}

// JUCE 7.0.5's standalone window: a 4-pixel border, a 26-pixel title bar and, while the input is
// muted (as it is at a first start), a 30-pixel notice above the editor.
std::optional<Placement> findStandaloneEditor (const RealPointer& pointer)
{
    const auto window = pointer.findWindowNamed ("Kinora Vastel");
    if (! window)
        return std::nullopt;
    return Placement { { window->x + 4, window->y + 4 + 26 + 30 } };
}

std::vector<Figure> measureInTheStandalone (RealPointer& pointer)
{
    juce::ChildProcess standalone;
    const juce::File program (juce::SystemStats::getEnvironmentVariable ("KV_STANDALONE", {}));
    if (! program.existsAsFile() || ! standalone.start (juce::StringArray { program.getFullPathName() }, 0))
    {
        ADD_FAILURE() << "the standalone program did not start: " << program.getFullPathName();
        return {};
    }

    std::optional<Placement> editor;
    const auto found = runHostUntil (
        [&]
        {
            editor = findStandaloneEditor (pointer);
            return editor && HostedEditor::showsSomething (pointer.read (editor->area (landmarks::effectsPageToggle)));
        },
        30000);

    std::vector<Figure> figures;
    if (! found)
    {
        ADD_FAILURE() << "the standalone's window did not show";
    }
    else
    {
        const auto toggle = editor->centre (landmarks::effectsPageToggle);
        pointer.moveTo (toggle.x, toggle.y);
        runHostFor (200);
        pointer.pressLeft();
        pointer.releaseLeft();
        const bool pageShown = runHostUntil (
            [&] { return HostedEditor::showsSomething (pointer.read (editor->area (landmarks::delayAFeedbackLeftKnob))); },
            10000);
        if (! pageShown)
        {
            ADD_FAILURE() << "the standalone's Effects page did not open";
        }
        else
        {
            runHostFor (500);
            ResponseMeter meter (pointer);
            const auto knob = editor->area (landmarks::delayAFeedbackLeftKnob);
            std::vector<std::uint32_t> drawn;
            figures.push_back (measure ("standalone", "hover", [&] (int) { return meter.hover (*editor); }));
            figures.push_back (measure ("standalone", "drag",
                                        [&] (int i)
                                        {
                                            return meter.drag (
                                                *editor, i % 2 == 0 ? -90 : 90, [&] { drawn = pointer.read (knob); },
                                                [&] { return pointer.read (knob) != drawn; });
                                        }));
        }
    }

    standalone.kill();
    return figures;
}

// Runs this test program again under a new X server (with or without GLX), with only the child
// test, and returns what it printed; a failure in the child fails the caller.
std::string runSetup (const std::string& setup, bool withGLX)
{
    char self[4096] = {};
    const auto length = readlink ("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
    {
        ADD_FAILURE() << "cannot find this program";
        return {};
    }

    // A display number nobody holds.
    int number = 1100 + getpid() % 800;
    while (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists() && number < 1999)
        ++number;
    const auto display = ":" + std::to_string (number);

    const std::string command = "sh -c 'Xvfb " + display + " -screen 0 1920x1200x24 -nolisten tcp"
                                + (withGLX ? "" : " -extension GLX") + " >/dev/null 2>&1 & x=$!; "
                                "for i in $(seq 100); do [ -e /tmp/.X11-unix/X" + std::to_string (number)
                                + " ] && break; sleep 0.1; done; "
                                "env -u KINORA_EYE_SOFTWARE_GL " + setupVariable + "=\"" + setup + "\" DISPLAY=" + display
                                + " \"$0\" --gtest_filter=EditorResponseWindow.OneSetup; r=$?; kill $x; wait $x; exit $r' '"
                                + self + "' 2>&1";
    std::string output;
    if (FILE* child = popen (command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets (buffer, sizeof buffer, child) != nullptr)
            output += buffer;
        EXPECT_EQ (pclose (child), 0) << output;
    }
    // The child really ran its test (a filter that matches nothing also exits with 0).
    EXPECT_NE (output.find ("[  PASSED  ] 1 test."), std::string::npos) << output;
    return output;
}
} // namespace

// Runs only as the child of the next test, under the X server that test made for it.
TEST (EditorResponseWindow, OneSetup)
{
    const auto setup = juce::SystemStats::getEnvironmentVariable (setupVariable, {});
    if (setup.isEmpty())
        GTEST_SKIP() << "runs as the child of EditorResponseWindow.HoverAndDragAreAnsweredWithAndWithoutGLX";

    RealPointer pointer;
    ASSERT_TRUE (pointer.isUsable()) << "the display needs the XTEST extension";
    markTutorialSeen();

    auto figures = measureInTheHost (pointer);
    for (auto& f : measureInTheStandalone (pointer))
        figures.push_back (f);
    ASSERT_EQ (figures.size(), 4u);

    for (const auto& f : figures)
    {
        std::printf ("RESULT %s | %s | %s | median %.1f ms | longest %.1f ms | tries:", setup.toRawUTF8(), f.where.c_str(),
                     f.what.c_str(), f.median(), f.longest());
        for (auto ms : f.milliseconds)
            std::printf (" %.0f", ms);
        std::printf ("\n");
    }
    std::fflush (stdout);

    const bool budget = juce::SystemStats::getEnvironmentVariable (budgetVariable, {}) == "1";
    for (const auto& f : figures)
    {
        EXPECT_EQ (f.unansweredTries, 0) << setup << ", " << f.where << ", " << f.what << ": tries with no answer in "
                                         << unanswered << " ms";
        if (budget)
        {
            EXPECT_LT (f.median(), medianBudget) << setup << ", " << f.where << ", " << f.what;
            EXPECT_LT (f.longest(), longestBudget) << setup << ", " << f.where << ", " << f.what;
        }
    }
}

TEST (EditorResponseWindow, HoverAndDragAreAnsweredWithAndWithoutGLX)
{
    if (! juce::File ("/usr/bin/Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb makes the two displays";

    for (const auto& [setup, withGLX] : { std::pair { "GLX (software OpenGL)", true }, std::pair { "no GLX", false } })
    {
        const auto output = runSetup (setup, withGLX);
        // The figures, for the log.
        std::size_t at = 0;
        while ((at = output.find ("RESULT ", at)) != std::string::npos)
        {
            const auto end = output.find ('\n', at);
            std::printf ("%s\n", output.substr (at + 7, end - at - 7).c_str());
            at = end;
        }
    }
}
