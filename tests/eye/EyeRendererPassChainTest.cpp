// Which passes a frame runs, in which order, and which targets each one reads and writes, for the
// settings that change the chain: the optional blurs, the blur count and the two panel rectangles.
#include "eye/EyeRenderer.h"
#include "support/GLHelpers.h"
#include "support/GLTest.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace Plugin;
using Pass = EyeRenderer::Pass;
using Record = EyeRenderer::PassRecord;

namespace Plugin
{
// Readable failures: "lineBlur 1 -> 2".
std::ostream& operator<< (std::ostream& out, const EyeRenderer::PassRecord& r)
{
    // Indexed by the Pass value, so the order must follow Pass's declaration. noise(2, 1, 3)
    // prints "noise 2+1 -> 3" and pass(blur, 2, 3, 2) prints "blur 2 -> 3 x2".
    static const char* const names[] = { "eye",   "chroma", "lineBlur",   "blur",       "noise",
                                         "finalBlur", "torus",  "panelBlur1", "panelBlur2", "present" };
    out << names[static_cast<int> (r.pass)] << " " << r.input;
    // A second input of 0 means none; only the noise pass has one here.
    if (r.secondInput != 0)
        out << "+" << r.secondInput;
    out << " -> " << r.output;
    if (r.iterations != 1)
        out << " x" << r.iterations;
    return out;
}

// Compares all five fields, so one wrong target or iteration count fails the case. Declared in
// Plugin so that argument lookup finds it from EXPECT_EQ.
bool operator== (const EyeRenderer::PassRecord& a, const EyeRenderer::PassRecord& b)
{
    return a.pass == b.pass && a.input == b.input && a.secondInput == b.secondInput && a.output == b.output
           && a.iterations == b.iterations;
}
} // namespace Plugin

