#pragma once

// Running mean and sum of squared deviations of a stream of samples
// (Welford's method), so that a test window needs no stored samples.
class OnlineStat {
public:
    OnlineStat() = default;
    OnlineStat(const OnlineStat&) = default;
    OnlineStat& operator=(const OnlineStat&) = default;
    virtual ~OnlineStat() = default;

    void reset();
    void update(double x);

    int getN() const { return _n; }
    double getMean() const { return _mean; }
    // Sum of squared deviations from the mean; the sample variance is
    // getM2() / (getN() - 1).
    double getM2() const { return _m2; }

    // For restoring a saved window.
    void setN(int n) { _n = n; }
    void setMean(double mean) { _mean = mean; }
    void setM2(double m2) { _m2 = m2; }

private:
    int _n = 0;
    double _mean = 0.0;
    double _m2 = 0.0;
};
