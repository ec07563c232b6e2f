#pragma once

#include "model/ttest.h"

// Watches the granuloma area: a significantly larger area than in the
// previous window is dissemination.
class AreaTest : public TTest {
public:
    AreaTest(double alpha, int testPeriod, int samplePeriod);

    void evaluate(int slot, GrStat& stats, double v) override;
    void update(int time, int slot, GrStat& stats) override;
    OutcomeMethod getMethod() const override { return OUTCOME_AREA; }
};