namespace
{
constexpr int size = test_support::GLContextWindow::size;

// Fields in aggregate order: pass, input, second input (0, none), output, iterations.
Record pass (Pass p, int in, int out, int iterations = 1)
{
    return { p, in, 0, out, iterations };
}

// The noise pass reads the sharp image and the blurred one and writes to a third target.
Record noise (int sharp, int blurred, int out)
{
    return { Pass::noise, sharp, blurred, out, 1 };
}

// setUp edits default parameters before the renderer is made, so the eye is built from them;
// expected is the whole recorded sequence, ending with present.
struct ChainCase
{
    std::string name;
    std::function<void (EyeParameters&)> setUp;
    std::vector<Record> expected;
};

// Away from both edges, with width and height, so it is a panel; blur size 8 gives eight
// iterations.
void blurPanel1 (EyeParameters& p)
{
    p.rect1Position = { 40.0f, 30.0f };
    p.rect1Size = { 30.0f, 20.0f };
    p.blurSize = 8.0f;
}

// Rectangle 2 with a size; its blur size of 8 also gives eight iterations.
void blurPanel2 (EyeParameters& p)
{
    p.rect2Position = { 10.0f, 60.0f };
    p.rect2Size = { 50.0f, 25.0f };
    p.blurSize = 8.0f;
}

// With the defaults: S = R1 after the chroma pass, R2 after the line blur; F1 = R1, F2 = R3.
const std::vector<Record> defaultChain { pass (Pass::eye, 0, 2),    pass (Pass::chroma, 2, 1),
                                         pass (Pass::lineBlur, 1, 2), pass (Pass::blur, 2, 1),
                                         noise (2, 1, 3),            pass (Pass::torus, 3, 2),
                                         pass (Pass::present, 2, 0) };

// Inserts the panel passes just before present, the last entry, so they run on the torus result.
std::vector<Record> defaultChainThen (const std::vector<Record>& panels)
{
    auto chain = defaultChain;
    chain.insert (chain.end() - 1, panels.begin(), panels.end());
    return chain;
}

const std::vector<ChainCase> chainCases {
    { "defaults", [] (EyeParameters&) {}, defaultChain },
    { "two blur iterations end in F2; the noise pass writes F1",
      [] (EyeParameters& p) { p.values.at ("blur_intensity").value = 2.0f; },
      { pass (Pass::eye, 0, 2), pass (Pass::chroma, 2, 1), pass (Pass::lineBlur, 1, 2), pass (Pass::blur, 2, 3, 2),
        noise (2, 3, 1), pass (Pass::torus, 1, 2), pass (Pass::present, 2, 0) } },
    { "three blur iterations end in F1",
      [] (EyeParameters& p) { p.values.at ("blur_intensity").value = 2.5f; },
      { pass (Pass::eye, 0, 2), pass (Pass::chroma, 2, 1), pass (Pass::lineBlur, 1, 2), pass (Pass::blur, 2, 1, 3),
        noise (2, 1, 3), pass (Pass::torus, 3, 2), pass (Pass::present, 2, 0) } },
    { "no line blur: the chroma result stays the sharp image",
      [] (EyeParameters& p) { p.values.at ("line_blur_intensity").value = 0.0f; },
      { pass (Pass::eye, 0, 2), pass (Pass::chroma, 2, 1), pass (Pass::blur, 1, 2), noise (1, 2, 3),
        pass (Pass::torus, 3, 1), pass (Pass::present, 1, 0) } },
    { "final blur into S's target; the torus writes N",
      [] (EyeParameters& p) { p.values.at ("final_blur_intensity").value = 3.0f; },
      { pass (Pass::eye, 0, 2), pass (Pass::chroma, 2, 1), pass (Pass::lineBlur, 1, 2), pass (Pass::blur, 2, 1),
        noise (2, 1, 3), pass (Pass::finalBlur, 3, 2), pass (Pass::torus, 2, 3), pass (Pass::present, 3, 0) } },
    { "rectangle 1 at the left edge is no panel",
      [] (EyeParameters& p)
      {
          blurPanel1 (p);
          // x at 0 turns rectangle 1 off although it keeps its size, so the chain is the default
          // one.
          p.rect1Position.x = 0.0f;
      },
      defaultChain },
    { "rectangle 1 at the top edge is no panel",
      [] (EyeParameters& p)
      {
          blurPanel1 (p);
          // y at 0 also turns rectangle 1 off.
          p.rect1Position.y = 0.0f;
      },
      defaultChain },
    { "rectangle 2 without width is no panel",
      [] (EyeParameters& p)
      {
          blurPanel2 (p);
          // Rectangle 2 is judged by its size, so a zero width turns it off.
          p.rect2Size.x = 0.0f;
      },
      defaultChain },
    { "rectangle 2 without height is no panel",
      [] (EyeParameters& p)
      {
          blurPanel2 (p);
          // A zero height turns rectangle 2 off as well.
          p.rect2Size.y = 0.0f;
      },
      defaultChain },
    { "rectangle 1: eight iterations ending in the torus result", blurPanel1,
      defaultChainThen ({ pass (Pass::panelBlur1, 2, 2, 8) }) },
    { "rectangle 2 at the origin is a panel (it is tested on its size)",
      [] (EyeParameters& p)
      {
          blurPanel2 (p);
          // Unlike rectangle 1, rectangle 2 stays a panel at the origin.
          p.rect2Position = { 0.0f, 0.0f };
      },
      defaultChainThen ({ pass (Pass::panelBlur2, 2, 2, 8) }) },
    { "both panels, each in the torus result",
      [] (EyeParameters& p)
      {
          blurPanel1 (p);
          // Each panel blurs in place, 2 -> 2, as eight is an even count and ends back in the
          // target it started from.
          blurPanel2 (p);
      },
      defaultChainThen ({ pass (Pass::panelBlur1, 2, 2, 8), pass (Pass::panelBlur2, 2, 2, 8) }) },
    { "panels after a final blur blur the torus result in R3, with R2 as the spare",
      [] (EyeParameters& p)
      {
          // The final blur moves the torus result into R3, so the panel blurs there and present
          // reads R3.
          p.values.at ("final_blur_intensity").value = 3.0f;
          blurPanel1 (p);
      },
      { pass (Pass::eye, 0, 2), pass (Pass::chroma, 2, 1), pass (Pass::lineBlur, 1, 2), pass (Pass::blur, 2, 1),
        noise (2, 1, 3), pass (Pass::finalBlur, 3, 2), pass (Pass::torus, 2, 3), pass (Pass::panelBlur1, 3, 3, 8),
        pass (Pass::present, 3, 0) } },
    { "an odd blur size leaves the panel in the spare, and that is what is shown",
      [] (EyeParameters& p)
      {
          blurPanel2 (p);
          // Three iterations, an odd count, leave the result in the spare R3, which present then
          // reads.
          p.blurSize = 3.0f;
      },
      { pass (Pass::eye, 0, 2), pass (Pass::chroma, 2, 1), pass (Pass::lineBlur, 1, 2), pass (Pass::blur, 2, 1),
        noise (2, 1, 3), pass (Pass::torus, 3, 2), pass (Pass::panelBlur2, 2, 3, 3), pass (Pass::present, 3, 0) } },
};

// Only gives the pass chain tests their own suite name over GLTest.
class EyeRendererPassChain : public test_support::GLTest
{
};
} // namespace

