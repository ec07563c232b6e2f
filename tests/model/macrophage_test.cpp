/*
 * Checks the macrophage class against the shared phagocyte fixture: movement across the edge of
 * the meninges, the printed line, and the text record. SetUp reloads the unchanged fixture
 * parameters before a test body runs. The movement test compares the global generator g_Rand with
 * a reference generator of the same seed, so it checks the number of draws as well as the
 * position. The record tests start from one literal record, which is read, written back and, for
 * the refusals, altered in one place.
 */
#include "model/macrophage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/phagocytekinds.h"

namespace {

class MacTest : public ::testing::Test, public modeltest::PhagocyteFixture {
protected:
    void SetUp() override { ASSERT_EQ(modeltest::loadParams(), ""); }
};

// Without chemokines a phagocyte draws its direction uniformly over 0 to 8. From
// a meningeal compartment towards one outside the meninges a macrophage stays,
// a microglial cell goes; inside the meninges both go.
TEST_F(MacTest, MacrophagesNeverLeaveTheMeninges) {
    // A seed whose first direction is a neighbour, not the own compartment.
    uint32_t seed = 1;
    // Direction 4 is the cell's own compartment, where staying and going could not be told apart.
    // Rand is rebuilt from the seed in each pass, so the check always looks at a first draw.
    while (Rand(seed).getInt(0, 8) == 4) {
        seed++;
    }
    const int direction = Rand(seed).getInt(0, 8);
    const int row = 50 + Agent::rowOffset(direction);
    const int col = 50 + Agent::colOffset(direction);
    struct Case {
        AgentType kind;
        bool targetMeningeal;
        bool moves;
    };
    const Case cases[] = {
        {MAC, false, false},
        {MAC, true, true},
        {MG, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << c.kind << " meningeal target " << c.targetMeningeal);
        // A new fixture per case keeps the previous case's cell and meninges flags out of this
        // one.
        modeltest::PhagocyteFixture fresh;
        fresh.cell(50, 50).setMeninges(true);
        fresh.cell(row, col).setMeninges(c.targetMeningeal);
        Phagocyte* pCell = nullptr;
        if (c.kind == MAC) {
            pCell = &fresh.place<Mac>(MAC_RESTING, 50, 50);
        } else {
            pCell = &fresh.place<Mg>(MG_RESTING, 50, 50);
        }
        // Seeding comes directly before move, so that the first draw move makes is the direction
        // computed above.
        g_Rand.setSeed(seed);
        pCell->move(fresh.grid());
        const int expectedRow = c.moves ? row : 50;
        const int expectedCol = c.moves ? col : 50;
        EXPECT_EQ(pCell->getRow(), expectedRow);
        EXPECT_EQ(pCell->getCol(), expectedCol);
        EXPECT_EQ(fresh.cell(expectedRow, expectedCol).getAgent(0), pCell);
        EXPECT_EQ(fresh.cell(50, 50).getNumberOfAgents(), c.moves ? 0 : 1);
        EXPECT_FALSE(pCell->isDead());
        // One integer draw is expected whether or not the step is refused: a macrophage that stays
        // has still drawn its direction, and it does not draw a second one.
        Rand reference(seed);
        reference.getInt(0, 8);
        EXPECT_TRUE(modeltest::sameNextDraws(reference));
    }
}

TEST_F(MacTest, Print) {
    struct Case {
        MacState state;
        bool NFkB;
        bool stat1;
        double intMtb;
        const char* line;
    };
    const Case cases[] = {
        {MAC_INFECTED, true, false, 2.5, "Mac - 7 - infected, NFkB, 2.5\n"},
        {MAC_ACTIVE, true, true, 0.0, "Mac - 7 - active, NFkB, stat1, 0\n"},
        {MAC_RESTING, false, false, 0.0, "Mac - 7 - resting, 0\n"},
    };
    for (const Case& c : cases) {
        const Mac cell(7, 0, 0, c.state, c.intMtb, c.NFkB, c.stat1);
        ::testing::internal::CaptureStdout();
        cell.print();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    }
}

// After the agent's four values come the bacteria, NFkB 0, STAT1 1, activation time -1 and
// deactivation time 88, then state 2 and next state 3. The bacteria need 17 significant digits, so
// a shorter output format would fail the round trip.
const char* const MAC_RECORD =
    "Mac_Start\nPhagocyte_Start\nAgent_Start\n-3\n14397\n0\n95\nAgent_End\n"
    "12.345678901234567\n0\n1\n-1\n88\nPhagocyte_End\n2\n3\nMac_End\n";

TEST_F(MacTest, RecordRoundTrip) {
    Mac cell;
    std::istringstream in(MAC_RECORD);
    ASSERT_TRUE(cell.deserialize(in));
    EXPECT_EQ(cell.getState(), MAC_INFECTED);
    EXPECT_EQ(cell.getNextState(), MAC_CINFECTED);
    EXPECT_EQ(cell.getIntMtb(), 12.345678901234567);
    EXPECT_TRUE(cell.getStat1());
    EXPECT_EQ(cell.getDeactivationTime(), 88);
    std::ostringstream out;
    cell.serialize(out);
    EXPECT_EQ(out.str(), MAC_RECORD);
}

TEST_F(MacTest, BadRecordsAreRefused) {
    // Each case replaces one piece of MAC_RECORD. In the last one the states 2 and 3 are still
    // valid, and the 0 after them is read where the footer belongs. A frame mismatch is reported
    // in three lines, a value out of range in one.
    const modeltest::BadRecord cases[] = {
        {"state above MAC_ACTIVE", "Phagocyte_End\n2\n", "Phagocyte_End\n5\n",
         "Error deserializing Mac: _state is 5, expected 0 to 4", 1},
        {"negative state", "Phagocyte_End\n2\n", "Phagocyte_End\n-1\n",
         "Error deserializing Mac: _state is -1, expected 0 to 4", 1},
        {"next state above MAC_ACTIVE", "\n3\nMac_End", "\n5\nMac_End",
         "Error deserializing Mac: _nextState is 5, expected 0 to 4", 1},
        {"an Mg record in its place", "Phagocyte_End\n2\n3\nMac_End",
         "Phagocyte_End\n2\n3\n0\n0\nMg_End",
         "Error deserializing Mac. The deserialized footer, '0' does not match the expected "
         "footer of 'Mac_End'",
         3},
    };
    for (const modeltest::BadRecord& bad : cases) {
        modeltest::expectRefused<Mac>(MAC_RECORD, bad);
    }
}

}  // namespace
