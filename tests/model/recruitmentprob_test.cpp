#include "model/recruitmentprob.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

#include "model/grsimulation.h"
#include "modeltest.h"

using namespace modeltest;

namespace {

// Every compartment is a source (a 100 x 100 block layout draws nothing),
// no microglia, and the signals always reach their thresholds of 0.
std::vector<ParamChange> everywhere(std::vector<ParamChange> extra = {}) {
    std::vector<ParamChange> changes = {
        {"GR", "nrSources", "10000"},     {"Mg", "initNumber", "0"},
        {"Mac", "thresholdRec", "0"},     {"Tgam", "thresholdRec", "0"},
        {"Tcyt", "thresholdRec", "0"},    {"Treg", "thresholdRec", "0"},
        {"Mac", "probRec", "1"},          {"Tcell", "probRec", "1"},
        {"Tcell", "timeRecEnabled", "0"}, {"Mac", "initNumber", "0"},
    };
    changes.insert(changes.end(), extra.begin(), extra.end());
    return changes;
}

std::size_t tcells(const GrSimulation& sim) {
    return sim.getTgamList().size() + sim.getTcytList().size() + sim.getTregList().size();
}

// The macrophages appended after the first ones.
std::vector<Mac> recruitedMacs(const GrSimulation& sim, std::size_t first) {
    std::vector<Mac> macs(std::next(sim.getMacList().begin(), first), sim.getMacList().end());
    return macs;
}

}  // namespace

TEST(RecruitmentProbTest, CaseatedSourcesAreSkippedAndNotCounted) {
    ASSERT_EQ(loadParams(everywhere({{"GR", "nrKillingsCaseation", "1"}})), "");
    g_Rand.setSeed(1);
    GrSimulation sim;
    sim.init();
    GrGrid& grid = sim.getGrid();
    for (GridCell* pSource : grid.getSources()) {
        pSource->incNrKillings();
    }
    const std::size_t macs = sim.getMacList().size();
    RecruitmentProb().recruit(sim);
    EXPECT_EQ(sim.getMacList().size(), macs);
    EXPECT_EQ(tcells(sim), 0u);
    EXPECT_EQ(sim.getStats().getNrSourcesMac(), 0);
    EXPECT_EQ(sim.getStats().getNrSourcesTreg(), 0);
}

TEST(RecruitmentProbTest, EachSourceGainsAtMostOneMacrophageAndOneTcell) {
    ASSERT_EQ(loadParams(everywhere()), "");
    g_Rand.setSeed(2);
    GrSimulation sim;
    sim.init();
    // Two T cells fill a source; it gains nothing.
    GridCell& full = sim.getGrid().getCell(5, 5);
    ASSERT_NE(sim.addTgam(Tgam(0, 5, 5, TGAM_ACTIVE)), nullptr);
    ASSERT_NE(sim.addTcyt(Tcyt(0, 5, 5, TCYT_ACTIVE)), nullptr);
    const std::size_t macsBefore = sim.getMacList().size();

    RecruitmentProb().recruit(sim);
    EXPECT_EQ(full.getNumberOfAgents(), 2);
    EXPECT_EQ(full.getAgent(0)->getAgentType(), TGAM);
    EXPECT_EQ(full.getAgent(1)->getAgentType(), TCYT);
    // Every other free source got its macrophage (probability 1) unless a
    // meningeal macrophage stood there, and no source holds two phagocytes.
    EXPECT_GT(sim.getMacList().size(), macsBefore + 9000);
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            const GridCell& cell = sim.getGrid().getCell(row, col);
            int phagocytes = 0;
            for (int slot = 0; slot < cell.getNumberOfAgents(); slot++) {
                phagocytes += cell.getAgent(slot)->getAgentType() <= MG;
            }
            ASSERT_LE(phagocytes, 1) << row << "," << col;
        }
    }
    // All sources reach their thresholds of 0 and are counted, except none.
    EXPECT_EQ(sim.getStats().getNrSourcesMac(), 10000);
}

