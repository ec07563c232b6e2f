#include "run/stopsignals.h"

#include <csignal>

namespace {

// A signal handler can only leave a mark: the signal that came.
volatile std::sig_atomic_t g_received = 0;

void remember(int signal) {
    g_received = signal;
}

}  // namespace

StopSignals::StopSignals() {
    g_received = 0;
    for (int i = 0; i < 2; i++) {
        struct sigaction action {};
        action.sa_handler = remember;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls go on: the run ends between steps.
        action.sa_flags = SA_RESTART;
        if (sigaction(kSignals[i], nullptr, &_old[i]) == 0 && _old[i].sa_handler != SIG_IGN) {
            _caught[i] = sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
}

StopSignals::~StopSignals() {
    restore();
}

void StopSignals::restore() {
    for (int i = 0; i < 2; i++) {
        if (_caught[i]) {
            sigaction(kSignals[i], &_old[i], nullptr);
            _caught[i] = false;
        }
    }
}

int StopSignals::received() {
    return g_received;
}

void StopSignals::endBySignal() {
    restore();
    if (g_received != 0) {
        std::raise(g_received);
    }
}
