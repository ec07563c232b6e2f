// Cost of one time step: the bare diffusion sub-steps, the whole engine step
// on a grown granuloma, and a naive reference of the sub-steps for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/grdiffusion.h"
#include "model/grsimulation.h"
#include "model/rand.h"
#include "model/recruitmentprob.h"
#include "params/params.h"

namespace {

constexpr int kSubSteps = 100;

// The parameter file: GR_BENCH_PARAMS or the bundled default.
void loadParams() {
    static bool loaded = false;
    if (loaded) {
        return;
    }
    const char* path = std::getenv("GR_BENCH_PARAMS");
    const std::string file = path ? path : GR_BENCH_DEFAULT_PARAMS;
    if (!Params::getInstance()->load(file.c_str())) {
        std::fprintf(stderr, "cannot load %s\n", file.c_str());
        std::exit(1);
    }
    loaded = true;
}

// A seeded run advanced to the given step: a granuloma with a few hundred agents.
GrSimulation& grownSimulation(int steps) {
    static RecruitmentProb recruitment;
    static GrSimulation* pSim = nullptr;
    if (!pSim) {
        loadParams();
        g_Rand.setSeed(1);
        pSim = new GrSimulation();
        pSim->setDiffusionMethod(DIFF_FTCS_SWAP);
        pSim->setRecruitment(&recruitment);
        pSim->init();
        for (int i = 0; i < steps; i++) {
            pSim->solve();
        }
    }
    return *pSim;
}

constexpr int kGrownSteps = 144 * 30;

void agentCounters(benchmark::State& state, const GrSimulation& sim) {
    state.counters["agents"] = static_cast<double>(
        sim.getMacList().size() + sim.getMgList().size() + sim.getTgamList().size() +
        sim.getTcytList().size() + sim.getTregList().size());
}

// (a) The 100 diffusion sub-steps of both fields, nothing else.
void BM_DiffusionSubSteps(benchmark::State& state) {
    GrSimulation& sim = grownSimulation(kGrownSteps);
    GrSimulationGrid simGrid;
    simGrid.getGrid() = sim.getGrid();
    simGrid.getNextGrid() = sim.getGrid();
    GrDiffusionFTCS_Swap diffusion;
    for (auto _ : state) {
        for (int i = 0; i < kSubSteps; i++) {
            diffusion.diffuse(simGrid);
        }
        benchmark::DoNotOptimize(simGrid.getGrid().tnfData());
    }
}
BENCHMARK(BM_DiffusionSubSteps)->Unit(benchmark::kMillisecond);

// (b) One whole engine step on the grown granuloma.
void BM_Solve(benchmark::State& state) {
    GrSimulation& sim = grownSimulation(kGrownSteps);
    for (auto _ : state) {
        sim.solve();
    }
    agentCounters(state, sim);
}
BENCHMARK(BM_Solve)->Unit(benchmark::kMillisecond);

// (c) The sub-steps written plainly: copy both fields every sub-step, then
// separate passes over all 10,000 compartments for the secretion, each
// field's diffusion and the receptor uptake.
void BM_NaiveSubSteps(benchmark::State& state) {
    GrSimulation& sim = grownSimulation(kGrownSteps);
    const Params& p = *Params::getInstance();
    constexpr int cols = GrGrid::FIELD_COLS;
    constexpr int size = GrGrid::FIELD_SIZE;
    GrGrid grid = sim.getGrid();
    GrGrid secretion;
    for (const Mac& mac : sim.getMacList()) {
        Mac copy = mac;
        copy.secrete(secretion);
    }
    std::vector<int> phagocytes(size, 0);
    std::vector<int> others(size, 0);
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            const GridCell& cell = grid.getCell(row, col);
            for (int slot = 0; slot < 2; slot++) {
                if (const Agent* pAgent = cell.getAgent(slot)) {
                    const AgentType type = pAgent->getAgentType();
                    phagocytes[(row + 1) * cols + col + 1] |= type == MAC || type == MG;
                    others[(row + 1) * cols + col + 1] += type != MAC;
                }
            }
        }
    }
    const double cT = p.getParam(PARAM_GR_DIFFUSIVITY_TNF) * 6 / 4e-6;
    const double kT = p.getParam(PARAM_GR_DEG_RATE_TNF);
    const double cC = p.getParam(PARAM_GR_DIFFUSIVITY_CHEMOKINES) * 6 / 4e-6;
    const double kC = p.getParam(PARAM_GR_DEG_RATE_CHEMOKINES);
    const double kInt1 = p.getParam(PARAM_GR_K_INT1);
    const double K = 4.816e12 * p.getParam(PARAM_GR_KD1);

    auto diffuse = [](const std::vector<double>& old, double* out, double c, double k) {
        for (int i = 1; i <= NROWS; i++) {
            for (int j = 1; j <= NCOLS; j++) {
                const int x = i * cols + j;
                double v =
                    c * (old[x - cols] + old[x + cols] + old[x - 1] + old[x + 1] - 4 * old[x]) +
                    old[x];
                if (!(v > 1e-6)) {
                    v = 0;
                }
                out[x] = v * k;
            }
        }
    };

    for (auto _ : state) {
        for (int s = 0; s < kSubSteps; s++) {
            for (int i = 1; i <= NROWS; i++) {
                for (int j = 1; j <= NCOLS; j++) {
                    grid.tnf(i, j) += secretion.tnf(i, j);
                    grid.ccl2(i, j) += secretion.ccl2(i, j);
                }
            }
            std::vector<double> oldTnf(grid.tnfData(), grid.tnfData() + size);
            std::vector<double> oldCcl2(grid.ccl2Data(), grid.ccl2Data() + size);
            diffuse(oldTnf, grid.tnfData(), cT, kT);
            diffuse(oldCcl2, grid.ccl2Data(), cC, kC);
            for (int i = 1; i <= NROWS; i++) {
                for (int j = 1; j <= NCOLS; j++) {
                    const int x = i * cols + j;
                    double T = grid.tnfData()[x];
                    if (phagocytes[x]) {
                        T = T - kInt1 * (T / (K + T)) * 1500 * 6 * 0.4;
                    }
                    const double u = -kInt1 * (T / (K + T)) * 800;
                    grid.tnfData()[x] = others[x] * u * 6 * 0.4 + T;
                }
            }
        }
        benchmark::DoNotOptimize(grid.tnfData());
    }
}
BENCHMARK(BM_NaiveSubSteps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
