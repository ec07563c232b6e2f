#pragma once

#include <string>

#include "model/agenttypes.h"
#include "model/regulatedtcell.h"

// The cytotoxic T cell: secretes TNF and kills infected and chronically
// infected phagocytes of its own compartment, a chronically infected one
// either cleanly or releasing half of its bacteria.
class Tcyt : public RegulatedTcell<Tcyt, TcytState> {
public:
    static constexpr TcytState DEAD = TCYT_DEAD;
    static constexpr TcytState ACTIVE = TCYT_ACTIVE;
    static constexpr TcytState DOWN_REGULATED = TCYT_DOWN_REGULATED;
    static constexpr int STATE_COUNT = 3;
    static constexpr ParamDoubleType PARAM_D_TNF = PARAM_TCYT_D_TNF;
    static constexpr ParamIntType PARAM_MAX_TIME_REG = PARAM_TCYT_MAX_TIME_REG;

    // A cell about to be read from a saved state.
    Tcyt();
    // Born at the given time step, dying of age at time + Tcell.maxAge.
    Tcyt(int time, int row, int col, TcytState state);

    void move(GrGrid& grid) override;
    AgentType getAgentType() const override { return TCYT; }

    void handleActive(int time, GrGrid& grid, GrStat& stats);

    static const std::string _ClassName;
};
