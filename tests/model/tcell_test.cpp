#include "model/tcell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/agentdoubles.h"
#include "model/grgrid.h"
#include "model/modeltest.h"
#include "model/rand.h"

using modeltest::AgentDouble;
using modeltest::TcellDouble;

namespace {

// A T cell at (50, 50) sensing CCL2 (own value 3) whose only strong
// neighbour is direction 5, (50, 51): its weight 1e12 against 3 makes the
// chemotactic choice direction 5 for every draw but one in 10^11.
class MoveTcellTest : public ::testing::Test {
protected:
    void SetUp() override { load({}); }

    void load(std::vector<modeltest::ParamChange> changes) {
        ASSERT_EQ(modeltest::loadParams(changes), "");
        _grid = GrGrid();
        _grid.ccl2(51, 51) = 3.0;
        _grid.ccl2(51, 52) = 1e12;
        _cell = TcellDouble(TCYT, 0, 50, 50);
        _cell.setFlags(true, false, false);
        _grid.getCell(50, 50).addAgent(&_cell);
    }

    GridCell& own() { return _grid.getCell(50, 50); }
    GridCell& target() { return _grid.getCell(50, 51); }

    GrGrid _grid;
    TcellDouble _cell;
};

}  // namespace

TEST_F(MoveTcellTest, DeathTimeFromMaxAge) {
    // complete.xml: Tcell.maxAge = 4320.
    const TcellDouble cell(TGAM, 12, 3, 4);
    EXPECT_EQ(cell.getBirthTime(), 12);
    EXPECT_EQ(cell.getDeathTime(), 12 + 4320);
}

TEST_F(MoveTcellTest, MovesIntoAnEmptyCompartment) {
    g_Rand.setSeed(1);
    Rand reference(1);
    _cell.move(_grid);
    reference.getReal();  // the chemotactic choice only
    EXPECT_TRUE(modeltest::sameNextDraws(reference));
    EXPECT_EQ(_cell.getRow(), 50);
    EXPECT_EQ(_cell.getCol(), 51);
    EXPECT_EQ(own().getNumberOfAgents(), 0);
    EXPECT_EQ(target().getAgent(0), &_cell);
    EXPECT_FALSE(_cell.isDead());
}

TEST_F(MoveTcellTest, FullOrCaseatedTargetKeepsTheCell) {
    AgentDouble a(TGAM, 50, 51), b(MAC, 50, 51);
    target().addAgent(&a);
    target().addAgent(&b);
    g_Rand.setSeed(2);
    Rand reference(2);
    _cell.move(_grid);
    reference.getReal();
    EXPECT_TRUE(modeltest::sameNextDraws(reference));
    EXPECT_EQ(_cell.getCol(), 50);
    EXPECT_EQ(own().getAgent(0), &_cell);

    target().removeAgent(&a);
    target().removeAgent(&b);
    for (int i = 0; i < 10; i++) {  // complete.xml: caseated at 10 killings
        target().incNrKillings();
    }
    _cell.move(_grid);
    EXPECT_EQ(_cell.getCol(), 50);
    EXPECT_EQ(target().getNumberOfAgents(), 0);
}

// One occupant: one real per test reached. A macrophage is entered with
// probMoveToMac alone; a microglial cell with probMoveToMg, then
// probMoveToTcell; a T cell with probMoveToTcell.
TEST_F(MoveTcellTest, EnteringAnOccupiedCompartment) {
    struct Case {
        AgentType occupant;
        const char* toMac;
        const char* toMg;
        const char* toTcell;
        bool moves;
        int reals;  // the chemotactic choice included
    };
    const Case cases[] = {
        {MAC, "1", "1", "1", true, 2},   {MAC, "0", "1", "1", false, 2},
        {MG, "0", "1", "0", true, 2},    {MG, "0", "0", "1", true, 3},
        {MG, "1", "0", "0", false, 3},   {TGAM, "0", "0", "1", true, 2},
        {TREG, "1", "1", "0", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "occupant " << c.occupant << " probabilities "
                                          << c.toMac << c.toMg << c.toTcell);
        load({{"Tcell", "probMoveToMac", c.toMac},
              {"Tcell", "probMoveToMg", c.toMg},
              {"Tcell", "probMoveToTcell", c.toTcell}});
        AgentDouble occupant(c.occupant, 50, 51);
        target().addAgent(&occupant);
        g_Rand.setSeed(5);
        Rand reference(5);
        _cell.move(_grid);
        for (int i = 0; i < c.reals; i++) {
            reference.getReal();
        }
        EXPECT_TRUE(modeltest::sameNextDraws(reference));
        EXPECT_EQ(_cell.getCol(), c.moves ? 51 : 50);
        EXPECT_EQ(target().getNumberOfAgents(), c.moves ? 2 : 1);
        EXPECT_EQ(own().getNumberOfAgents(), c.moves ? 0 : 1);
        if (c.moves) {
            EXPECT_EQ(target().getAgent(1), &_cell);
        }
    }
}

// Choosing its own compartment, where it is the only occupant, the cell meets
// itself as a T cell; entering means being put back (into the first free slot).
TEST_F(MoveTcellTest, StayingPutMeetsItself) {
    load({{"Tcell", "probMoveToTcell", "1"}});
    _grid.ccl2(51, 52) = 0.0;  // only the own compartment has a weight now
    AgentDouble gone(TREG, 50, 50);
    own().removeAgent(&_cell);
    own().addAgent(&gone);
    own().addAgent(&_cell);  // slot 1
    own().removeAgent(&gone);
    g_Rand.setSeed(8);
    Rand reference(8);
    _cell.move(_grid);
    reference.getReal();
    reference.getReal();
    EXPECT_TRUE(modeltest::sameNextDraws(reference));
    EXPECT_EQ(_cell.getRow(), 50);
    EXPECT_EQ(_cell.getCol(), 50);
    EXPECT_EQ(own().getAgent(0), &_cell);
    EXPECT_EQ(own().getAgent(1), nullptr);
}

// Without chemokine the direction is uniform; from row 0 the directions 0, 1
// and 2 lead out of the tissue and the cell dies (staying in its compartment
// until the engine removes it).
TEST_F(MoveTcellTest, LeavingTheGridKills) {
    GrGrid grid;
    int killed = 0;
    for (uint32_t seed = 1; seed <= 30; seed++) {
        TcellDouble cell(TREG, 0, 0, 40);
        grid.getCell(0, 40).addAgent(&cell);
        g_Rand.setSeed(seed);
        Rand reference(seed);
        const int direction = reference.getInt(0, 8);
        cell.move(grid);
        EXPECT_EQ(cell.isDead(), direction < 3) << "seed " << seed;
        killed += cell.isDead();
        if (cell.isDead()) {
            EXPECT_EQ(cell.getRow(), 0);
            EXPECT_EQ(grid.getCell(0, 40).getAgent(0), &cell);
        }
        grid.getCell(cell.getRow(), cell.getCol()).removeAgent(&cell);
    }
    EXPECT_GT(killed, 0);
}
