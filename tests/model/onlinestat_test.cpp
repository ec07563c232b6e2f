#include "model/onlinestat.h"

#include <gtest/gtest.h>

#include <vector>

TEST(OnlineStatTest, MeanAndSquaredDeviations) {
    struct Case {
        std::vector<double> samples;
        double mean;
        double m2;  // sum of squared deviations, by hand
    };
    const Case cases[] = {
        {{}, 0.0, 0.0},
        {{7.5}, 7.5, 0.0},
        {{1, 2, 3, 4}, 2.5, 5.0},       // 2.25 + 0.25 + 0.25 + 2.25
        {{2, 4, 6, 8, 10}, 6.0, 40.0},  // 16 + 4 + 0 + 4 + 16
        // Far from 0: deviations -6, -3, 3, 6 around 1e9 + 10, 36 + 9 + 9 + 36;
        // a sum of squares would lose them in the rounding of 1e18.
        {{1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16}, 1e9 + 10, 90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples.size());
        OnlineStat stat;
        for (double x : c.samples) {
            stat.update(x);
        }
        EXPECT_EQ(stat.getN(), static_cast<int>(c.samples.size()));
        EXPECT_DOUBLE_EQ(stat.getMean(), c.mean);
        EXPECT_NEAR(stat.getM2(), c.m2, 1e-9);
    }
}

TEST(OnlineStatTest, ResetAndRestore) {
    OnlineStat stat;
    stat.update(3);
    stat.update(5);
    stat.reset();
    EXPECT_EQ(stat.getN(), 0);
    EXPECT_EQ(stat.getMean(), 0.0);
    EXPECT_EQ(stat.getM2(), 0.0);

    // A window restored from its three values continues like the original.
    OnlineStat original;
    for (double x : {1.0, 2.0, 3.0}) {
        original.update(x);
    }
    OnlineStat restored;
    restored.setN(original.getN());
    restored.setMean(original.getMean());
    restored.setM2(original.getM2());
    original.update(4);
    restored.update(4);
    EXPECT_EQ(restored.getN(), 4);
    EXPECT_EQ(restored.getMean(), original.getMean());
    EXPECT_EQ(restored.getM2(), original.getM2());
    EXPECT_DOUBLE_EQ(restored.getM2(), 5.0);
}
