#include "model/agent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/agentdoubles.h"
#include "model/grgrid.h"
#include "model/modeltest.h"
#include "model/rand.h"

using modeltest::AgentDouble;

namespace {

using modeltest::lines;

// complete.xml: GR.minChemotaxis = 2, GR.maxChemotaxis = 4000; Mac.dCCL2 = 32,
// Mac.dCCL5 = 4 and Mac.dCXCL9 = 8, so CCL5 is 1/8 and CXCL9 1/4 of the field.
class MoveAgentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(modeltest::loadParams(), ""); }

    void setCCL2(int row, int col, double value) { _grid.ccl2(row + 1, col + 1) = value; }

    GrGrid _grid;
};

}  // namespace

TEST_F(MoveAgentTest, DirectionIndexOffsets) {
    const int rows[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    const int cols[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
    for (int d = 0; d < 9; d++) {
        EXPECT_EQ(Agent::rowOffset(d), rows[d]);
        EXPECT_EQ(Agent::colOffset(d), cols[d]);
    }
}

// Nothing sensed: a uniform integer over 0..8, and no real.
TEST_F(MoveAgentTest, WithoutChemokineTheDirectionIsUniform) {
    setCCL2(49, 49, 1000.0);  // a neighbour in range, but the agent senses nothing
    AgentDouble agent(MAC, 50, 50);
    g_Rand.setSeed(3);
    Rand reference(3);
    std::set<int> seen;
    for (int i = 0; i < 200; i++) {
        const int direction = agent.moveAgent(_grid, true, true, true, 3.0);
        EXPECT_EQ(direction, reference.getInt(0, 8));
        seen.insert(direction);
    }
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_TRUE(modeltest::sameNextDraws(reference));
}

// Own value 3 (sensed); directions 2 and 6 hold 1000 each. With bonus factor 1
// the weights are 1000, 3, 1000 of 2003 for directions 2, 4, 6; with bonus 3
// direction 2 (the lower index wins the tie) gets 3000 of 4003.
TEST_F(MoveAgentTest, TiesGoToTheLowerIndexAndGetTheBonus) {
    setCCL2(50, 50, 3.0);
    setCCL2(49, 51, 1000.0);  // direction 2
    setCCL2(51, 49, 1000.0);  // direction 6
    AgentDouble agent(MAC, 50, 50);
    struct Case {
        double bonus;
        double upTo2;  // cumulative weight up to direction 2
        double upTo4;  // up to direction 4
    };
    const Case cases[] = {{1.0, 1000.0 / 2003.0, 1003.0 / 2003.0},
                          {3.0, 3000.0 / 4003.0, 3003.0 / 4003.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bonus);
        g_Rand.setSeed(11);
        Rand reference(11);
        int count2 = 0;
        const int n = 4000;
        for (int i = 0; i < n; i++) {
            const double u = reference.getReal();
            const int expected = u <= c.upTo2 ? 2 : (u <= c.upTo4 ? 4 : 6);
            const int direction = agent.moveAgent(_grid, true, false, false, c.bonus);
            ASSERT_EQ(direction, expected) << "draw " << i << " u " << u;
            count2 += direction == 2;
        }
        EXPECT_NEAR(count2 / static_cast<double>(n), c.upTo2, 0.03);
        EXPECT_TRUE(modeltest::sameNextDraws(reference));
    }
}

// The own compartment decides whether a chemokine is sensed at all; its
// bounds are excluded. Neighbours in range are then ignored.
TEST_F(MoveAgentTest, OwnCompartmentDecidesSensing) {
    struct Case {
        double own;
        bool useCCL2;
        bool useCCL5;
        bool useCXCL9;
        bool sensed;
    };
    const Case cases[] = {
        {2.0, true, false, false, false},     // at GR.minChemotaxis
        {4000.0, true, false, false, false},  // at GR.maxChemotaxis
        {2.5, true, false, false, true},      {3999.0, true, false, false, true},
        {10.0, false, true, false, false},     // CCL5 = 1.25: below the range
        {10.0, false, false, true, true},      // CXCL9 = 2.5: in range
        {20.0, false, true, false, true},      // CCL5 = 2.5
        {40000.0, false, true, false, false},  // CCL5 = 5000: above the range
        {20000.0, true, true, false, true},    // CCL2 above the range, CCL5 = 2500 sensed
        {50.0, false, false, false, false},    // nothing used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.own << " " << c.useCCL2 << c.useCCL5 << c.useCXCL9);
        GrGrid grid;
        grid.ccl2(51, 51) = c.own;
        grid.ccl2(50, 51) = 100.0;  // north neighbour, in range
        AgentDouble agent(TGAM, 50, 50);
        g_Rand.setSeed(17);
        Rand reference(17);
        agent.moveAgent(grid, c.useCCL2, c.useCCL5, c.useCXCL9, 2.0);
        if (c.sensed) {
            reference.getReal();
        } else {
            reference.getInt(0, 8);
        }
        EXPECT_TRUE(modeltest::sameNextDraws(reference));
    }
}

// In the corner (0, 0) only directions 4, 5, 7 and 8 lie inside the grid.
TEST_F(MoveAgentTest, CornerChoosesOnlyInsideDirections) {
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
            setCCL2(row, col, 100.0);
        }
    }
    AgentDouble agent(MG, 0, 0);
    g_Rand.setSeed(23);
    std::set<int> seen;
    for (int i = 0; i < 400; i++) {
        seen.insert(agent.moveAgent(_grid, true, false, false, 1.0));
    }
    EXPECT_EQ(seen, (std::set<int>{4, 5, 7, 8}));
}

