/*
 * Checks the diffusion step at three levels. First diffuseField runs on plain arrays with
 * hand-computed results for spreading, cut-off, decay and border loss. Then the two explicit
 * methods run on whole simulation grids, where loaded parameters give each field its own
 * constants, and are compared with each other bit for bit. The last tests cover the implicit
 * methods, which end the process, and the copying of a simulation grid, which must preserve which
 * of its two grids is current. The grid tests read results through getGrid after diffusing, since
 * a method may have exchanged the grids.
 */
#include "model/grdiffusion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "model/grsimulationgrid.h"
#include "model/modeltest.h"

namespace {

constexpr int kCols = GrGrid::FIELD_COLS;

// Indices are field coordinates with the border included: tissue runs from 1 to 100, and 0 and 101
// are border.
double at(const std::vector<double>& field, int i, int j) {
    return field[i * kCols + j];
}

// Adds the border too, so an amount wrongly written there would show up in the total.
double sum(const double* field) {
    double total = 0.0;
    for (int i = 0; i < GrGrid::FIELD_SIZE; i++) {
        total += field[i];
    }
    return total;
}

// Compares exactly with zero, as the border has to be untouched and not merely small.
bool borderIsZero(const double* field) {
    for (int i = 0; i < GrGrid::FIELD_ROWS; i++) {
        for (int j = 0; j < GrGrid::FIELD_COLS; j++) {
            const bool border =
                i == 0 || j == 0 || i == GrGrid::FIELD_ROWS - 1 || j == GrGrid::FIELD_COLS - 1;
            if (border && field[i * kCols + j] != 0.0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// c = 0.1, k = 1: the centre keeps 100 - 0.1 * 400 = 60 and each of its four
// neighbours gets 0.1 * 100 = 10; with k = 0.5 everything is halved.
TEST(GrDiffusionFieldTest, SpikeSpreadsToFourNeighbours) {
    for (const double k : {1.0, 0.5}) {
        SCOPED_TRACE(k);
        std::vector<double> source(GrGrid::FIELD_SIZE, 0.0);
        // Filled with -1 so that an element which was skipped can be told from one that was
        // computed as 0.
        std::vector<double> destination(GrGrid::FIELD_SIZE, -1.0);
        source[51 * kCols + 51] = 100.0;
        GrDiffusion::diffuseField(source.data(), destination.data(), 0.1, k, 1e-6);
        // Covers all tissue elements, so a spread to diagonal neighbours or a wrong row offset
        // fails as well.
        for (int i = 1; i <= 100; i++) {
            for (int j = 1; j <= 100; j++) {
                double expected = 0.0;
                if (i == 51 && j == 51) {
                    expected = 60.0 * k;
                } else if (std::abs(i - 51) + std::abs(j - 51) == 1) {
                    expected = 10.0 * k;
                }
                ASSERT_DOUBLE_EQ(at(destination, i, j), expected) << i << "," << j;
            }
        }
        // The border of the destination is not written.
        EXPECT_EQ(at(destination, 0, 0), -1.0);
        EXPECT_EQ(at(destination, 101, 50), -1.0);
    }
}

// With c = 0 the update is v = centre; then the cut-off and the decay.
TEST(GrDiffusionFieldTest, ValuesNotAboveThresholdVanish) {
    struct Case {
        double value;
        double expected;  // with k = 0.5
    };
    // 1e-6 itself vanishes, so the comparison with the threshold is strict. 2e-6 passes and is
    // then halved to 1e-6, a value that would not have passed, which shows that the cut-off comes
    // before the decay. Negative values fall below the threshold and become 0.
    const Case cases[] = {
        {1e-6, 0.0}, {9e-7, 0.0}, {2e-6, 1e-6}, {-5.0, 0.0}, {0.0, 0.0}, {3.0, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<double> source(GrGrid::FIELD_SIZE, 0.0);
        std::vector<double> destination(GrGrid::FIELD_SIZE, 0.0);
        source[40 * kCols + 70] = c.value;
        GrDiffusion::diffuseField(source.data(), destination.data(), 0.0, 0.5, 1e-6);
        EXPECT_EQ(at(destination, 40, 70), c.expected);
    }
}

// Next to the border, the share that would flow out is lost: a corner value
// of 100 with c = 0.1 keeps 60 and passes 10 to each of its two inner
// neighbours, so 20 leave the tissue.
TEST(GrDiffusionFieldTest, BorderAbsorbs) {
    std::vector<double> source(GrGrid::FIELD_SIZE, 0.0);
    std::vector<double> destination(GrGrid::FIELD_SIZE, 0.0);
    source[1 * kCols + 1] = 100.0;
    GrDiffusion::diffuseField(source.data(), destination.data(), 0.1, 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(at(destination, 1, 1), 60.0);
    EXPECT_DOUBLE_EQ(at(destination, 1, 2), 10.0);
    EXPECT_DOUBLE_EQ(at(destination, 2, 1), 10.0);
    // 60 + 10 + 10 = 80; the two shares of 10 for the border sides are gone.
    EXPECT_DOUBLE_EQ(sum(destination.data()), 80.0);
    EXPECT_TRUE(borderIsZero(destination.data()));
}

class GrDiffusionTest : public ::testing::Test {
protected:
    // TNF: D = 1e-7 cm^2/s, so c = 1e-7 * 6 / 4e-6 = 0.15, and k = 0.9994.
    // Chemokines: D = 1.5e-7, c = 0.225, k = 0.5.
    void SetUp() override {
        // The central element is weighted by 1 - 4c, which is 0.4 for TNF and 0.1 for chemokines.
        // Both are positive, so these constants stay within the stability limit of c = 1/4 for the
        // explicit scheme.
        ASSERT_EQ(modeltest::loadParams({{"GR", "diffusivityTNF", "1e-07"},
                                         {"GR", "degRateTNF", "0.9994"},
                                         {"GR", "diffusivityChemokines", "1.5e-07"},
                                         {"GR", "degRateChemokines", "0.5"}}),
                  "");
    }
};

TEST_F(GrDiffusionTest, BothMethodsUseEachFieldsConstants) {
    const std::vector<std::shared_ptr<GrDiffusion>> methods = {
        std::make_shared<GrDiffusionFTCS>(), std::make_shared<GrDiffusionFTCS_Swap>()};
    for (const auto& pMethod : methods) {
        SCOPED_TRACE(pMethod->getMethod());
        GrSimulationGrid simGrid;
        simGrid.getGrid().tnf(30, 40) = 100.0;
        simGrid.getGrid().ccl2(30, 40) = 100.0;
        // Both grids start with the same content, so the result does not hang on what the next
        // grid held before.
        simGrid.getNextGrid() = simGrid.getGrid();
        pMethod->diffuse(simGrid);
        // Must be fetched after diffuse: the swapping method changes which grid getGrid returns,
        // and an earlier reference would show the old values.
        const GrGrid& grid = simGrid.getGrid();
        // TNF: (100 - 0.15 * 400) * 0.9994 = 39.976; neighbours 15 * 0.9994.
        EXPECT_NEAR(grid.tnf(30, 40), 39.976, 1e-12);
        EXPECT_NEAR(grid.tnf(29, 40), 14.991, 1e-12);
        EXPECT_NEAR(grid.tnf(30, 41), 14.991, 1e-12);
        // Chemokine: (100 - 0.225 * 400) * 0.5 = 5; neighbours 22.5 * 0.5.
        EXPECT_NEAR(grid.ccl2(30, 40), 5.0, 1e-12);
        EXPECT_NEAR(grid.ccl2(31, 40), 11.25, 1e-12);
        EXPECT_NEAR(grid.ccl2(30, 39), 11.25, 1e-12);
        // One call reaches direct neighbours only, so an element two rows away is exactly 0.
        EXPECT_EQ(grid.ccl2(32, 40), 0.0);
    }
}

TEST_F(GrDiffusionTest, SwapExchangesTheGridsAndFTCSKeepsThem) {
    GrSimulationGrid simGrid;
    GrGrid* pFirst = &simGrid.getGrid();
    GrGrid* pSecond = &simGrid.getNextGrid();
    // If both names led to one grid, the address checks below would pass without showing anything.
    ASSERT_NE(pFirst, pSecond);

    GrDiffusionFTCS_Swap swap;
    swap.diffuse(simGrid);
    EXPECT_EQ(&simGrid.getGrid(), pSecond);
    EXPECT_EQ(&simGrid.getNextGrid(), pFirst);
    swap.diffuse(simGrid);
    EXPECT_EQ(&simGrid.getGrid(), pFirst);
    EXPECT_EQ(&simGrid.getNextGrid(), pSecond);

    GrDiffusionFTCS ftcs;
    // Two swaps have brought the first grid back as the current one, so FTCS must leave it there.
    ftcs.diffuse(simGrid);
    EXPECT_EQ(&simGrid.getGrid(), pFirst);
}

// The two explicit variants are one scheme: from the same random fields they
// agree bit for bit after every one of 100 sub-steps (a whole time step).
TEST_F(GrDiffusionTest, FTCSAndSwapAreBitIdentical) {
    std::mt19937 engine(2024);
    std::uniform_real_distribution<double> amount(0.0, 1e4);
    std::uniform_real_distribution<double> small(0.0, 4e-6);
    GrSimulationGrid inPlace;
    for (int i = 1; i <= 100; i++) {
        for (int j = 1; j <= 100; j++) {
            // One element in five is faint for TNF, and for the chemokine the roles are reversed.
            // Strong and faint values thus lie side by side in both fields, and the cut-off is met
            // in many places.
            const bool faint = (i + j) % 5 == 0;  // values around the cut-off
            inPlace.getGrid().tnf(i, j) = faint ? small(engine) : amount(engine);
            inPlace.getGrid().ccl2(i, j) = faint ? amount(engine) : small(engine);
        }
    }
    inPlace.getNextGrid() = inPlace.getGrid();
    // Copied after the fill and the assignment above, so both runs start from identical bits.
    GrSimulationGrid swapped(inPlace);
    const GrGrid* pStart = &swapped.getGrid();

    GrDiffusionFTCS ftcs;
    GrDiffusionFTCS_Swap swap;
    const std::size_t bytes = sizeof(double) * GrGrid::FIELD_SIZE;
    for (int step = 0; step < 100; step++) {
        ftcs.diffuse(inPlace);
        swap.diffuse(swapped);
        // Compares the stored bits of the whole field, border included; even 0.0 against -0.0
        // would count as a difference. The assertion stops at the first sub-step that differs.
        ASSERT_EQ(std::memcmp(inPlace.getGrid().tnfData(), swapped.getGrid().tnfData(), bytes), 0)
            << "sub-step " << step;
        ASSERT_EQ(std::memcmp(inPlace.getGrid().ccl2Data(), swapped.getGrid().ccl2Data(), bytes), 0)
            << "sub-step " << step;
    }
    EXPECT_EQ(&swapped.getGrid(), pStart);  // an even number of swaps
    // Rules out that the two runs agree merely because everything has decayed to zero.
    EXPECT_GT(sum(swapped.getGrid().tnfData()), 0.0);
    EXPECT_TRUE(borderIsZero(inPlace.getGrid().tnfData()));
    EXPECT_TRUE(borderIsZero(swapped.getGrid().ccl2Data()));
    EXPECT_TRUE(borderIsZero(swapped.getNextGrid().ccl2Data()));
}

TEST(GrDiffusionMethodTest, MethodValues) {
    EXPECT_EQ(GrDiffusionFTCS().getMethod(), 0);
    EXPECT_EQ(GrDiffusionBTCS().getMethod(), 1);
    EXPECT_EQ(GrDiffusionWrongBTCS().getMethod(), 2);
    EXPECT_EQ(GrDiffusionFTCS_Swap().getMethod(), 3);
}

// EXPECT_EXIT runs each statement in a child process, so the exit does not end the test program.
// The pattern is anchored at both ends, so no other output on standard error is accepted.
TEST(GrDiffusionDeathTest, ImplicitMethodsEndTheProcess) {
    GrSimulationGrid simGrid;
    EXPECT_EXIT(GrDiffusionBTCS().diffuse(simGrid), ::testing::ExitedWithCode(1),
                "^ GrDiffusionBTCS::diffuse no longer supported: not updated for grid swapping "
                "or mac attractant\n$");
    EXPECT_EXIT(GrDiffusionWrongBTCS().diffuse(simGrid), ::testing::ExitedWithCode(1),
                "^ GrDiffusionWrongBTCS::diffuse no longer supported: not updated for grid "
                "swapping or mac attractant\n$");
}

TEST(GrSimulationGridTest, CopyKeepsWhichGridIsCurrent) {
    GrSimulationGrid original;
    original.getGrid().tnf(5, 5) = 1.0;
    original.getNextGrid().tnf(5, 5) = 2.0;
    original.swap();

    // After the swap the value 2.0 is current. The copy must keep that order but refer to its own
    // grids; a pointer taken over from the original would fail the address check.
    GrSimulationGrid copy(original);
    EXPECT_EQ(copy.getGrid().tnf(5, 5), 2.0);
    EXPECT_EQ(copy.getNextGrid().tnf(5, 5), 1.0);
    EXPECT_NE(&copy.getGrid(), &original.getGrid());

    GrSimulationGrid assigned;
    assigned = original;
    EXPECT_EQ(assigned.getGrid().tnf(5, 5), 2.0);
    // Swapping the assigned object must leave the original's current grid alone, which the last
    // check confirms.
    assigned.swap();
    EXPECT_EQ(assigned.getGrid().tnf(5, 5), 1.0);
    EXPECT_EQ(original.getGrid().tnf(5, 5), 2.0);
}
