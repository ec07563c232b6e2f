#include "model/ttest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "model/areatest.h"
#include "model/grstat.h"
#include "outcomewindows.h"

// Expected values from an independent computation with mpmath at 50 digits:
// Welch's s = m2 / (N - 1) / N, v and t as the test defines them, and the t
// distribution function as 1/2 of the regularized incomplete beta function
// I_{v/(v+t^2)}(v/2, 1/2) for t < 0 (1 minus it for t > 0).
TEST(TTestTest, WelchStatisticsAndPValues) {
    struct Case {
        OnlineStat previous;
        OnlineStat current;
        double v, t, less, more, two;
    };
    const Case cases[] = {
        // s1 = 5/3/4, s2 = 10/5; v = 2.41667^2 / (0.41667^2/5 + 2^2/6) - 2.
        {window({1, 2, 3, 4}), window({2, 4, 6, 8, 10}), 6.3267326732673245, -2.2514363231593691,
         0.031524344221390252, 0.96847565577860975, 0.063048688442780504},
        {window({10, 12, 11, 13}), window({20, 22, 21, 25, 24}), 8.3164076236022158,
         -9.6468991487098376, 4.2358878365281955e-6, 0.99999576411216347, 8.4717756730563911e-6},
        {window({5, 7, 6}), window({6, 5, 7.5}), 5.6118811881188044, -0.1796053020267749,
         0.43188518139972818, 0.56811481860027182, 0.86377036279945636},
        // Reversed roles: t changes sign, the one-sided p-values swap.
        {window({2, 4, 6, 8, 10}), window({1, 2, 3, 4}), 6.3267326732673245, 2.2514363231593691,
         0.96847565577860975, 0.031524344221390252, 0.063048688442780504},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        AreaTest test(0.05, 10, 1);
        test.setStatPrevious(c.previous);
        test.setStatCurrent(c.current);
        const double v = test.degreesOfFreedom();
        EXPECT_NEAR(v, c.v, 1e-12);
        EXPECT_NEAR(test.tStat(), c.t, 1e-12);
        EXPECT_NEAR(test.oneSidedLess(v), c.less, 1e-12 * c.less + 1e-15);
        EXPECT_NEAR(test.oneSidedMore(v), c.more, 1e-12);
        EXPECT_NEAR(test.twoSided(v), c.two, 1e-12 * c.two + 1e-15);
    }
}

TEST(TTestTest, WindowsWithoutVariance) {
    // Different means: t is infinite and v, negative (0 / e^2 - 2), is
    // replaced by 10 e; growth is then certain.
    AreaTest grows(0.05, 10, 1);
    grows.setStatPrevious(window({5, 5, 5}));
    grows.setStatCurrent(window({7, 7, 7}));
    const double v = grows.degreesOfFreedom();
    EXPECT_EQ(v, 2.220446049250313e-15);
    EXPECT_EQ(grows.tStat(), -INFINITY);
    EXPECT_EQ(grows.oneSidedLess(v), 0.0);
    EXPECT_EQ(grows.oneSidedMore(v), 1.0);
    EXPECT_EQ(grows.twoSided(v), 0.0);

    // Equal means: t = 0 / 0 is no evidence either way, p-values as for t = 0.
    AreaTest flat(0.05, 10, 1);
    flat.setStatPrevious(window({5, 5, 5}));
    flat.setStatCurrent(window({5, 5}));
    EXPECT_TRUE(std::isnan(flat.tStat()));
    EXPECT_EQ(flat.oneSidedLess(flat.degreesOfFreedom()), 0.5);
    EXPECT_EQ(flat.oneSidedMore(flat.degreesOfFreedom()), 0.5);
    EXPECT_EQ(flat.twoSided(flat.degreesOfFreedom()), 1.0);
    GrStat stats;
    stats.addTotExtMtb(1);
    flat.perform(0, stats);
    EXPECT_EQ(stats.getOutcome(0), GR_CONTAINMENT);
}

TEST(TTestTest, PerformWithoutOrWithOneSample) {
    GrStat stats;
    stats.addTotIntMtb(2);
    AreaTest test(0.05, 10, 1);
    test.perform(1, stats);
    EXPECT_EQ(stats.getOutcome(1), GR_NONE);
    EXPECT_EQ(test.getStatPrevious().getN(), 0);

    // At the end of a run the window may hold a single sample: its variance is
    // 0 / 0, and the test decides as for an undefined t.
    test.setStatCurrent(window({12}));
    test.perform(1, stats);
    EXPECT_EQ(stats.getOutcome(1), GR_CONTAINMENT);
    EXPECT_EQ(stats.getOutcome(0), GR_NONE);
    EXPECT_EQ(test.getStatPrevious().getN(), 1);
    EXPECT_EQ(test.getStatPrevious().getMean(), 12.0);
    EXPECT_EQ(test.getStatCurrent().getN(), 0);
}