// Only the used chemokines weigh: CCL2 + CCL5 + CXCL9 = (1 + 1/8 + 1/4) x, so
// with the same field the probabilities do not change with the flags, but a
// direction without chemokine is never taken.
TEST_F(MoveAgentTest, WeightsSumTheUsedChemokines) {
    setCCL2(50, 50, 40.0);
    setCCL2(50, 51, 120.0);  // direction 5
    AgentDouble agent(TGAM, 50, 50);
    // Weights 40 and 120, bonus 1: direction 4 up to 40 / 160 = 0.25.
    for (int flags = 1; flags < 8; flags++) {
        SCOPED_TRACE(flags);
        g_Rand.setSeed(29);
        Rand reference(29);
        for (int i = 0; i < 200; i++) {
            const double u = reference.getReal();
            ASSERT_EQ(agent.moveAgent(_grid, flags & 1, flags & 2, flags & 4, 1.0),
                      u <= 0.25 ? 4 : 5);
        }
    }
}

TEST(AgentTest, ConstructionAndPosition) {
    const AgentDouble unread;
    EXPECT_EQ(unread.getBirthTime(), -1);
    EXPECT_EQ(unread.getDeathTime(), -1);
    EXPECT_EQ(unread.getRow(), -1);
    EXPECT_EQ(unread.getCol(), -1);
    AgentDouble agent(TREG, 3, 4);
    agent.setPosition(7, 8);
    EXPECT_EQ(agent.getRow(), 7);
    EXPECT_EQ(agent.getCol(), 8);
}

// The killing that reaches GR.nrKillingsCaseation (set to 2) kills every agent
// in the compartment and lists it once.
TEST(AgentTest, CountKillingCaseates) {
    ASSERT_EQ(modeltest::loadParams({{"GR", "nrKillingsCaseation", "2"}}), "");
    GrGrid grid;
    AgentDouble killer(TCYT, 10, 20);
    AgentDouble other(MAC, 10, 20);
    grid.getCell(10, 20).addAgent(&other);
    grid.getCell(10, 20).addAgent(&killer);
    EXPECT_FALSE(killer.countKilling(grid));
    EXPECT_FALSE(other.isDead());
    EXPECT_TRUE(grid.getCaseated().empty());
    EXPECT_TRUE(killer.countKilling(grid));
    EXPECT_TRUE(other.isDead());
    EXPECT_TRUE(killer.isDead());
    ASSERT_EQ(grid.getCaseated().size(), 1u);
    EXPECT_EQ(grid.getCaseated()[0], &grid.getCell(10, 20));
    EXPECT_EQ(grid.getCell(10, 20).getNrKillings(), 2);
}

TEST(AgentTest, RecordRoundTrip) {
    AgentDouble agent(TGAM, 99, 0);
    std::ostringstream out;
    agent.serialize(out);
    EXPECT_EQ(out.str(), "Agent_Start\n0\n100\n99\n0\nAgent_End\n");
    AgentDouble loaded;
    std::istringstream in(out.str());
    ASSERT_TRUE(loaded.deserialize(in));
    EXPECT_EQ(loaded.getBirthTime(), 0);
    EXPECT_EQ(loaded.getDeathTime(), 100);
    EXPECT_EQ(loaded.getRow(), 99);
    EXPECT_EQ(loaded.getCol(), 0);
    std::ostringstream again;
    loaded.serialize(again);
    EXPECT_EQ(again.str(), out.str());
}

TEST(AgentTest, BadRecordsAreRefused) {
    struct Case {
        const char* record;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"Agent_Start\n0\n100\n250\n0\nAgent_End\n",
         {"Error deserializing Agent: _row is 250, expected 0 to 99"}},
        {"Agent_Start\n0\n100\n5\n100\nAgent_End\n",
         {"Error deserializing Agent: _col is 100, expected 0 to 99"}},
        {"Phagocyte_Start\nAgent_Start\n0\n100\n5\n5\nAgent_End\n",
         modeltest::frameError("Agent", "header", "Phagocyte_Start", "Agent_Start")},
        {"Agent_Start\n0\n100\n5\n", modeltest::frameError("Agent", "footer", "", "Agent_End")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        AgentDouble agent(TREG, 1, 2);
        std::istringstream in(c.record);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(agent.deserialize(in));
        EXPECT_EQ(lines(::testing::internal::GetCapturedStderr()), c.errors);
        EXPECT_EQ(agent.getRow(), 1);
        EXPECT_EQ(agent.getCol(), 2);
    }
}
