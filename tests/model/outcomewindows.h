#pragma once

#include <initializer_list>

#include "model/onlinestat.h"

// A test window holding the given samples, in order.
inline OnlineStat window(std::initializer_list<double> samples) {
    OnlineStat stat;
    for (double x : samples) {
        stat.update(x);
    }
    return stat;
}
