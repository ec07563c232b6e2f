/*
 * Checks the microglial cell, above all its ramified state: reactivation by a weighted signal,
 * infection by a neighbouring bacterium, and what does and does not affect the cell while it
 * rests. Parameters are loaded per test, because several tests need their own thresholds, and they
 * must be in place before a cell computes its next state. The state tests seed g_Rand, let the
 * cell compute its next state on a grid, and then compare the grid, the cell and the number of
 * real draws. The remaining tests cover the proliferation counters, the printed line and the text
 * record.
 */
#include "model/microglia.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/phagocytekinds.h"

using modeltest::madeRealDraws;

namespace {

class MgTest : public ::testing::Test, public modeltest::PhagocyteFixture {
protected:
    // Reads the fixture file anew, so changes from an earlier call do not pile up: a second call
    // without arguments restores the original values. The function returns void because ASSERT_EQ
    // can be used only in such functions.
    void load(std::vector<modeltest::ParamChange> changes = {}) {
        ASSERT_EQ(modeltest::loadParams(changes), "");
    }
    Mg& placeMg(MgState state, int row, int col, bool NFkB = false) {
        return place<Mg>(state, row, col, 0.0, 0, NFkB, false);
    }
};

// s = GR.effectRecTNF * TNF + GR.effectRecCCL2 * CCL2 + GR.effectRecCCL5 * CCL5
// with the fixture weights 1, 0.125 and 0.75, TNF 3 and CCL2 8 (so CCL5 = 8 *
// Mac.dCCL5 / Mac.dCCL2 = 8 * 4 / 32 = 1): s = 3 + 1 + 0.75 = 4.75, exact in
// binary. A ramified cell is reactivated at s >= Mg.thresholdReact, before it
// looks for bacteria. TNF occupancy 3 / (91.504 + 3) stays below both TNF
// thresholds: nothing is drawn.
TEST_F(MgTest, RamifiedReactivationAtTheThreshold) {
    struct Case {
        const char* threshold;
        bool reactivated;
    };
    // The signal is 4.75, so the first threshold is met exactly and the second is missed by
    // 0.0000001. Together they pin the comparison to "at least" rather than "above".
    for (const Case c : {Case{"4.75", true}, Case{"4.7500001", false}}) {
        SCOPED_TRACE(c.threshold);
        load({{"GR", "effectRecTNF", "1"},
              {"GR", "effectRecCCL2", "0.125"},
              {"GR", "effectRecCCL5", "0.75"},
              {"Mg", "thresholdReact", c.threshold}});
        modeltest::PhagocyteFixture fresh;
        g_Rand.setSeed(30);
        Mg& cell = fresh.place<Mg>(MG_RAMIFIED, 20, 30);
        GridCell& own = fresh.cell(20, 30);
        own.incTNF(fresh.grid(), 3.0);
        own.incCCL2(fresh.grid(), 8.0);
        // (19, 29) is the first compartment of the scan around (20, 30). Its 2 bacteria show which
        // path was taken: still 2 after a reactivation, 1 after an infection.
        fresh.cell(19, 29).setExtMtb(2.0);

        double signal = 0.0;
        // Both overloads must give the same verdict; this one also hands back the signal, which is
        // filled in even when the threshold is missed.
        EXPECT_EQ(Mg::MgReactivationThreshold(fresh.grid(), own, signal), c.reactivated);
        EXPECT_EQ(signal, 4.75);
        EXPECT_EQ(Mg::MgReactivationThreshold(fresh.grid(), own), c.reactivated);

        GrStat stats;
        cell.computeNextState(10, fresh.grid(), stats);
        // Not reactivated, it takes up the neighbour's bacterium instead.
        EXPECT_EQ(cell.getNextState(), c.reactivated ? MG_RESTING : MG_INFECTED);
        EXPECT_EQ(fresh.cell(19, 29).getExtMtb(), c.reactivated ? 2.0 : 1.0);
        EXPECT_EQ(cell.getIntMtb(), c.reactivated ? 0.0 : 1.0);
        // Neither path draws: reactivation and infection of a ramified cell are decided by
        // thresholds alone, so g_Rand must still stand where seed 30 put it.
        EXPECT_TRUE(madeRealDraws(30, 0));
    }
}

// Below the reactivation signal a ramified cell scans its neighbourhood row by
// row, column by column, and is infected by exactly one bacterium from the
// first compartment that holds at least one, whatever the others hold.
TEST_F(MgTest, RamifiedInfectionTakesOneBacteriumFromTheFirstCompartment) {
    struct Place {
        int row;
        int col;
        double extMtb;
    };
    struct Case {
        const char* name;
        int row;
        int col;
        std::vector<Place> bacteria;
        int takenRow;  // -1: stays ramified
        int takenCol;
    };
    // Bacteria not listed are 0.9 per compartment, just short of a whole one. In the first case
    // the nine compartments hold 8.1 together and still infect nobody, because amounts are not
    // summed over compartments. In the third case the own 1.5 falls to 0.5 and the 3 in the row
    // below stay.
    const Case cases[] = {
        {"0.9 everywhere", 50, 50, {}, -1, -1},
        {"first neighbour (row - 1, col - 1)", 50, 50, {{49, 49, 1.0}, {50, 50, 5.0}}, 49, 49},
        {"own compartment before the row below", 50, 50, {{50, 50, 1.5}, {51, 49, 3.0}}, 50, 50},
        {"last neighbour", 50, 50, {{51, 51, 1.0}}, 51, 51},
        {"corner (0, 0) clipped", 0, 0, {{1, 1, 1.0}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The signal stays far below 1000 here, so reactivation cannot pre-empt the scan for
        // bacteria.
        load({{"Mg", "thresholdReact", "1000"}});
        modeltest::PhagocyteFixture fresh;
        g_Rand.setSeed(31);
        Mg& cell = fresh.place<Mg>(MG_RAMIFIED, c.row, c.col);
        for (int r = c.row - 1; r <= c.row + 1; r++) {
            for (int col = c.col - 1; col <= c.col + 1; col++) {
                if (GrGrid::isInside(r, col)) {
                    fresh.cell(r, col).setExtMtb(0.9);
                }
            }
        }
        // This must follow the loop above, which would otherwise overwrite the listed amounts with
        // 0.9.
        for (const Place& p : c.bacteria) {
            fresh.cell(p.row, p.col).setExtMtb(p.extMtb);
        }
        GrStat stats;
        cell.computeNextState(10, fresh.grid(), stats);
        const bool infected = c.takenRow >= 0;
        EXPECT_EQ(cell.getNextState(), infected ? MG_INFECTED : MG_RAMIFIED);
        EXPECT_EQ(cell.getIntMtb(), infected ? 1.0 : 0.0);
        // The whole block is compared, not just the compartment that loses a bacterium, so a
        // second uptake or one from the wrong place is noticed.
        for (int r = c.row - 1; r <= c.row + 1; r++) {
            for (int col = c.col - 1; col <= c.col + 1; col++) {
                if (!GrGrid::isInside(r, col)) {
                    continue;
                }
                double expected = 0.9;
                for (const Place& p : c.bacteria) {
                    if (p.row == r && p.col == col) {
                        expected = p.extMtb;
                    }
                }
                // With takenRow -1 nothing is subtracted: compartments outside the grid have been
                // skipped, so r is never -1 here.
                if (r == c.takenRow && col == c.takenCol) {
                    expected -= 1.0;
                }
                EXPECT_DOUBLE_EQ(fresh.cell(r, col).getExtMtb(), expected) << r << "," << col;
            }
        }
        EXPECT_TRUE(madeRealDraws(31, 0));
    }
}

// A ramified cell is quiescent: down-regulation does not reach it and it
// secretes nothing, even with NFkB. TNF apoptosis does reach it and counts it
// as ramified (record line 49, see statRecordLine).
TEST_F(MgTest, RamifiedCellIsQuiescentButDiesOfTNF) {
    // The occupancy has to pass 0.3 before a draw is made, and the huge rate constant then makes
    // that single draw end in death.
    load({{"GR", "thresholdApoptosisTNF", "0.3"}, {"GR", "kApoptosis", "1e9"}});
    g_Rand.setSeed(32);
    Mg& cell = placeMg(MG_RAMIFIED, 10, 10, true);

    cell.deactivate(5);
    EXPECT_FALSE(cell.isDeactivated());
    // A separate, empty grid receives the secretion, so any amount found in it comes from this
    // cell.
    GrGrid secretion;
    cell.secrete(secretion);
    EXPECT_EQ(secretion.getCell(10, 10).getCCL2(secretion), 0.0);
    EXPECT_EQ(secretion.getCell(10, 10).getTNF(secretion), 0.0);
    EXPECT_EQ(secretion.getCell(10, 10).getNrSecretions(), 0);

    // The local variable cell hides the fixture's method of that name, hence this->.
    this->cell(10, 10).incTNF(grid(), modeltest::halfOccupancyTNF());
    cell.computeNextState(10, grid(), _stats);
    EXPECT_EQ(cell.getNextState(), MG_DEAD);
    EXPECT_EQ(_stats.getNrMgApoptosisTNF(), 1);
    EXPECT_EQ(modeltest::statRecordLine(_stats, 49), 1);
    EXPECT_EQ(modeltest::statRecordLine(_stats, 46), 0);
    EXPECT_TRUE(madeRealDraws(32, 1));
}

TEST_F(MgTest, ProliferationBookkeeping) {
    load();
    Mg& cell = placeMg(MG_RESTING, 1, 1);
    EXPECT_EQ(cell.getNextProliferationTime(), 0);
    EXPECT_EQ(cell.getNrProliferations(), 0);
    cell.setNextProliferationTime(244);
    cell.incNrProliferations();
    cell.incNrProliferations();
    EXPECT_EQ(cell.getNextProliferationTime(), 244);
    EXPECT_EQ(cell.getNrProliferations(), 2);
    // A default-constructed cell starts both counters at 0, unlike the -1 that a
    // default-constructed phagocyte has for its bacteria.
    const Mg unread;
    EXPECT_EQ(unread.getNextProliferationTime(), 0);
    EXPECT_EQ(unread.getNrProliferations(), 0);
}

TEST_F(MgTest, Print) {
    load();
    struct Case {
        MgState state;
        bool NFkB;
        bool stat1;
        double intMtb;
        const char* line;
    };
    // The flags appear only when set, NFkB before stat1, and the bacteria close the line even when
    // they are 0.
    const Case cases[] = {
        {MG_RAMIFIED, false, true, 0.0, "Mg - 3 - ramified, stat1, 0\n"},
        {MG_CINFECTED, true, true, 12.5, "Mg - 3 - chronically infected, NFkB, stat1, 12.5\n"},
        {MG_DEAD, false, false, 1.0, "Mg - 3 - dead, 1\n"},
    };
    for (const Case& c : cases) {
        const Mg cell(3, 0, 0, c.state, c.intMtb, c.NFkB, c.stat1);
        ::testing::internal::CaptureStdout();
        cell.print();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    }
}

// A record with every member set, reals that need more than six digits among
// them; what is read is written again unchanged.
const char* const MG_RECORD =
    "Mg_Start\nPhagocyte_Start\nAgent_Start\n-12\n43188\n7\n99\nAgent_End\n"
    "0.30000000000000004\n1\n0\n120\n130\nPhagocyte_End\n3\n5\n388\n2\nMg_End\n";

TEST_F(MgTest, RecordRoundTrip) {
    load();
    Mg cell;
    std::istringstream in(MG_RECORD);
    ASSERT_TRUE(cell.deserialize(in));
    EXPECT_EQ(cell.getState(), MG_INFECTED);
    EXPECT_EQ(cell.getNextState(), MG_ACTIVE);
    // The sum 0.1 + 0.2 is the double written as 0.30000000000000004 and not the one nearest to
    // 0.3, so this exact comparison fails if a digit is lost.
    EXPECT_EQ(cell.getIntMtb(), 0.1 + 0.2);
    EXPECT_EQ(cell.getNextProliferationTime(), 388);
    EXPECT_EQ(cell.getNrProliferations(), 2);
    EXPECT_EQ(cell.getRow(), 7);
    EXPECT_EQ(cell.getCol(), 99);
    std::ostringstream out;
    cell.serialize(out);
    EXPECT_EQ(out.str(), MG_RECORD);

    // A new cell's record reads back into the same record.
    const Mg born(5, 40, 41, MG_RAMIFIED, 0.0, false, false);
    // This covers the values the constructor chooses itself, which the literal record above cannot
    // show.
    std::ostringstream first;
    born.serialize(first);
    Mg copy;
    std::istringstream again(first.str());
    ASSERT_TRUE(copy.deserialize(again));
    std::ostringstream second;
    copy.serialize(second);
    EXPECT_EQ(second.str(), first.str());
}

TEST_F(MgTest, BadRecordsAreRefused) {
    load();
    // The search texts include a neighbouring value or marker so that they hit the intended
    // member: a bare 3 or 2 also occurs elsewhere in the record. The x makes the numeric read
    // fail, the stream then stays failed, and the footer arrives empty; that is why this case
    // reports the footer and not the state.
    const modeltest::BadRecord cases[] = {
        {"state above MG_ACTIVE", "Phagocyte_End\n3\n", "Phagocyte_End\n6\n",
         "Error deserializing Mg: _state is 6, expected 0 to 5", 1},
        {"negative next state", "\n5\n388\n", "\n-1\n388\n",
         "Error deserializing Mg: _nextState is -1, expected 0 to 5", 1},
        {"negative proliferation count", "388\n2\n", "388\n-2\n",
         "Error deserializing Mg: _nrProliferations is -2, expected 0 to 1073741823", 1},
        {"state not a number", "Phagocyte_End\n3\n", "Phagocyte_End\nx\n",
         "Error deserializing Mg. The deserialized footer, '' does not match the expected "
         "footer of 'Mg_End'",
         3},
        {"a Mac record", "Mg_Start", "Mac_Start",
         "Error deserializing Mg. The deserialized header, 'Mac_Start' does not match the "
         "expected header of 'Mg_Start'",
         3},
    };
    for (const modeltest::BadRecord& bad : cases) {
        modeltest::expectRefused<Mg>(MG_RECORD, bad);
    }
}

}  // namespace
