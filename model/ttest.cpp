#include "model/ttest.h"

#include <boost/math/distributions/students_t.hpp>
#include <cmath>

#include "model/grstat.h"

namespace {

// The model throws no exceptions: a value outside the distribution's domain
// gives NaN, which is never below alpha.
using QuietPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;

constexpr double kEpsilon = 2.220446049250313e-16;

bool isDue(int time, int period) {
    return period > 0 && time % period == 0;
}

// Squared standard error of a window's mean: sample variance / n.
double squaredError(const OnlineStat& stat) {
    const double n = stat.getN();
    return stat.getM2() / (n - 1.0) / n;
}

}  // namespace

TTest::TTest(double alpha, int testPeriod, int samplePeriod, const std::string& name)
    : _alpha(alpha), _testPeriod(testPeriod), _samplePeriod(samplePeriod), _name(name) {}

void TTest::update(int time, int slot, GrStat& stats, double x) {
    if (isDue(time, _samplePeriod)) {
        _statCurrent.update(x);
    }
    if (isDue(time, _testPeriod) && _statCurrent.getN() > 1) {
        perform(slot, stats);
    }
}

void TTest::perform(int slot, GrStat& stats) {
    if (_statCurrent.getN() == 0) {
        return;
    }
    // The first test compares the window with itself.
    if (_statPrevious.getN() == 0) {
        _statPrevious = _statCurrent;
    }
    if (stats.getTotExtMtb() + stats.getTotIntMtb() == 0.0) {
        stats.setOutcome(slot, GR_CLEARANCE);
        return;
    }
    evaluate(slot, stats, degreesOfFreedom());
    _statPrevious = _statCurrent;
    _statCurrent.reset();
}

// Welch's approximation in its form with n + 1 and - 2:
// v = (s1 + s2)^2 / ((s1 + e)^2 / (N1 + 1) + (s2 + e)^2 / (N2 + 1)) - 2,
// with e keeping the denominator positive for windows without variance. A
// negative v becomes 10 e so that the distribution is always defined.
double TTest::degreesOfFreedom() const {
    const double s1 = squaredError(_statPrevious);
    const double s2 = squaredError(_statCurrent);
    const double n1 = _statPrevious.getN();
    const double n2 = _statCurrent.getN();
    const double v = (s1 + s2) * (s1 + s2) /
                         ((s1 + kEpsilon) * (s1 + kEpsilon) / (n1 + 1.0) +
                          (s2 + kEpsilon) * (s2 + kEpsilon) / (n2 + 1.0)) -
                     2.0;
    return v < 0.0 ? 10.0 * kEpsilon : v;
}

double TTest::tStat() const {
    return (_statPrevious.getMean() - _statCurrent.getMean()) /
           std::sqrt(squaredError(_statPrevious) + squaredError(_statCurrent));
}

double TTest::studentsT(double t, double v) {
    if (std::isnan(t)) {
        return 0.5;
    }
    const boost::math::students_t_distribution<double, QuietPolicy> distribution(v);
    return boost::math::cdf(distribution, t);
}

double TTest::oneSidedLess(double v) const {
    return studentsT(tStat(), v);
}

double TTest::oneSidedMore(double v) const {
    return studentsT(-tStat(), v);
}

double TTest::twoSided(double v) const {
    return 2.0 * studentsT(-std::fabs(tStat()), v);
}
