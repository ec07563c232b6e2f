#include "model/tcytotoxic.h"

#include <gtest/gtest.h>

#include <string>

#include "tcellfixture.h"

using tcelltest::PhagocyteStub;

class TcytTest : public tcelltest::TcellTest {};

// Tcyt.probKill and Tcyt.probKillCleanly are 0 or 1, so every draw has a
// known outcome. The killed phagocyte holds 40 bacteria: a clean killing
// destroys them all; an unclean one releases half (20, at least one per
// compartment of the 3 x 3 block, so no shuffle) around it. Reals: one for
// the kill, one more for a chronically infected cell.
TEST_F(TcytTest, KillsInfectedPhagocytesCleanlyOrNot) {
    struct Case {
        AgentType type;
        int state;
        const char* probKill;
        const char* probKillCleanly;
        bool dies;
        double released;
        int reals;
    };
    const Case cases[] = {
        {MAC, MAC_INFECTED, "1", "0", true, 0.0, 1},  {MG, MG_INFECTED, "1", "0", true, 0.0, 1},
        {MG, MG_CINFECTED, "1", "0", true, 20.0, 2},  {MAC, MAC_CINFECTED, "1", "0", true, 20.0, 2},
        {MAC, MAC_CINFECTED, "1", "1", true, 0.0, 2}, {MAC, MAC_INFECTED, "0", "1", false, 0.0, 1},
        {MAC, MAC_RESTING, "1", "1", false, 0.0, 1},  {MAC, MAC_ACTIVE, "1", "1", false, 0.0, 1},
        {MG, MG_RAMIFIED, "1", "1", false, 0.0, 1},   {MG, MG_RESTING, "1", "1", false, 0.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " state " + std::to_string(c.state) + " probKill " +
                     c.probKill + " probKillCleanly " + c.probKillCleanly);
        setUpWith(
            {{"Tcyt", "probKill", c.probKill}, {"Tcyt", "probKillCleanly", c.probKillCleanly}});
        _pGrid = std::make_unique<GrGrid>();
        _stats = GrStat();
        const std::string statsBefore = statsText();
        Tcyt tcyt(0, 5, 5, TCYT_ACTIVE);
        PhagocyteStub phagocyte(c.type, c.state, 5, 5, 40.0);
        place(phagocyte);
        place(tcyt);

        tcyt.computeNextState(10, *_pGrid, _stats);

        EXPECT_EQ(tcyt.getNextState(), TCYT_ACTIVE);
        EXPECT_EQ(phagocyte.isDead(), c.dies);
        EXPECT_EQ(phagocyte.getIntMtb(), c.dies ? 0.0 : 40.0);
        EXPECT_EQ(phagocyte.getApoptoses(), 0);
        EXPECT_NEAR(tcelltest::totalExtMtb(*_pGrid), c.released, 1e-12);
        EXPECT_NEAR(cell(6, 6).getExtMtb(), c.released / 9.0, 1e-12);
        EXPECT_EQ(cell(5, 5).getNrKillings(), c.dies ? 1 : 0);
        EXPECT_EQ(statsText(), statsBefore) << "a Tcyt killing reports no statistic";
        EXPECT_TRUE(drew(c.reals, 0));
    }
}
