#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include "hexagon/DrawingSurface.h"

#include <cmath>
#include <memory>

// Rebuilding and publishing the drawn path after an edit (DrawingSurface::pathChanged (true)) on the 800 x 800
// surface, for paths of 100, 1,000 and 10,000 curved segments on a spiral inside the hexagon box. Each iteration
// also takes the published path, as the engine would, so that the next one is not just replacing it.
namespace
{
void BM_DrawingSurfacePathChanged (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    {
        auto coordinates = std::make_shared<HexagonCoordinatesUtility>();
        coordinates->setHexagonBounds ({ 120, 120, 560, 560 });
        auto surface = std::make_shared<DrawingSurface> (coordinates, nullptr);
        surface->setSize (800, 800);

        movement::DrawnPath spiral;
        const auto n = (int) state.range (0);

        for (int i = 0; i < n; ++i)
        {
            const auto turn = (float) i / (float) n;
            const auto angle = turn * 40.0f;
            const auto radius = 0.1f + 0.8f * turn;
            const auto mid = angle - 0.05f;
            spiral.points.push_back ({ radius * std::cos (angle), radius * std::sin (angle),
                                       (radius * 1.03f) * std::cos (mid), (radius * 1.03f) * std::sin (mid), 0.0f, i % 3 != 0 });
        }

        spiral.rebuildFromPoints();

        if (! surface->loadPath (spiral))
        {
            state.SkipWithError ("the surface refused the path");
            return;
        }

        surface->getPath();

        for (auto _ : state)
        {
            surface->pathChanged (true);
            auto published = surface->getPath();
            benchmark::DoNotOptimize (published.get());
        }

        state.SetComplexityN (n);
        state.SetLabel ((juce::String (n) + " points").toStdString());
    }
}
BENCHMARK (BM_DrawingSurfacePathChanged)->Arg (100)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity();
} // namespace
