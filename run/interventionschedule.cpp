/*
 * Takes the due overrides off the front of the sorted list as one batch and applies them between a
 * save and a load of the model in memory.
 */
#include "run/interventionschedule.h"

#include <memory>
#include <ostream>
#include <sstream>

#include "params/params.h"
#include "run/commandline.h"
#include "run/simulation.h"

bool InterventionSchedule::applyDue(Simulation& simulation, int time, std::ostream& err) {
    std::vector<std::string> due;
    while (isDue(time)) {
        // _next moves on before anything is applied, so a batch that fails is not tried again.
        due.push_back(_interventions[_next++]._assignment);
    }
    if (due.empty()) {
        return true;
    }
    // The parameters change between two steps: the windows read them under
    // the simulation's lock, the thread under its model lock.
    simulation.lock();
    simulation.lockModel();
    std::stringstream state;
    // Saved before the parameters change, so the state is written under the old values.
    simulation.saveState(state);
    Params& params = *Params::getInstance();
    const std::unique_ptr<ParamItfc> pBefore = params.copy();
    bool applied = CommandLine::applySets(due, err);
    const std::string refused = applied ? simulation.refusesParams(params) : "";
    if (!refused.empty()) {
        err << refused << std::endl;
        params.assign(*pBefore);
        applied = false;
    }
    // The load is skipped when the overrides were refused.
    applied = applied && simulation.loadState(state);
    simulation.unlockModel();
    simulation.unlock();
    if (!applied) {
        err << "The intervention at step " << time << " could not be applied." << std::endl;
    }
    return applied;
}
