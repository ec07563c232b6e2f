/*
 * Exercises a single compartment of the grid: which agents it takes, when it is caseated or
 * occupied, how it reads chemical levels, and how its record is written and read back. Parameters
 * reach the cells as shared state rather than as arguments, so they are loaded before the checks
 * that depend on them. A compartment hands back the very pointers it was given, and the agents
 * belong to the test, so each must stay at its address for as long as it is placed. Table-driven
 * tests run one body over a list of cases and name the failing case through SCOPED_TRACE.
 */
#include "model/gridcell.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/agentdoubles.h"
#include "model/grgrid.h"
#include "model/modeltest.h"

using modeltest::AgentDouble;

namespace {

// Reloads the parameters before each test, so changes made by another test do not carry over. A
// failed load ends the test in SetUp, before its body runs.
class GridCellTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(modeltest::loadParams(), ""); }

    // complete.xml: GR.nrKillingsCaseation = 10.
    static void caseate(GridCell& cell) {
        // Starting from a counter of 0, the tenth call reaches the threshold; nine would leave the
        // compartment uncaseated.
        for (int i = 0; i < 10; i++) {
            cell.incNrKillings();
        }
    }

    // Built anew with the fixture for each test, and built before SetUp loads the parameters.
    GrGrid _grid;
};

}  // namespace

TEST_F(GridCellTest, NewCellIsEmpty) {
    GridCell cell;
    // A cell made outside a grid has position -1, which lies outside the valid range of 0 to 99
    // and so cannot be taken for a real compartment.
    EXPECT_EQ(cell.getRow(), -1);
    EXPECT_EQ(cell.getCol(), -1);
    EXPECT_FALSE(cell.isSource());
    EXPECT_FALSE(cell.isMeninges());
    EXPECT_EQ(cell.getNrKillings(), 0);
    EXPECT_EQ(cell.getNrRecruitments(), 0);
    EXPECT_EQ(cell.getNrSecretions(), 0);
    EXPECT_EQ(cell.getExtMtb(), 0.0);
    EXPECT_EQ(cell.getNumberOfAgents(), 0);
    EXPECT_EQ(cell.getAgent(0), nullptr);
    EXPECT_EQ(cell.getAgent(1), nullptr);
}

