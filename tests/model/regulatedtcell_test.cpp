// Down-regulation and secretion of the effector T cells, Tgam and Tcyt.
#include "model/regulatedtcell.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/tcytotoxic.h"
#include "model/tgamma.h"
#include "tcellfixture.h"

namespace {

using tcelltest::PhagocyteStub;

template <typename Kind>
class RegulatedTcellTest : public tcelltest::TcellTest {
protected:
    // maxTimeReg 10; each kind certain to kill an infected macrophage.
    void SetUp() override {
        setUpWith({{"Tgam", "maxTimeReg", "10"},
                   {"Tcyt", "maxTimeReg", "10"},
                   {"Tgam", "probApoptosisFasFasL", "1"},
                   {"Tcyt", "probKill", "1"}});
    }
};

using Kinds = ::testing::Types<Tgam, Tcyt>;
TYPED_TEST_SUITE(RegulatedTcellTest, Kinds);

// Down-regulated during step 50 (after its own decision), the cell stays so
// while t - 50 < 10, decides in step 60 to return to active and acts as an
// active cell from step 61 on: it then kills the infected macrophage it has
// shared its compartment with all along (one real drawn, none before; 20
// bacteria inside, so a Tgam-induced apoptosis releases without a shuffle). It
// secretes Tgam.dTNF / Tcyt.dTNF (2 molecules) before, and never after.
TYPED_TEST(RegulatedTcellTest, DownRegulationLastsMaxTimeRegAndEndsSecretion) {
    TypeParam tcell(0, 5, 5, TypeParam::ACTIVE);
    PhagocyteStub mac(MAC, MAC_INFECTED, 5, 5, 20.0);
    this->place(mac);
    this->place(tcell);
    EXPECT_EQ(tcell.getDeactivationTime(), -1);
    {
        GrGrid secretion;
        tcell.secrete(secretion);
        EXPECT_EQ(this->cell(5, 5).getTNF(secretion), 2.0);
    }

    tcell.deactivate(50);
    EXPECT_EQ(tcell.getState(), TypeParam::DOWN_REGULATED);
    EXPECT_EQ(tcell.getNextState(), TypeParam::DOWN_REGULATED);
    EXPECT_EQ(tcell.getDeactivationTime(), 50);
    tcell.updateState();

    for (int t = 51; t <= 59; t++) {
        tcell.computeNextState(t, *this->_pGrid, this->_stats);
        EXPECT_EQ(tcell.getNextState(), TypeParam::DOWN_REGULATED) << "step " << t;
        tcell.updateState();
    }
    tcell.computeNextState(60, *this->_pGrid, this->_stats);
    EXPECT_EQ(tcell.getNextState(), TypeParam::ACTIVE);
    tcell.updateState();
    EXPECT_FALSE(mac.isDead());

    tcell.computeNextState(61, *this->_pGrid, this->_stats);
    EXPECT_TRUE(mac.isDead());
    EXPECT_EQ(tcell.getNextState(), TypeParam::ACTIVE);
    EXPECT_TRUE(this->drew(1, 0));
    EXPECT_EQ(tcell.getDeactivationTime(), 50);
    GrGrid secretion;
    tcell.secrete(secretion);
    EXPECT_EQ(this->cell(5, 5).getTNF(secretion), 0.0);
}

// Nothing to act on: a phagocyte that dies this step, or only another T cell.
TYPED_TEST(RegulatedTcellTest, NoLivingPhagocyteDrawsNothing) {
    TypeParam tcell(0, 5, 5, TypeParam::ACTIVE);
    this->place(tcell);
    PhagocyteStub dying(MAC, MAC_INFECTED, 5, 5, 20.0);
    dying.setNextState(MAC_DEAD);
    this->place(dying);
    tcell.computeNextState(10, *this->_pGrid, this->_stats);
    EXPECT_EQ(dying.getApoptoses(), 0);
    EXPECT_EQ(dying.getIntMtb(), 20.0);
    EXPECT_FALSE(dying.isDead());

    this->cell(5, 5).removeAgent(&dying);
    TypeParam other(0, 5, 5, TypeParam::ACTIVE);
    this->place(other);
    tcell.computeNextState(11, *this->_pGrid, this->_stats);
    EXPECT_EQ(tcell.getNextState(), TypeParam::ACTIVE);
    EXPECT_EQ(this->cell(5, 5).getNrKillings(), 0);
    EXPECT_TRUE(this->drew(0, 0));
}

// The killing that reaches GR.nrKillingsCaseation (10) caseates the
// compartment: the T cell dies with the phagocyte and stays dead, and the
// compartment is listed once.
TYPED_TEST(RegulatedTcellTest, CaseationKillsTheTcellToo) {
    TypeParam tcell(0, 5, 5, TypeParam::ACTIVE);
    PhagocyteStub mac(MAC, MAC_INFECTED, 5, 5, 20.0);
    this->place(mac);
    this->place(tcell);
    for (int i = 0; i < 9; i++) {
        this->cell(5, 5).incNrKillings();
    }
    tcell.computeNextState(10, *this->_pGrid, this->_stats);
    EXPECT_TRUE(this->cell(5, 5).isCaseated());
    EXPECT_TRUE(mac.isDead());
    EXPECT_TRUE(tcell.isDead());
    EXPECT_EQ(tcell.getNextState(), TypeParam::DEAD);
    ASSERT_EQ(this->_pGrid->getCaseated().size(), 1u);
    EXPECT_EQ(this->_pGrid->getCaseated()[0], &this->cell(5, 5));
}

// A second down-regulation starts the time again.
TYPED_TEST(RegulatedTcellTest, DownRegulationAgainRestartsTheTime) {
    TypeParam tcell(0, 5, 5, TypeParam::ACTIVE);
    tcell.deactivate(50);
    tcell.deactivate(55);
    EXPECT_EQ(tcell.getDeactivationTime(), 55);
    tcell.computeNextState(64, *this->_pGrid, this->_stats);
    EXPECT_EQ(tcell.getNextState(), TypeParam::DOWN_REGULATED);
    tcell.computeNextState(65, *this->_pGrid, this->_stats);
    EXPECT_EQ(tcell.getNextState(), TypeParam::ACTIVE);
}

// A Treg reaching a cell that is dead, or dies this step, does not bring it
// back: killed by caseation earlier in the step, or dying of age.
TYPED_TEST(RegulatedTcellTest, DeadOrDyingCellIgnoresDownRegulation) {
    TypeParam killed(0, 5, 5, TypeParam::ACTIVE);
    killed.kill();
    killed.deactivate(30);
    EXPECT_TRUE(killed.isDead());
    EXPECT_EQ(killed.getNextState(), TypeParam::DEAD);
    EXPECT_EQ(killed.getDeactivationTime(), -1);

    // Tcell.maxAge 4320: born at 0, it dies of age in step 4320.
    TypeParam old(0, 6, 6, TypeParam::ACTIVE);
    old.computeNextState(4320, *this->_pGrid, this->_stats);
    old.deactivate(4320);
    EXPECT_EQ(old.getNextState(), TypeParam::DEAD);
    old.updateState();
    EXPECT_TRUE(old.isDead());
}

TYPED_TEST(RegulatedTcellTest, RecordKeepsTheDeactivationTime) {
    const std::string name = TypeParam::_ClassName;
    TypeParam tcell(7, 3, 4, TypeParam::ACTIVE);
    tcell.deactivate(9);
    std::ostringstream out;
    tcell.serialize(out);
    // Birth 7, death 7 + 4320, row 3, column 4, both states down-regulated (2).
    EXPECT_EQ(out.str(),
              name + "_Start\nAgent_Start\n7\n4327\n3\n4\nAgent_End\n2\n2\n9\n" + name + "_End\n");
    TypeParam read;
    std::istringstream in(out.str());
    ASSERT_TRUE(read.deserialize(in));
    EXPECT_EQ(read.getDeactivationTime(), 9);
    std::ostringstream again;
    read.serialize(again);
    EXPECT_EQ(again.str(), out.str());

    ::testing::internal::CaptureStdout();
    read.print();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), name + " - 7 - down-regulated\n");
}

