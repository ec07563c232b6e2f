#pragma once

#include <iosfwd>

class CommandLine;

// The headless batch runner: runs the model as the scripting mode does, but
// without windows. Every step is seen, so periodic output is never missed.
// Progress goes to standard error while it runs on a terminal; a summary of
// the end goes to standard output.
class BatchRunner {
public:
    explicit BatchRunner(const CommandLine& commandLine) : _commandLine(commandLine) {}

    // Returns the exit status.
    int run(std::ostream& out, std::ostream& err, bool showProgress);

    // Whether output with this period is due at this step while the run goes
    // on: never for a period of 0 or less, else at its multiples.
    static bool isTimeForAction(int period, int time) { return period > 0 && time % period == 0; }

private:
    const CommandLine& _commandLine;
};
