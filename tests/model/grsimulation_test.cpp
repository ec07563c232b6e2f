#include "model/grsimulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "model/recruitmentprob.h"
#include "modeltest.h"

using namespace modeltest;

namespace {

// A small granuloma that grows fast: T cells from step 20, both outcome tests,
// several infected macrophages close together so that T cells meet them.
const std::vector<ParamChange> kBusy = {
    {"Tcell", "timeRecEnabled", "20"},   {"GR", "nrSources", "60"},
    {"Mg", "initNumber", "150"},         {"Mac", "movementRest", "1"},
    {"Mtb", "growthRateExtMtb", "1.05"}, {"Tcell", "probMoveToMac", "0.5"},
    {"Tcell", "probMoveToTcell", "0.5"}, {"Mac", "thresholdRec", "2"},
    {"Tgam", "thresholdRec", "2"},       {"Tcyt", "thresholdRec", "2"},
    {"Treg", "thresholdRec", "2"},
};
const std::vector<std::pair<std::string, std::string>> kBusyPositions = {
    {R"(<Mtb row="51" col="52"/>)",
     R"(<Mtb row="51" col="52"/><Mtb row="51" col="52"/><Mtb row="52" col="50"/>)"
     R"(<Mac row="52" col="52"/><Mac row="48" col="50"/>)"}};

struct Configured {
    RecruitmentProb recruitment;
    GrSimulation sim;

    Configured() {
        sim.setDiffusionMethod(DIFF_FTCS_SWAP);
        sim.setRecruitment(&recruitment);
        sim.setOutcomeMethod(0, OUTCOME_MTB, 0.05, 10, 1);
        sim.setOutcomeMethod(1, OUTCOME_AREA, 0.05, 10, 1);
    }
};

std::string stateOf(const GrSimulation& sim) {
    std::ostringstream out;
    sim.serialize(out);
    return out.str();
}

std::string run(unsigned seed, int steps) {
    g_Rand.setSeed(seed);
    Configured c;
    c.sim.init();
    for (int i = 0; i < steps; i++) {
        c.sim.solve();
    }
    return stateOf(c.sim);
}

// Empty when the two state texts are equal, else the first line that differs
// (a diff of whole state files is too large to print).
std::string firstDifference(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> a = lines(expected);
    const std::vector<std::string> b = lines(actual);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); i++) {
        const std::string left = i < a.size() ? a[i] : "<end>";
        const std::string right = i < b.size() ? b[i] : "<end>";
        if (left != right) {
            std::string context;
            for (std::size_t j = i > 12 ? i - 12 : 0; j < i; j++) {
                context += a[j] + "|";
            }
            return "line " + std::to_string(i + 1) + ": expected '" + left + "', got '" + right +
                   "' after " + context;
        }
    }
    return "";
}

// Whether some compartment holds a T cell together with another agent.
bool tcellsShare(const GrSimulation& sim) {
    const GrGrid& grid = sim.getGrid();
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            const GridCell& cell = grid.getCell(row, col);
            if (cell.getNumberOfAgents() == 2 && cell.getAgent(1)->getAgentType() >= TGAM) {
                return true;
            }
        }
    }
    return false;
}

class GrSimulationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(loadParams(kBusy, kBusyPositions), ""); }
};

}  // namespace

TEST_F(GrSimulationTest, SameSeedSameRunOtherSeedOtherRun) {
    const std::string first = run(7, 300);
    const std::string second = run(7, 300);
    EXPECT_EQ(firstDifference(first, second), "");
    EXPECT_NE(first, run(8, 300));
}

TEST_F(GrSimulationTest, BothExplicitMethodsGiveTheSameRun) {
    auto fields = [](DiffusionMethod method) {
        g_Rand.setSeed(3);
        Configured c;
        c.sim.setDiffusionMethod(method);
        c.sim.init();
        for (int i = 0; i < 150; i++) {
            c.sim.solve();
        }
        std::ostringstream out;
        c.sim.getGrid().serialize(out);
        c.sim.getStats().serialize(out);
        return out.str();
    };
    EXPECT_EQ(firstDifference(fields(DIFF_FTCS), fields(DIFF_FTCS_SWAP)), "");
}

TEST_F(GrSimulationTest, SaveLoadSaveGivesTheSameFile) {
    g_Rand.setSeed(11);
    Configured a;
    a.sim.init();
    for (int i = 0; i < 120; i++) {
        a.sim.solve();
    }
    const std::string saved = stateOf(a.sim);

    Configured b;
    std::istringstream in(saved);
    ASSERT_TRUE(b.sim.deserialize(in));
    EXPECT_EQ(b.sim.getTime(), 120);
    EXPECT_EQ(firstDifference(saved, stateOf(b.sim)), "");
}

