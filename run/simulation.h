#pragma once

#include <QRecursiveMutex>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <string>
#include <vector>

#include "model/grgrid.h"
#include "model/grsimulation.h"
#include "model/grstat.h"
#include "run/interventionschedule.h"

class ParamItfc;

// The simulation thread. It owns the working model and advances it step by
// step; after a step it copies what the windows show into a visible copy
// under _mutex and marks it modified: after every step, or, with
// setCopyOnRequest, only after the steps that someone waits for (see there). The run ends by itself
// on the time limit or on clearance, runs the final outcome test and emits stopConditionMet(); a
// step that leaves a field or a bacterial total non-finite ends it too (getFault() says why).
//
// Locks: _mutex guards the visible copy, the run settings and the stop flag;
// _modelMutex guards the working model during a step, a save, a load and a
// change of a model setting. A thread that needs both takes _mutex first.
class Simulation : public QThread {
    Q_OBJECT

public:
    Simulation();
    ~Simulation() override;

    void lock() const { _mutex.lock(); }
    void unlock() const { _mutex.unlock(); }
    // The model lock, for settings, output files and saves from other threads.
    void lockModel() const { _modelMutex.lock(); }
    void unlockModel() const { _modelMutex.unlock(); }

    // Callers hold lock().
    bool stopCondition() const;
    void update();
    int getTime() const { return _time; }
    GrSimulation& getSimulation() { return _sim; }
    const GrSimulation& getSimulation() const { return _sim; }
    const GrGrid& getGrid() const { return _grid; }
    const GrStat& getStats() const { return _stats; }
    const std::list<Mac>& getMacList() const { return _macList; }
    const std::list<Mg>& getMgList() const { return _mgList; }
    const std::list<Tgam>& getTgamList() const { return _tgamList; }
    const std::list<Tcyt>& getTcytList() const { return _tcytList; }
    const std::list<Treg>& getTregList() const { return _tregList; }
    bool getModified() const { return _modified; }
    // Why the run had to stop: a field or a bacterial total that is no longer
    // finite, named with the step and the likely cause. Empty while the model
    // is sound.
    const std::string& getFault() const { return _fault; }
    void setModified(bool modified) { _modified = modified; }
    // The processor time that the steps have taken so far, in nanoseconds,
    // over all runs of the thread; read from any thread without a lock.
    std::int64_t getCpuTime() const { return _cpuTime.load(std::memory_order_relaxed); }
    void setDelay(int delay) { _delay = delay; }
    void setTimeLimit(int timeLimit) { _timeLimit = timeLimit; }
    // Whether the run stops once every bacterium is gone (on by default).
    void setMtbClearance(bool mtbClearance) { _mtbClearance = mtbClearance; }
    // The first step of this run at which every bacterium was gone and the
    // TNF had faded (the clearance stop condition), or -1. A run that goes
    // on past clearance says when it came.
    int getClearedAt() const { return _clearedAt; }
    // Parameter overrides from given steps on; the thread applies each once
    // its step has been taken and written (see intervene()).
    void setInterventions(InterventionSchedule interventions) {
        _interventions = std::move(interventions);
    }
    const InterventionSchedule& getInterventions() const { return _interventions; }
    // Whether the visible copy holds the tissue (the grid and the agents) as
    // well as the time and the statistics. On by default, for the windows
    // and pictures that show it; a headless run without pictures turns it off
    // and saves copying the whole tissue every step. While off, getGrid() and
    // the agent lists keep what they held when it was turned off.
    void setCopiesTissue(bool copies) { _copiesTissue = copies; }
    // Output files are written from the visible copy, so a copy that is due
    // for output must not be replaced before the windows have taken it: after
    // a copy whose time step is a multiple of one of these periods (those
    // above 0), the thread waits until releaseCopy() or stop(). Empty (the
    // initial value): the thread never waits, and the windows show the steps
    // their ticks happen to find.
    void setHoldPeriods(const std::vector<int>& periods) { _holdPeriods = periods; }
    // The windows have taken the visible copy (and written its output).
    void releaseCopy() { _awaitingRelease = false; }
    // Copying the whole tissue after every step costs the run a good part of
    // its speed while a window shows at most a few dozen steps a second. With
    // this on, the thread copies a step only when the last copy has been
    // taken (setModified(false)), when the step is due for output
    // (setHoldPeriods) and when it ends the run; the working model runs ahead
    // in between. Off by default: every step is copied.
    void setCopyOnRequest(bool onRequest) { _copyOnRequest = onRequest; }
    // Brings the visible copy up to the working model when it lags behind,
    // for a window that holds lock() (a pause) and must show the step that a
    // save would write. Returns whether it copied.
    bool catchUp();
    bool isAwaitingRelease() const { return _awaitingRelease; }

    void stop();
    // One pass of the thread's loop: a step of the working model, then the
    // visible copy. Returns whether the run is to end (a stop was requested
    // or a stop condition holds).
    bool step();
    // The end of a run: when a stop condition holds, the final outcome test
    // and stopConditionMet().
    void finish();
    // Waits while a copy due for output has not been taken. Returns whether a
    // stop was requested meanwhile.
    bool waitUntilTaken();
    // Applies the interventions due at the working model's step; the caller
    // holds no lock. Returns false, with the reason on err, when one could
    // not be applied.
    bool intervene(std::ostream& err);
    // Why the working model cannot take the parameter set candidate between
    // two steps, in one sentence that names the parameter; empty when it can.
    // A set that changes GR.nrKillingsCaseation is refused while that would
    // change which compartments of the tissue count as caseated. The caller
    // holds lockModel().
    std::string refusesParams(const ParamItfc& candidate) const;
    void saveState(std::ostream& out) const;
    // Loads a saved state into the working model and shows it. A file that
    // is refused leaves the model as it was; the result says which.
    bool loadState(std::istream& in);
    // Builds the initial tissue anew from the random source as it stands now
    // (a new seed before the first step); the settings of the run stay.
    void restart();

signals:
    void stopConditionMet();
    // A copy due for output waits to be taken (see setHoldPeriods).
    void copyHeld();

protected:
    void run() override;

private:
    // Whether a run at that time with those statistics is over.
    bool stopConditionAt(int time, const GrStat& stats) const;
    // Whether those statistics say that every bacterium is gone.
    static bool isCleared(const GrStat& stats);
    // Points the compartments of the visible grid at the visible agents.
    void rebindAgents();
    static std::string findFault(const GrSimulation& sim);

    mutable QRecursiveMutex _mutex;
    mutable QRecursiveMutex _modelMutex;
    int _time;
    GrSimulation _sim;
    GrGrid _grid;
    int _delay;
    bool _modified;
    bool _stopFlag;
    std::atomic<std::int64_t> _cpuTime{0};
    std::list<Mac> _macList;
    std::list<Mg> _mgList;
    std::list<Tgam> _tgamList;
    std::list<Tcyt> _tcytList;
    std::list<Treg> _tregList;
    GrStat _stats;
    int _timeLimit;
    bool _mtbClearance;
    int _clearedAt = -1;
    InterventionSchedule _interventions;
    std::vector<int> _holdPeriods;
    bool _awaitingRelease = false;
    bool _copiesTissue = true;
    bool _copyOnRequest = false;
    std::string _fault;
};
