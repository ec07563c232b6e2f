#pragma once

#include <string>

#include "model/onlinestat.h"

class GrStat;

// The quantity an outcome test watches.
enum OutcomeMethod { OUTCOME_AREA = 0, OUTCOME_MTB = 1, OUTCOME_NONE = 2 };

// An outcome test: samples one quantity every sample period and, every test
// period, compares the mean of the current window with that of the previous
// window by a one-sided two-sample t-test with unequal variances (Welch). The
// verdict goes into one outcome slot of the statistics.
class TTest {
public:
    TTest(double alpha, int testPeriod, int samplePeriod, const std::string& name);

    // Decides the verdict of slot from the p-value with v degrees of freedom.
    virtual void evaluate(int slot, GrStat& stats, double v) = 0;
    virtual ~TTest() = default;
    // Called at the end of every time step with the current time.
    virtual void update(int time, int slot, GrStat& stats) = 0;
    virtual OutcomeMethod getMethod() const = 0;

    // Tests the current window against the previous one, then starts a new
    // window. With no bacteria left the slot reads clearance and the windows
    // stay, so that the next test compares longer windows.
    void perform(int slot, GrStat& stats);

    double degreesOfFreedom() const;
    double tStat() const;
    // p-values from Student's t distribution with v degrees of freedom. A
    // small oneSidedLess means the current window's mean is larger: growth.
    double oneSidedLess(double v) const;
    double oneSidedMore(double v) const;
    double twoSided(double v) const;

    double getAlpha() const { return _alpha; }
    void setAlpha(double alpha) { _alpha = alpha; }
    int getTestPeriod() const { return _testPeriod; }
    void setTestPeriod(int testPeriod) { _testPeriod = testPeriod; }
    int getSamplePeriod() const { return _samplePeriod; }
    void setSamplePeriod(int samplePeriod) { _samplePeriod = samplePeriod; }
    const std::string& getName() const { return _name; }

    // The two windows, for saving and restoring a run exactly.
    const OnlineStat& getStatPrevious() const { return _statPrevious; }
    const OnlineStat& getStatCurrent() const { return _statCurrent; }
    void setStatPrevious(const OnlineStat& stat) { _statPrevious = stat; }
    void setStatCurrent(const OnlineStat& stat) { _statCurrent = stat; }

protected:
    // Takes sample x when time is a multiple of the sample period and tests
    // when it is a multiple of the test period and the window holds at least
    // two samples. A period that is not positive never comes due.
    void update(int time, int slot, GrStat& stats, double x);

private:
    // Student's t distribution function; an undefined t (0 / 0: two windows
    // without variance and with equal means) is no evidence either way and
    // counts as t = 0, so F = 1/2.
    static double studentsT(double t, double v);

    OnlineStat _statPrevious;
    OnlineStat _statCurrent;
    double _alpha;
    int _testPeriod;
    int _samplePeriod;
    std::string _name;
};
