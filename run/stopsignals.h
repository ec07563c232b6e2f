#pragma once

#include <signal.h>

// SIGINT (Ctrl+C) and SIGTERM (kill, a batch system's time limit), held back
// while a run writes a file that is whole only once it is finished (a movie).
// The run asks received() between steps, finishes that file, and then ends by
// the same signal through endBySignal(), as it would have ended at once
// without it. A signal that was ignored when the run began stays ignored.
class StopSignals {
public:
    StopSignals();
    // Restores what the signals did before.
    ~StopSignals();

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that came, or 0.
    static int received();
    // Ends the process by the signal that came, with what it did before the run.
    void endBySignal();

private:
    void restore();

    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    struct sigaction _old[2];
    bool _caught[2] = {false, false};
};
