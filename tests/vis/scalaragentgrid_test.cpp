/*
 * Puts agents, tissue properties and signals into an otherwise empty simulation, lets a
 * ScalarAgentGrid evaluate it and compares the result with exact expectations. Model changes come
 * first, then show(sim), then evaluate(sim), and only after that are items read. The masks are
 * compared as a whole, so a surplus bit fails a test just as a missing one does. Agent pointers,
 * copied signal values and the meningitis flag are checked beside the masks.
 */
#include "vis/scalaragentgrid.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>

#include "visfixture.h"

using namespace visfixture;
using Item = ScalarAgentItem;

namespace {

// Builds an expected mask by setting one bit per listed position: positions 0 and 3 give 1 + 8 =
// 9. Order and duplicates make no difference, and an empty list gives 0. Positions must lie in 0
// to 63.
uint64_t bits(std::initializer_list<int> list) {
    uint64_t mask = 0;
    for (int bit : list) {
        // The one is widened before the shift; a plain int would not hold positions above 31.
        mask |= uint64_t(1) << bit;
    }
    return mask;
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class ScalarAgentGridTest : public EmptyTissueTest {};

TEST_F(ScalarAgentGridTest, EachCompartmentGetsTheFlagsOfWhatItHolds) {
    Simulation sim;
    GrSimulation& model = emptyModel(sim);
    GrGrid& grid = model.getGrid();
    model.addMac(Mac(0, 10, 10, MAC_RESTING, 0.0, false, false));
    // The last two arguments come back as the NFkB and STAT1 bits. Both are set here and one each
    // in the next two macrophages, so swapping them would show.
    model.addMac(Mac(0, 10, 11, MAC_ACTIVE, 0.0, true, true));
    model.addMac(Mac(0, 10, 12, MAC_INFECTED, 2.0, true, false));
    model.addMac(Mac(0, 10, 13, MAC_CINFECTED, 12.0, false, true));
    // A dead macrophage keeps its pointer and its NFkB bit, nothing else.
    const Mac* pDead = model.addMac(Mac(0, 10, 14, MAC_DEAD, 0.0, true, false));
    model.addMg(Mg(0, 11, 10, MG_RAMIFIED, 0.0, false, false));
    model.addMg(Mg(0, 11, 11, MG_RESTING, 0.0, false, true));
    model.addMg(Mg(0, 11, 12, MG_ACTIVE, 0.0, true, false));
    model.addMg(Mg(0, 11, 13, MG_INFECTED, 0.0, false, false));
    model.addMg(Mg(0, 11, 14, MG_CINFECTED, 0.0, false, false));
    // Counterpart of the dead macrophage: here STAT1 is the bit that outlives the state, while the
    // kind bit is gone.
    model.addMg(Mg(0, 11, 15, MG_DEAD, 0.0, false, true));
    // A Tgam over a resting macrophage: the macrophage was met first.
    const Mac* pUnder = model.addMac(Mac(0, 12, 10, MAC_RESTING, 0.0, false, false));
    const Tgam* pOver = model.addTgam(Tgam(0, 12, 10, TGAM_ACTIVE));
    model.addTgam(Tgam(0, 12, 11, TGAM_DOWN_REGULATED));
    // A dead Tgam leaves the mask at 0, whereas the dead Treg below still sets its kind bit.
    model.addTgam(Tgam(0, 12, 12, TGAM_DEAD));
    model.addTcyt(Tcyt(0, 12, 13, TCYT_ACTIVE));
    model.addTcyt(Tcyt(0, 12, 14, TCYT_DOWN_REGULATED));
    model.addTreg(Treg(0, 12, 15, TREG_RESTING));
    model.addTreg(Treg(0, 12, 16, TREG_DEAD));
    for (int i = 0; i < 10; i++) {
        grid.getCell(13, 10).incNrKillings();
    }
    grid.getCell(13, 11).setMeninges(true);
    // This and the next compartment enclose the limit for the bacteria bit: 1.0 sets it, 0.999
    // does not.
    grid.getCell(13, 12).setExtMtb(1.0);
    grid.getCell(13, 13).setExtMtb(0.999);
    show(sim);

    ScalarAgentGrid agents;
    agents.evaluate(sim);
    struct Case {
        int row, col;
        uint64_t expected;
    };
    const Case cases[] = {
        {10, 10, bits({Item::BIT_MAC, Item::BIT_MAC_RESTING})},
        {10, 11,
         bits({Item::BIT_MAC, Item::BIT_MAC_ACTIVE, Item::BIT_MAC_NFKB, Item::BIT_MAC_STAT1})},
        {10, 12, bits({Item::BIT_MAC, Item::BIT_MAC_INFECTED, Item::BIT_MAC_NFKB})},
        {10, 13, bits({Item::BIT_MAC, Item::BIT_MAC_CINFECTED, Item::BIT_MAC_STAT1})},
        {10, 14, bits({Item::BIT_MAC_NFKB})},
        {11, 10, bits({Item::BIT_MG, Item::BIT_MG_RAMIFIED})},
        {11, 11, bits({Item::BIT_MG, Item::BIT_MG_RESTING, Item::BIT_MG_STAT1})},
        {11, 12, bits({Item::BIT_MG, Item::BIT_MG_ACTIVE, Item::BIT_MG_NFKB})},
        {11, 13, bits({Item::BIT_MG, Item::BIT_MG_INFECTED})},
        {11, 14, bits({Item::BIT_MG, Item::BIT_MG_CINFECTED})},
        {11, 15, bits({Item::BIT_MG_STAT1})},
        {12, 10,
         bits({Item::BIT_MAC, Item::BIT_MAC_RESTING, Item::BIT_TGAM, Item::BIT_TGAM_ACTIVE})},
        {12, 11, bits({Item::BIT_TGAM, Item::BIT_TGAM_DOWN_REGULATED})},
        {12, 12, 0},
        {12, 13, bits({Item::BIT_TCYT, Item::BIT_TCYT_ACTIVE})},
        {12, 14, bits({Item::BIT_TCYT, Item::BIT_TCYT_DOWN_REGULATED})},
        {12, 15, bits({Item::BIT_TREG})},
        {12, 16, bits({Item::BIT_TREG})},
        {13, 10, bits({Item::BIT_CASEATED})},
        {13, 11, bits({Item::BIT_MENINGES})},
        {13, 12, bits({Item::BIT_EXT_MTB})},
        {13, 13, 0},
        {50, 50, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(agents.item(c.row, c.col)._bitMask, c.expected)
            << "compartment (" << c.row << ", " << c.col << ")";
    }

    // Pointers lead into the grid's own copies, in the order met.
    const Item& dead = agents.item(10, 14);
    // Must be an ASSERT, because the pointer is dereferenced below.
    ASSERT_NE(dead._pAgent[0], nullptr);
    EXPECT_NE(dead._pAgent[0], pDead);
    // The dead macrophage was the fifth one added, hence index 4 in the grid's list.
    EXPECT_EQ(dead._pAgent[0], &*std::next(agents._macList.begin(), 4));
    EXPECT_EQ(dead._pAgent[0]->getAgentType(), MAC);
    const Item& shared = agents.item(12, 10);
    ASSERT_NE(shared._pAgent[1], nullptr);
    EXPECT_EQ(shared._pAgent[0]->getAgentType(), MAC);
    EXPECT_EQ(shared._pAgent[1]->getAgentType(), TGAM);
    EXPECT_NE(shared._pAgent[0], pUnder);
    EXPECT_NE(shared._pAgent[1], pOver);
    EXPECT_EQ(agents.item(50, 50)._pAgent[0], nullptr);
    // Five macrophages in row 10 and the one under the Tgam; the dead are copied too, as is the
    // dead Treg in the next count.
    EXPECT_EQ(agents._macList.size(), 6u);
    EXPECT_EQ(agents._tregList.size(), 2u);
}

TEST_F(ScalarAgentGridTest, SignalsAtSourcesAndMicrogliaThresholdsSetTheirBits) {
    // Weights of the fixture: TNF 1, CCL2 0.125, CCL5 0.75, CXCL9 0.4;
    // CCL5 = CCL2 / 8 and CXCL9 = CCL2 / 4. Thresholds: Mac 60, Tgam, Tcyt and
    // Treg 40, microglia reactivation 5 and proliferation 50.
    struct Case {
        const char* what;
        double tnf, ccl2;
        bool source;
        uint64_t expected;
    };
    // The second and third cases differ only in the source flag: 40 meets the T cell thresholds
    // exactly, yet their bits appear only at a source. The microglia bit needs no source; 40
    // passes 5 but not 50.
    const Case cases[] = {
        {"nothing", 0.0, 0.0, true, bits({Item::BIT_SOURCE})},
        {"Treg and Tcyt at exactly 40, not a source", 40.0, 0.0, false,
         bits({Item::BIT_MG_REACTIVATION})},
        {"TNF 40 at a source", 40.0, 0.0, true,
         bits({Item::BIT_SOURCE, Item::BIT_SOURCE_TGAM, Item::BIT_SOURCE_TCYT,
               Item::BIT_SOURCE_TREG, Item::BIT_MG_REACTIVATION})},
        // 30 + 0.125 * 160 + 0.75 * 20 = 65 for Mac and proliferation; Tcyt
        // 30 + 15 + 0.4 * 40 = 61; Treg 45.
        {"chemokine at a source", 30.0, 160.0, true,
         bits({Item::BIT_SOURCE, Item::BIT_SOURCE_MAC, Item::BIT_SOURCE_TGAM, Item::BIT_SOURCE_TCYT,
               Item::BIT_SOURCE_TREG, Item::BIT_MG_PROLIFERATION, Item::BIT_MG_REACTIVATION})},
        {"just below reactivation", 4.9, 0.0, false, 0},
    };
    for (const Case& c : cases) {
        // A new simulation and grid per case, so that no signal or source flag carries over.
        Simulation sim;
        GrSimulation& model = emptyModel(sim);
        setTnf(model, 20, 30, c.tnf);
        setCcl2(model, 20, 30, c.ccl2);
        model.getGrid().getCell(20, 30).setSource(c.source);
        // Counted in every case, though no expected mask has a bit for it.
        model.getGrid().getCell(20, 30).incNrRecruitments();
        show(sim);
        ScalarAgentGrid agents;
        agents.evaluate(sim);
        const Item& item = agents.item(20, 30);
        EXPECT_EQ(item._bitMask, c.expected) << c.what;
        // Exact comparison: 4.9 has no exact float, so a value narrowed on the way would fail
        // here.
        EXPECT_EQ(item._tnf, c.tnf) << c.what;
        EXPECT_EQ(item._ccl2, c.ccl2) << c.what;
        EXPECT_EQ(item._ccl5, c.ccl2 / 8.0) << c.what;
        EXPECT_EQ(item._cxcl9, c.ccl2 / 4.0) << c.what;
        EXPECT_EQ(item._nrRecruitments, 1) << c.what;
    }
}

TEST_F(ScalarAgentGridTest, MeningitisFlagFollowsTheVisibleStatistics) {
    Simulation sim;
    GrSimulation& model = emptyModel(sim);
    ScalarAgentGrid agents;
    // Checked before the first evaluation, so that the true at the end can only come from
    // evaluate.
    EXPECT_FALSE(agents._meningitis);
    model.getStats().setMeningitis(true);
    show(sim);
    agents.evaluate(sim);
    EXPECT_TRUE(agents._meningitis);
}

}  // namespace