// Below -1 or beyond the last step a run reaches, the elapsed time of the
// down-regulation would overflow.
TYPED_TEST(RegulatedTcellTest, BadDeactivationTimeIsRefused) {
    const std::string name = TypeParam::_ClassName;
    for (const std::string time : {"-2", "67108865", "2147483647"}) {
        SCOPED_TRACE(time);
        std::istringstream in(name + "_Start\nAgent_Start\n7\n4327\n3\n4\nAgent_End\n2\n2\n" +
                              time + "\n" + name + "_End\n");
        TypeParam read;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(read.deserialize(in));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error deserializing " + name +
                                                                ": _deactivationTime is " + time +
                                                                ", expected -1 to 67108864\n");
    }
}

// A record of another kind stops at the frame.
TEST(TcellRecordTest, RecordOfAnotherKindIsRefused) {
    ASSERT_EQ(modeltest::loadParams(), "");
    std::ostringstream out;
    Tgam(7, 3, 4, TGAM_ACTIVE).serialize(out);
    std::istringstream in(out.str());
    Tcyt read;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(read.deserialize(in));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.substr(0, errors.find('\n')),
              "Error deserializing Tcyt. The deserialized header, 'Tgam_Start' does not match the "
              "expected header of 'Tcyt_Start'");
}

}  // namespace
