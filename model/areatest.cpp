/*
 * Feeds the granuloma area to the t-test base class and turns a test value into dissemination when
 * p is below alpha, otherwise containment.
 */
#include "model/areatest.h"

#include "model/grstat.h"

AreaTest::AreaTest(double alpha, int testPeriod, int samplePeriod)
    : TTest(alpha, testPeriod, samplePeriod, "OUTCOME_AREA") {}

void AreaTest::evaluate(int slot, GrStat& stats, double v) {
    const double p = oneSidedLess(v);
    stats.setOutcome(slot, p < getAlpha() ? GR_DISSEMINATION : GR_CONTAINMENT);
}

void AreaTest::update(int time, int slot, GrStat& stats) {
    TTest::update(time, slot, stats, static_cast<double>(stats.getArea()));
}
