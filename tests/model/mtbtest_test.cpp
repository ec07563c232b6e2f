/*
 * Checks the outcome test on bacterial load, which compares a current window of samples with the
 * previous one and combines the result with where the bacteria are. One test sets both windows
 * directly and calls perform; the other drives update step by step, so that sampling, testing and
 * the handover of windows happen by the clock. The verdict is stored in the GrStat under the index
 * passed along.
 */
#include "model/mtbtest.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "model/grstat.h"
#include "outcomewindows.h"

TEST(MtbTestTest, ConstructorArgumentsAndMethod) {
    MtbTest test(0.05, 144, 1);
    EXPECT_EQ(test.getTestPeriod(), 144);
    EXPECT_EQ(test.getSamplePeriod(), 1);
    EXPECT_EQ(test.getName(), "OUTCOME_MTB");
    EXPECT_EQ(static_cast<int>(test.getMethod()), 1);
}

// Growth: 10, 12, 11, 13 against 20, 22, 21, 25, 24 (p = 4.2e-6); no growth:
// 5, 7, 6 against 6, 5, 7.5 (p = 0.43); values from the t-test's table.
TEST(MtbTestTest, VerdictFromPAndWhereTheBacteriaAre) {
    struct Case {
        bool growth;
        double ext, in;
        GrOutcome outcome;
    };
    // Growth gives dissemination, certain when at least as many bacteria are outside as inside. No
    // growth gives containment, certain when at most as many are outside. The 4 and 4 cases show
    // that a tie counts as certain on both sides.
    const Case cases[] = {
        {true, 5, 3, GR_DISSEMINATION},
        {true, 4, 4, GR_DISSEMINATION},
        {true, 3, 5, GR_DISSEMINATION_UNCERTAIN},
        {false, 3, 5, GR_CONTAINMENT},
        {false, 4, 4, GR_CONTAINMENT},
        {false, 5, 3, GR_CONTAINMENT_UNCERTAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.growth << " " << c.ext << " " << c.in);
        MtbTest test(0.05, 10, 1);
        if (c.growth) {
            test.setStatPrevious(window({10, 12, 11, 13}));
            test.setStatCurrent(window({20, 22, 21, 25, 24}));
        } else {
            test.setStatPrevious(window({5, 7, 6}));
            test.setStatCurrent(window({6, 5, 7.5}));
        }
        GrStat stats;
        stats.addTotExtMtb(c.ext);
        stats.addTotIntMtb(c.in);
        test.perform(1, stats);
        EXPECT_EQ(stats.getOutcome(1), c.outcome);
        // Performing the test empties the current window, so the next period starts with no
        // samples.
        EXPECT_EQ(test.getStatCurrent().getN(), 0);
    }
}

TEST(MtbTestTest, SamplesTheTotalBacterialLoad) {
    MtbTest test(0.05, 4, 2);
    GrStat stats;
    const double ext[] = {1.5, 2.0, 4.0, 8.0};
    const double in[] = {2.25, 0.0, 1.0, 3.0};
    for (int time = 1; time <= 3; time++) {
        // The addTot calls accumulate, so without the reset step 2 would sample 5.75 instead of 2.
        stats.reset();
        stats.addTotExtMtb(ext[time - 1]);
        stats.addTotIntMtb(in[time - 1]);
        test.update(time, 0, stats);
    }
    // Samples at steps 2 only so far: 2 + 0.
    EXPECT_EQ(test.getStatCurrent().getN(), 1);
    EXPECT_EQ(test.getStatCurrent().getMean(), 2.0);

    // At step 4 the window holds 2 and 11 and is tested against itself.
    stats.reset();
    stats.addTotExtMtb(ext[3]);
    stats.addTotIntMtb(in[3]);
    // The sample of step 4, 8 + 3 = 11, is taken before the test runs, which gives the mean (2 +
    // 11) / 2 = 6.5. The window has then become the previous one.
    test.update(4, 0, stats);
    EXPECT_EQ(test.getStatPrevious().getN(), 2);
    EXPECT_EQ(test.getStatPrevious().getMean(), 6.5);
    EXPECT_EQ(stats.getOutcome(0), GR_CONTAINMENT_UNCERTAIN);  // p = 1/2, Ext. 8 > Int. 3
}
