/*
 * Runs the life of a microglial cell, which has a ramified state with rules of its own besides
 * those handled by the shared phagocyte code. A ramified cell secretes nothing; it turns resting
 * when the weighted TNF, CCL2 and CCL5 of its compartment reach a threshold, or infected by taking
 * one bacterium from its neighbourhood. In the other living states the base class decides and
 * stateAfter translates the outcome. Decisions are written to _nextState and judged from _state,
 * so code that needs the old state can still read it after the new one is set.
 */
#include "model/microglia.h"

#include <iostream>

#include "model/grgrid.h"
#include "model/grstat.h"
#include "model/serialization.h"
#include "params/params.h"

const std::string Mg::_ClassName = "Mg";

Mg::Mg() : _state(MG_DEAD), _nextState(MG_DEAD), _nextProliferationTime(0), _nrProliferations(0) {}

Mg::Mg(int birthTime, int row, int col, MgState state, double intMtb, bool NFkB, bool stat1)
    : Phagocyte(birthTime, birthTime + Params::getInstance()->getParam(PARAM_MG_MAX_AGE), row, col,
                intMtb, NFkB, stat1),
      _state(state),
      _nextState(state),
      _nextProliferationTime(0),
      _nrProliferations(0) {}

void Mg::move(GrGrid& grid) {
    movePhagocyte(grid, _MG_PARAMS, false);
}

void Mg::secrete(GrGrid& grid) {
    // A ramified cell is quiescent: it secretes nothing, whatever its NFkB.
    if (_state != MG_RAMIFIED) {
        secretePhagocyte(grid, _state == MG_RESTING, _state == MG_INFECTED, _MG_PARAMS);
    }
}

// Weighted sum of the three signals in one compartment, handed back in signal whether or not it
// suffices. Equality counts as reached: weights 0.5, 0.25 and 0.25 with amounts 2, 4 and 0 give 1
// + 1 + 0 = 2, which meets a threshold of 2.
bool Mg::MgReactivationThreshold(const GrGrid& grid, const GridCell& cell, double& signal) {
    const Params* pParams = Params::getInstance();
    signal = pParams->getParam(PARAM_GR_EFFECT_REC_TNF) * cell.getTNF(grid) +
             pParams->getParam(PARAM_GR_EFFECT_REC_CCL2) * cell.getCCL2(grid) +
             pParams->getParam(PARAM_GR_EFFECT_REC_CCL5) * cell.getCCL5(grid);
    return signal >= pParams->getParam(PARAM_MG_THRESHOLD_REACT);
}

// For callers that need only the answer, such as handleRamified.
bool Mg::MgReactivationThreshold(const GrGrid& grid, const GridCell& cell) {
    double signal = 0.0;
    return MgReactivationThreshold(grid, cell, signal);
}

void Mg::computeNextState(int time, GrGrid& grid, GrStat& stats) {
    // Age comes first: a cell that dies of it returns before the apoptosis test and is not counted
    // as a TNF death.
    if (dieOfAge(time, grid, _state == MG_ACTIVE)) {
        _nextState = MG_DEAD;
        return;
    }
    // Ramified cells are subject to TNF-induced apoptosis too.
    const double f = getTNFOccupancy(grid);
    const Params* pParams = Params::getInstance();
    if (tnfEventFires(f, pParams->getParam(PARAM_GR_THRESHOLD_APOPTOSIS_TNF),
                      pParams->getParam(PARAM_GR_K_APOPTOSIS))) {
        stats.incMgApoptosisTNF(_state);
        apoptosis(grid);
        return;
    }
    // Holds for ramified cells too: while down-regulated they neither wake nor pick up a
    // bacterium, and _nextState is not assigned.
    if (isStillDownRegulated(time, _MG_PARAMS)) {
        return;
    }
    // Uses the occupancy f measured before the apoptosis test, and runs before the switch so that
    // the handlers follow the NFkB update.
    updateNFkB(grid, f, _state == MG_CINFECTED || _state == MG_ACTIVE, _MG_PARAMS);

    switch (_state) {
        case MG_DEAD:
            _nextState = MG_DEAD;
            break;
        case MG_RAMIFIED:
            handleRamified(time, grid, stats);
            break;
        case MG_RESTING:
            handleResting(time, grid, stats);
            break;
        case MG_INFECTED:
            handleInfected(time, grid, stats);
            break;
        case MG_CINFECTED:
            handleChronicallyInfected(time, grid, stats);
            break;
        case MG_ACTIVE:
            handleActivated(time, grid, stats);
            break;
    }
}

