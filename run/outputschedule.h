#pragma once

#include <array>
#include <string>
#include <vector>

// Which files of a run are due at a step: a statistics row, a saved state, a
// picture and a movie frame, each every so many steps, each written at most
// once for a step. Both run loops ask it, the headless runner after every
// step and the desktop program's main window for every copy it takes, so the
// two write the same rows of the same run.
//
// A period above 0 makes its output due at the multiples of the period while
// the run goes on; any period other than 0 asks for the output of the step
// the run ends at (or, for the movie, starts from) as well.
class OutputSchedule {
public:
    enum Output { ROW, STATE, PICTURE, FRAME, OUTPUT_COUNT };

    OutputSchedule();

    void setPeriod(Output output, int period) { _period[output] = period; }
    int period(Output output) const { return _period[output]; }

    // Due at this step of a run that goes on: a multiple of its period, not
    // written yet for this step.
    bool isDue(Output output, int time) const {
        return isTimeForAction(_period[output], time) && _written[output] != time;
    }
    // Due at the end (or start) of a run: asked for and not written yet for
    // this step.
    bool isDueAtEnd(Output output, int time) const {
        return _period[output] != 0 && _written[output] != time;
    }
    void markWritten(Output output, int time) { _written[output] = time; }
    bool isWritten(Output output, int time) const { return _written[output] == time; }
    // Nothing counts as written: a loaded state's step is written again.
    void reset();

    // A file that was due could not be written (its message has gone to
    // the user already). A run that lost a file it was asked for has failed.
    void markLost(Output output) { _lost[output]++; }
    int lost(Output output) const { return _lost[output]; }
    bool anyLost() const;
    // What was lost, for a run's summary: "2 pictures, 1 state file, the
    // statistics file, the movie"; empty when nothing was.
    std::string lostText() const;

    // The periods above 0 of the files (not the movie), after whose steps
    // the simulation thread waits until the window has written them.
    std::vector<int> holdPeriods() const;

    // Whether output with this period falls on this step: never for a period
    // of 0 or less, else at its multiples.
    static bool isTimeForAction(int period, int time) { return period > 0 && time % period == 0; }

private:
    std::array<int, OUTPUT_COUNT> _period;
    std::array<int, OUTPUT_COUNT> _written;
    std::array<int, OUTPUT_COUNT> _lost{};
};
