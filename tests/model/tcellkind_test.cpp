// What the three T cells do alike: construction, death of age and by TNF,
// the two-phase update, the printed line, the saved record and the move.
#include "model/tcellkind.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/tcytotoxic.h"
#include "model/tgamma.h"
#include "model/tregulatory.h"
#include "tcellfixture.h"

namespace {

template <typename Kind>
struct KindInfo;

template <>
struct KindInfo<Tgam> {
    static constexpr TgamState LIVING = TGAM_ACTIVE;
    static constexpr const char* LIVING_TEXT = "active";
    static constexpr const char* OWN_MEMBERS = "-1\n";
    static constexpr bool FOLLOWS[3] = {true, true, true};
};

template <>
struct KindInfo<Tcyt> {
    static constexpr TcytState LIVING = TCYT_ACTIVE;
    static constexpr const char* LIVING_TEXT = "active";
    static constexpr const char* OWN_MEMBERS = "-1\n";
    static constexpr bool FOLLOWS[3] = {false, true, true};
};

template <>
struct KindInfo<Treg> {
    static constexpr TregState LIVING = TREG_RESTING;
    static constexpr const char* LIVING_TEXT = "active";
    // Lines after the two states in the record of a new cell.
    static constexpr const char* OWN_MEMBERS = "";
    // The chemokines the cell follows: CCL2, CCL5, CXCL9.
    static constexpr bool FOLLOWS[3] = {false, true, false};
};

template <typename Kind>
class TcellKindTest : public tcelltest::TcellTest {
protected:
    using Info = KindInfo<Kind>;
};

using Kinds = ::testing::Types<Tgam, Tcyt, Treg>;
TYPED_TEST_SUITE(TcellKindTest, Kinds);

TYPED_TEST(TcellKindTest, ConstructorsSetTimesAndStates) {
    using Info = typename TestFixture::Info;
    const TypeParam unread;
    EXPECT_EQ(unread.getState(), TypeParam::DEAD);
    EXPECT_EQ(unread.getNextState(), TypeParam::DEAD);
    EXPECT_TRUE(unread.isDead());
    EXPECT_EQ(unread.getBirthTime(), -1);
    EXPECT_EQ(unread.getRow(), -1);

    // Tcell.maxAge is 4320 in the fixture file: death at 100 + 4320.
    const TypeParam cell(100, 2, 3, Info::LIVING);
    EXPECT_EQ(cell.getBirthTime(), 100);
    EXPECT_EQ(cell.getDeathTime(), 4420);
    EXPECT_EQ(cell.getRow(), 2);
    EXPECT_EQ(cell.getCol(), 3);
    EXPECT_EQ(cell.getState(), Info::LIVING);
    EXPECT_EQ(cell.getNextState(), Info::LIVING);
    EXPECT_EQ(cell.getTcellState(), static_cast<int>(Info::LIVING));
    EXPECT_FALSE(cell.isDead());
}

// Age is checked first: at the death time the cell dies without a draw, even
// under a TNF load that would otherwise be tested.
TYPED_TEST(TcellKindTest, DiesOfAgeWithoutDrawing) {
    using Info = typename TestFixture::Info;
    TypeParam cell(0, 5, 5, Info::LIVING);
    this->place(cell);
    this->setHalfTNFOccupancy(5, 5);

    cell.computeNextState(4320, *this->_pGrid, this->_stats);
    EXPECT_EQ(cell.getNextState(), TypeParam::DEAD);
    EXPECT_FALSE(cell.isDead()) << "dead only once the next state is taken over";
    EXPECT_TRUE(this->drew(0, 0));
    cell.updateState();
    EXPECT_TRUE(cell.isDead());
    EXPECT_EQ(this->_stats.getNrTcellApoptosisTNF(), 0);
}

TYPED_TEST(TcellKindTest, LivesUntilItsDeathTime) {
    using Info = typename TestFixture::Info;
    TypeParam cell(0, 5, 5, Info::LIVING);
    this->place(cell);
    cell.computeNextState(4319, *this->_pGrid, this->_stats);
    EXPECT_EQ(cell.getNextState(), Info::LIVING);
    EXPECT_TRUE(this->drew(0, 0)) << "no TNF, nobody around: nothing to draw";
}

// The occupancy is 1/2 (see setHalfTNFOccupancy). The probability is
// p = 1 - 2.7183^(-(f - threshold) * kApoptosis): with threshold 0.3 and
// kApoptosis 1e6 the exponent is -2e5 and p is exactly 1; with kApoptosis 0
// p is 0; with threshold 0.5 = f nothing is tested.
TYPED_TEST(TcellKindTest, TNFInducedApoptosis) {
    using Info = typename TestFixture::Info;
    struct Case {
        const char* threshold;
        const char* kApoptosis;
        bool dies;
        int draws;
    };
    const Case cases[] = {
        {"0.3", "1e6", true, 1},
        {"0.3", "0", false, 1},
        {"0.5", "1e6", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threshold) + " " + c.kApoptosis);
        this->setUpWith(
            {{"GR", "thresholdApoptosisTNF", c.threshold}, {"GR", "kApoptosis", c.kApoptosis}});
        this->_pGrid = std::make_unique<GrGrid>();
        this->_stats = GrStat();
        TypeParam cell(0, 5, 5, Info::LIVING);
        this->place(cell);
        this->setHalfTNFOccupancy(5, 5);

        cell.computeNextState(10, *this->_pGrid, this->_stats);
        EXPECT_EQ(cell.getNextState(), c.dies ? TypeParam::DEAD : Info::LIVING);
        EXPECT_EQ(this->_stats.getNrTcellApoptosisTNF(), c.dies ? 1 : 0);
        EXPECT_TRUE(this->drew(c.draws, 0));
    }
}

