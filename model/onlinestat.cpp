/*
 * Folds samples in one by one: 2 then 4 gives mean 3, _m2 2.
 */
#include "model/onlinestat.h"

void OnlineStat::reset() {
    _n = 0;
    _mean = 0.0;
    _m2 = 0.0;
}

void OnlineStat::update(double x) {
    const double oldMean = _mean;
    _n++;
    _mean = oldMean + (x - oldMean) / _n;
    _m2 += (x - _mean) * (x - oldMean);
}
