/*
 * Feeds the sum of extracellular and intracellular bacteria into the test window and turns the
 * resulting statistic into one of four outcomes for the slot.
 */
#include "model/mtbtest.h"

#include "model/grstat.h"

MtbTest::MtbTest(double alpha, int testPeriod, int samplePeriod)
    : TTest(alpha, testPeriod, samplePeriod, "OUTCOME_MTB") {}

void MtbTest::evaluate(int slot, GrStat& stats, double v) {
    const double p = oneSidedLess(v);
    const double ext = stats.getTotExtMtb();
    const double in = stats.getTotIntMtb();
    GrOutcome outcome;
    if (p < getAlpha()) {
        // Equal loads count as the certain outcome in both branches.
        outcome = ext >= in ? GR_DISSEMINATION : GR_DISSEMINATION_UNCERTAIN;
    } else {
        outcome = in >= ext ? GR_CONTAINMENT : GR_CONTAINMENT_UNCERTAIN;
    }
    stats.setOutcome(slot, outcome);
}

void MtbTest::update(int time, int slot, GrStat& stats) {
    TTest::update(time, slot, stats, stats.getTotExtMtb() + stats.getTotIntMtb());
}
