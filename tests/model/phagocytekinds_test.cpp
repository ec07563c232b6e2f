// The state machine that macrophages and microglial cells share, run through
// each kind's computeNextState: the order of the steps (age, TNF apoptosis,
// down-regulation, NFkB, the state's own decision), the random draws they make
// and the statistics each kind reports.
#include "model/phagocytekinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using modeltest::halfOccupancyTNF;
using modeltest::madeRealDraws;
using modeltest::ParamChange;

namespace {

constexpr int ROW = 50;
constexpr int COL = 50;

template <typename Kind>
class PhagocyteKindTest : public ::testing::Test, public modeltest::PhagocyteFixture {
protected:
    using Cell = typename Kind::Cell;
    using State = typename Kind::State;

    // Loads the fixture parameters; `kind` changes attributes of this kind's
    // element, `other` those of any element.
    void load(const std::vector<std::pair<std::string, std::string>>& kind,
              std::vector<ParamChange> other = {}) {
        for (const auto& [attribute, value] : kind) {
            other.push_back({Kind::ELEMENT, attribute, value});
        }
        ASSERT_EQ(modeltest::loadParams(other), "");
    }

    Cell& place(State state, double intMtb = 0.0, int birthTime = 0, bool NFkB = false,
                bool stat1 = false) {
        return PhagocyteFixture::place<Cell>(state, ROW, COL, intMtb, birthTime, NFkB, stat1);
    }