TEST(RecruitmentProbTest, NoTcellsBeforeTheirTime) {
    ASSERT_EQ(loadParams(everywhere({{"Tcell", "timeRecEnabled", "5"}})), "");
    g_Rand.setSeed(3);
    GrSimulation sim;
    sim.init();
    RecruitmentProb().recruit(sim);
    EXPECT_EQ(tcells(sim), 0u);
}

TEST(RecruitmentProbTest, NoTregWhenTgamAndTcytTakeEverything) {
    ASSERT_EQ(loadParams(everywhere({{"Tgam", "probRec", "0.6"},
                                     {"Tcyt", "probRec", "0.4"},
                                     {"Mac", "probRec", "0"},
                                     {"Tcell", "probMoveToMac", "1"}})),
              "");
    g_Rand.setSeed(4);
    GrSimulation sim;
    sim.init();
    RecruitmentProb().recruit(sim);
    EXPECT_EQ(sim.getTregList().size(), 0u);
    EXPECT_GT(sim.getTgamList().size(), 4000u);
    EXPECT_GT(sim.getTcytList().size(), 2500u);

    // With room left by the two, Tregs come.
    ASSERT_EQ(
        loadParams(everywhere(
            {{"Tgam", "probRec", "0.3"}, {"Tcyt", "probRec", "0.3"}, {"Mac", "probRec", "0"}})),
        "");
    GrSimulation other;
    other.init();
    RecruitmentProb().recruit(other);
    EXPECT_GT(other.getTregList().size(), 3000u);
}

// Meningeal sources keep the meningeal macrophages up to Mac.initNumber even
// without any signal; elsewhere the signal decides.
TEST(RecruitmentProbTest, MeningealFloorNeedsNoSignal) {
    ASSERT_EQ(loadParams(everywhere({{"Mac", "thresholdRec", "1000"},
                                     {"Mac", "initNumber", "100000"},
                                     {"Tcell", "timeRecEnabled", "100"}})),
              "");
    g_Rand.setSeed(5);
    GrSimulation sim;
    sim.init();
    const std::size_t before = sim.getMacList().size();
    RecruitmentProb().recruit(sim);
    ASSERT_GT(sim.getMacList().size(), before);
    int meningeal = 0;
    for (const Mac& mac : recruitedMacs(sim, before)) {
        const GridCell& cell = sim.getGrid().getCell(mac.getRow(), mac.getCol());
        ASSERT_TRUE(cell.isMeninges()) << mac.getRow() << "," << mac.getCol();
        EXPECT_EQ(cell.getNrRecruitments(), 0);
        meningeal++;
    }
    EXPECT_GT(meningeal, 500);
}

// A macrophage is born up to Mac.maxAge - 1 steps ago, possibly now; a T cell
// at least one step ago.
TEST(RecruitmentProbTest, RecruitedAges) {
    ASSERT_EQ(loadParams(everywhere({{"Mac", "maxAge", "2"}, {"Tcell", "maxAge", "3"}})), "");
    g_Rand.setSeed(6);
    GrSimulation sim;
    sim.init();
    const std::size_t before = sim.getMacList().size();
    RecruitmentProb().recruit(sim);
    std::set<int> macAges;
    for (const Mac& mac : recruitedMacs(sim, before)) {
        macAges.insert(sim.getTime() - mac.getBirthTime());
    }
    EXPECT_EQ(macAges, (std::set<int>{0, 1}));
    std::set<int> tcellAges;
    for (const Tgam& tgam : sim.getTgamList()) {
        tcellAges.insert(sim.getTime() - tgam.getBirthTime());
    }
    for (const Tcyt& tcyt : sim.getTcytList()) {
        tcellAges.insert(sim.getTime() - tcyt.getBirthTime());
    }
    EXPECT_EQ(tcellAges, (std::set<int>{1, 2}));
}
