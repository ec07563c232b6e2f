#pragma once

#include <string>

#include "model/agenttypes.h"
#include "model/tcellkind.h"

// The regulatory T cell: down-regulates one agent in each compartment of its
// neighbourhood every step. It secretes nothing and ignores down-regulation.
class Treg : public TcellKind<Treg, TregState> {
public:
    static constexpr TregState DEAD = TREG_DEAD;
    static constexpr int STATE_COUNT = 2;

    // A cell about to be read from a saved state.
    Treg();
    // Born at the given time step, dying of age at time + Tcell.maxAge.
    Treg(int time, int row, int col, TregState state);

    void move(GrGrid& grid) override;
    void secrete(GrGrid&) override {}
    void deactivate(int) override {}
    AgentType getAgentType() const override { return TREG; }

    void decideLiving(int time, GrGrid& grid, GrStat& stats) { handleResting(time, grid, stats); }
    void handleResting(int time, GrGrid& grid, GrStat& stats);

    static const char* stateText(TregState state) {
        return state == TREG_RESTING ? "active" : "dead";
    }

    static const std::string _ClassName;
};
