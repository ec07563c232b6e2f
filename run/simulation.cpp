#include "run/simulation.h"

#include <QMutexLocker>
#include <cmath>
#include <ctime>
#include <ostream>
#include <sstream>
#include <unordered_map>

#include "params/params.h"

namespace {

// Ten times the spacing of doubles at 1: TNF below this counts as gone.
constexpr double kClearedTnf = 2.220446049250313e-15;

// The processor time of the calling thread in nanoseconds.
std::int64_t threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

Simulation::Simulation()
    : _time(0),
      _delay(0),
      _modified(false),
      _stopFlag(false),
      _timeLimit(28800),
      _mtbClearance(true) {
    _sim.init();
    _sim.setAreaThreshold(0.5);
    update();
}

Simulation::~Simulation() = default;

bool Simulation::stopCondition() const {
    return stopConditionAt(_time, _stats);
}

bool Simulation::stopConditionAt(int time, const GrStat& stats) const {
    if ((_timeLimit >= 0 && time >= _timeLimit) || time >= Params::_MAX_TIME) {
        return true;
    }
    return _mtbClearance && isCleared(stats);
}

bool Simulation::isCleared(const GrStat& stats) {
    return stats.getTotExtMtb() == 0 && stats.getTotIntMtb() == 0 &&
           stats.getTotTNF() < kClearedTnf;
}

bool Simulation::intervene(std::ostream& err) {
    QMutexLocker locker(&_mutex);
    if (!_interventions.isDue(_sim.getTime())) {
        return true;
    }
    // The state read back under the new values is the step the windows have
    // seen already: nothing new to take, and no file due for it again.
    const bool modified = _modified;
    const bool applied = _interventions.applyDue(*this, _sim.getTime(), err);
    _modified = modified;
    return applied;
}

std::string Simulation::refusesParams(const ParamItfc& candidate) const {
    const int caseation = candidate.getParam(PARAM_GR_NR_KILLINGS_CASEATION);
    const int changes = _sim.getGrid().countCaseationChanges(caseation);
    if (changes == 0) {
        return std::string();
    }
    std::ostringstream why;
    why << "GR.nrKillingsCaseation cannot change to " << caseation
        << " while the run is under way: " << changes
        << (changes == 1 ? " compartment of the tissue would change whether it counts"
                         : " compartments of the tissue would change whether they count")
        << " as caseated. Set it in the parameter file before the run starts.";
    return why.str();
}

void Simulation::update() {
    _modified = true;
    _time = _sim.getTime();
    _stats = _sim.getStats();
    if (!_copiesTissue) {
        return;
    }
    _grid = _sim.getGrid();
    _macList = _sim.getMacList();
    _mgList = _sim.getMgList();
    _tgamList = _sim.getTgamList();
    _tcytList = _sim.getTcytList();
    _tregList = _sim.getTregList();
    rebindAgents();
}

void Simulation::rebindAgents() {
    // The copied compartments still point at the working model's agents,
    // which the next step moves, changes and deletes while the windows read
    // the visible copy. Point them at the visible agents instead: the lists
    // were copied in order, so the n-th agent of a working list is the n-th
    // of its copy.
    std::unordered_map<const Agent*, Agent*> visible;
    const auto pair = [&visible](const auto& working, auto& copy) {
        auto it = copy.begin();
        for (const auto& agent : working) {
            visible[&agent] = &*it++;
        }
    };
    pair(_sim.getMacList(), _macList);
    pair(_sim.getMgList(), _mgList);
    pair(_sim.getTgamList(), _tgamList);
    pair(_sim.getTcytList(), _tcytList);
    pair(_sim.getTregList(), _tregList);
    const auto find = [&visible](Agent* pAgent) -> Agent* {
        if (!pAgent) {
            return nullptr;
        }
        const auto it = visible.find(pAgent);
        return it == visible.end() ? nullptr : it->second;
    };
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            GridCell& cell = _grid.getCell(row, col);
            if (cell.getNumberOfAgents() > 0) {
                cell.setSlots(find(cell.getAgent(0)), find(cell.getAgent(1)));
            }
        }
    }
}

void Simulation::stop() {
    QMutexLocker locker(&_mutex);
    _stopFlag = true;
}

void Simulation::saveState(std::ostream& out) const {
    QMutexLocker locker(&_modelMutex);
    _sim.serialize(out);
}

bool Simulation::loadState(std::istream& in) {
    QMutexLocker lockerVisible(&_mutex);
    QMutexLocker lockerModel(&_modelMutex);
    _stopFlag = false;
    // The loaded state replaces the copy the thread was held for; the windows
    // show the loaded one anew.
    _awaitingRelease = false;
    const bool loaded = _sim.deserialize(in);
    if (loaded) {
        _fault.clear();
    }
    update();
    return loaded;
}

void Simulation::restart() {
    QMutexLocker lockerVisible(&_mutex);
    QMutexLocker lockerModel(&_modelMutex);
    _stopFlag = false;
    _awaitingRelease = false;
    _fault.clear();
    _clearedAt = -1;
    _sim.restart();
    update();
}

