#include "run/outputschedule.h"

OutputSchedule::OutputSchedule() {
    _period.fill(0);
    reset();
}

void OutputSchedule::reset() {
    _written.fill(-1);
}

std::vector<int> OutputSchedule::holdPeriods() const {
    std::vector<int> periods;
    for (Output output : {ROW, STATE, PICTURE}) {
        if (_period[output] > 0) {
            periods.push_back(_period[output]);
        }
    }
    return periods;
}
