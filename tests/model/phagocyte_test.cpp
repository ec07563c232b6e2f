/*
 * Checks the behaviour shared by macrophages and microglial cells through a test double that
 * exposes the phagocyte's steps: spreading bacteria, counting neighbours, moving, the resting,
 * infected and chronically infected steps, ageing, down-regulation, NFkB, secretion and the text
 * record. Tests place cells on a grid, call one step and compare the grid and the cell afterwards.
 * Where chance matters, g_Rand and a reference generator get the same seed, the reference repeats
 * the expected draws, and sameNextDraws confirms that both streams stand at the same position.
 * That check itself consumes draws, so a further comparison needs new seeds.
 */
#include "model/phagocyte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "model/agentdoubles.h"
#include "model/grgrid.h"
#include "model/modeltest.h"
#include "model/rand.h"

using modeltest::AgentDouble;
using modeltest::PhagocyteDouble;
using modeltest::TcellDouble;

namespace {

using modeltest::lines;

// Loads the unchanged fixture parameters before each test. Tests that need other values load again
// themselves, before the step that uses them.
class PhagocyteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(modeltest::loadParams(), ""); }

    // Extracellular bacteria of the 3 x 3 block around (row, col), by
    // direction index; -1 outside the grid.
    std::vector<double> around(int row, int col) const {
        std::vector<double> result;
        for (int d = 0; d < 9; d++) {
            const int r = row + Agent::rowOffset(d);
            const int c = col + Agent::colOffset(d);
            // The -1 cannot be confused with an empty compartment, which gives 0, so the result
            // keeps nine entries even at a corner.
            result.push_back(GrGrid::isInside(r, c) ? _grid.getCell(r, c).getExtMtb() : -1.0);
        }
        return result;
    }

    // GoogleTest builds a new fixture object per test, so each test starts with an empty grid;
    // loops inside a test have to replace it or use a grid of their own.
    GrGrid _grid;
};

}  // namespace

TEST_F(PhagocyteTest, Construction) {
    // Without arguments the bacteria and the activation time are -1, which marks a cell that has
    // not been filled from a record yet.
    const PhagocyteDouble unread;
    EXPECT_EQ(unread.getIntMtb(), -1.0);
    EXPECT_FALSE(unread.getNFkB());
    EXPECT_FALSE(unread.getStat1());
    EXPECT_EQ(unread.getActivationTime(), -1);
    EXPECT_FALSE(unread.isDeactivated());
    const PhagocyteDouble cell(MG, 4, 5, 2.5, true, true);
    EXPECT_EQ(cell.getIntMtb(), 2.5);
    EXPECT_TRUE(cell.getNFkB());
    EXPECT_TRUE(cell.getStat1());
    EXPECT_EQ(cell.getDeactivationTime(), -1);
}

