// Cost of one time step on a grown granuloma (day 30 and day 100 of a seeded
// run): the bare diffusion sub-steps, the reference kernel they replaced, the
// whole engine step and a naive version of the sub-steps; at the end the
// ratios between them, all from this one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/grdiffusion.h"
#include "model/grsimulation.h"
#include "model/grsubsteps.h"
#include "model/rand.h"
#include "model/recruitmentprob.h"
#include "params/modelconstants.h"
#include "params/params.h"

namespace {

constexpr int kSubSteps = ModelConstants::kSubStepsPerStep;
using ModelConstants::kStepsPerDay;
const std::vector<int> kDays = {30, 100};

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

RecruitmentProb& recruitment() {
    static RecruitmentProb recruitment;
    return recruitment;
}

// The saved state of a seeded run (seed 1) at the start of the given day;
// the run is grown once, up to the last day of kDays.
const std::string& savedState(int day) {
    static std::map<int, std::string> states;
    if (states.empty()) {
        loadParams();
        g_Rand.setSeed(1);
        GrSimulation sim;
        sim.setDiffusionMethod(DIFF_FTCS_SWAP);
        sim.setRecruitment(&recruitment());
        sim.init();
        for (int d : kDays) {
            while (sim.getTime() < d * kStepsPerDay) {
                sim.solve();
            }
            std::ostringstream out;
            sim.serialize(out);
            states[d] = out.str();
        }
    }
    return states.at(day);
}

void load(GrSimulation& sim, int day) {
    std::istringstream in(savedState(day));
    sim.setRecruitment(&recruitment());
    if (!sim.deserialize(in)) {
        std::fprintf(stderr, "cannot load the state of day %d\n", day);
        std::exit(1);
    }
}

void agentCounters(benchmark::State& state, const GrSimulation& sim) {
    state.counters["agents"] = static_cast<double>(
        sim.getMacList().size() + sim.getMgList().size() + sim.getTgamList().size() +
        sim.getTcytList().size() + sim.getTregList().size());
}

// Every benchmark on both days, five times; the reports give the mean,
// median, spread and the minimum of the five. On a machine shared with other
// work the minimum is the figure least disturbed by it.
void onGrownStates(benchmark::internal::Benchmark* b) {
    b->ArgName("day");
    for (int day : kDays) {
        b->Arg(day);
    }
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->DisplayAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        });
}

GrSubSteps::Constants subStepConstants() {
    const Params& p = *Params::getInstance();
    const GrDiffusion::FieldConstants fields = GrDiffusion::fieldConstants();
    return {fields.cTNF,
            fields.kTNF,
            fields.cChemokines,
            fields.kChemokines,
            GrDiffusion::THRESHOLD,
            p.getParam(PARAM_GR_K_INT1),
            ModelConstants::kMolarToMolecules * p.getParam(PARAM_GR_KD1)};
}

// The engine's sweep for 100 sub-steps on the fields of the state; with
// cells, those of the state take up TNF and their secretion is added before
// every sub-step, and every repetition starts from the state's fields.
void subStepsOnState(benchmark::State& state, bool withCells) {
    GrSimulation sim;
    load(sim, static_cast<int>(state.range(0)));
    GrGrid grid = sim.getGrid();
    const GrSubSteps::Constants constants = subStepConstants();
    if (!GrSubSteps::applies(constants, grid)) {
        state.SkipWithError("the fused sub-steps do not apply on this processor");
        return;
    }
    GrSubSteps subSteps;
    if (withCells) {
        GrGrid secretion;
        auto addCells = [&](const auto& list) {
            for (const auto& agent : list) {
                auto copy = agent;
                copy.secrete(secretion);
                subSteps.addCell(agent.getRow(), agent.getCol(), agent.getAgentType());
            }
        };
        addCells(sim.getMacList());
        addCells(sim.getMgList());
        addCells(sim.getTgamList());
        addCells(sim.getTcytList());
        addCells(sim.getTregList());
        for (int row = 0; row < NROWS; row++) {
            for (int col = 0; col < NCOLS; col++) {
                const double tnf = secretion.tnf(row + 1, col + 1);
                const double ccl2 = secretion.ccl2(row + 1, col + 1);
                if (tnf != 0.0 || ccl2 != 0.0) {
                    subSteps.addSecretion(row, col, tnf, ccl2);
                }
            }
        }
    }
    const GrGrid start = grid;
    for (auto _ : state) {
        if (withCells) {
            state.PauseTiming();
            grid = start;
            state.ResumeTiming();
        }
        subSteps.run(grid, kSubSteps, constants);
        benchmark::DoNotOptimize(grid.tnfData());
    }
}

