#include "run/statseries.h"

#include <algorithm>

#include "model/grstat.h"

namespace {

struct Column {
    const char* name;
    double (*value)(const GrStat&);
};

// The plotted statistics: bacteria, macrophages and microglia by state, T
// cells by kind, the granuloma area, the caseated compartments and the
// bacteria held in caseum (extracellular, not replicating).
const Column kColumns[] = {
    {"Ext. Mtb.", [](const GrStat& s) { return s.getTotExtMtb(); }},
    {"Int. Mtb.", [](const GrStat& s) { return s.getTotIntMtb(); }},
    {"Mr", [](const GrStat& s) { return double(s.getNrMacResting()); }},
    {"Mi", [](const GrStat& s) { return double(s.getNrMacInfected()); }},
    {"Mci", [](const GrStat& s) { return double(s.getNrMacCInfected()); }},
    {"Ma", [](const GrStat& s) { return double(s.getNrMacActive()); }},
    {"Mg,ram", [](const GrStat& s) { return double(s.getNrMgRamified()); }},
    {"Mg,r", [](const GrStat& s) { return double(s.getNrMgResting()); }},
    {"Mg,i", [](const GrStat& s) { return double(s.getNrMgInfected()); }},
    {"Mg,ci", [](const GrStat& s) { return double(s.getNrMgCInfected()); }},
    {"Mg,a", [](const GrStat& s) { return double(s.getNrMgActive()); }},
    {"Tgam", [](const GrStat& s) { return double(s.getNrTgam()); }},
    {"Tcyt", [](const GrStat& s) { return double(s.getNrTcyt()); }},
    {"Treg", [](const GrStat& s) { return double(s.getNrTreg()); }},
    {"AreaTNF", [](const GrStat& s) { return double(s.getArea()); }},
    {"NrCaseated", [](const GrStat& s) { return double(s.getNrCaseated()); }},
    {"NonRepl Ext. Mtb.", [](const GrStat& s) { return s.getTotNonRepExtMtb(); }},
};
constexpr std::size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

}  // namespace

StatSeries::StatSeries(std::size_t maxPoints)
    : _maxPoints(std::max<std::size_t>(maxPoints, 4)), _stride(1), _points(kColumnCount) {}

const std::vector<std::string>& StatSeries::names() {
    static const std::vector<std::string> result = [] {
        std::vector<std::string> list;
        for (const Column& column : kColumns) {
            list.emplace_back(column.name);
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
        const Point point{time, kColumns[i].value(stats)};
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
