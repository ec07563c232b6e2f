#include "model/grsubsteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/grdiffusion.h"

namespace {

constexpr int kCols = GrGrid::FIELD_COLS;

struct Cell {
    int row;
    int col;
    AgentType type;
};

struct Secretion {
    int row;
    int col;
    double tnf;
    double ccl2;
};

// TNF after one sub-step's uptake in a compartment, written from the model's
// equation rather than taken from the engine: a phagocyte binds
// kInt1 T / (K + T) per receptor and second on its 1500 receptors for 6 s,
// scaled by 0.4; then each of the `others` cells binds the same on 800
// receptors from what is left. The operations stand in the order the model
// computes them, so that the results can be compared bit for bit.
double referenceUptake(double T, bool phagocyte, double others, double kInt1, double K) {
    if (phagocyte) {
        T = T - kInt1 * (T / (K + T)) * 1500.0 * 6.0 * 0.4;
    }
    const double perCell = -kInt1 * (T / (K + T)) * 800.0;
    return others * perCell * 6.0 * 0.4 + T;
}

// The straightforward sub-steps: add the secretion where it is listed, one
// diffusion sub-step of each field with the plain kernel (into a second
// field, then exchanged), TNF uptake where cells stand.
void plainSubSteps(GrGrid& grid, const std::vector<Cell>& cells,
                   const std::vector<Secretion>& secretions, int subSteps,
                   const GrSubSteps::Constants& k) {
    std::vector<bool> phagocyte(GrGrid::FIELD_SIZE, false);
    std::vector<double> others(GrGrid::FIELD_SIZE, 0.0);
    std::vector<bool> occupied(GrGrid::FIELD_SIZE, false);
    for (const Cell& c : cells) {
        const int i = (c.row + 1) * kCols + c.col + 1;
        occupied[i] = true;
        phagocyte[i] = phagocyte[i] || c.type == MAC || c.type == MG;
        others[i] += c.type != MAC;
    }
    GrGrid next = grid;
    for (int step = 0; step < subSteps; step++) {
        for (const Secretion& s : secretions) {
            grid.tnf(s.row + 1, s.col + 1) += s.tnf;
            grid.ccl2(s.row + 1, s.col + 1) += s.ccl2;
        }
        GrDiffusion::diffuseField(grid.tnfData(), next.tnfData(), k.cTnf, k.kTnf, k.threshold);
        GrDiffusion::diffuseField(grid.ccl2Data(), next.ccl2Data(), k.cCcl2, k.kCcl2, k.threshold);
        std::swap(grid, next);
        for (int i = 0; i < GrGrid::FIELD_SIZE; i++) {
            if (occupied[i]) {
                grid.tnfData()[i] =
                    referenceUptake(grid.tnfData()[i], phagocyte[i], others[i], k.kInt1, k.K);
            }
        }
    }
}

// Empty when both fields of the two grids hold the same bits everywhere,
// else the first element that differs.
std::string firstDifference(const GrGrid& expected, const GrGrid& actual) {
    for (int field = 0; field < 2; field++) {
        const double* a = field == 0 ? expected.tnfData() : expected.ccl2Data();
        const double* b = field == 0 ? actual.tnfData() : actual.ccl2Data();
        for (int i = 0; i < GrGrid::FIELD_SIZE; i++) {
            if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) {
                std::ostringstream text;
                text << (field == 0 ? "TNF" : "CCL2") << " at (" << i / kCols << "," << i % kCols
                     << "): expected " << std::setprecision(17) << a[i] << ", got " << b[i];
                return text.str();
            }
        }
    }
    return "";
}

// Interior values: mostly 0, some near the threshold, some large.
GrGrid randomFields(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    GrGrid grid;
    for (int i = 1; i <= NROWS; i++) {
        for (int j = 1; j <= NCOLS; j++) {
            const double u = uniform(random);
            grid.tnf(i, j) = u < 0.6 ? 0.0 : u < 0.8 ? 2e-6 * uniform(random) : 500 * u;
            grid.ccl2(i, j) = u < 0.5 ? 0.0 : 100 * uniform(random);
        }
    }
    return grid;
}