// Shares of the released bacteria by direction index.
TEST_F(PhagocyteTest, DisperseMtb) {
    struct Case {
        const char* name;
        int row;
        int col;
        double intMtb;
        double fraction;
        int shuffled;  // candidates shuffled (0: no draw)
        double per;    // amount of each share
        int shares;
    };
    // With k = intMtb * fraction released over n compartments inside the grid, k >= n gives k / n
    // to each of them. Otherwise the whole part of k is the number of compartments served, and
    // each gets k divided by that number: 3.5 serves 3 compartments with 3.5 / 3 each, so the
    // fraction is not lost.
    const Case cases[] = {
        // 10 bacteria, 9 compartments: 10 / 9 each, nothing drawn.
        {"inner, k >= n", 50, 50, 20.0, 0.5, 0, 10.0 / 9.0, 9},
        // 5 bacteria: 5 distinct compartments chosen by shuffling 9.
        {"inner, k < n", 50, 50, 10.0, 0.5, 9, 1.0, 5},
        // 0.75: shuffled, but released nowhere.
        {"below one", 50, 50, 1.5, 0.5, 9, 0.75, 0},
        // Corner: directions 4, 5, 7, 8; 8 bacteria give 2 each.
        {"corner", 0, 0, 8.0, 1.0, 0, 2.0, 4},
        // Edge row 99: 6 candidates, 3.5 bacteria give 3.5 / 3 to three.
        {"edge, k < n", 99, 40, 7.0, 0.5, 6, 3.5 / 3.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bacteria are added to what a compartment holds, so the shares of the previous case have
        // to go first.
        _grid = GrGrid();
        PhagocyteDouble cell(MAC, c.row, c.col, c.intMtb);
        g_Rand.setSeed(13);
        Rand reference(13);
        cell.disperseMtb(_grid, c.fraction);

        // The candidates in increasing order, shuffled as the shared shuffle does.
        std::vector<int> candidates;
        for (int d = 0; d < 9; d++) {
            if (GrGrid::isInside(c.row + Agent::rowOffset(d), c.col + Agent::colOffset(d))) {
                candidates.push_back(d);
            }
        }
        // The reference shuffles only when the case expects it to. The list must have the same
        // length and starting order as the one shuffled in disperseMtb, or both the chosen
        // compartments and the stream position would differ.
        if (c.shuffled > 0) {
            ASSERT_EQ(static_cast<int>(candidates.size()), c.shuffled);
            reference.shuffle(candidates.begin(), candidates.end());
        }
        std::vector<double> expected(9, -1.0);
        for (std::size_t i = 0; i < candidates.size(); i++) {
            // After the shuffle the first entries of the list are the ones served. Directions
            // outside the grid never enter the list and keep the -1 that around() reports for
            // them.
            expected[candidates[i]] = static_cast<int>(i) < c.shares ? c.per : 0.0;
        }
        const std::vector<double> actual = around(c.row, c.col);
        for (int d = 0; d < 9; d++) {
            EXPECT_DOUBLE_EQ(actual[d], expected[d]) << "direction " << d;
        }
        EXPECT_TRUE(modeltest::sameNextDraws(reference));
        // The cell gives up the fraction even when no compartment is served: in the "below one"
        // case it goes from 1.5 to 0.75.
        EXPECT_DOUBLE_EQ(cell.getIntMtb(), c.intMtb * (1.0 - c.fraction));
    }
}

TEST_F(PhagocyteTest, CountTgamAndBacteriaInTheNeighbourhood) {
    TcellDouble active1(TGAM, 0, 10, 10, TGAM_ACTIVE);
    TcellDouble active2(TGAM, 0, 10, 10, TGAM_ACTIVE);
    TcellDouble down(TGAM, 0, 11, 11, TGAM_DOWN_REGULATED);
    TcellDouble cytotoxic(TCYT, 0, 9, 9, TCYT_ACTIVE);  // state 1 like an active Tgam
    TcellDouble far(TGAM, 0, 12, 12, TGAM_ACTIVE);
    _grid.getCell(10, 10).addAgent(&active1);
    _grid.getCell(10, 10).addAgent(&active2);
    _grid.getCell(11, 11).addAgent(&down);
    _grid.getCell(9, 9).addAgent(&cytotoxic);
    _grid.getCell(12, 12).addAgent(&far);
    // From (10, 11) the neighbourhood covers rows 9 to 11 and columns 10 to 12. It takes in both
    // active cells at (10, 10) and the down-regulated one at (11, 11), while (12, 12) is one row
    // too far.
    const PhagocyteDouble cell(MAC, 10, 11);
    EXPECT_EQ(cell.getCountTgam(TGAM_ACTIVE, _grid), 2);
    EXPECT_EQ(cell.getCountTgam(TGAM_DOWN_REGULATED, _grid), 1);
    EXPECT_EQ(cell.getCountTgam(TGAM_DEAD, _grid), 0);

    // Corner: (0,0), (0,1), (1,0), (1,1) only.
    _grid.getCell(0, 0).setExtMtb(1.0);
    _grid.getCell(0, 1).setExtMtb(2.0);
    _grid.getCell(1, 0).setExtMtb(4.0);
    _grid.getCell(1, 1).setExtMtb(8.0);
    _grid.getCell(2, 2).setExtMtb(16.0);
    _grid.getCell(0, 2).setExtMtb(32.0);
    EXPECT_EQ(PhagocyteDouble(MG, 0, 0).getExtMtbInMoore(_grid), 15.0);
    EXPECT_EQ(PhagocyteDouble(MG, 1, 1).getExtMtbInMoore(_grid), 63.0);
}

namespace {

// A phagocyte at (row, col) whose chemotactic choice is the neighbour in the
// given direction: own CCL2 3, that neighbour 1e12 (every draw but one in
// 10^11 picks it).
void attract(GrGrid& grid, int row, int col, int direction) {
    // The chemokine arrays are indexed one higher than getCell in both directions, so compartment
    // (30, 30) is entry (31, 31).
    grid.ccl2(row + 1, col + 1) = 3.0;
    grid.ccl2(row + 1 + Agent::rowOffset(direction), col + 1 + Agent::colOffset(direction)) = 1e12;
}

}  // namespace

TEST_F(PhagocyteTest, MoveIntoAFreeCompartment) {
    attract(_grid, 30, 30, 8);
    PhagocyteDouble cell(MG, 30, 30);
    _grid.getCell(30, 30).addAgent(&cell);
    AgentDouble tcell(TREG, 31, 31);
    _grid.getCell(31, 31).addAgent(&tcell);  // a T cell does not refuse a phagocyte
    g_Rand.setSeed(4);
    Rand reference(4);
    cell.move(_grid);
    // With chemokines around, the direction costs one real draw; the integer draw belongs to the
    // case without any (see LeavingTheGridKills).
    reference.getReal();
    EXPECT_TRUE(modeltest::sameNextDraws(reference));
    EXPECT_EQ(cell.getRow(), 31);
    EXPECT_EQ(cell.getCol(), 31);
    EXPECT_EQ(_grid.getCell(30, 30).getNumberOfAgents(), 0);
    // The T cell came first and holds slot 0, so the phagocyte is found in slot 1.
    EXPECT_EQ(_grid.getCell(31, 31).getAgent(1), &cell);
}

TEST_F(PhagocyteTest, RefusedTargetsKeepThePhagocyte) {
    // Another phagocyte in the target.
    attract(_grid, 30, 30, 1);
    PhagocyteDouble cell(MAC, 30, 30);
    _grid.getCell(30, 30).addAgent(&cell);
    PhagocyteDouble other(MG, 29, 30);
    _grid.getCell(29, 30).addAgent(&other);
    cell.move(_grid);
    EXPECT_EQ(cell.getRow(), 30);
    EXPECT_EQ(_grid.getCell(30, 30).getAgent(0), &cell);
    // The refused cell was not added to the target either; a count of 2 would mean it stood in two
    // places.
    EXPECT_EQ(_grid.getCell(29, 30).getNumberOfAgents(), 1);

    // Its own compartment (only it has a weight): refused, it already holds it.
    GrGrid grid;
    // With a weight on its own compartment alone, staying is the only possible choice, whatever is
    // drawn.
    grid.ccl2(61, 61) = 3.0;
    PhagocyteDouble alone(MG, 60, 60);
    grid.getCell(60, 60).addAgent(&alone);
    alone.move(grid);
    EXPECT_EQ(alone.getRow(), 60);
    EXPECT_EQ(grid.getCell(60, 60).getAgent(0), &alone);
    // An empty second slot shows that the cell was not entered twice.
    EXPECT_EQ(grid.getCell(60, 60).getAgent(1), nullptr);
}

// A macrophage on the meninges does not step off them; a microglial cell does.
TEST_F(PhagocyteTest, MacrophagesStayInTheMeninges) {
    for (AgentType type : {MAC, MG}) {
        SCOPED_TRACE(type);
        GrGrid grid;
        // (40, 90) and (40, 91) are meningeal and (40, 89) is not, so direction 3 leads off the
        // meninges and direction 5 along them.
        grid.getCell(40, 90).setMeninges(true);
        grid.getCell(40, 91).setMeninges(true);
        attract(grid, 40, 90, 3);  // towards (40, 89), not meningeal
        PhagocyteDouble cell(type, 40, 90);
        grid.getCell(40, 90).addAgent(&cell);
        cell.move(grid);
        EXPECT_EQ(cell.getCol(), type == MAC ? 90 : 89);

        // Within the meninges both move.
        GrGrid inside;
        inside.getCell(40, 90).setMeninges(true);
        inside.getCell(40, 91).setMeninges(true);
        attract(inside, 40, 90, 5);
        PhagocyteDouble mover(type, 40, 90);
        inside.getCell(40, 90).addAgent(&mover);
        mover.move(inside);
        EXPECT_EQ(mover.getCol(), 91);
    }
}

TEST_F(PhagocyteTest, LeavingTheGridKills) {
    int killed = 0;
    // Thirty seeds cover steps inside the grid as well as steps off it. Row 99 is the last one, so
    // directions 6 to 8, which lead to row 100, kill the cell.
    for (uint32_t seed = 1; seed <= 30; seed++) {
        GrGrid grid;
        PhagocyteDouble cell(MAC, 99, 50);
        grid.getCell(99, 50).addAgent(&cell);
        g_Rand.setSeed(seed);
        Rand reference(seed);
        // No chemokines are set, so move draws its direction as an integer from 0 to 8, and the
        // reference can predict it.
        const int direction = reference.getInt(0, 8);
        cell.move(grid);
        EXPECT_EQ(cell.isDead(), direction >= 6) << "seed " << seed;
        killed += cell.isDead();
    }
    // Guards the loop: if no seed led off the grid, the comparisons above would hold without ever
    // having seen a death.
    EXPECT_GT(killed, 0);
}

// complete.xml, macrophage: nrExtMtbUptakeRest 2, probKillExtMtbRest 0.02,
// probStat1Tgam 0.2, maxAgeAct 1440.
TEST_F(PhagocyteTest, RestingUptakeAndActivation) {
    struct Case {
        const char* name;
        double extMtb;
        const char* probKill;
        bool NFkB;
        int activeTgam;
        Phagocyte::Outcome outcome;
        double extMtbAfter;
        double intMtbAfter;
        int reals;
    };
    // Up to 2 bacteria are killed without a draw, so the first case makes only the STAT1 draw,
    // which happens even with no T cell near. Above 2 a kill draw comes on top. In either event 2
    // bacteria leave the compartment, so 3 become 1; the kill draw decides only whether they end
    // up inside the cell.
    const std::vector<Case> cases = {
        {"exactly the uptake: all killed", 2.0, "0.02", false, 0, Phagocyte::OUTCOME_UNCHANGED, 0.0,
         0.0, 1},
        {"one more, kill draw fails: infected", 3.0, "0", false, 0, Phagocyte::OUTCOME_INFECTED,
         1.0, 2.0, 2},
        {"one more, kill draw succeeds", 3.0, "1", false, 0, Phagocyte::OUTCOME_UNCHANGED, 1.0, 0.0,
         2},
        // 5 active Tgam: 5 * 0.2 = 1 > u always sets STAT1; with NFkB the
        // infection of the same step becomes activation without bacteria.
        {"infected and activated", 7.0, "0", true, 5, Phagocyte::OUTCOME_ACTIVATED, 5.0, 0.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded per case, since probKillExtMtbRest changes between them; 0 and 1 make the kill
        // draw certain to fail or to succeed whatever the seed.
        ASSERT_EQ(modeltest::loadParams({{"Mac", "probKillExtMtbRest", c.probKill}}), "");
        GrGrid grid;
        PhagocyteDouble cell(MAC, 20, 20);
        cell.setNFkB(c.NFkB);
        grid.getCell(20, 20).addAgent(&cell);
        grid.getCell(20, 20).setExtMtb(c.extMtb);
        std::vector<TcellDouble> tgam;
        // The grid keeps pointers to the elements. Without the reservation a growing vector would
        // move them and leave those pointers dangling.
        tgam.reserve(c.activeTgam);
        for (int i = 0; i < c.activeTgam; i++) {
            // Five cells land in rows 19, 19, 20, 20 and 21 of column 21, all next to (20, 20),
            // with no more than two in a compartment.
            const int row = 19 + i / 2;
            tgam.emplace_back(TGAM, 0, row, 21, TGAM_ACTIVE);
            grid.getCell(row, 21).addAgent(&tgam.back());
        }
        g_Rand.setSeed(6);
        Rand reference(6);
        EXPECT_EQ(cell.handleRestingPhagocyte(100, grid, cell.kind()), c.outcome);
        for (int i = 0; i < c.reals; i++) {
            reference.getReal();
        }
        EXPECT_TRUE(modeltest::sameNextDraws(reference));
        EXPECT_DOUBLE_EQ(grid.getCell(20, 20).getExtMtb(), c.extMtbAfter);
        EXPECT_DOUBLE_EQ(cell.getIntMtb(), c.intMtbAfter);
        EXPECT_EQ(cell.getStat1(), c.activeTgam > 0);
        if (c.outcome == Phagocyte::OUTCOME_ACTIVATED) {
            EXPECT_EQ(cell.getActivationTime(), 100);
            // Activation gives the cell a new lifetime counted from the step itself, 100 + 1440 =
            // 1540, replacing the death time it had before.
            EXPECT_EQ(cell.getDeathTime(), 100 + 1440);
        }
    }
}

// Mac.nrIntMtbCInf 10, Mtb.growthRateIntMtb set to 2 below.
TEST_F(PhagocyteTest, InfectedGrowsAndTurnsChronic) {
    ASSERT_EQ(modeltest::loadParams({{"Mtb", "growthRateIntMtb", "2"}}), "");
    // 4 -> 8, no bacteria outside: no uptake draw; STAT1 draw; stays infected.
    PhagocyteDouble cell(MAC, 20, 20, 4.0);
    g_Rand.setSeed(7);
    Rand reference(7);
    EXPECT_EQ(cell.handleInfectedPhagocyte(5, _grid, cell.kind()), Phagocyte::OUTCOME_UNCHANGED);
    EXPECT_EQ(cell.getIntMtb(), 8.0);
    reference.getReal();
    EXPECT_TRUE(modeltest::sameNextDraws(reference));

    // 8 -> 16 >= 10: chronically infected before any STAT1 draw; the uptake
    // probability (1 - 16 / 10) * ... is negative, so nothing is taken.
    _grid.getCell(20, 20).setExtMtb(5.0);
    // Both generators start again from the seed, because the check above has used up draws.
    g_Rand.setSeed(7);
    Rand again(7);
    EXPECT_EQ(cell.handleInfectedPhagocyte(6, _grid, cell.kind()), Phagocyte::OUTCOME_CINFECTED);
    EXPECT_EQ(cell.getIntMtb(), 16.0);
    EXPECT_EQ(_grid.getCell(20, 20).getExtMtb(), 5.0);
    again.getReal();
    EXPECT_TRUE(modeltest::sameNextDraws(again));
}

// 70 bacteria grow by 1.5 to 105 >= Mac.nrIntMtbBurstCInf = 100: the cell
// bursts, 105 / 9 to each compartment around, and counts a killing.
TEST_F(PhagocyteTest, ChronicallyInfectedBursts) {
    ASSERT_EQ(modeltest::loadParams(
                  {{"Mtb", "growthRateIntMtb", "1.5"}, {"Mac", "nrIntMtbBurstCInf", "100"}}),
              "");
    PhagocyteDouble cell(MAC, 20, 20, 70.0);
    _grid.getCell(20, 20).addAgent(&cell);
    // Growth comes before the comparison with the limit: 70 alone would not burst, 70 * 1.5 = 105
    // does.
    EXPECT_EQ(cell.handleChronicallyInfectedPhagocyte(_grid, cell.kind()),
              Phagocyte::OUTCOME_BURST);
    EXPECT_EQ(cell.getIntMtb(), 0.0);
    for (double share : around(20, 20)) {
        EXPECT_DOUBLE_EQ(share, 105.0 / 9.0);
    }
    EXPECT_EQ(_grid.getCell(20, 20).getNrKillings(), 1);

    // The opposite case: 10 * 1.5 = 15 stays below 100, so the bacteria grow and remain in the
    // cell.
    PhagocyteDouble small(MAC, 50, 50, 10.0);
    EXPECT_EQ(small.handleChronicallyInfectedPhagocyte(_grid, small.kind()),
              Phagocyte::OUTCOME_UNCHANGED);
    EXPECT_EQ(small.getIntMtb(), 15.0);
}

// An active cell dying of age counts a killing; with GR.nrKillingsCaseation 1
// that caseates its compartment and kills its companion.
TEST_F(PhagocyteTest, OldAgeReleasesBacteriaAndMayCaseate) {
    ASSERT_EQ(modeltest::loadParams({{"GR", "nrKillingsCaseation", "1"}}), "");
    PhagocyteDouble cell(MAC, 20, 20, 6.0);  // death time 1000
    AgentDouble companion(TGAM, 20, 20);
    _grid.getCell(20, 20).addAgent(&cell);
    _grid.getCell(20, 20).addAgent(&companion);
    // The two calls fix the boundary: a cell lives through the step before its death time and dies
    // in the step equal to it. All 6 bacteria then go to its own compartment and are not spread
    // over the neighbours.
    EXPECT_FALSE(cell.dieOfAge(999, _grid, true));
    EXPECT_TRUE(cell.dieOfAge(1000, _grid, true));
    EXPECT_EQ(_grid.getCell(20, 20).getExtMtb(), 6.0);
    EXPECT_EQ(cell.getIntMtb(), 0.0);
    EXPECT_TRUE(companion.isDead());
    EXPECT_EQ(_grid.getCaseated().size(), 1u);

    // The last argument decides whether the death counts as a killing. With false, the cell dies
    // and the counter stays 0.
    PhagocyteDouble resting(MG, 30, 30, 2.0);
    EXPECT_TRUE(resting.dieOfAge(1001, _grid, false));
    EXPECT_EQ(_grid.getCell(30, 30).getNrKillings(), 0);
}

// Down-regulated at step 100 with Mac.maxTimeReg 10: steps 101 to 109 stop
// the decision, step 110 resumes with STAT1 cleared.
TEST_F(PhagocyteTest, DownRegulationLastsMaxTimeReg) {
    ASSERT_EQ(modeltest::loadParams({{"Mac", "maxTimeReg", "10"}}), "");
    PhagocyteDouble cell(MAC, 5, 5, 0.0, true, true);
    // STAT1 is cleared here already, at the start of the down-regulation; the flags were set in
    // the constructor to make that visible.
    cell.deactivatePhagocyte(100);
    EXPECT_TRUE(cell.isDeactivated());
    EXPECT_FALSE(cell.getStat1());
    for (int t = 101; t <= 109; t++) {
        EXPECT_TRUE(cell.isStillDownRegulated(t, cell.kind())) << t;
    }
    // The query also ends the state: at 110 - 100 = 10 steps it returns false and resets the
    // deactivation, so the next line finds the cell no longer down-regulated.
    EXPECT_FALSE(cell.isStillDownRegulated(110, cell.kind()));
    EXPECT_FALSE(cell.isDeactivated());
}

// TNF occupancy exactly at Mac.thresholdNFkBTNF (0.05) draws nothing; bacteria
// around above Mac.nrExtMtbNFkB (20) switch NFkB on.
TEST_F(PhagocyteTest, NFkB) {
    PhagocyteDouble cell(MAC, 5, 5);
    g_Rand.setSeed(9);
    Rand reference(9);
    cell.updateNFkB(_grid, 0.05, false, cell.kind());
    EXPECT_FALSE(cell.getNFkB());
    EXPECT_TRUE(modeltest::sameNextDraws(reference));

    // The flag passed as true is enough by itself, with no TNF and no bacteria around.
    cell.updateNFkB(_grid, 0.0, true, cell.kind());
    EXPECT_TRUE(cell.getNFkB());
    // Exactly 20 does not exceed the limit, so NFkB goes back to false: it is worked out anew in
    // each call and does not persist from the previous one.
    _grid.getCell(4, 4).setExtMtb(20.0);
    cell.updateNFkB(_grid, 0.0, false, cell.kind());
    EXPECT_FALSE(cell.getNFkB());
    // The sum now is 20 + 0.5 = 20.5, collected from two opposite corners of the block around (5,
    // 5).
    _grid.getCell(6, 6).setExtMtb(0.5);
    cell.updateNFkB(_grid, 0.0, false, cell.kind());
    EXPECT_TRUE(cell.getNFkB());
}

// complete.xml: Mac.dCCL2 32, Mac.dTNF 2; Mg.dCCL2 16, Mg.dTNF 1.
TEST_F(PhagocyteTest, Secretion) {
    struct Case {
        AgentType type;
        bool deactivated;
        bool NFkB;
        bool resting;
        bool infected;
        double rate;
    };
    // The rate is 1 for a cell with NFkB that is not resting, and 0.5 either for a resting one
    // with NFkB or for an infected one without it. It is 0 otherwise, and down-regulation
    // overrides everything. For a resting macrophage with NFkB this gives 0.5 * 32 = 16 of CCL2
    // and 0.5 * 2 = 1 of TNF.
    const Case cases[] = {
        {MAC, false, true, true, false, 0.5},  {MAC, false, true, false, false, 1.0},
        {MAC, false, false, false, true, 0.5}, {MAC, false, false, true, false, 0.0},
        {MAC, true, true, false, false, 0.0},  {MG, false, true, false, true, 1.0},
        {MG, false, false, false, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.type << c.deactivated << c.NFkB << c.resting << c.infected);
        GrGrid secretion;
        PhagocyteDouble cell(c.type, 7, 8, 0.0, c.NFkB);
        if (c.deactivated) {
            cell.deactivatePhagocyte(3);
        }
        cell.secretePhagocyte(secretion, c.resting, c.infected, cell.kind());
        const double dCCL2 = c.type == MAC ? 32.0 : 16.0;
        const double dTNF = c.type == MAC ? 2.0 : 1.0;
        // Entry (8, 9) belongs to compartment (7, 8), as the arrays are offset by one.
        EXPECT_EQ(secretion.ccl2(8, 9), c.rate * dCCL2);
        EXPECT_EQ(secretion.tnf(8, 9), c.rate * dTNF);
        // One call counts as one secretion, although it releases several substances; a rate of 0
        // is not counted.
        EXPECT_EQ(secretion.getCell(7, 8).getNrSecretions(), c.rate > 0.0 ? 1 : 0);
    }
}

TEST_F(PhagocyteTest, RecordRoundTrip) {
    PhagocyteDouble cell(MG, 12, 34, 0.1 + 0.2, true, false);
    // Activation at 77 sets the death time to 77 + 1440 = 1517, the second number of the agent
    // part. The later down-regulation at 80 keeps the activation time, so the record ends with
    // both 77 and 80.
    cell.activate(77, cell.kind());
    cell.setIntMtb(2.5);
    cell.deactivatePhagocyte(80);
    std::ostringstream out;
    cell.serialize(out);
    EXPECT_EQ(out.str(),
              "Phagocyte_Start\nAgent_Start\n0\n1517\n12\n34\nAgent_End\n2.5\n1\n0\n77\n80\n"
              "Phagocyte_End\n");
    PhagocyteDouble loaded;
    std::istringstream in(out.str());
    ASSERT_TRUE(loaded.deserialize(in));
    std::ostringstream again;
    loaded.serialize(again);
    EXPECT_EQ(again.str(), out.str());

    // 1/3 has no finite decimal form, so it comes back equal only if enough digits are written.
    // Reading into the same object also shows that a second record replaces the first.
    PhagocyteDouble exact(MAC, 1, 1, 1.0 / 3.0);
    std::ostringstream third;
    exact.serialize(third);
    std::istringstream thirdIn(third.str());
    ASSERT_TRUE(loaded.deserialize(thirdIn));
    EXPECT_EQ(loaded.getIntMtb(), 1.0 / 3.0);
}

TEST_F(PhagocyteTest, BadRecordsAreRefused) {
    const std::string agent = "Agent_Start\n0\n1000\n12\n34\nAgent_End\n";
    struct Case {
        std::string record;
        std::vector<std::string> errors;
    };
    // An error in the nested agent part is reported once, with no further line from the phagocyte.
    // In the last record one of the two times is missing: the footer text is met where a number is
    // expected, the read fails, and the footer then comes back empty.
    const std::vector<Case> cases = {
        {"Phagocyte_Start\n" + agent + "2.5\n2\n0\n-1\n-1\nPhagocyte_End\n",
         {"Error deserializing Phagocyte: _NFkB is 2, expected 0 or 1"}},
        {"Phagocyte_Start\n" + agent + "2.5\n0\n-1\n-1\n-1\nPhagocyte_End\n",
         {"Error deserializing Phagocyte: _stat1 is -1, expected 0 or 1"}},
        {"Phagocyte_Start\nAgent_Start\n0\n1000\n250\n34\nAgent_End\n2.5\n0\n0\n-1\n-1\n"
         "Phagocyte_End\n",
         {"Error deserializing Agent: _row is 250, expected 0 to 99"}},
        {"Mac_Start\nPhagocyte_Start\n" + agent + "2.5\n0\n0\n-1\n-1\nPhagocyte_End\n",
         modeltest::frameError("Phagocyte", "header", "Mac_Start", "Phagocyte_Start")},
        {"Phagocyte_Start\n" + agent + "2.5\n0\n0\n-1\nPhagocyte_End\n",
         modeltest::frameError("Phagocyte", "footer", "", "Phagocyte_End")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        PhagocyteDouble cell(MAC, 1, 2, 3.0);
        std::istringstream in(c.record);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(cell.deserialize(in));
        EXPECT_EQ(lines(::testing::internal::GetCapturedStderr()), c.errors);
        // The records carry 2.5 bacteria, yet the cell keeps its 3: a refused record must not
        // leave the cell half overwritten.
        EXPECT_EQ(cell.getIntMtb(), 3.0);
    }
}