// N steps, save, load into a fresh simulation and N more steps end exactly
// where 2N steps in one go end: grid, agents, statistics, random source and
// the windows of both outcome tests.
TEST_F(GrSimulationTest, ResumedRunContinuesExactly) {
    constexpr int kSteps = 250;
    g_Rand.setSeed(5);
    Configured a;
    a.sim.init();
    for (int i = 0; i < kSteps; i++) {
        a.sim.solve();
    }
    ASSERT_TRUE(tcellsShare(a.sim)) << "the fixture must have T cells sharing compartments";
    const std::string saved = stateOf(a.sim);
    for (int i = 0; i < kSteps; i++) {
        a.sim.solve();
    }
    const std::string straight = stateOf(a.sim);

    Configured b;
    std::istringstream in(saved);
    ASSERT_TRUE(b.sim.deserialize(in));
    for (int i = 0; i < kSteps; i++) {
        b.sim.solve();
    }
    EXPECT_EQ(firstDifference(straight, stateOf(b.sim)), "");
    EXPECT_EQ(b.sim.getStats().getOutcome(0), a.sim.getStats().getOutcome(0));
}

TEST_F(GrSimulationTest, FileWithoutResumeRecordLoads) {
    const std::string saved = run(2, 60);
    const std::string footer = "GrSimulation_End\n";
    const std::string plain = saved.substr(0, saved.find(footer) + footer.size());
    ASSERT_LT(plain.size(), saved.size());

    Configured b;
    std::istringstream in(plain);
    ASSERT_TRUE(b.sim.deserialize(in));
    EXPECT_EQ(b.sim.getTime(), 60);
    // The same record, and an extension written anew.
    EXPECT_EQ(stateOf(b.sim).substr(0, plain.size()), plain);
}

TEST_F(GrSimulationTest, EmptySimulationWritesFiveZeroCounts) {
    GrSimulation sim;
    const std::string text = stateOf(sim);
    EXPECT_NE(text.find("GrGrid_End\n0\n0\n0\n0\n0\nGrStat_Start\n"), std::string::npos);
    EXPECT_EQ(
        text.rfind("GrSimulation_Start\n12022010\n0\n0.5\n0.5\n2\nGrGrid_Start\n100\n100\n", 0),
        0u);
}

TEST_F(GrSimulationTest, DamagedFilesAreRefusedAndTheModelKept) {
    const std::string good = run(4, 40);
    auto replaceFirst = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        return text;
    };
    const std::string agent = "Agent_Start\n";
    const auto agentAt = good.find(agent) + agent.size();
    // The row of the first agent is the third line of its "Agent" record.
    std::string row250 = good;
    {
        std::size_t at = agentAt;
        for (int i = 0; i < 2; i++) {
            at = good.find('\n', at) + 1;
        }
        row250.replace(at, good.find('\n', at) - at, "250");
    }
    struct Case {
        const char* name;
        std::string text;
        std::string firstError;
    };
    const std::vector<Case> cases = {
        {"header", replaceFirst("GrSimulation_Start", "GrSimulation_Strat"),
         "Error deserializing GrSimulation. The deserialized header, 'GrSimulation_Strat' does "
         "not match the expected header of 'GrSimulation_Start'"},
        {"50 rows", replaceFirst("GrGrid_Start\n100\n100\n", "GrGrid_Start\n50\n100\n"),
         "Error deserializing GrGrid:"},
        {"truncated", good.substr(0, good.size() / 2), ""},
        {"agent at row 250", row250, ""},
        {"negative count", replaceFirst("GrGrid_End\n", "GrGrid_End\n-3\n"), ""},
        {"unknown state", replaceFirst("Phagocyte_End\n", "Phagocyte_End\n9\n"), ""},
        {"damaged resume record", replaceFirst("GrResume_Start\n", "GrResume_Start\n-1\n"), ""},
    };

    g_Rand.setSeed(9);
    Configured target;
    target.sim.init();
    for (int i = 0; i < 5; i++) {
        target.sim.solve();
    }
    const std::string before = stateOf(target.sim);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(target.sim.deserialize(in));
        const std::vector<std::string> errors = lines(::testing::internal::GetCapturedStderr());
        ASSERT_FALSE(errors.empty());
        if (!c.firstError.empty()) {
            EXPECT_EQ(errors[0], c.firstError);
        }
        EXPECT_EQ(firstDifference(before, stateOf(target.sim)), "");
    }
}

