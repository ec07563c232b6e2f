#include "model/areatest.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "model/grstat.h"
#include "outcomewindows.h"

namespace {

// Drives one area test through time steps the way the engine does: the
// statistics of the step, then the test's update with the time.
class AreaTestSteps : public ::testing::Test {
protected:
    void step(int time, int area, double mtb = 1.0) {
        stats.reset();
        stats.addTotExtMtb(mtb);
        for (int i = 0; i < area; i++) {
            stats.incArea();
        }
        test.update(time, slot, stats);
    }

    GrStat stats;
    AreaTest test{0.05, 10, 1};
    int slot = 0;
};

}  // namespace

TEST(AreaTestTest, ConstructorArgumentsAndMethod) {
    AreaTest test(0.01, 144, 6);
    EXPECT_EQ(test.getAlpha(), 0.01);
    EXPECT_EQ(test.getTestPeriod(), 144);
    EXPECT_EQ(test.getSamplePeriod(), 6);
    EXPECT_EQ(test.getName(), "OUTCOME_AREA");
    EXPECT_EQ(test.getMethod(), OUTCOME_AREA);
    EXPECT_EQ(static_cast<int>(test.getMethod()), 0);
}

// Sample period 1, test period 10: the first test at step 10 compares the
// window with itself, then every 10 steps the last two windows of 10 samples.
TEST_F(AreaTestSteps, TestsEveryTestPeriodBetweenTheLastTwoWindows) {
    slot = 1;
    for (int time = 1; time <= 9; time++) {
        step(time, 10 + 2 * (time % 2));  // 12, 10, 12, ...
    }
    EXPECT_EQ(stats.getOutcome(1), GR_NONE);
    EXPECT_EQ(test.getStatCurrent().getN(), 9);

    step(10, 10);
    EXPECT_EQ(stats.getOutcome(1), GR_CONTAINMENT);
    EXPECT_EQ(stats.getOutcome(0), GR_NONE);
    EXPECT_EQ(test.getStatPrevious().getN(), 10);
    EXPECT_DOUBLE_EQ(test.getStatPrevious().getMean(), 11.0);
    EXPECT_EQ(test.getStatCurrent().getN(), 0);

    // The area triples: growth at step 20, not before.
    for (int time = 11; time <= 19; time++) {
        step(time, 30 + 2 * (time % 2));
        EXPECT_EQ(stats.getOutcome(1), GR_CONTAINMENT) << "step " << time;
    }
    step(20, 30);
    EXPECT_EQ(stats.getOutcome(1), GR_DISSEMINATION);
    EXPECT_EQ(test.getStatPrevious().getN(), 10);
    EXPECT_DOUBLE_EQ(test.getStatPrevious().getMean(), 31.0);

    // The same window again: t = 0, p = 1/2.
    for (int time = 21; time <= 30; time++) {
        step(time, 30 + 2 * (time % 2));
    }
    EXPECT_EQ(stats.getOutcome(1), GR_CONTAINMENT);
}

// With no bacteria at a test time the slot reads clearance and the window
// keeps filling, so the next test compares 10 samples with 20.
TEST_F(AreaTestSteps, ClearanceKeepsTheWindows) {
    for (int time = 1; time <= 10; time++) {
        step(time, time, time == 10 ? 0.0 : 1.0);
    }
    EXPECT_EQ(stats.getOutcome(0), GR_CLEARANCE);
    EXPECT_EQ(test.getStatPrevious().getN(), 10);
    EXPECT_EQ(test.getStatCurrent().getN(), 10);

    for (int time = 11; time <= 19; time++) {
        step(time, time);
    }
    EXPECT_EQ(test.getStatCurrent().getN(), 19);
    step(20, 20);
    EXPECT_EQ(test.getStatPrevious().getN(), 20);
    EXPECT_DOUBLE_EQ(test.getStatPrevious().getMean(), 10.5);  // mean of 1 ... 20
    EXPECT_EQ(test.getStatCurrent().getN(), 0);
    // Samples 1..10 against 1..20: t = (5.5 - 10.5) / sqrt(82.5/90 + 665/380)
    // = -3.06, clearly growth.
    EXPECT_EQ(stats.getOutcome(0), GR_DISSEMINATION);
}

// Sample period 4, test period 6: samples at 4, 8, 12, ...; the test at 6
// meets a single sample and is skipped, the one at 12 tests 4, 8, 12, the one
// at 18 again meets one sample (16), and the one at 24 tests 16, 20, 24.
TEST_F(AreaTestSteps, WindowOfOneSampleIsSkipped) {
    test.setSamplePeriod(4);
    test.setTestPeriod(6);
    for (int time = 1; time <= 6; time++) {
        step(time, time);
    }
    EXPECT_EQ(stats.getOutcome(0), GR_NONE);
    EXPECT_EQ(test.getStatCurrent().getN(), 1);

    for (int time = 7; time <= 12; time++) {
        step(time, time);
    }
    EXPECT_EQ(stats.getOutcome(0), GR_CONTAINMENT);
    EXPECT_EQ(test.getStatPrevious().getN(), 3);
    EXPECT_DOUBLE_EQ(test.getStatPrevious().getMean(), 8.0);

    stats.setOutcome(0, GR_UNKNOWN);  // marks whether step 18 tests
    for (int time = 13; time <= 18; time++) {
        step(time, time);
    }
    EXPECT_EQ(stats.getOutcome(0), GR_UNKNOWN);
    EXPECT_EQ(test.getStatCurrent().getN(), 1);
    EXPECT_DOUBLE_EQ(test.getStatCurrent().getMean(), 16.0);

    for (int time = 19; time <= 24; time++) {
        step(time, time);
    }
    EXPECT_NE(stats.getOutcome(0), GR_UNKNOWN);
    EXPECT_EQ(test.getStatPrevious().getN(), 3);
    EXPECT_DOUBLE_EQ(test.getStatPrevious().getMean(), 20.0);
}

// A period that is not positive (the command line accepts any integer) never
// comes due: no sample or no test, and no division by zero.
TEST_F(AreaTestSteps, PeriodsThatAreNotPositiveNeverComeDue) {
    struct Case {
        int samplePeriod, testPeriod, samples;
    };
    const Case cases[] = {{0, 10, 0}, {-2, 10, 0}, {1, 0, 20}, {1, -5, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samplePeriod * 100 + c.testPeriod);
        test = AreaTest(0.05, c.testPeriod, c.samplePeriod);
        stats = GrStat();
        for (int time = 1; time <= 20; time++) {
            step(time, time);
        }
        EXPECT_EQ(test.getStatCurrent().getN(), c.samples);
        EXPECT_EQ(stats.getOutcome(0), GR_NONE);
    }
}

// Previous 1, 2, 3, 4 against current 2, 4, 6, 8, 10: p = 0.0315 (see the
// t-test's p-value table).
TEST(AreaTestTest, DisseminationWhenPIsBelowAlpha) {
    const std::pair<double, GrOutcome> cases[] = {
        {0.05, GR_DISSEMINATION},
        {0.0316, GR_DISSEMINATION},
        {0.0315, GR_CONTAINMENT},
        {0.01, GR_CONTAINMENT},
    };
    for (const auto& [alpha, outcome] : cases) {
        SCOPED_TRACE(alpha);
        AreaTest test(alpha, 10, 1);
        test.setStatPrevious(window({1, 2, 3, 4}));
        test.setStatCurrent(window({2, 4, 6, 8, 10}));
        GrStat stats;
        test.evaluate(0, stats, test.degreesOfFreedom());
        EXPECT_EQ(stats.getOutcome(0), outcome);
    }
}
