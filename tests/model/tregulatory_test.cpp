#include "model/tregulatory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tcellfixture.h"

using tcelltest::LoggingAgent;

class TregTest : public tcelltest::TcellTest {};

// Every compartment of the 3 x 3 block is visited row by row; in each only
// the agent in the first filled slot is reached. The Treg in slot 0 of its own
// compartment shields the agent in slot 1 there.
TEST_F(TregTest, DownRegulatesTheFirstAgentOfEachNeighbouringCompartment) {
    std::vector<std::string> log;
    Treg treg(0, 5, 5, TREG_RESTING);
    place(treg);
    LoggingAgent sharing(TGAM, 5, 5, "sharing", &log);
    place(sharing);
    LoggingAgent upperLeft(MAC, 4, 4, "upperLeft", &log);
    LoggingAgent upperLeftSecond(TCYT, 4, 4, "upperLeftSecond", &log);
    place(upperLeft);
    place(upperLeftSecond);
    LoggingAgent right(MG, 5, 6, "right", &log);
    place(right);
    // Slot 0 emptied again: the agent in slot 1 is the one reached.
    LoggingAgent leaving(TCYT, 6, 4, "leaving", &log);
    LoggingAgent lowerLeftSlot1(TGAM, 6, 4, "lowerLeftSlot1", &log);
    place(leaving);
    place(lowerLeftSlot1);
    cell(6, 4).removeAgent(&leaving);
    ASSERT_EQ(cell(6, 4).getAgent(1), &lowerLeftSlot1);
    LoggingAgent lowerRight(TREG, 6, 6, "lowerRight", &log);
    place(lowerRight);
    // Outside the block.
    LoggingAgent far(MAC, 5, 7, "far", &log);
    LoggingAgent above(TGAM, 3, 5, "above", &log);
    place(far);
    place(above);

    treg.computeNextState(12, *_pGrid, _stats);

    const std::vector<std::string> expected = {"upperLeft@12", "right@12", "lowerLeftSlot1@12",
                                               "lowerRight@12"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(treg.getNextState(), TREG_RESTING);
    EXPECT_TRUE(drew(0, 0));
}

TEST_F(TregTest, NeighbourhoodIsClippedAtTheCorners) {
    struct Case {
        int row;
        int col;
        std::vector<std::string> reached;
    };
    const Case cases[] = {
        {0, 0, {"a@3", "b@3", "c@3"}},
        {99, 99, {"a@3", "b@3", "c@3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        _pGrid = std::make_unique<GrGrid>();
        std::vector<std::string> log;
        // The three neighbours inside the grid, in row-major order.
        const int dr = c.row == 0 ? 1 : -1;
        const int dc = c.col == 0 ? 1 : -1;
        std::vector<std::pair<int, int>> positions = {
            {c.row, c.col + dc}, {c.row + dr, c.col}, {c.row + dr, c.col + dc}};
        std::sort(positions.begin(), positions.end());
        LoggingAgent a(MAC, positions[0].first, positions[0].second, "a", &log);
        LoggingAgent b(MAC, positions[1].first, positions[1].second, "b", &log);
        LoggingAgent d(MAC, positions[2].first, positions[2].second, "c", &log);
        place(a);
        place(b);
        place(d);
        Treg treg(0, c.row, c.col, TREG_RESTING);
        place(treg);
        treg.computeNextState(3, *_pGrid, _stats);
        EXPECT_EQ(log, c.reached);
    }
}

// A Treg reached by another Treg is not affected, and it secretes nothing.
TEST_F(TregTest, IgnoresDownRegulationAndSecretesNothing) {
    Treg treg(0, 5, 5, TREG_RESTING);
    treg.deactivate(7);
    EXPECT_EQ(treg.getState(), TREG_RESTING);
    EXPECT_EQ(treg.getNextState(), TREG_RESTING);

    GrGrid secretion;
    treg.secrete(secretion);
    EXPECT_EQ(cell(5, 5).getTNF(secretion), 0.0);
    EXPECT_EQ(cell(5, 5).getCCL2(secretion), 0.0);
}
