#pragma once

#include "model/ttest.h"

// Watches the total bacterial load, extracellular plus intracellular. Growth
// with mostly intracellular bacteria, or no growth with mostly extracellular
// ones, is reported as uncertain.
class MtbTest : public TTest {
public:
    MtbTest(double alpha, int testPeriod, int samplePeriod);

    void evaluate(int slot, GrStat& stats, double v) override;
    void update(int time, int slot, GrStat& stats) override;
    OutcomeMethod getMethod() const override { return OUTCOME_MTB; }
};