// (a) The 100 diffusion sub-steps of both fields, nothing else: the sweep of
// the engine without cells or secretion.
void BM_SubSteps(benchmark::State& state) {
    subStepsOnState(state, false);
}
BENCHMARK(BM_SubSteps)->Apply(onGrownStates);

// (f) The same sweep with the cells of the state taking up TNF and their
// secretion added before every sub-step, as the engine runs it within a step;
// (b) minus (f) is the rest of the step.
void BM_CellSubSteps(benchmark::State& state) {
    subStepsOnState(state, true);
}
BENCHMARK(BM_CellSubSteps)->Apply(onGrownStates);

// (r) The same sub-steps with the kernel the engine used before the fused
// sweep: GrDiffusionFTCS_Swap, one call per sub-step.
void BM_ReferenceSubSteps(benchmark::State& state) {
    GrSimulation sim;
    load(sim, static_cast<int>(state.range(0)));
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
BENCHMARK(BM_ReferenceSubSteps)->Apply(onGrownStates);

// (b) One whole engine step. The state is loaded again every day of steps, so
// that the measured steps stay close to the day named.
void BM_Solve(benchmark::State& state) {
    const int day = static_cast<int>(state.range(0));
    GrSimulation sim;
    load(sim, day);
    agentCounters(state, sim);
    int steps = 0;
    for (auto _ : state) {
        if (steps == kStepsPerDay) {
            state.PauseTiming();
            load(sim, day);
            steps = 0;
            state.ResumeTiming();
        }
        sim.solve();
        steps++;
    }
}
BENCHMARK(BM_Solve)->Apply(onGrownStates);

// (c) The sub-steps written plainly: copy both fields every sub-step, then
// separate passes over all 10,000 compartments for the secretion, each
// field's diffusion and the receptor uptake.
void BM_NaiveSubSteps(benchmark::State& state) {
    GrSimulation sim;
    load(sim, static_cast<int>(state.range(0)));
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
    const double K = ModelConstants::kMolarToMolecules * p.getParam(PARAM_GR_KD1);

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
BENCHMARK(BM_NaiveSubSteps)->Apply(onGrownStates);

// The console report, then per day the ratios between the benchmarks of this
// run (CPU time; the median when repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate &&
                run.aggregate_name == "min") {
                // "BM_Solve/day:30/repeats:5_min" counts for "BM_Solve/day:30".
                const std::string name = run.benchmark_name();
                _times[name.substr(0, name.find("/repeats:"))] = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nRatios of the minimum CPU times of this run (a: BM_SubSteps, r: "
            "BM_ReferenceSubSteps, f: BM_CellSubSteps, b: BM_Solve, c: BM_NaiveSubSteps):\n");
        for (int day : kDays) {
            auto time = [&](const char* benchmark) {
                const auto it = _times.find(std::string(benchmark) + "/day:" + std::to_string(day));
                return it == _times.end() ? NAN : it->second;
            };
            const double a = time("BM_SubSteps");
            const double r = time("BM_ReferenceSubSteps");
            const double f = time("BM_CellSubSteps");
            const double b = time("BM_Solve");
            const double c = time("BM_NaiveSubSteps");
            std::printf(
                "day %3d: a %.3f ms, r %.3f ms, f %.3f ms, b %.3f ms, c %.3f ms; b / a %.2f, "
                "c / b %.2f, r / a %.2f, f / a %.2f, b - f %.3f ms; 200 days at b: %.1f s\n",
                day, a, r, f, b, c, b / a, c / b, r / a, f / a, b - f,
                b * 200 * kStepsPerDay / 1000.0);
        }
    }

private:
    std::map<std::string, double> _times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
