/*
 * Runs the life of a macrophage on top of the shared phagocyte code. computeNextState checks death
 * by age, then TNF-induced apoptosis, then down-regulation; a cell that passes all three updates
 * its NFkB and goes to the handler of its state. The handlers let the base class decide and
 * translate its outcome into a MacState. Decisions go into _nextState while _state stays as it was
 * until updateState().
 */
#include "model/macrophage.h"

#include <iostream>

#include "model/grgrid.h"
#include "model/grstat.h"
#include "model/serialization.h"
#include "params/params.h"

const std::string Mac::_ClassName = "Mac";

Mac::Mac() : _state(MAC_DEAD), _nextState(MAC_DEAD) {}

// Both states start equal, so an updateState() before the first decision changes nothing.
Mac::Mac(int birthTime, int row, int col, MacState state, double intMtb, bool NFkB, bool stat1)
    : Phagocyte(birthTime, birthTime + Params::getInstance()->getParam(PARAM_MAC_MAX_AGE), row, col,
                intMtb, NFkB, stat1),
      _state(state),
      _nextState(state) {}

void Mac::move(GrGrid& grid) {
    movePhagocyte(grid, _MAC_PARAMS, true);
}

void Mac::secrete(GrGrid& grid) {
    // At most one of the two flags is true; chronically infected and active cells pass false for
    // both.
    secretePhagocyte(grid, _state == MAC_RESTING, _state == MAC_INFECTED, _MAC_PARAMS);
}

void Mac::computeNextState(int time, GrGrid& grid, GrStat& stats) {
    if (dieOfAge(time, grid, _state == MAC_ACTIVE)) {
        _nextState = MAC_DEAD;
        return;
    }
    const double f = getTNFOccupancy(grid);
    const Params* pParams = Params::getInstance();
    if (tnfEventFires(f, pParams->getParam(PARAM_GR_THRESHOLD_APOPTOSIS_TNF),
                      pParams->getParam(PARAM_GR_K_APOPTOSIS))) {
        // _state still holds the state the cell dies in, so the death is counted under that one.
        stats.incMacApoptosisTNF(_state);
        apoptosis(grid);
        return;
    }
    // _nextState is not assigned on this path: it keeps its value, which equals _state once
    // updateState() has run.
    if (isStillDownRegulated(time, _MAC_PARAMS)) {
        return;
    }
    updateNFkB(grid, f, _state == MAC_CINFECTED || _state == MAC_ACTIVE, _MAC_PARAMS);

    switch (_state) {
        case MAC_DEAD:
            _nextState = MAC_DEAD;
            break;
        case MAC_RESTING:
            handleResting(time, grid, stats);
            break;
        case MAC_INFECTED:
            handleInfected(time, grid, stats);
            break;
        case MAC_CINFECTED:
            handleChronicallyInfected(time, grid, stats);
            break;
        case MAC_ACTIVE:
            handleActivated(time, grid, stats);
            break;
    }
}

void Mac::handleResting(int time, GrGrid& grid, GrStat& stats) {
    _nextState = stateAfter(handleRestingPhagocyte(time, grid, _MAC_PARAMS));
    // The cell was resting on entry and an unchanged outcome returns that state, so MAC_ACTIVE
    // here means a new activation, counted once.
    if (_nextState == MAC_ACTIVE) {
        stats.incMrActivationTNF();
    }
}

void Mac::handleInfected(int time, GrGrid& grid, GrStat& stats) {
    _nextState = stateAfter(handleInfectedPhagocyte(time, grid, _MAC_PARAMS));
    if (_nextState == MAC_ACTIVE) {
        stats.incMiActivationTNF();
    }
}

void Mac::handleChronicallyInfected(int, GrGrid& grid, GrStat&) {
    _nextState = stateAfter(handleChronicallyInfectedPhagocyte(grid, _MAC_PARAMS));
}

void Mac::handleActivated(int, GrGrid& grid, GrStat&) {
    handleActivatedPhagocyte(grid, _MAC_PARAMS);
    // An active cell never returns to resting through its handler; the checks before the switch,
    // or kill(), end this state.
    _nextState = MAC_ACTIVE;
}

// Bursting means death; an unchanged outcome leaves the switch and yields the current state.
MacState Mac::stateAfter(Outcome outcome) const {
    switch (outcome) {
        case OUTCOME_INFECTED:
            return MAC_INFECTED;
        case OUTCOME_CINFECTED:
            return MAC_CINFECTED;
        case OUTCOME_ACTIVATED:
            return MAC_ACTIVE;
        case OUTCOME_BURST:
            return MAC_DEAD;
        case OUTCOME_UNCHANGED:
            break;
    }
    return _state;
}

void Mac::apoptosis(GrGrid& grid) {
    _nextState = MAC_DEAD;
    // The flag is taken from _state, which setting _nextState to dead has not touched, so an
    // infected cell still counts as infected here.
    releaseOnApoptosis(grid, _state == MAC_INFECTED || _state == MAC_CINFECTED);
}

void Mac::deactivate(int time) {
    // Dead and chronically infected cells ignore the call.
    if (_state == MAC_RESTING || _state == MAC_INFECTED || _state == MAC_ACTIVE) {
        deactivatePhagocyte(time);
    }
}

void Mac::print() const {
    // Indexed by the value of _state, so the texts must stand in the order of the MacState values.
    static const char* const STATE_TEXT[] = {"dead, ", "resting, ", "infected, ",
                                             "chronically infected, ", "active, "};
    printPhagocyte(_ClassName, STATE_TEXT[_state]);
}

void Mac::serialize(std::ostream& out) const {
    Serialization::writeHeader(out, _ClassName);
    Phagocyte::serialize(out);
    out << _state << '\n' << _nextState << '\n';
    Serialization::writeFooter(out, _ClassName);
}

// Reads the parts in the order serialize() writes them. The states go through locals and are taken
// over only after the footer has been read, so a failed read leaves both as they were.
bool Mac::deserialize(std::istream& in) {
    int state = 0;
    int nextState = 0;
    if (!Serialization::readHeader(in, _ClassName) || !Phagocyte::deserialize(in) ||
        !readStates(in, _ClassName, MAC_ACTIVE, state, nextState) ||
        !Serialization::readFooter(in, _ClassName)) {
        return false;
    }
    _state = static_cast<MacState>(state);
    _nextState = static_cast<MacState>(nextState);
    return true;
}