void Mg::handleRamified(int, GrGrid& grid, GrStat&) {
    // Only the cell's own compartment counts for waking. The test comes before the search, so a
    // cell that wakes takes up no bacterium in this step.
    if (MgReactivationThreshold(grid, grid.getCell(_row, _col))) {
        _nextState = MG_RESTING;
        return;
    }
    // The first compartment of the neighbourhood, row by row, with a whole
    // bacterium infects the cell with exactly that one.
    for (int row = _row - 1; row <= _row + 1; row++) {
        // The block of 3 by 3 includes the cell's own compartment. Positions off the grid are
        // skipped, so a cell in a corner looks at 4 compartments.
        for (int col = _col - 1; col <= _col + 1; col++) {
            if (!GrGrid::isInside(row, col)) {
                continue;
            }
            GridCell& cell = grid.getCell(row, col);
            // An amount of 0.9 is passed over, while 2.5 becomes 1.5 and the cell holds 1.
            // Requiring a whole bacterium keeps the subtraction from going below 0.
            if (cell.getExtMtb() >= 1.0) {
                cell.setExtMtb(cell.getExtMtb() - 1.0);
                _intMtb = 1.0;
                _nextState = MG_INFECTED;
                // Leaves both loops, so no second compartment gives up a bacterium.
                return;
            }
        }
    }
    _nextState = MG_RAMIFIED;
}

void Mg::handleResting(int time, GrGrid& grid, GrStat& stats) {
    _nextState = stateAfter(handleRestingPhagocyte(time, grid, _MG_PARAMS));
    // The cell was resting on entry, so MG_ACTIVE can only come from an activation in this step.
    if (_nextState == MG_ACTIVE) {
        stats.incMgrActivationTNF();
    }
}

void Mg::handleInfected(int time, GrGrid& grid, GrStat& stats) {
    _nextState = stateAfter(handleInfectedPhagocyte(time, grid, _MG_PARAMS));
    if (_nextState == MG_ACTIVE) {
        stats.incMgiActivationTNF();
    }
}

void Mg::handleChronicallyInfected(int, GrGrid& grid, GrStat&) {
    _nextState = stateAfter(handleChronicallyInfectedPhagocyte(grid, _MG_PARAMS));
}

void Mg::handleActivated(int, GrGrid& grid, GrStat&) {
    handleActivatedPhagocyte(grid, _MG_PARAMS);
    _nextState = MG_ACTIVE;
}

// MG_RAMIFIED is never the result of an outcome of its own; it could only come back as the
// unchanged current state.
MgState Mg::stateAfter(Outcome outcome) const {
    switch (outcome) {
        case OUTCOME_INFECTED:
            return MG_INFECTED;
        case OUTCOME_CINFECTED:
            return MG_CINFECTED;
        case OUTCOME_ACTIVATED:
            return MG_ACTIVE;
        case OUTCOME_BURST:
            return MG_DEAD;
        case OUTCOME_UNCHANGED:
            break;
    }
    return _state;
}

void Mg::apoptosis(GrGrid& grid) {
    _nextState = MG_DEAD;
    // Reads _state, not _nextState, which is already dead at this point.
    releaseOnApoptosis(grid, _state == MG_INFECTED || _state == MG_CINFECTED);
}

void Mg::deactivate(int time) {
    // Ramified, chronically infected and dead cells are left alone.
    if (_state == MG_RESTING || _state == MG_INFECTED || _state == MG_ACTIVE) {
        deactivatePhagocyte(time);
    }
}

void Mg::print() const {
    // Indexed by the value of _state: a state added to MgState needs its text at the same
    // position.
    static const char* const STATE_TEXT[] = {
        "dead, ", "ramified, ", "resting, ", "infected, ", "chronically infected, ", "active, "};
    printPhagocyte(_ClassName, STATE_TEXT[_state]);
}

void Mg::serialize(std::ostream& out) const {
    Serialization::writeHeader(out, _ClassName);
    Phagocyte::serialize(out);
    out << _state << '\n' << _nextState << '\n';
    // deserialize() reads these two numbers after the states and before the footer, so the order
    // must match there.
    out << _nextProliferationTime << '\n' << _nrProliferations << '\n';
    Serialization::writeFooter(out, _ClassName);
}

bool Mg::deserialize(std::istream& in) {
    int state = 0;
    int nextState = 0;
    if (!Serialization::readHeader(in, _ClassName) || !Phagocyte::deserialize(in) ||
        !readStates(in, _ClassName, MG_ACTIVE, state, nextState)) {
        return false;
    }
    int nextProliferationTime = 0;
    int nrProliferations = 0;
    in >> nextProliferationTime >> nrProliferations;
    // Covers both numbers at once, since a failed extraction leaves the stream in a failed state.
    // The result is false whatever readFooter returns.
    if (!in) {
        Serialization::readFooter(in, _ClassName);
        return false;
    }
    if (!Serialization::checkRange(_ClassName, "_nrProliferations", nrProliferations, 0,
                                   Serialization::_MAX_COUNTER) ||
        !Serialization::readFooter(in, _ClassName)) {
        return false;
    }
    // Reached only when the whole record has been read and checked, so a failed read changes none
    // of these four fields.
    _state = static_cast<MgState>(state);
    _nextState = static_cast<MgState>(nextState);
    _nextProliferationTime = nextProliferationTime;
    _nrProliferations = nrProliferations;
    return true;
}