void Simulation::run() {
    _mutex.lock();
    bool stopNow = stopCondition();
    _mutex.unlock();

    // Each start is a new thread with a clock of its own.
    const std::int64_t cpuBefore = _cpuTime.load() - threadCpuTime();
    // Interventions due at the step the run starts from hold from its first
    // step; one that cannot be applied ends the run as a fault does.
    auto intervenes = [this] {
        std::ostringstream reason;
        if (intervene(reason)) {
            return true;
        }
        QMutexLocker locker(&_mutex);
        _fault = reason.str();
        while (!_fault.empty() && _fault.back() == '\n') {
            _fault.pop_back();
        }
        return false;
    };
    if (!stopNow && !intervenes()) {
        stopNow = true;
    }
    // At least one step once the loop is entered, even after an early stop().
    while (!stopNow) {
        stopNow = step();
        _cpuTime.store(cpuBefore + threadCpuTime(), std::memory_order_relaxed);
        // The delay is a run setting: read it under the lock, then sleep with
        // no lock held. Without a delay there is no sleep: the lock is free
        // for the windows while the next step is computed, and a sleep of 0
        // still costs a trip through the scheduler every step.
        _mutex.lock();
        const int delay = _delay;
        _mutex.unlock();
        if (delay > 0) {
            msleep(delay);
        }
        // Also after the last step: its output is written before the end.
        if (waitUntilTaken()) {
            stopNow = true;
        }
        // After the step's files, as in a run saved there and resumed.
        if (!stopNow && !intervenes()) {
            stopNow = true;
        }
    }
    finish();
}

bool Simulation::step() {
    _modelMutex.lock();
    _sim.solve();
    std::string fault = findFault(_sim);
    _modelMutex.unlock();

    QMutexLocker locker(&_mutex);
    _fault = std::move(fault);
    // Only this thread changes the working model while _mutex is held: the
    // others take _mutex before _modelMutex.
    const int time = _sim.getTime();
    bool held = false;
    for (int period : _holdPeriods) {
        held = held || (period > 0 && time % period == 0);
    }
    if (_clearedAt < 0 && isCleared(_sim.getStats())) {
        _clearedAt = time;
    }
    const bool stopNow = _stopFlag || !_fault.empty() || stopConditionAt(time, _sim.getStats());
    if (!_copyOnRequest || !_modified || held || stopNow) {
        update();
    }
    if (held) {
        _awaitingRelease = true;
        // The windows take a held copy at once rather than at their next tick.
        emit copyHeld();
    }
    return stopNow;
}

bool Simulation::catchUp() {
    QMutexLocker lockerVisible(&_mutex);
    QMutexLocker lockerModel(&_modelMutex);
    if (_time == _sim.getTime()) {
        return false;
    }
    update();
    return true;
}

// The totals of a step sum every compartment and every phagocyte, so a NaN
// or an infinity anywhere in a field or among the bacteria shows in them.
std::string Simulation::findFault(const GrSimulation& sim) {
    const GrStat& stats = sim.getStats();
    const Params* p = Params::getInstance();
    struct Quantity {
        const char* what;
        double total;
        ParamDoubleType diffusivity;  // fields only
    };
    const Quantity quantities[] = {
        {"the TNF field", stats.getTotTNF(), PARAM_GR_DIFFUSIVITY_TNF},
        {"the chemokine field", stats.getTotCCL2(), PARAM_GR_DIFFUSIVITY_CHEMOKINES},
        {"the extracellular bacteria", stats.getTotExtMtb(), PARAM_DOUBLE_COUNT},
        {"the intracellular bacteria", stats.getTotIntMtb(), PARAM_DOUBLE_COUNT},
    };
    for (const Quantity& q : quantities) {
        if (std::isfinite(q.total)) {
            continue;
        }
        std::ostringstream message;
        message << "Stopped at step " << sim.getTime() << ": the total of " << q.what << " is "
                << q.total << "; likely cause: ";
        if (q.diffusivity == PARAM_DOUBLE_COUNT) {
            message << "Mtb growth (growthRateExtMtb " << p->getParam(PARAM_MTB_GROWTH_RATE_EXT_MTB)
                    << ", growthRateIntMtb " << p->getParam(PARAM_MTB_GROWTH_RATE_INT_MTB)
                    << ", growthExtMtbBound " << p->getParam(PARAM_MTB_GROWTH_EXT_MTB_BOUND)
                    << ") faster than the phagocytes can hold it.";
        } else if (p->getParam(q.diffusivity) > Params::maxStableDiffusivity()) {
            message << "GR/@" << Params::_nodeRealInfo[q.diffusivity]._name << " = "
                    << p->getParam(q.diffusivity) << " cm^2/s is above "
                    << Params::maxStableDiffusivity()
                    << " cm^2/s, the limit of the explicit diffusion.";
        } else {
            message << "secretion rates too large for the field.";
        }
        return message.str();
    }
    return std::string();
}

bool Simulation::waitUntilTaken() {
    for (;;) {
        {
            QMutexLocker locker(&_mutex);
            if (!_awaitingRelease) {
                return false;
            }
            if (_stopFlag) {
                return true;
            }
        }
        msleep(1);
    }
}

void Simulation::finish() {
    QMutexLocker locker(&_mutex);
    if (!_fault.empty()) {
        // A model that went non-finite ends the run as a stop condition does;
        // it has no outcome left to test.
        emit stopConditionMet();
        return;
    }
    if (stopCondition()) {
        {
            QMutexLocker modelLocker(&_modelMutex);
            _sim.performT_Test();
        }
        update();
        emit stopConditionMet();
    }
}
