#include "model/tgamma.h"

#include <gtest/gtest.h>

#include <string>

#include "tcellfixture.h"

using tcelltest::PhagocyteStub;

class TgamTest : public tcelltest::TcellTest {
protected:
    void SetUp() override { setUpWith({{"Tgam", "probApoptosisFasFasL", "1"}}); }
};

// With Tgam.probApoptosisFasFasL = 1 an infected or chronically infected
// phagocyte in the Tgam's compartment dies by Fas/FasL apoptosis: 20
// bacteria inside, half (10) released into the 9 compartments around (at
// least one each, so no shuffle), one apoptosis and one killing counted, one
// real drawn. Any other state draws nothing. The phagocyte is found in
// either slot.
TEST_F(TgamTest, FasFasLApoptosisOfInfectedPhagocytes) {
    struct Case {
        AgentType type;
        int state;
        bool dies;
    };
    const Case cases[] = {
        {MAC, MAC_INFECTED, true}, {MAC, MAC_CINFECTED, true}, {MG, MG_INFECTED, true},
        {MG, MG_CINFECTED, true},  {MAC, MAC_RESTING, false},  {MAC, MAC_ACTIVE, false},
        {MG, MG_RAMIFIED, false},  {MG, MG_RESTING, false},    {MG, MG_ACTIVE, false},
    };
    for (const Case& c : cases) {
        for (bool tgamFirst : {true, false}) {
            SCOPED_TRACE(std::to_string(c.type) + " state " + std::to_string(c.state) +
                         (tgamFirst ? ", Tgam in slot 0" : ", Tgam in slot 1"));
            setUpWith({{"Tgam", "probApoptosisFasFasL", "1"}});
            _pGrid = std::make_unique<GrGrid>();
            _stats = GrStat();
            Tgam tgam(0, 5, 5, TGAM_ACTIVE);
            PhagocyteStub phagocyte(c.type, c.state, 5, 5, 20.0);
            if (tgamFirst) {
                place(tgam);
            }
            place(phagocyte);
            if (!tgamFirst) {
                place(tgam);
            }

            tgam.computeNextState(10, *_pGrid, _stats);

            EXPECT_EQ(tgam.getNextState(), TGAM_ACTIVE);
            EXPECT_EQ(phagocyte.isDead(), c.dies);
            EXPECT_EQ(phagocyte.getPhagocyteNextState(), c.dies ? 0 : c.state);
            EXPECT_EQ(phagocyte.getApoptoses(), c.dies ? 1 : 0);
            EXPECT_NEAR(tcelltest::totalExtMtb(*_pGrid), c.dies ? 10.0 : 0.0, 1e-12);
            EXPECT_NEAR(cell(4, 4).getExtMtb(), c.dies ? 10.0 / 9.0 : 0.0, 1e-12);
            EXPECT_EQ(_stats.getNrApoptosisFasFasL(), c.dies ? 1 : 0);
            EXPECT_EQ(cell(5, 5).getNrKillings(), c.dies ? 1 : 0);
            EXPECT_TRUE(drew(c.dies ? 1 : 0, 0));
        }
    }
}

// With probability 0 the draw is made and nothing happens.
TEST_F(TgamTest, FailedFasFasLDrawLeavesThePhagocyte) {
    setUpWith({{"Tgam", "probApoptosisFasFasL", "0"}});
    Tgam tgam(0, 5, 5, TGAM_ACTIVE);
    PhagocyteStub mac(MAC, MAC_INFECTED, 5, 5, 20.0);
    place(tgam);
    place(mac);
    tgam.computeNextState(10, *_pGrid, _stats);
    EXPECT_FALSE(mac.isDead());
    EXPECT_EQ(mac.getIntMtb(), 20.0);
    EXPECT_EQ(_stats.getNrApoptosisFasFasL(), 0);
    EXPECT_EQ(cell(5, 5).getNrKillings(), 0);
    EXPECT_TRUE(drew(1, 0));
}

// STAT1: phagocytes count the active Tgam cells of their neighbourhood; a
// down-regulated Tgam, or one outside the 3 x 3 block, does not count.
TEST_F(TgamTest, ActiveTgamCellsAreCountedForSTAT1) {
    PhagocyteStub mac(MAC, MAC_RESTING, 5, 5);
    place(mac);
    Tgam sharing(0, 5, 5, TGAM_ACTIVE);
    Tgam corner(0, 6, 6, TGAM_ACTIVE);
    Tgam cornerSecond(0, 6, 6, TGAM_ACTIVE);
    Tgam regulated(0, 4, 5, TGAM_ACTIVE);
    Tgam far(0, 5, 7, TGAM_ACTIVE);
    for (Tgam* pTgam : {&sharing, &corner, &cornerSecond, &regulated, &far}) {
        place(*pTgam);
    }
    regulated.deactivate(3);
    EXPECT_EQ(mac.getCountTgam(TGAM_ACTIVE, *_pGrid), 3);
    EXPECT_EQ(mac.getCountTgam(TGAM_DOWN_REGULATED, *_pGrid), 1);
}
