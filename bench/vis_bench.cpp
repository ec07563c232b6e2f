// Cost of the pictures: a refresh of the derived grids with every drawing
// method on, and frames of the drawing methods drawn off-screen at 512 x 512
// (software rendering), on a grown granuloma of the bundled default set.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/rand.h"
#include "model/recruitmentprob.h"
#include "params/modelconstants.h"
#include "params/params.h"
#include "run/simulation.h"
#include "vis/offscreenview.h"

namespace {

constexpr int kGrownSteps = ModelConstants::kStepsPerDay * 30;

// The view of a seeded run (seed 1) advanced 30 days; GR_BENCH_PARAMS names
// another parameter file.
OffscreenView& grownView() {
    static RecruitmentProb recruitment;
    static OffscreenView* pView = nullptr;
    if (!pView) {
        const char* path = std::getenv("GR_BENCH_PARAMS");
        const std::string file = path ? path : GR_BENCH_DEFAULT_PARAMS;
        if (!Params::getInstance()->load(file.c_str())) {
            std::fprintf(stderr, "cannot load %s\n", file.c_str());
            std::exit(1);
        }
        g_Rand.setSeed(1);
        pView = new OffscreenView(512, 512);
        if (!pView->isValid()) {
            std::fprintf(stderr, "%s\n", pView->errorString().toStdString().c_str());
            std::exit(1);
        }
        Simulation& sim = pView->simulation();
        sim.getSimulation().setDiffusionMethod(DIFF_FTCS_SWAP);
        sim.getSimulation().setRecruitment(&recruitment);
        for (int i = 0; i < kGrownSteps; i++) {
            sim.step();
        }
    }
    return *pView;
}

struct Methods {
    bool agents, border, smoke, glyphs, isolines, heightPlot;
};

MainInterface& withMethods(const Methods& m) {
    MainInterface& interface = grownView().mainInterface();
    interface._drawAgents = m.agents;
    interface._drawGranulomaBorder = m.border;
    interface._drawSmoke = m.smoke;
    interface._drawGlyphs = m.glyphs;
    interface._drawIsolines = m.isolines;
    interface._drawHeightPlot = m.heightPlot;
    return interface;
}

void agentCounter(benchmark::State& state) {
    const Simulation& sim = grownView().simulation();
    state.counters["agents"] = static_cast<double>(
        sim.getMacList().size() + sim.getMgList().size() + sim.getTgamList().size() +
        sim.getTcytList().size() + sim.getTregList().size());
}

void BM_UpdateGridsAllMethods(benchmark::State& state) {
    MainInterface& interface = withMethods({true, true, true, true, true, true});
    for (auto _ : state) {
        interface.updateGrids();
    }
    agentCounter(state);
}
BENCHMARK(BM_UpdateGridsAllMethods)->Unit(benchmark::kMillisecond);

void BM_UpdateGridsDefaultView(benchmark::State& state) {
    MainInterface& interface = withMethods({true, true, false, false, false, false});
    for (auto _ : state) {
        interface.updateGrids();
    }
}
BENCHMARK(BM_UpdateGridsDefaultView)->Unit(benchmark::kMillisecond);

// One frame of the given methods, grids refreshed once before.
void frame(benchmark::State& state, const Methods& methods) {
    MainInterface& interface = withMethods(methods);
    interface.updateGrids();
    OffscreenView& view = grownView();
    for (auto _ : state) {
        view._target.drawFrame(view._camera, [&] { interface.visualize(); });
    }
}

void BM_FrameAgentsAndBorder(benchmark::State& state) {
    frame(state, {true, true, false, false, false, false});
}
BENCHMARK(BM_FrameAgentsAndBorder)->Unit(benchmark::kMillisecond);

void BM_FrameAgents(benchmark::State& state) {
    frame(state, {true, false, false, false, false, false});
}
BENCHMARK(BM_FrameAgents)->Unit(benchmark::kMillisecond);

void BM_FrameBorder(benchmark::State& state) {
    frame(state, {false, true, false, false, false, false});
}
BENCHMARK(BM_FrameBorder)->Unit(benchmark::kMillisecond);

// A frame with nothing but the invisible quad: the cost of a frame itself.
void BM_FrameEmpty(benchmark::State& state) {
    frame(state, {false, false, false, false, false, false});
}
BENCHMARK(BM_FrameEmpty)->Unit(benchmark::kMillisecond);

void BM_FrameSmoke(benchmark::State& state) {
    frame(state, {false, false, true, false, false, false});
}
BENCHMARK(BM_FrameSmoke)->Unit(benchmark::kMillisecond);

void BM_FrameGlyphs(benchmark::State& state) {
    frame(state, {false, false, false, true, false, false});
}
BENCHMARK(BM_FrameGlyphs)->Unit(benchmark::kMillisecond);

void BM_FrameHeightPlot(benchmark::State& state) {
    frame(state, {false, false, false, false, false, true});
}
BENCHMARK(BM_FrameHeightPlot)->Unit(benchmark::kMillisecond);

// What the main window does on a tick that finds a new step, in the default
// view: refresh, then one frame of agents and border.
void BM_RefreshAndFrameDefaultView(benchmark::State& state) {
    MainInterface& interface = withMethods({true, true, false, false, false, false});
    OffscreenView& view = grownView();
    for (auto _ : state) {
        interface.updateGrids();
        view._target.drawFrame(view._camera, [&] { interface.visualize(); });
    }
}
BENCHMARK(BM_RefreshAndFrameDefaultView)->Unit(benchmark::kMillisecond);

// A picture file's worth: the frame read back into an image.
void BM_PictureDefaultView(benchmark::State& state) {
    withMethods({true, true, false, false, false, false});
    OffscreenView& view = grownView();
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.picture());
    }
}
BENCHMARK(BM_PictureDefaultView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