    GridCell& own() { return cell(ROW, COL); }
};

using Kinds = ::testing::Types<modeltest::MacKind, modeltest::MgKind>;
TYPED_TEST_SUITE(PhagocyteKindTest, Kinds);

TYPED_TEST(PhagocyteKindTest, Construction) {
    this->load({});
    const int maxAge = Params::getInstance()->getParam(TypeParam::MAX_AGE);
    auto& cell = this->place(TypeParam::INFECTED, 2.5, -7, true, false);
    EXPECT_EQ(cell.getBirthTime(), -7);
    EXPECT_EQ(cell.getDeathTime(), -7 + maxAge);
    EXPECT_EQ(cell.getRow(), ROW);
    EXPECT_EQ(cell.getCol(), COL);
    EXPECT_EQ(cell.getState(), TypeParam::INFECTED);
    EXPECT_EQ(cell.getNextState(), TypeParam::INFECTED);
    EXPECT_EQ(cell.getIntMtb(), 2.5);
    EXPECT_TRUE(cell.getNFkB());
    EXPECT_FALSE(cell.getStat1());
    EXPECT_FALSE(cell.isDeactivated());
    EXPECT_FALSE(cell.isDead());

    const typename TypeParam::Cell unread;
    EXPECT_EQ(unread.getState(), TypeParam::DEAD);
    EXPECT_EQ(unread.getNextState(), TypeParam::DEAD);
    EXPECT_TRUE(unread.isDead());

    cell.kill();
    EXPECT_TRUE(cell.isDead());
    EXPECT_EQ(cell.getNextState(), TypeParam::DEAD);
}

// A resting cell with e bacteria in its compartment and uptake N = 2: at most
// N are taken up; they are killed, or (kill draw failing) infect the cell.
// STAT1 is drawn for but never set without an active Tgam around, even with
// Kind.probStat1Tgam = 1.
TYPED_TEST(PhagocyteKindTest, RestingUptakeAndInfection) {
    struct Case {
        const char* name;
        double extMtb;
        const char* probKill;
        bool infected;
        double left;    // bacteria left in the compartment
        double intMtb;  // inside the cell afterwards
        int draws;
    };
    const Case cases[] = {
        {"exactly N: all killed, one draw", 2.0, "0", false, 0.0, 0.0, 1},
        {"N + 1, kill draw succeeds", 3.0, "1", false, 1.0, 0.0, 2},
        {"N + 1, kill draw fails: infected with N", 3.0, "0", true, 1.0, 2.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->load({{"nrExtMtbUptakeRest", "2"},
                    {"probKillExtMtbRest", c.probKill},
                    {"probStat1Tgam", "1"}});
        modeltest::PhagocyteFixture fresh;
        g_Rand.setSeed(11);
        auto& cell = fresh.place<typename TypeParam::Cell>(TypeParam::RESTING, ROW, COL);
        fresh.cell(ROW, COL).setExtMtb(c.extMtb);
        GrStat stats;
        cell.computeNextState(10, fresh.grid(), stats);
        EXPECT_EQ(cell.getNextState(), c.infected ? TypeParam::INFECTED : TypeParam::RESTING);
        EXPECT_EQ(cell.getState(), TypeParam::RESTING);
        EXPECT_EQ(fresh.cell(ROW, COL).getExtMtb(), c.left);
        EXPECT_EQ(cell.getIntMtb(), c.intMtb);
        EXPECT_FALSE(cell.getStat1());
        EXPECT_TRUE(madeRealDraws(11, c.draws));
    }
}

// STAT1 (an active Tgam next door, Kind.probStat1Tgam = 1) and NFkB (more
// bacteria around than Kind.nrExtMtbNFkB = 0) activate a resting cell, also
// when its kill draw has just failed: it ends active without bacteria, and the
// compartment keeps only what was not taken up (3 - 2).
TYPED_TEST(PhagocyteKindTest, ActivationOverridesInfection) {
    struct Case {
        const char* name;
        TgamState tgam;
        bool active;
    };
    const Case cases[] = {
        {"active Tgam next door", TGAM_ACTIVE, true},
        {"down-regulated Tgam gives no STAT1", TGAM_DOWN_REGULATED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->load({{"nrExtMtbUptakeRest", "2"},
                    {"probKillExtMtbRest", "0"},
                    {"probStat1Tgam", "1"},
                    {"nrExtMtbNFkB", "0"},
                    {"maxAgeAct", "1440"}});
        modeltest::PhagocyteFixture fresh;
        g_Rand.setSeed(12);
        auto& cell = fresh.place<typename TypeParam::Cell>(TypeParam::RESTING, ROW, COL);
        fresh.placeTgam(ROW + 1, COL - 1, c.tgam);
        fresh.cell(ROW, COL).setExtMtb(3.0);
        GrStat stats;
        cell.computeNextState(500, fresh.grid(), stats);
        EXPECT_TRUE(cell.getNFkB());
        EXPECT_EQ(cell.getStat1(), c.active);
        EXPECT_EQ(fresh.cell(ROW, COL).getExtMtb(), 1.0);
        if (c.active) {
            EXPECT_EQ(cell.getNextState(), TypeParam::ACTIVE);
            EXPECT_EQ(cell.getIntMtb(), 0.0);
            EXPECT_EQ(cell.getDeathTime(), 500 + 1440);
            EXPECT_EQ(TypeParam::restingActivations(stats), 1);
        } else {
            EXPECT_EQ(cell.getNextState(), TypeParam::INFECTED);
            EXPECT_EQ(cell.getIntMtb(), 2.0);
            EXPECT_EQ(TypeParam::restingActivations(stats), 0);
        }
        EXPECT_EQ(TypeParam::infectedActivations(stats), 0);
        // u1 for STAT1, u2 for the kill.
        EXPECT_TRUE(madeRealDraws(12, 2));
    }
}

// An infected cell: intracellular growth by Mtb.growthRateIntMtb = 1.5, further
// uptake with probability p = (1 - intMtb / nrIntMtbCInf) * 0.5 * (1 -
// probKillExtMtbRest), chronic infection at nrIntMtbCInf = 10.
TYPED_TEST(PhagocyteKindTest, InfectedGrowsTakesUpAndTurnsChronic) {
    // After growth 4 * 1.5 = 6, so p = (1 - 0.6) * 0.5 * 1 = 0.2. Seeds whose
    // first real falls below and above it decide the uptake draw.
    uint32_t below = 1;
    while (Rand(below).getReal() >= 0.2) {
        below++;
    }
    uint32_t above = 1;
    while (Rand(above).getReal() < 0.2) {
        above++;
    }
    struct Case {
        const char* name;
        uint32_t seed;
        double intMtb;
        double extMtb;
        bool chronic;
        double intAfter;
        double extAfter;
        int draws;
    };
    const Case cases[] = {
        {"no bacteria outside: STAT1 draw only", 13, 4.0, 0.0, false, 6.0, 0.0, 1},
        {"uptake draw succeeds: 2 more", below, 4.0, 5.0, false, 8.0, 3.0, 2},
        {"uptake draw fails", above, 4.0, 5.0, false, 6.0, 5.0, 2},
        {"uptake of the last bacterium", below, 4.0, 1.0, false, 7.0, 0.0, 2},
        // 8 * 1.5 = 12 >= 10: chronic before any draw.
        {"chronic", 13, 8.0, 0.0, true, 12.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->load({{"nrExtMtbUptakeRest", "2"},
                    {"probKillExtMtbRest", "0"},
                    {"nrIntMtbCInf", "10"},
                    {"nrExtMtbNFkB", "20"}},
                   {{"Mtb", "growthRateIntMtb", "1.5"}});
        modeltest::PhagocyteFixture fresh;
        g_Rand.setSeed(c.seed);
        auto& cell = fresh.place<typename TypeParam::Cell>(TypeParam::INFECTED, ROW, COL, c.intMtb);
        fresh.cell(ROW, COL).setExtMtb(c.extMtb);
        GrStat stats;
        cell.computeNextState(10, fresh.grid(), stats);
        EXPECT_EQ(cell.getNextState(), c.chronic ? TypeParam::CINFECTED : TypeParam::INFECTED);
        EXPECT_EQ(cell.getIntMtb(), c.intAfter);
        EXPECT_EQ(fresh.cell(ROW, COL).getExtMtb(), c.extAfter);
        EXPECT_TRUE(madeRealDraws(c.seed, c.draws));
    }
}

TYPED_TEST(PhagocyteKindTest, InfectedActivation) {
    this->load({{"probStat1Tgam", "1"}, {"nrExtMtbNFkB", "0"}, {"maxAgeAct", "100"}},
               {{"Mtb", "growthRateIntMtb", "1.5"}});
    g_Rand.setSeed(14);
    auto& cell = this->place(TypeParam::INFECTED, 4.0);
    this->placeTgam(ROW - 1, COL);
    // NFkB from a neighbour's bacterium; none in the own compartment, so no
    // uptake draw.
    this->cell(ROW, COL + 1).setExtMtb(1.0);
    cell.computeNextState(30, this->grid(), this->_stats);
    EXPECT_EQ(cell.getNextState(), TypeParam::ACTIVE);
    EXPECT_EQ(cell.getIntMtb(), 0.0);
    EXPECT_EQ(cell.getDeathTime(), 130);
    EXPECT_EQ(TypeParam::infectedActivations(this->_stats), 1);
    EXPECT_EQ(TypeParam::restingActivations(this->_stats), 0);
    EXPECT_TRUE(madeRealDraws(14, 1));
}

// 70 * 1.5 = 105 >= nrIntMtbBurstCInf = 100: the cell bursts and releases all
// 105 bacteria, 105 / 9 into each compartment of its neighbourhood (at least
// one bacterium per compartment, so nothing is shuffled or drawn), and counts
// a killing. 50 * 1.5 = 75 stays inside.
TYPED_TEST(PhagocyteKindTest, ChronicallyInfectedBursts) {
    struct Case {
        double intMtb;
        bool bursts;
    };
    for (const Case c : {Case{70.0, true}, Case{50.0, false}}) {
        SCOPED_TRACE(c.intMtb);
        this->load({{"nrIntMtbBurstCInf", "100"}}, {{"Mtb", "growthRateIntMtb", "1.5"}});
        modeltest::PhagocyteFixture fresh;
        g_Rand.setSeed(15);
        auto& cell =
            fresh.place<typename TypeParam::Cell>(TypeParam::CINFECTED, ROW, COL, c.intMtb);
        GrStat stats;
        cell.computeNextState(10, fresh.grid(), stats);
        double released = 0.0;
        for (int d = 0; d < 9; d++) {
            const double extMtb =
                fresh.cell(ROW + Agent::rowOffset(d), COL + Agent::colOffset(d)).getExtMtb();
            EXPECT_DOUBLE_EQ(extMtb, c.bursts ? 105.0 / 9.0 : 0.0) << "direction " << d;
            released += extMtb;
        }
        if (c.bursts) {
            EXPECT_DOUBLE_EQ(released, 105.0);
            EXPECT_EQ(cell.getNextState(), TypeParam::DEAD);
            EXPECT_EQ(cell.getIntMtb(), 0.0);
            EXPECT_EQ(fresh.cell(ROW, COL).getNrKillings(), 1);
        } else {
            EXPECT_EQ(cell.getNextState(), TypeParam::CINFECTED);
            EXPECT_EQ(cell.getIntMtb(), 75.0);
            EXPECT_EQ(fresh.cell(ROW, COL).getNrKillings(), 0);
        }
        EXPECT_TRUE(madeRealDraws(15, 0));
    }
}

// An active cell kills up to nrExtMtbUptakeAct = 10 bacteria of its compartment
// and draws nothing.
TYPED_TEST(PhagocyteKindTest, ActiveKillsBacteria) {
    for (const double extMtb : {15.0, 4.0}) {
        SCOPED_TRACE(extMtb);
        this->load({{"nrExtMtbUptakeAct", "10"}});
        modeltest::PhagocyteFixture fresh;
        g_Rand.setSeed(16);
        auto& cell = fresh.place<typename TypeParam::Cell>(TypeParam::ACTIVE, ROW, COL);
        fresh.cell(ROW, COL).setExtMtb(extMtb);
        GrStat stats;
        cell.computeNextState(10, fresh.grid(), stats);
        EXPECT_EQ(cell.getNextState(), TypeParam::ACTIVE);
        EXPECT_TRUE(cell.getNFkB());  // always on in an active cell
        EXPECT_EQ(fresh.cell(ROW, COL).getExtMtb(), std::max(extMtb - 10.0, 0.0));
        EXPECT_TRUE(madeRealDraws(16, 0));
    }
}

// Death of age comes first: the bacteria inside go to the compartment, and
// only an active cell counts a killing. With GR.nrKillingsCaseation = 1 that
// killing caseates the compartment: everything in it dies at once and the
// compartment joins the caseated list exactly once. A burst does the same.
TYPED_TEST(PhagocyteKindTest, KillingsCaseateTheCompartmentOnce) {
    struct Case {
        const char* name;
        typename TypeParam::State state;
        double intMtb;
        int time;  // the cell dies of age at 1000
        bool caseates;
        double extMtb;  // in the own compartment afterwards
    };
    const Case cases[] = {
        {"infected, old age", TypeParam::INFECTED, 3.0, 1000, false, 3.0},
        {"active, old age", TypeParam::ACTIVE, 0.0, 1000, true, 0.0},
        {"chronic, burst", TypeParam::CINFECTED, 90.0, 999, true, 135.0 / 9.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->load({{"nrIntMtbBurstCInf", "100"}, {"maxAge", "1000"}},
                   {{"GR", "nrKillingsCaseation", "1"}, {"Mtb", "growthRateIntMtb", "1.5"}});
        modeltest::PhagocyteFixture fresh;
        g_Rand.setSeed(17);
        auto& cell =
            fresh.place<typename TypeParam::Cell>(c.state, ROW, COL, c.intMtb, 0, true, false);
        auto& tcell = fresh.placeTgam(ROW, COL);
        GrStat stats;
        cell.computeNextState(c.time, fresh.grid(), stats);
        EXPECT_EQ(cell.getNextState(), TypeParam::DEAD);
        EXPECT_EQ(cell.isDead(), c.caseates);
        EXPECT_EQ(tcell.isDead(), c.caseates);
        EXPECT_DOUBLE_EQ(fresh.cell(ROW, COL).getExtMtb(), c.extMtb);
        if (c.caseates) {
            ASSERT_EQ(fresh.grid().getCaseated().size(), 1u);
            EXPECT_EQ(fresh.grid().getCaseated()[0], &fresh.cell(ROW, COL));
        } else {
            EXPECT_TRUE(fresh.grid().getCaseated().empty());
        }
        // A cell killed by caseation passes through the step again as dead
        // (the engine decides every agent): no second killing, no second entry.
        cell.computeNextState(c.time, fresh.grid(), stats);
        EXPECT_EQ(fresh.grid().getCaseated().size(), c.caseates ? 1u : 0u);
        EXPECT_TRUE(madeRealDraws(17, 0));
    }
}

// TNF receptor occupancy f = x / (GR.KD1 * 4.816e12 + x) decides the two TNF
// draws: apoptosis when f > GR.thresholdApoptosisTNF, NFkB when f >
// Kind.thresholdNFkBTNF; each fires when u < 1 - 2.7183^(-(f - threshold) *
// rate). A huge rate makes that probability 1, rate 0 makes it 0. The resting
// decision then draws once more (STAT1); the compartment holds no bacteria.
TYPED_TEST(PhagocyteKindTest, TNFApoptosisAndNFkBDraws) {
    const double half = halfOccupancyTNF();  // f = 0.5
    struct Case {
        const char* name;
        double tnf;
        const char* thresholdApoptosis;
        const char* kApoptosis;
        const char* thresholdNFkB;
        const char* kNFkB;
        bool dies;
        bool NFkB;
        int draws;
    };
    const Case cases[] = {
        {"f = 0 equal to both thresholds: no TNF draw", 0.0, "0", "1e9", "0", "1e9", false, false,
         1},
        {"apoptosis certain", half, "0.3", "1e9", "0.05", "1e9", true, false, 1},
        {"apoptosis drawn, fails; NFkB drawn, fails", half, "0.3", "0", "0.05", "0", false, false,
         3},
        {"below apoptosis threshold, NFkB certain", half, "0.6", "1e9", "0.05", "1e9", false, true,
         2},
        {"above both thresholds, NFkB certain", half, "0.3", "0", "0.05", "1e9", false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->load({{"thresholdNFkBTNF", c.thresholdNFkB}, {"kNFkB", c.kNFkB}},
                   {{"GR", "thresholdApoptosisTNF", c.thresholdApoptosis},
                    {"GR", "kApoptosis", c.kApoptosis}});
        modeltest::PhagocyteFixture fresh;
        g_Rand.setSeed(18);
        auto& cell = fresh.place<typename TypeParam::Cell>(TypeParam::RESTING, ROW, COL);
        fresh.cell(ROW, COL).incTNF(fresh.grid(), c.tnf);
        GrStat stats;
        cell.computeNextState(10, fresh.grid(), stats);
        EXPECT_EQ(cell.getNextState() == TypeParam::DEAD, c.dies);
        EXPECT_EQ(TypeParam::apoptosesTNF(stats), c.dies ? 1 : 0);
        EXPECT_EQ(cell.getNFkB(), c.NFkB);
        EXPECT_TRUE(madeRealDraws(18, c.draws));
    }
}

// TNF apoptosis of an infected cell releases half of its bacteria (10 of 20:
// 10 / 9 to each neighbourhood compartment, no draw) and loses the rest; a
// resting one releases nothing. The statistics count the state of the dying
// cell; a cell already killed earlier in the step counts only in the total.
TYPED_TEST(PhagocyteKindTest, TNFApoptosis) {
    struct Case {
        const char* name;
        typename TypeParam::State state;
        bool killedBefore;
        double released;  // per compartment
    };
    const Case cases[] = {
        {"infected", TypeParam::INFECTED, false, 10.0 / 9.0},
        {"resting", TypeParam::RESTING, false, 0.0},
        {"killed earlier in the step", TypeParam::INFECTED, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->load({}, {{"GR", "thresholdApoptosisTNF", "0.3"}, {"GR", "kApoptosis", "1e9"}});
        modeltest::PhagocyteFixture fresh;
        g_Rand.setSeed(19);
        auto& cell = fresh.place<typename TypeParam::Cell>(c.state, ROW, COL, 20.0);
        fresh.cell(ROW, COL).incTNF(fresh.grid(), halfOccupancyTNF());
        if (c.killedBefore) {
            cell.kill();
        }
        GrStat stats;
        cell.computeNextState(10, fresh.grid(), stats);
        EXPECT_EQ(cell.getNextState(), TypeParam::DEAD);
        EXPECT_EQ(TypeParam::apoptosesTNF(stats), 1);
        EXPECT_EQ(TypeParam::apoptosesByState(stats), c.killedBefore ? 0 : 1);
        for (int d = 0; d < 9; d++) {
            EXPECT_DOUBLE_EQ(
                fresh.cell(ROW + Agent::rowOffset(d), COL + Agent::colOffset(d)).getExtMtb(),
                c.released)
                << "direction " << d;
        }
        EXPECT_EQ(cell.getIntMtb(), c.released > 0.0 ? 0.0 : 20.0);
        EXPECT_TRUE(madeRealDraws(19, 1));
    }
}

// Down-regulated during step 100 with Kind.maxTimeReg = 10: in steps 101 to 109
// the cell only checks age and apoptosis (TNF 0: no draw); its state, NFkB and
// compartment stay as they are. In step 110 it decides again, STAT1 cleared.
TYPED_TEST(PhagocyteKindTest, DownRegulationTiming) {
    this->load({{"maxTimeReg", "10"},
                {"nrExtMtbUptakeRest", "2"},
                {"probKillExtMtbRest", "1"},
                {"probStat1Tgam", "0"},
                {"nrExtMtbNFkB", "20"}});
    g_Rand.setSeed(20);
    auto& cell = this->place(TypeParam::RESTING, 0.0, 0, true, true);
    this->own().setExtMtb(5.0);
    cell.deactivate(100);
    EXPECT_TRUE(cell.isDeactivated());
    EXPECT_FALSE(cell.getStat1());
    for (int t = 101; t <= 109; t++) {
        cell.computeNextState(t, this->grid(), this->_stats);
        EXPECT_TRUE(cell.getNFkB()) << t;
        EXPECT_EQ(this->own().getExtMtb(), 5.0) << t;
    }
    EXPECT_TRUE(madeRealDraws(20, 0));

    g_Rand.setSeed(21);
    cell.computeNextState(110, this->grid(), this->_stats);
    EXPECT_FALSE(cell.isDeactivated());
    EXPECT_FALSE(cell.getNFkB());  // recomputed: 5 bacteria around, not above 20
    EXPECT_EQ(this->own().getExtMtb(), 3.0);
    EXPECT_EQ(cell.getNextState(), TypeParam::RESTING);
    EXPECT_TRUE(madeRealDraws(21, 2));
}

// Age and TNF apoptosis come before down-regulation: a down-regulated cell
// under TNF (occupancy 0.5, certain apoptosis) still dies, with one draw.
TYPED_TEST(PhagocyteKindTest, DownRegulatedCellsStillDieOfTNF) {
    this->load({{"maxTimeReg", "10"}},
               {{"GR", "thresholdApoptosisTNF", "0.3"}, {"GR", "kApoptosis", "1e9"}});
    g_Rand.setSeed(23);
    auto& cell = this->place(TypeParam::ACTIVE);
    cell.deactivate(100);
    this->own().incTNF(this->grid(), halfOccupancyTNF());
    cell.computeNextState(105, this->grid(), this->_stats);
    EXPECT_EQ(cell.getNextState(), TypeParam::DEAD);
    EXPECT_EQ(TypeParam::apoptosesTNF(this->_stats), 1);
    EXPECT_TRUE(madeRealDraws(23, 1));
}

// Down-regulation reaches resting, infected and active cells only.
TYPED_TEST(PhagocyteKindTest, DeactivateByState) {
    this->load({});
    const std::pair<typename TypeParam::State, bool> cases[] = {
        {TypeParam::RESTING, true},    {TypeParam::INFECTED, true}, {TypeParam::ACTIVE, true},
        {TypeParam::CINFECTED, false}, {TypeParam::DEAD, false},
    };
    for (const auto& [state, reached] : cases) {
        SCOPED_TRACE(state);
        typename TypeParam::Cell cell(0, ROW, COL, state, 0.0, false, true);
        cell.deactivate(42);
        EXPECT_EQ(cell.isDeactivated(), reached);
        EXPECT_EQ(cell.getDeactivationTime(), reached ? 42 : -1);
        EXPECT_EQ(cell.getStat1(), !reached);
        EXPECT_EQ(cell.getState(), state);
    }
}

// Secretion into the secretion grid at the cell's position: full rates are
// Kind.dCCL2 on the chemokine field and Kind.dTNF on TNF, half rates half of
// each; every secretion counts once.
TYPED_TEST(PhagocyteKindTest, Secretion) {
    this->load({});
    const double dCCL2 = Params::getInstance()->getParam(TypeParam::D_CCL2);
    const double dTNF = Params::getInstance()->getParam(TypeParam::D_TNF);
    struct Case {
        typename TypeParam::State state;
        bool NFkB;
        bool deactivated;
        double rate;
    };
    const Case cases[] = {
        {TypeParam::RESTING, true, false, 0.5},   {TypeParam::RESTING, false, false, 0.0},
        {TypeParam::INFECTED, true, false, 1.0},  {TypeParam::INFECTED, false, false, 0.5},
        {TypeParam::CINFECTED, true, false, 1.0}, {TypeParam::CINFECTED, false, false, 0.0},
        {TypeParam::ACTIVE, true, false, 1.0},    {TypeParam::ACTIVE, false, false, 0.0},
        {TypeParam::ACTIVE, true, true, 0.0},     {TypeParam::INFECTED, false, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state << " NFkB " << c.NFkB
                                          << " deactivated " << c.deactivated);
        typename TypeParam::Cell cell(0, 7, 8, c.state, 0.0, c.NFkB, false);
        if (c.deactivated) {
            cell.deactivate(1);
        }
        GrGrid secretion;
        cell.secrete(secretion);
        EXPECT_EQ(secretion.getCell(7, 8).getCCL2(secretion), c.rate * dCCL2);
        EXPECT_EQ(secretion.getCell(7, 8).getTNF(secretion), c.rate * dTNF);
        EXPECT_EQ(secretion.getCell(7, 8).getNrSecretions(), c.rate > 0.0 ? 1 : 0);
    }
}

TYPED_TEST(PhagocyteKindTest, DeadStaysDead) {
    this->load({});
    g_Rand.setSeed(22);
    auto& cell = this->place(TypeParam::RESTING);
    cell.kill();
    this->own().setExtMtb(1.0);
    cell.computeNextState(10, this->grid(), this->_stats);
    EXPECT_EQ(cell.getNextState(), TypeParam::DEAD);
    EXPECT_EQ(this->own().getExtMtb(), 1.0);
    EXPECT_TRUE(madeRealDraws(22, 0));
    cell.updateState();
    EXPECT_TRUE(cell.isDead());
}

}  // namespace