const GrSubSteps::Constants kDefault = {0.15, 0.9988, 0.15, 0.9988, 1e-6, 4e-4, 4.816e12 * 1.9e-11};

// Cells and secretion at the edges, in the last lanes of a row, two cells in
// one compartment (a phagocyte and a T cell, two T cells), a macrophage alone
// (no cell that is not a macrophage), secretion of one field only.
const std::vector<Cell> kCells = {
    {0, 0, MAC},    {0, 99, MG},    {99, 0, TGAM},  {99, 99, TCYT}, {50, 50, MAC},
    {50, 50, TGAM}, {50, 51, TREG}, {50, 51, TCYT}, {20, 96, MG},   {20, 97, MAC},
    {20, 98, TGAM}, {20, 99, MAC},  {7, 7, MG},     {7, 8, MAC},    {63, 40, TREG},
};
const std::vector<Secretion> kSecretions = {
    {0, 0, 2.0, 32.0},  {99, 99, 1.0, 0.0}, {50, 50, 2.0, 16.0},
    {20, 99, 0.0, 8.0}, {7, 8, 0.5, 4.0},   {31, 64, 3.0, 3.0},
};

// TNF only in five spots, each under a cell; CCL2 nowhere.
GrGrid spotFields() {
    GrGrid grid;
    for (const auto& [row, col] : {std::pair{30, 30}, {30, 45}, {30, 60}, {60, 10}, {60, 70}}) {
        grid.tnf(row + 1, col + 1) = 1000.0;
    }
    return grid;
}

// Five groups of cells standing in TNF as the step begins (more than one
// batch of groups, the last one not full), cells that the TNF reaches only
// during the step (from a neighbour, from two compartments away) and cells it
// never reaches.
const std::vector<Cell> kSpotCells = {
    {30, 30, MAC}, {30, 45, MG},  {30, 60, TGAM}, {60, 10, MAC},  {60, 10, TCYT}, {60, 70, TREG},
    {30, 31, MG},  {32, 45, MAC}, {32, 45, TGAM}, {60, 73, TCYT}, {90, 90, MAC},  {5, 80, MG},
};
const std::vector<Secretion> kSpotSecretions = {{30, 60, 1.0, 2.0}, {90, 90, 0.5, 0.0}};

}  // namespace

