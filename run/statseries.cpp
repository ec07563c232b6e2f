#include "run/statseries.h"

#include <algorithm>

#include "model/grstat.h"
#include "model/statcolumns.h"

namespace {

// The plotted statistics: bacteria, macrophages and microglia by state, T
// cells by kind, the granuloma area, the caseated compartments and the
// bacteria held in caseum (extracellular, not replicating).
const char* const kNames[] = {
    "Ext. Mtb.",
    "Int. Mtb.",
    "Mr",
    "Mi",
    "Mci",
    "Ma",
    "Mg,ram",
    "Mg,r",
    "Mg,i",
    "Mg,ci",
    "Mg,a",
    "Tgam",
    "Tcyt",
    "Treg",
    "AreaTNF",
    "NrCaseated",
    "NonRepl Ext. Mtb.",
};
constexpr std::size_t kColumnCount = sizeof(kNames) / sizeof(kNames[0]);

// Their columns of the statistics file.
const std::vector<const StatColumns::Column*>& columns() {
    static const std::vector<const StatColumns::Column*> result = [] {
        std::vector<const StatColumns::Column*> list;
        for (const char* name : kNames) {
            list.push_back(StatColumns::find(name));
        }
        return list;
    }();
    return result;
}

}  // namespace

StatSeries::StatSeries(std::size_t maxPoints)
    : _maxPoints(std::max<std::size_t>(maxPoints, 4)), _stride(1), _points(kColumnCount) {}

const std::vector<std::string>& StatSeries::names() {
    static const std::vector<std::string> result = [] {
        std::vector<std::string> list;
        for (const char* name : kNames) {
            list.emplace_back(name);
        }
        return list;
    }();
    return result;
}

int StatSeries::indexOf(const std::string& name) {
    const std::vector<std::string>& list = names();
    const auto at = std::find(list.begin(), list.end(), name);
    return at == list.end() ? -1 : int(at - list.begin());
}

void StatSeries::clear() {
    for (std::vector<Point>& series : _points) {
        series.clear();
    }
    _stride = 1;
}

bool StatSeries::append(int time, const GrStat& stats) {
    const std::vector<Point>& first = _points.front();
    if (!first.empty()) {
        if (time < first.front().time) {
            clear();
        } else if (time <= first.back().time) {
            return false;
        }
    }
    // The last point stands in for the latest step only until a step at
    // least `stride` after the point before it arrives; then it stays.
    const std::size_t n = first.size();
    const bool replaceLast = n >= 2 && first[n - 1].time - first[n - 2].time < _stride;
    for (std::size_t i = 0; i < kColumnCount; i++) {
        const Point point{time, columns()[i]->value(stats)};
        if (replaceLast) {
            _points[i].back() = point;
        } else {
            _points[i].push_back(point);
        }
    }
    if (_points.front().size() > _maxPoints) {
        thin();
    }
    return true;
}

// Keeps every second point (the first and the last always) and doubles the
// stride, so a series of a 200-day run stays as long as one of a few days.
void StatSeries::thin() {
    for (std::vector<Point>& series : _points) {
        const Point last = series.back();
        std::size_t kept = 0;
        for (std::size_t i = 0; i + 1 < series.size(); i += 2) {
            series[kept++] = series[i];
        }
        series.resize(kept);
        series.push_back(last);
    }
    _stride *= 2;
}
