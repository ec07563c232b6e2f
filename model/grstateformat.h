#pragma once

#include <iosfwd>

#include "model/onlinestat.h"
#include "model/ttest.h"

class GrSimulation;
class Rand;

// The saved-state format of the model: the plain record from "GrSimulation"
// to its footer (time, thresholds, diffusion method, grid, the five agent
// lists, statistics, random generator), then the resume record ("GrResume"),
// which keeps what the plain record loses (the slot order of compartments
// with two agents, the order of the source and caseation lists, the windows
// of both outcome tests) so that a loaded run continues exactly.
//
// A state file is untrusted input: every count, position and value is
// checked while reading, into a fresh model that replaces the working one
// only when the whole file was read. A refused file is reported on standard
// error, one line naming the record and the value, and leaves the model as
// it was.
class GrStateFormat {
public:
    static void write(const GrSimulation& sim, std::ostream& out);
    // Whether the whole state was read into sim.
    static bool read(GrSimulation& sim, std::istream& in);

private:
    // The windows of an outcome test, as the resume record keeps them.
    struct TestWindows {
        int method = OUTCOME_NONE;
        OnlineStat previous;
        OnlineStat current;
    };

    static bool readState(GrSimulation& sim, std::istream& in, Rand* pRand);
    static bool readResume(GrSimulation& sim, std::istream& in, TestWindows windows[2]);
    // Whether the saved statistics describe the saved agents and grid.
    static bool statisticsAgree(const GrSimulation& sim);
    static bool nothingFollows(std::istream& in);
    static void writeResume(const GrSimulation& sim, std::ostream& out);
    static void adopt(GrSimulation& sim, GrSimulation& fresh, const Rand& rand,
                      const TestWindows windows[2]);
};