TEST_F(GrSimulationTest, EmptyTissueStaysEmpty) {
    GrSimulation sim;
    sim.setDiffusionMethod(DIFF_FTCS_SWAP);
    for (int i = 0; i < 3; i++) {
        sim.solve();
    }
    EXPECT_EQ(sim.getTime(), 3);
    EXPECT_EQ(sim.getStats().getTotTNF(), 0.0);
    EXPECT_EQ(sim.getStats().getTotCCL2(), 0.0);
    EXPECT_EQ(sim.getStats().getArea(), 0);
}

// Extracellular bacteria grow logistically, except in caseum, where they
// count as non-replicating.
TEST(GrSimulationGrowthTest, CaseatedBacteriaDoNotGrow) {
    ASSERT_EQ(loadParams({{"Mg", "initNumber", "0"},
                          {"GR", "nrSources", "0"},
                          {"GR", "nrKillingsCaseation", "2"},
                          {"Mtb", "growthRateExtMtb", "1.5"},
                          {"Mtb", "growthExtMtbBound", "200"}},
                         {{R"(<Mtb row="51" col="52"/>)", ""}}),
              "");
    g_Rand.setSeed(1);
    GrSimulation sim;
    sim.setDiffusionMethod(DIFF_FTCS_SWAP);
    sim.init();
    GrGrid& grid = sim.getGrid();
    GridCell& caseated = grid.getCell(10, 10);
    caseated.incNrKillings();
    caseated.incNrKillings();
    grid.addCaseated(&caseated);
    caseated.setExtMtb(5.0);
    grid.getCell(20, 20).setExtMtb(10.0);

    sim.solve();
    EXPECT_EQ(caseated.getExtMtb(), 5.0);
    // 10 + (1.5 - 1) * 10 * (1 - 10 / 200) = 14.75
    EXPECT_DOUBLE_EQ(grid.getCell(20, 20).getExtMtb(), 14.75);
    EXPECT_EQ(sim.getStats().getTotNonRepExtMtb(), 5.0);
    EXPECT_EQ(sim.getStats().getNrCaseated(), 1);
    EXPECT_DOUBLE_EQ(sim.getStats().getTotExtMtb(), 5.0 + 14.75);
}

// Agents that die in a step are counted dead by that step's statistics and
// only then leave their list and compartment.
TEST(GrSimulationStateUpdateTest, DeadAreCountedThenRemoved) {
    ASSERT_EQ(loadParams({{"Mg", "initNumber", "0"}, {"GR", "nrSources", "0"}}), "");
    g_Rand.setSeed(1);
    GrSimulation sim;
    sim.setDiffusionMethod(DIFF_FTCS_SWAP);
    // Born so long ago that it dies of age in the first step.
    Mac* pOld = sim.addMac(Mac(-100000, 30, 30, MAC_RESTING, 0.0, false, false));
    ASSERT_NE(pOld, nullptr);
    const std::size_t before = sim.getMacList().size();
    sim.solve();
    EXPECT_EQ(sim.getMacList().size(), before - 1);
    EXPECT_EQ(sim.getStats().getNrMacDead(), 1);
    EXPECT_EQ(sim.getGrid().getCell(30, 30).getNumberOfAgents(), 0);
}

TEST(GrSimulationShuffleTest, AgentOrderDrawsOnlyRealsForListsOfFourOrMore) {
    ASSERT_EQ(loadParams({{"Mg", "initNumber", "0"}, {"GR", "nrSources", "0"}}), "");
    GrSimulation sim;
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(sim.addTgam(Tgam(0, 10, 10 + i, TGAM_ACTIVE)), nullptr);
    }
    g_Rand.setSeed(4);
    Rand reference(4);
    sim.shuffleCells();  // three agents: nothing drawn
    EXPECT_TRUE(sameNextDraws(reference));

    ASSERT_NE(sim.addTgam(Tgam(0, 10, 20, TGAM_ACTIVE)), nullptr);
    g_Rand.setSeed(4);
    reference.setSeed(4);
    sim.shuffleCells();
    // Replay of the counters on the reference stream: two reals a round while
    // the two counters, starting at 1, sum to less than n - 1 = 3.
    int first = 1;
    int second = 1;
    int rounds = 0;
    while (first + second < 3) {
        first += reference.getReal() < 0.5;
        second += reference.getReal() < 0.5;
        rounds++;
    }
    EXPECT_GE(rounds, 1);
    EXPECT_TRUE(sameNextDraws(reference));
    const std::list<Tgam>& list = sim.getTgamList();
    EXPECT_EQ(list.back().getCol(), 20) << "the list keeps its order";
}

