#pragma once

#include <iostream>

#include "model/grgrid.h"
#include "model/phagocyte.h"
#include "model/tcellkind.h"

// The effector T cells (Tgam, Tcyt): active or down-regulated by a Treg for
// a while, secreting TNF and acting on the phagocyte of their compartment.
// Besides what TcellKind asks, the kind provides
//   State ACTIVE, DOWN_REGULATED
//   ParamDoubleType PARAM_D_TNF        TNF secreted per step, molecules
//   ParamIntType PARAM_MAX_TIME_REG    steps a down-regulation lasts
//   void handleActive(time, grid, stat)
template <typename Kind, typename State>
class RegulatedTcell : public TcellKind<Kind, State> {
    using Base = TcellKind<Kind, State>;

public:
    int getDeactivationTime() const { return _deactivationTime; }

    // The time of the last down-regulation is never cleared, so a cell that
    // has been down-regulated once secretes no TNF for the rest of its life.
    void secrete(GrGrid& grid) override {
        if (_deactivationTime == -1) {
            grid.getCell(this->_row, this->_col)
                .incTNF(grid, Params::getInstance()->getParam(Kind::PARAM_D_TNF));
        }
    }

    // Down-regulation by a Treg, also of a cell that already is. A cell that
    // is dead or dies this step (killed by caseation earlier in the step, or
    // decided to die of age or apoptosis) stays dead.
    void deactivate(int time) override {
        if (this->_nextState == Kind::DEAD) {
            return;
        }
        this->_state = this->_nextState = Kind::DOWN_REGULATED;
        _deactivationTime = time;
    }

    void decideLiving(int time, GrGrid& grid, GrStat& stats) {
        if (this->_state == Kind::DOWN_REGULATED) {
            handleDownRegulated(time, grid, stats);
        } else {
            static_cast<Kind&>(*this).handleActive(time, grid, stats);
        }
    }

    void handleDownRegulated(int time, GrGrid&, GrStat&) {
        const int maxTimeReg = Params::getInstance()->getParam(Kind::PARAM_MAX_TIME_REG);
        this->_nextState =
            time - _deactivationTime < maxTimeReg ? Kind::DOWN_REGULATED : Kind::ACTIVE;
    }

    static const char* stateText(State state) {
        if (state == Kind::ACTIVE) {
            return "active";
        }
        return state == Kind::DOWN_REGULATED ? "down-regulated" : "dead";
    }

    void serializeMembers(std::ostream& out) const { out << _deactivationTime << '\n'; }

    // -1 (never down-regulated) or a time step a run reaches; anything else
    // would make the elapsed time of the down-regulation overflow.
    bool deserializeMembers(std::istream& in) {
        int deactivationTime = -1;
        in >> deactivationTime;
        if (in && !Serialization::checkRange(Kind::_ClassName, "_deactivationTime",
                                             deactivationTime, -1, Params::_MAX_TIME)) {
            return false;
        }
        _deactivationTime = deactivationTime;
        return true;
    }

protected:
    RegulatedTcell() : _deactivationTime(-1) {}
    RegulatedTcell(int time, int row, int col, State state)
        : Base(time, row, col, state), _deactivationTime(-1) {}

    // The phagocyte in the cell's compartment, a macrophage in either slot or
    // else a microglial cell; null if there is none or it dies this step (the
    // dead state is 0 in every enumeration).
    Phagocyte* getLivingPhagocyte(GrGrid& grid) const {
        const GridCell& cell = grid.getCell(this->_row, this->_col);
        Agent* pFound = nullptr;
        for (AgentType type : {MAC, MG}) {
            for (int slot = 0; slot < 2 && pFound == nullptr; slot++) {
                Agent* pAgent = cell.getAgent(slot);
                if (pAgent != nullptr && pAgent->getAgentType() == type) {
                    pFound = pAgent;
                }
            }
        }
        // Only macrophages and microglial cells report these two kinds.
        Phagocyte* pPhagocyte = static_cast<Phagocyte*>(pFound);
        return pPhagocyte != nullptr && pPhagocyte->getPhagocyteNextState() != 0 ? pPhagocyte
                                                                                 : nullptr;
    }

    static bool isInfected(const Phagocyte& phagocyte) {
        return hasState(phagocyte, MAC_INFECTED, MG_INFECTED);
    }
    static bool isChronicallyInfected(const Phagocyte& phagocyte) {
        return hasState(phagocyte, MAC_CINFECTED, MG_CINFECTED);
    }

    int _deactivationTime;

private:
    static bool hasState(const Phagocyte& phagocyte, MacState macState, MgState mgState) {
        const int state = phagocyte.getAgentType() == MAC ? static_cast<int>(macState)
                                                          : static_cast<int>(mgState);
        return phagocyte.getPhagocyteState() == state;
    }
};
