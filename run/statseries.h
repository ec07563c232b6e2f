#pragma once

#include <cstddef>
#include <string>
#include <vector>

class GrStat;

// The time series of a run that the live plots show: for a few statistics
// (named after their columns of the statistics file) one point per step the
// windows have seen. A long run is thinned so that a series never holds more
// than a fixed number of points: the kept points stay true values of the run
// at least `stride` steps apart, and the latest step is always the last point.
class StatSeries {
public:
    struct Point {
        int time;  // time step, 10 minutes each
        double value;
    };

    explicit StatSeries(std::size_t maxPoints = 2000);

    // The column names of the plotted statistics, in series order.
    static const std::vector<std::string>& names();
    // The series index of a column name, or -1.
    static int indexOf(const std::string& name);

    // Adds the statistics of the given step. A step not later than the last
    // one adds nothing (the windows may see one step twice); a step before
    // the first one starts the series again (a new run or an earlier state).
    // Returns whether a point was added.
    bool append(int time, const GrStat& stats);
    void clear();

    std::size_t count() const { return _points.size(); }
    const std::vector<Point>& points(std::size_t series) const { return _points[series]; }
    // The smallest gap in steps between two kept points (the last excepted).
    int stride() const { return _stride; }
    std::size_t maxPoints() const { return _maxPoints; }
    bool empty() const { return _points.front().empty(); }

private:
    void thin();

    std::size_t _maxPoints;
    int _stride;
    std::vector<std::vector<Point>> _points;
};