TYPED_TEST(TcellKindTest, KilledCellStaysDead) {
    using Info = typename TestFixture::Info;
    TypeParam cell(0, 5, 5, Info::LIVING);
    this->place(cell);
    cell.kill();
    EXPECT_TRUE(cell.isDead());
    EXPECT_EQ(cell.getNextState(), TypeParam::DEAD);
    cell.computeNextState(10, *this->_pGrid, this->_stats);
    cell.updateState();
    EXPECT_TRUE(cell.isDead());
    EXPECT_TRUE(this->drew(0, 0));
}

TYPED_TEST(TcellKindTest, PrintsKindBirthAndState) {
    using Info = typename TestFixture::Info;
    TypeParam cell(42, 5, 5, Info::LIVING);
    const std::string name = TypeParam::_ClassName;

    ::testing::internal::CaptureStdout();
    cell.print();
    cell.kill();
    cell.print();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              name + " - 42 - " + Info::LIVING_TEXT + "\n" + name + " - 42 - dead\n");
}

// The record: the "Agent" record (birth, death = birth + 4320, row, column),
// the two states, the kind's own members.
TYPED_TEST(TcellKindTest, RecordRoundTrip) {
    using Info = typename TestFixture::Info;
    const std::string name = TypeParam::_ClassName;
    const TypeParam cell(7, 3, 4, Info::LIVING);
    std::ostringstream out;
    cell.serialize(out);
    const std::string living = std::to_string(static_cast<int>(Info::LIVING));
    EXPECT_EQ(out.str(), name + "_Start\nAgent_Start\n7\n4327\n3\n4\nAgent_End\n" + living + "\n" +
                             living + "\n" + Info::OWN_MEMBERS + name + "_End\n");

    TypeParam read;
    std::istringstream in(out.str());
    ASSERT_TRUE(read.deserialize(in));
    EXPECT_EQ(read.getBirthTime(), 7);
    EXPECT_EQ(read.getDeathTime(), 4327);
    EXPECT_EQ(read.getRow(), 3);
    EXPECT_EQ(read.getCol(), 4);
    EXPECT_EQ(read.getState(), Info::LIVING);
    EXPECT_EQ(read.getNextState(), Info::LIVING);
    std::ostringstream again;
    read.serialize(again);
    EXPECT_EQ(again.str(), out.str());
}

TYPED_TEST(TcellKindTest, StateOutsideTheEnumerationIsRefused) {
    using Info = typename TestFixture::Info;
    const std::string name = TypeParam::_ClassName;
    const int last = TypeParam::STATE_COUNT - 1;
    const std::string agent = name + "_Start\nAgent_Start\n7\n4327\n3\n4\nAgent_End\n";
    const std::string tail = std::string(Info::OWN_MEMBERS) + name + "_End\n";
    struct Case {
        std::string states;
        std::string error;
    };
    const std::string expected = "expected 0 to " + std::to_string(last) + "\n";
    const Case cases[] = {
        {std::to_string(last + 1) + "\n1\n",
         "_state is " + std::to_string(last + 1) + ", " + expected},
        {"-1\n1\n", "_state is -1, " + expected},
        {"1\n" + std::to_string(last + 1) + "\n",
         "_nextState is " + std::to_string(last + 1) + ", " + expected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.states);
        TypeParam read;
        std::istringstream in(agent + c.states + tail);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(read.deserialize(in));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Error deserializing " + name + ": " + c.error);
        EXPECT_TRUE(read.isDead()) << "a refused record leaves the states unread";
    }
}

// Which chemokines each kind follows. The chemokine field c at the own
// compartment gives CCL5 = c * 4 / 32 and CXCL9 = c * 8 / 32 (Mac.dCCL2 32,
// dCCL5 4, dCXCL9 8); each is sensed strictly between 2 and 4000. A cell
// that senses a chemokine it follows draws a real and moves up the gradient
// to the right; otherwise it draws a direction as an integer.
TYPED_TEST(TcellKindTest, MoveFollowsTheKindsChemokines) {
    using Info = typename TestFixture::Info;
    struct Case {
        double field;
        bool sensed[3];  // CCL2, CCL5, CXCL9
    };
    const Case cases[] = {
        {5.0, {true, false, false}},      // CCL5 0.625, CXCL9 1.25
        {10.0, {true, false, true}},      // CCL5 1.25, CXCL9 2.5
        {20.0, {true, true, true}},       // CCL5 2.5, CXCL9 5
        {20000.0, {false, true, false}},  // CCL5 2500, CXCL9 5000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        this->setUpWith({});
        this->_pGrid = std::make_unique<GrGrid>();
        TypeParam cell(0, 50, 50, Info::LIVING);
        this->place(cell);
        this->_pGrid->ccl2(51, 51) = c.field;
        // The neighbour to the right (direction 5) holds so much that the
        // draw cannot fall on the own compartment's share.
        this->_pGrid->ccl2(51, 52) = 1e30;
        bool follows = false;
        for (int i = 0; i < 3; i++) {
            follows = follows || (c.sensed[i] && Info::FOLLOWS[i]);
        }

        cell.move(*this->_pGrid);
        if (follows) {
            EXPECT_EQ(cell.getCol(), 51);
            EXPECT_EQ(this->cell(50, 51).getAgent(0), &cell);
            EXPECT_EQ(this->cell(50, 50).getNumberOfAgents(), 0);
            EXPECT_TRUE(this->drew(1, 0));
        } else {
            // Choosing its own compartment, the cell meets itself there: one
            // more real for Tcell.probMoveToTcell.
            Rand probe(tcelltest::SEED);
            const int reals = probe.getInt(0, 8) == 4 ? 1 : 0;
            EXPECT_TRUE(this->drew(reals, 1));
        }
    }
}

}  // namespace