TEST_F (EyeRendererPassChain, RunsThePassesTheSettingsAskForBetweenTheRightTargets)
{
    onRenderThread (
        []
        {
            for (const auto& c : chainCases)
            {
                // Each case starts from fresh default parameters and a new renderer, so no case
                // sees another's eye or targets.
                EyeParameters parameters;
                c.setUp (parameters);
                EyeRenderer renderer (parameters, test_support::openGLLoadFunction());
                std::vector<Record> passes;
                // Set before render, so every pass of the first frame is recorded.
                renderer.setPassObserver ([&passes] (const Record& r) { passes.push_back (r); });

                glBindFramebuffer (GL_FRAMEBUFFER, 0);
                glViewport (0, 0, size, size);
                renderer.render (size, size);

                EXPECT_EQ (passes, c.expected) << c.name;
                // getImage has to be the target present read, which is the input of the last
                // expected record.
                EXPECT_EQ (renderer.getImage(), renderer.getRenderTarget (c.expected.back().input)) << c.name;
            }
        });
}

TEST_F (EyeRendererPassChain, PresentingAloneShowsTheLastImageWithoutRunningTheChain)
{
    onRenderThread (
        []
        {
            EyeParameters parameters;
            EyeRenderer renderer (parameters, test_support::openGLLoadFunction());
            std::vector<Record> passes;
            renderer.setPassObserver ([&passes] (const Record& r) { passes.push_back (r); });
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
            glViewport (0, 0, size, size);

            // Before any chain there is no image: only the background is cleared in.
            renderer.present();
            EXPECT_TRUE (passes.empty());
            const auto empty = test_support::gl::readPixels (size, size);
            EXPECT_EQ (test_support::gl::pixelAt (empty, size, 64, 64), (std::vector<int> { 19, 19, 21, 255 }));

            renderer.render (size, size);
            const auto frame = test_support::gl::readPixels (size, size);
            passes.clear();
            // Kept to show that present alone does not move the time.
            const double time = renderer.getTime();

            // Clears the window to red, so the read-back can only match the frame if present drew
            // it all again.
            RenderingHelper::clear (1.0f, 0.0f, 0.0f, 1.0f, true, true, true);
            renderer.present();
            // Present alone runs no chain and reads target 2, where the default chain left the
            // torus result.
            EXPECT_EQ (passes, (std::vector<Record> { pass (Pass::present, 2, 0) }));
            EXPECT_EQ (renderer.getTime(), time);
            EXPECT_EQ (test_support::gl::readPixels (size, size), frame);
        });
}
