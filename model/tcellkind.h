#pragma once

#include <iostream>
#include <string>

#include "model/grstat.h"
#include "model/serialization.h"
#include "model/tcell.h"
#include "params/params.h"

// What the three T cells (Tgam, Tcyt, Treg) do alike: a current and a next
// state of the kind's own enumeration, the two-phase decision that starts
// with death of age and TNF-induced apoptosis, the dead state, the printed
// line and the saved record. The kind (Kind, deriving from this class)
// provides:
//   State DEAD, int STATE_COUNT        its enumeration (dead is 0, values 0 to
//                                      STATE_COUNT - 1)
//   std::string _ClassName             its record name, also printed
//   const char* stateText(State)       the state as printed
//   void decideLiving(time, grid, stat) the rest of the decision of a living cell
// and may hide serializeMembers / deserializeMembers to save members of its
// own after the two states.
template <typename Kind, typename State>
class TcellKind : public Tcell {
public:
    State getState() const { return _state; }
    State getNextState() const { return _nextState; }
    int getTcellState() const override { return _state; }

    void computeNextState(int time, GrGrid& grid, GrStat& stats) override {
        const Params* pParams = Params::getInstance();
        if (time >= _deathTime) {
            _nextState = Kind::DEAD;
            return;
        }
        if (tnfEventFires(getTNFOccupancy(grid),
                          pParams->getParam(PARAM_GR_THRESHOLD_APOPTOSIS_TNF),
                          pParams->getParam(PARAM_GR_K_APOPTOSIS))) {
            stats.incTcellApoptosisTNF();
            _nextState = Kind::DEAD;
            return;
        }
        if (_state == Kind::DEAD) {
            _nextState = Kind::DEAD;
        } else {
            self().decideLiving(time, grid, stats);
        }
    }

    void updateState() override { _state = _nextState; }
    void kill() override { _state = _nextState = Kind::DEAD; }
    bool isDead() const override { return _state == Kind::DEAD; }

    void print() const override {
        std::cout << Kind::_ClassName << " - " << _birthTime << " - " << Kind::stateText(_state)
                  << std::endl;
    }

    // The kind's record: the "Agent" record, the two states, then the kind's
    // own members.
    void serialize(std::ostream& out) const override {
        Serialization::writeHeader(out, Kind::_ClassName);
        Tcell::serialize(out);
        out << _state << '\n' << _nextState << '\n';
        self().serializeMembers(out);
        Serialization::writeFooter(out, Kind::_ClassName);
    }

    // A state outside the enumeration is refused: a saved state is outside
    // input, and a state no branch handles would leave the cell undecided.
    bool deserialize(std::istream& in) override {
        if (!Serialization::readHeader(in, Kind::_ClassName) || !Tcell::deserialize(in)) {
            return false;
        }
        State state = Kind::DEAD;
        State nextState = Kind::DEAD;
        if (!readState(in, "_state", state) || !readState(in, "_nextState", nextState) ||
            !self().deserializeMembers(in) || !Serialization::readFooter(in, Kind::_ClassName)) {
            return false;
        }
        _state = state;
        _nextState = nextState;
        return true;
    }

protected:
    TcellKind() : _state(Kind::DEAD), _nextState(Kind::DEAD) {}
    TcellKind(int time, int row, int col, State state)
        : Tcell(time, row, col), _state(state), _nextState(state) {}

    void serializeMembers(std::ostream&) const {}
    bool deserializeMembers(std::istream&) { return true; }

    State _state;
    State _nextState;

private:
    Kind& self() { return static_cast<Kind&>(*this); }
    const Kind& self() const { return static_cast<const Kind&>(*this); }

    // A value that does not parse leaves the stream failed; the footer check
    // that follows then reports it.
    static bool readState(std::istream& in, const char* member, State& state) {
        int value = 0;
        in >> value;
        if (in && (value < 0 || value >= Kind::STATE_COUNT)) {
            Serialization::reportBadValue(Kind::_ClassName, member, value,
                                          "0 to " + std::to_string(Kind::STATE_COUNT - 1));
            return false;
        }
        state = static_cast<State>(value);
        return true;
    }
};