TEST_F(GrSimulationTest, OutcomeSlotsFollowTheirTests) {
    g_Rand.setSeed(6);
    Configured c;
    c.sim.init();
    for (int i = 0; i < 9; i++) {
        c.sim.solve();
    }
    EXPECT_EQ(c.sim.getStats().getOutcome(0), GR_NONE);
    c.sim.solve();  // step 10: the first test compares a window with itself
    const GrStat& stats = c.sim.getStats();
    EXPECT_EQ(stats.getOutcome(0), stats.getTotIntMtb() >= stats.getTotExtMtb()
                                       ? GR_CONTAINMENT
                                       : GR_CONTAINMENT_UNCERTAIN);
    EXPECT_EQ(c.sim.getStats().getOutcome(1), GR_CONTAINMENT);

    // Changing alpha keeps the windows: the current window is empty after the
    // test and fills again.
    c.sim.setOutcomeMethod(0, OUTCOME_MTB, 0.01, 10, 1);
    const TTest* pTest = c.sim.getTTest(0);
    EXPECT_EQ(pTest->getStatPrevious().getN(), 10);
    c.sim.solve();
    EXPECT_EQ(c.sim.getTTest(0), pTest);
    EXPECT_EQ(pTest->getStatCurrent().getN(), 1);

    // A slot switched off keeps its last outcome.
    c.sim.setOutcomeMethod(1, OUTCOME_NONE, 0.05, 10, 1);
    EXPECT_EQ(c.sim.getTTest(1), nullptr);
    for (int i = 0; i < 20; i++) {
        c.sim.solve();
    }
    EXPECT_EQ(c.sim.getStats().getOutcome(1), GR_CONTAINMENT);
}

namespace {

// Whether two sources are at the same position of both streams.
bool samePosition(Rand a, Rand b) {
    return a.getInt(0, 1000000000) == b.getInt(0, 1000000000) && a.getReal() == b.getReal();
}

}  // namespace

// Four chronically infected macrophages that never move, secrete under no
// threshold and never burst draw nothing themselves; the only draws of a step
// are then those of the agent-order step, at steps 6, 12, ... only.
TEST(GrSimulationOrderTest, AgentOrderDrawsEverySixthStep) {
    ASSERT_EQ(loadParams({{"Mac", "thresholdNFkBTNF", "1"},
                          {"GR", "thresholdApoptosisTNF", "1"},
                          {"Mac", "maxAge", "100000"},
                          {"Mac", "nrIntMtbBurstCInf", "1000"},
                          {"Mtb", "growthRateIntMtb", "1"}}),
              "");
    GrSimulation sim;
    sim.setDiffusionMethod(DIFF_FTCS_SWAP);
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(sim.addMac(Mac(0, 20, 20 + 2 * i, MAC_CINFECTED, 1.0, false, false)), nullptr);
    }
    g_Rand.setSeed(9);
    Rand before = g_Rand;
    for (int step = 1; step <= 12; step++) {
        sim.solve();
        const bool drew = !samePosition(before, g_Rand);
        EXPECT_EQ(drew, step % 6 == 0) << "step " << step;
        before = g_Rand;
    }
    EXPECT_EQ(sim.getMacList().size(), 4u);
}

// A macrophage recruited in a step decides in that same step: recruitment
// comes before the decisions, which come before growth.
TEST(GrSimulationOrderTest, RecruitedMacrophageDecidesInItsFirstStep) {
    ASSERT_EQ(loadParams({{"GR", "nrSources", "1"},
                          {"Mg", "initNumber", "0"},
                          {"Mac", "thresholdRec", "0"},
                          {"Mac", "probRec", "1"},
                          {"Mac", "movementRest", "1000"},
                          {"Tcell", "timeRecEnabled", "100000"},
                          {"Mtb", "growthRateExtMtb", "2"}}),
              "");
    RecruitmentProb recruitment;
    // A seed whose single source is neither meningeal nor next to the
    // initial infection.
    for (unsigned seed = 1;; seed++) {
        ASSERT_LT(seed, 50u);
        g_Rand.setSeed(seed);
        GrSimulation sim;
        sim.setDiffusionMethod(DIFF_FTCS_SWAP);
        sim.setRecruitment(&recruitment);
        sim.init();
        GridCell& source = *sim.getGrid().getSources().at(0);
        if (source.isMeninges() || source.getNumberOfAgents() > 0 ||
            std::abs(source.getRow() - 50) < 5) {
            continue;
        }
        // As many bacteria as a resting macrophage takes up and kills at once.
        source.setExtMtb(2.0);
        const std::size_t macs = sim.getMacList().size();
        sim.solve();
        ASSERT_EQ(sim.getMacList().size(), macs + 1);
        EXPECT_EQ(source.getNumberOfAgents(), 1);
        EXPECT_EQ(source.getExtMtb(), 0.0) << "the newcomer cleared them before they grew";
        return;
    }
}