// The fused sweep against the plain kernel, bit for bit, for every vector
// width this processor runs, on random fields with cells and secretion at the
// edges, and with constants that reach the special paths: a zero K (TNF 0
// then gives NaN, so no group may be skipped), an uptake strong enough to
// drive TNF below 0, no decay kept at all, the stability limit.
TEST(GrSubStepsTest, SameBitsAsThePlainSubSteps) {
    struct Case {
        const char* name;
        GrSubSteps::Constants constants;
        int subSteps;
        bool withCells;
        bool spots = false;  // TNF in a few spots, and the cells around them
    };
    GrSubSteps::Constants zeroK = kDefault;
    zeroK.K = 0.0;
    GrSubSteps::Constants strongUptake = kDefault;
    strongUptake.kInt1 = 5.0;
    GrSubSteps::Constants nothingKept = kDefault;
    nothingKept.kTnf = 0.0;
    GrSubSteps::Constants stabilityLimit = {0.25, 1.0, 0.05, 0.5, 1e-6, 4e-4, 91.0};
    const std::vector<Case> cases = {
        {"bare fields, 100 sub-steps", kDefault, 100, false},
        {"cells and secretion, 100 sub-steps", kDefault, 100, true},
        {"an odd number of sub-steps", kDefault, 7, true},
        {"one sub-step", kDefault, 1, true},
        {"K = 0", zeroK, 20, true},
        {"uptake below 0", strongUptake, 20, true},
        {"nothing kept", nothingKept, 5, true},
        {"stability limit", stabilityLimit, 30, true},
        {"cells that TNF reaches during the step", kDefault, 100, true, true},
        {"cells that TNF reaches during the step, K = 0", zeroK, 20, true, true},
    };
    int widthsRun = 0;
    for (int lanes : {8, 4}) {
        GrSubSteps subSteps;
        if (!subSteps.useLanes(lanes)) {
            continue;
        }
        widthsRun++;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(lanes) + " lanes");
            const GrGrid start = c.spots ? spotFields() : randomFields(7);
            const std::vector<Cell> cells = c.spots       ? kSpotCells
                                            : c.withCells ? kCells
                                                          : std::vector<Cell>();
            const std::vector<Secretion> secretions = c.spots       ? kSpotSecretions
                                                      : c.withCells ? kSecretions
                                                                    : std::vector<Secretion>();

            GrGrid expected = start;
            plainSubSteps(expected, cells, secretions, c.subSteps, c.constants);

            GrGrid actual = start;
            subSteps.clear();
            for (const Cell& cell : cells) {
                subSteps.addCell(cell.row, cell.col, cell.type);
            }
            for (const Secretion& s : secretions) {
                subSteps.addSecretion(s.row, s.col, s.tnf, s.ccl2);
            }
            subSteps.run(actual, c.subSteps, c.constants);
            EXPECT_EQ(firstDifference(expected, actual), "");
        }
    }
    if (widthsRun == 0) {
        GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512";
    }
}

// A step's lists are forgotten: cells and secretion of an earlier step leave
// no trace in the next one.
TEST(GrSubStepsTest, ClearForgetsTheEarlierStep) {
    GrSubSteps subSteps;
    if (!subSteps.useLanes(8) && !subSteps.useLanes(4)) {
        GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512";
    }
    GrGrid scratch = randomFields(3);
    for (const Cell& cell : kCells) {
        subSteps.addCell(cell.row, cell.col, cell.type);
    }
    for (const Secretion& s : kSecretions) {
        subSteps.addSecretion(s.row, s.col, s.tnf, s.ccl2);
    }
    subSteps.run(scratch, 3, kDefault);

    subSteps.clear();
    GrGrid actual = randomFields(5);
    GrGrid expected = actual;
    subSteps.run(actual, 10, kDefault);
    plainSubSteps(expected, {}, {}, 10, kDefault);
    EXPECT_EQ(firstDifference(expected, actual), "");
}

// The sweep refuses what it would not compute bit for bit: a negative or
// infinite fraction kept (a zero diffused value would be -0 or NaN), and a
// field whose border is not 0 (the sweep keeps its own zero border).
TEST(GrSubStepsTest, AppliesOnlyWhereTheValuesStayTheSame) {
    if (!GrSubSteps::applies(kDefault, GrGrid())) {
        GTEST_SKIP() << "the engine runs no vector sweep on this processor";
    }
    struct Case {
        const char* name;
        double kTnf;
        double kCcl2;
        bool border;
        bool applies;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"default", 0.9988, 0.9988, false, true},
        {"nothing kept", 0.0, 0.0, false, true},
        {"negative TNF decay", -0.5, 0.9988, false, false},
        {"negative zero chemokine decay", 0.9988, -0.0, false, false},
        {"infinite decay", inf, 0.9988, false, false},
        {"NaN decay", 0.9988, std::nan(""), false, false},
        {"border not 0", 0.9988, 0.9988, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrSubSteps::Constants k = kDefault;
        k.kTnf = c.kTnf;
        k.kCcl2 = c.kCcl2;
        GrGrid grid;
        if (c.border) {
            grid.ccl2(0, 40) = 1.0;
        }
        EXPECT_EQ(GrSubSteps::applies(k, grid), c.applies);
    }
}
