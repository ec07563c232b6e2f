/*
 * Keeps a period, the last written step and a loss count for each kind of output, and puts the
 * losses into words for a run's summary.
 */
#include "run/outputschedule.h"

#include <string>

OutputSchedule::OutputSchedule() {
    _period.fill(0);
    reset();
}

void OutputSchedule::reset() {
    // No step from 0 on equals -1, so even step 0 can come due again; periods and loss counts
    // stay.
    _written.fill(-1);
}

bool OutputSchedule::anyLost() const {
    for (int count : _lost) {
        if (count > 0) {
            return true;
        }
    }
    return false;
}

std::string OutputSchedule::lostText() const {
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    // A statistics file loses all its rows with the first; a movie is one
    // file however many frames it lost.
    if (_lost[ROW] > 0) {
        add("the statistics file");
    }
    for (Output output : {PICTURE, STATE}) {
        const int n = _lost[output];
        if (n > 0) {
            add(std::to_string(n) + (output == PICTURE ? " picture" : " state file") +
                (n == 1 ? "" : "s"));
        }
    }
    if (_lost[FRAME] > 0) {
        add("the movie");
    }
    return text;
}

std::vector<int> OutputSchedule::holdPeriods() const {
    std::vector<int> periods;
    for (Output output : {ROW, STATE, PICTURE}) {
        // A period below 0 asks only for the output at a run's end, so it gives no steps to hold
        // at.
        if (_period[output] > 0) {
            periods.push_back(_period[output]);
        }
    }
    return periods;
}
