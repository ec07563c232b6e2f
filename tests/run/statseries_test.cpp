#include "run/statseries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/grstat.h"
#include "model/statcolumns.h"
#include "run/snapshot.h"

namespace {

// A statistics record whose plotted values are known functions of the step:
// t extracellular bacteria, 2t intracellular, t mod 7 macrophages resting and
// t mod 5 caseated compartments.
GrStat statsAt(int t) {
    GrStat stats;
    stats.addTotExtMtb(t);
    stats.addTotIntMtb(2.0 * t);
    for (int i = 0; i < t % 7; i++) {
        stats.updateMacStatistics(MAC_RESTING);
    }
    for (int i = 0; i < t % 5; i++) {
        stats.incNrCaseated();
    }
    return stats;
}

double expected(const std::string& name, int t) {
    if (name == "Ext. Mtb.") return t;
    if (name == "Int. Mtb.") return 2.0 * t;
    if (name == "Mr") return t % 7;
    if (name == "NrCaseated") return t % 5;
    return 0;
}

// Every point of every series is the value of its own step.
void expectTrueValues(const StatSeries& series) {
    for (std::size_t i = 0; i < series.count(); i++) {
        const std::string& name = StatSeries::names()[i];
        for (const StatSeries::Point& p : series.points(i)) {
            ASSERT_EQ(p.value, expected(name, p.time)) << name << " at step " << p.time;
        }
    }
}

}  // namespace

// The series are statistics-file columns, so a plot can be checked against
// the file of the same run.
TEST(StatSeriesTest, SeriesAreNamedAfterStatisticsColumns) {
    for (const std::string& name : StatSeries::names()) {
        EXPECT_NE(StatColumns::find(name), nullptr) << name;
    }
    StatSeries series;
    EXPECT_EQ(series.count(), StatSeries::names().size());
    EXPECT_EQ(StatSeries::indexOf("Mr"), 2);
    EXPECT_EQ(StatSeries::indexOf("Md"), -1);
}

TEST(StatSeriesTest, ShortRunKeepsEveryStepSeenOnce) {
    StatSeries series(100);
    // Steps as ticks find them: some twice, some skipped.
    for (int t : {0, 1, 1, 2, 4, 5, 5, 9}) {
        series.append(t, statsAt(t));
    }
    for (std::size_t i = 0; i < series.count(); i++) {
        std::vector<int> times;
        for (const StatSeries::Point& p : series.points(i)) {
            times.push_back(p.time);
        }
        EXPECT_EQ(times, (std::vector<int>{0, 1, 2, 4, 5, 9})) << StatSeries::names()[i];
    }
    expectTrueValues(series);
    EXPECT_EQ(series.stride(), 1);
}

TEST(StatSeriesTest, EarlierStepStartsAgain) {
    StatSeries series(100);
    for (int t = 500; t < 520; t++) {
        series.append(t, statsAt(t));
    }
    EXPECT_FALSE(series.append(510, statsAt(510)));
    EXPECT_TRUE(series.append(3, statsAt(3)));
    ASSERT_EQ(series.points(0).size(), 1u);
    EXPECT_EQ(series.points(0).front().time, 3);
    series.clear();
    EXPECT_TRUE(series.empty());
}

// 200 days of steps into series of at most 100 points: the points stay true
// values in order, at least a stride apart, from the first step to the last.
TEST(StatSeriesTest, LongRunIsThinnedToTrueValues) {
    StatSeries series(100);
    const int steps = 28800;
    for (int t = 1; t <= steps; t++) {
        series.append(t, statsAt(t));
        ASSERT_LE(series.points(0).size(), 100u) << "at step " << t;
        ASSERT_EQ(series.points(0).back().time, t) << "the latest step is not shown";
    }
    expectTrueValues(series);
    const std::vector<StatSeries::Point>& points = series.points(0);
    EXPECT_EQ(points.front().time, 1);
    EXPECT_GE(points.size(), 50u);
    EXPECT_GT(series.stride(), 1);
    for (std::size_t i = 1; i + 1 < points.size(); i++) {
        EXPECT_GE(points[i].time - points[i - 1].time, series.stride()) << "point " << i;
    }
    // Evenly spread: no gap wider than four strides.
    for (std::size_t i = 1; i < points.size(); i++) {
        EXPECT_LE(points[i].time - points[i - 1].time, 4 * series.stride()) << "point " << i;
    }
}