// Each case offers agents of the listed kinds in turn to one compartment.
TEST_F(GridCellTest, PlacementRules) {
    // The vectors offered and accepted run in parallel: accepted[i] is the expected answer to
    // offer i, so both need the same length.
    struct Case {
        const char* name;
        std::vector<AgentType> offered;
        std::vector<bool> accepted;
    };
    // In the first case MAC takes slot 0, MG and the second MAC are refused because a phagocyte is
    // already there, TGAM takes slot 1, and TREG and MG then find no free slot.
    const std::vector<Case> cases = {
        {"one phagocyte only, then a T cell, then full",
         {MAC, MG, MAC, TGAM, TREG, MG},
         {true, false, false, true, false, false}},
        {"microglial cell refuses a macrophage", {MG, MAC, TCYT, TREG}, {true, false, true, false}},
        {"two T cells fill the compartment", {TGAM, TCYT, MAC, TREG}, {true, true, false, false}},
        {"T cell first, then a phagocyte", {TREG, MG, MAC}, {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same compartment serves every case, so each case has to leave it empty for the next.
        GridCell& cell = _grid.getCell(10, 10);
        std::vector<AgentDouble> agents;
        agents.reserve(c.offered.size());
        for (AgentType type : c.offered) {
            agents.emplace_back(type, 10, 10);
        }
        std::vector<Agent*> placed;
        // Addresses are taken only once the vector is complete, so no later insertion can move an
        // agent that has been placed.
        for (std::size_t i = 0; i < agents.size(); i++) {
            const bool ok = cell.addAgent(&agents[i]);
            EXPECT_EQ(ok, c.accepted[i]) << "offer " << i;
            if (ok) {
                placed.push_back(&agents[i]);
            }
        }
        // Slots fill in order 0, 1.
        ASSERT_EQ(cell.getNumberOfAgents(), static_cast<int>(placed.size()));
        for (std::size_t slot = 0; slot < placed.size(); slot++) {
            EXPECT_EQ(cell.getAgent(static_cast<int>(slot)), placed[slot]);
        }
        // Without this the next case would start with occupied slots that point to agents already
        // destroyed.
        for (Agent* pAgent : placed) {
            cell.removeAgent(pAgent);
        }
        EXPECT_EQ(cell.getNumberOfAgents(), 0);
    }
}

// Removal leaves a gap instead of moving the second agent down: slot 1 keeps its agent while slot
// 0 is null, and the next accepted agent goes into slot 0.
TEST_F(GridCellTest, FreedSlotZeroIsFilledFirst) {
    GridCell& cell = _grid.getCell(0, 0);
    AgentDouble first(TGAM, 0, 0), second(TCYT, 0, 0), third(MAC, 0, 0);
    ASSERT_TRUE(cell.addAgent(&first));
    ASSERT_TRUE(cell.addAgent(&second));
    cell.removeAgent(&first);
    EXPECT_EQ(cell.getAgent(0), nullptr);
    EXPECT_EQ(cell.getAgent(1), &second);
    EXPECT_EQ(cell.getNumberOfAgents(), 1);
    ASSERT_TRUE(cell.addAgent(&third));
    EXPECT_EQ(cell.getAgent(0), &third);

    // Removing an agent that is not there changes nothing.
    cell.removeAgent(&first);
    EXPECT_EQ(cell.getNumberOfAgents(), 2);
}

TEST_F(GridCellTest, CaseatedCompartmentRefusesEverything) {
    GridCell& cell = _grid.getCell(5, 5);
    // Nine killings stay one short of the threshold of 10, so the next call tests the exact
    // boundary.
    for (int i = 0; i < 9; i++) {
        cell.incNrKillings();
    }
    EXPECT_FALSE(cell.isCaseated());
    cell.incNrKillings();
    EXPECT_TRUE(cell.isCaseated());
    for (AgentType type : {MAC, MG, TGAM, TCYT, TREG}) {
        // The agent lives for one pass of the loop only; as it is refused, the cell keeps no
        // pointer to it.
        AgentDouble agent(type, 5, 5);
        EXPECT_FALSE(cell.addAgent(&agent)) << "type " << type;
    }
    EXPECT_EQ(cell.getNumberOfAgents(), 0);
}

// Tries bacteria, an agent and caseation one at a time, undoing each before the next so that every
// positive result has a single cause. Caseation comes last because the test has no step that
// lowers the killing counter again.
TEST_F(GridCellTest, Occupation) {
    GridCell& cell = _grid.getCell(3, 3);
    EXPECT_FALSE(cell.isOccupied());
    // 1e-50 is 0 in single precision; 0.5 is not.
    cell.setExtMtb(1e-50);
    EXPECT_FALSE(cell.isOccupied());
    cell.setExtMtb(0.5);
    EXPECT_TRUE(cell.isOccupied());
    cell.setExtMtb(0.0);

    AgentDouble agent(TREG, 3, 3);
    cell.addAgent(&agent);
    EXPECT_TRUE(cell.isOccupied());
    cell.removeAgent(&agent);

    caseate(cell);
    EXPECT_TRUE(cell.isOccupied());
}

// Every compartment within two rows and columns of the centre is occupied in
// one of four ways; the count sees only the 3 x 3 block clipped at the edges.
TEST_F(GridCellTest, OccupiedNeighborCountIsClippedAtTheEdges) {
    struct Case {
        int row;
        int col;
        int expected;
    };
    // The expected count includes the centre itself: a corner sees 2 x 2 = 4 compartments, an edge
    // 2 x 3 = 6 and the interior 3 x 3 = 9. Position (1, 1) is the closest to a corner that still
    // has a full block.
    const Case cases[] = {
        {0, 0, 4},   {0, 99, 4}, {99, 0, 4},  {99, 99, 4}, {0, 50, 6},
        {99, 50, 6}, {50, 0, 6}, {50, 99, 6}, {50, 50, 9}, {1, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.row << "," << c.col << ")");
        // A fresh grid for each case, as bacteria and caseation from an earlier case would
        // otherwise remain.
        GrGrid grid;
        std::vector<AgentDouble> agents;
        // Cells receive pointers while the vector is still growing, so it must not reallocate. The
        // 5 x 5 area bounds the number of agents at 25.
        agents.reserve(25);
        int kind = 0;
        // The outer ring is occupied too, so a count that reached too far would show: around (50,
        // 50) there are 25 occupied compartments but only 9 may count.
        for (int row = c.row - 2; row <= c.row + 2; row++) {
            for (int col = c.col - 2; col <= c.col + 2; col++) {
                if (!GrGrid::isInside(row, col)) {
                    continue;
                }
                GridCell& cell = grid.getCell(row, col);
                // The counter advances only for compartments inside the grid, so agent, bacteria
                // and caseation keep alternating at the edges.
                switch (kind++ % 3) {
                    case 0:
                        agents.emplace_back(TCYT, row, col);
                        cell.addAgent(&agents.back());
                        break;
                    case 1:
                        cell.setExtMtb(0.5);
                        break;
                    default:
                        caseate(cell);
                        break;
                }
            }
        }
        const GridCell& centre = grid.getCell(c.row, c.col);
        EXPECT_EQ(centre.getOccupiedNeighborCount(grid), c.expected);
        // The divisor stays 9 even where the block is clipped, so a fully occupied corner has
        // density 4/9, not 1.
        EXPECT_FLOAT_EQ(centre.getCellDensity(grid), c.expected / 9.0f);
    }
}

// All four compartments of the corner block hold a positive amount, but 1e-50 vanishes in single
// precision, which leaves (0,0) and (1,0) to be counted.
TEST_F(GridCellTest, NegligibleBacteriaDoNotCountAsOccupied) {
    // Corner (0, 0): its block is (0,0), (0,1), (1,0), (1,1).
    _grid.getCell(0, 0).setExtMtb(0.5);
    _grid.getCell(0, 1).setExtMtb(1e-50);
    _grid.getCell(1, 0).setExtMtb(2.0);
    _grid.getCell(1, 1).setExtMtb(1e-50);
    _grid.getCell(2, 2).setExtMtb(5.0);  // outside the block
    const GridCell& corner = _grid.getCell(0, 0);
    EXPECT_EQ(corner.getOccupiedNeighborCount(_grid), 2);
    EXPECT_FLOAT_EQ(corner.getCellDensity(_grid), 2.0f / 9.0f);
}

TEST_F(GridCellTest, ChemicalReadingsAddressTheGivenGrid) {
    GrGrid other;
    // The cell belongs to _grid but supplies only its position here; the levels are read from and
    // added to whichever grid is passed.
    const GridCell& cell = _grid.getCell(7, 9);
    cell.incTNF(other, 3.0);
    cell.incCCL2(other, 8.0);
    cell.incCCL2(other, 8.0);
    // Field indices are one higher than cell indices, so cell (7, 9) is entry (8, 10).
    EXPECT_EQ(other.tnf(8, 10), 3.0);
    EXPECT_EQ(other.ccl2(8, 10), 16.0);
    EXPECT_EQ(cell.getTNF(_grid), 0.0);
    EXPECT_EQ(cell.getTNF(other), 3.0);
    EXPECT_EQ(cell.getCCL2(other), 16.0);
    // complete.xml: Mac.dCCL2 = 32, dCCL5 = 4, dCXCL9 = 8.
    EXPECT_DOUBLE_EQ(cell.getCCL5(other), 2.0);
    // Derived from the CCL2 level by the ratio of secretion rates: 16 * 8 / 32 = 4, as CCL5 above
    // is 16 * 4 / 32 = 2.
    EXPECT_DOUBLE_EQ(cell.getCXCL9(other), 4.0);
}

// Does not use the fixture because each case loads its own secretion rates. With CCL2 at 10, the
// first case gives 10 * 6 / 3 = 20 for CCL5 and 10 * 1.5 / 3 = 5 for CXCL9.
TEST(GridCellRatioTest, ChemokineRatiosFollowMacrophageSecretion) {
    struct Case {
        const char* dCCL2;
        const char* dCCL5;
        const char* dCXCL9;
        double ccl5;
        double cxcl9;
    };
    // Chemokine field value 10 everywhere below.
    const Case cases[] = {
        {"3", "6", "1.5", 20.0, 5.0},  // CCL5 secreted at twice the CCL2 rate
        {"0", "6", "1.5", 0.0, 0.0},   // no CCL2 secretion: no ratio, no division by 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dCCL2);
        ASSERT_EQ(modeltest::loadParams({{"Mac", "dCCL2", c.dCCL2},
                                         {"Mac", "dCCL5", c.dCCL5},
                                         {"Mac", "dCXCL9", c.dCXCL9}}),
                  "");
        GrGrid grid;
        grid.ccl2(21, 31) = 10.0;
        const GridCell& cell = grid.getCell(20, 30);
        EXPECT_DOUBLE_EQ(cell.getCCL5(grid), c.ccl5);
        EXPECT_DOUBLE_EQ(cell.getCXCL9(grid), c.cxcl9);
    }
}

TEST_F(GridCellTest, RecordRoundTrip) {
    GridCell& cell = _grid.getCell(42, 17);
    cell.setSource(true);
    cell.incNrKillings();
    cell.incNrKillings();
    cell.incNrRecruitments();
    cell.incNrSecretions();
    cell.setExtMtb(0.1 + 0.2);  // 0.30000000000000004: needs 17 digits

    std::ostringstream out;
    cell.serialize(out);
    // The order is row, column, source, meninges, killings, recruitments, secretions, bacteria.
    // Two killings against one recruitment and one secretion would expose a killing counter
    // written in the wrong place.
    EXPECT_EQ(out.str(),
              "GridCell_Start\n42\n17\n1\n0\n2\n1\n1\n0.30000000000000004\nGridCell_End\n");

    GridCell copy;
    AgentDouble agent(TGAM, 0, 0);
    copy.addAgent(&agent);
    std::istringstream in(out.str());
    ASSERT_TRUE(copy.deserialize(in));
    EXPECT_EQ(copy.getNumberOfAgents(), 0);  // slots are not part of the record
    // Exact comparison is intended: 17 significant digits restore the same double.
    EXPECT_EQ(copy.getExtMtb(), 0.1 + 0.2);
    std::ostringstream again;
    // Writing the copy again also compares the fields that have no check of their own here, such
    // as the counters and the flags.
    copy.serialize(again);
    EXPECT_EQ(again.str(), out.str());
}

TEST_F(GridCellTest, BadRecordsAreRefused) {
    struct Case {
        const char* record;
        std::string firstError;
    };
    // Each record departs from a valid one in a single place, so the first error can be tied to
    // that change.
    const Case cases[] = {
        {"GridCell_Start\n250\n17\n1\n0\n2\n1\n1\n0.5\nGridCell_End\n",
         "Error deserializing GridCell: _row is 250, expected 0 to 99"},
        {"GridCell_Start\n42\n-1\n1\n0\n2\n1\n1\n0.5\nGridCell_End\n",
         "Error deserializing GridCell: _col is -1, expected 0 to 99"},
        {"GridCell_Start\n42\n17\n2\n0\n2\n1\n1\n0.5\nGridCell_End\n",
         "Error deserializing GridCell: _source is 2, expected 0 or 1"},
        {"GridCell_Start\n42\n17\n1\n7\n2\n1\n1\n0.5\nGridCell_End\n",
         "Error deserializing GridCell: _meninges is 7, expected 0 or 1"},
        {"GridCell_Start\n42\n17\n1\n0\n-3\n1\n1\n0.5\nGridCell_End\n",
         "Error deserializing GridCell: _nrKillings is -3, expected 0 to 1073741823"},
        {"GridCell_Start\n42\n17\n1\n0\n2\n-1\n1\n0.5\nGridCell_End\n",
         "Error deserializing GridCell: _nrRecruitments is -1, expected 0 to 1073741823"},
        {"GridCell_Start\n42\n17\n1\n0\n2\n1\n-1\n0.5\nGridCell_End\n",
         "Error deserializing GridCell: _nrSecretions is -1, expected 0 to 1073741823"},
        // A value that does not parse: the frame check reports it.
        {"GridCell_Start\n42\nx\n1\n0\n2\n1\n1\n0.5\nGridCell_End\n",
         "Error deserializing GridCell. The deserialized footer, '' does not match the "
         "expected footer of 'GridCell_End'"},
        {"GridCel_Start\n42\n17\n1\n0\n2\n1\n1\n0.5\nGridCell_End\n",
         "Error deserializing GridCell. The deserialized header, 'GridCel_Start' does not "
         "match the expected header of 'GridCell_Start'"},
        {"GridCell_Start\n42\n17\n1\n0\n2\n1\n1\n0.5\n9\nGridCell_End\n",
         "Error deserializing GridCell. The deserialized footer, '9' does not match the "
         "expected footer of 'GridCell_End'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // A copy made anew for each case, with a valid position that differs from those in the
        // records, so a partly accepted record would show in the checks below.
        GridCell cell = _grid.getCell(1, 2);
        std::istringstream in(c.record);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(cell.deserialize(in));
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // Only the first line is compared, so further messages may follow it; without a line break
        // the whole text is taken.
        EXPECT_EQ(errors.substr(0, errors.find('\n')), c.firstError);
        // Nothing of a refused record is taken.
        EXPECT_EQ(cell.getRow(), 1);
        EXPECT_EQ(cell.getCol(), 2);
        EXPECT_FALSE(cell.isSource());
    }
}
