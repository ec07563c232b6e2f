#pragma once

#include <string>

#include "model/agenttypes.h"
#include "model/regulatedtcell.h"

// The gamma T cell: secretes TNF, activates STAT1 in the phagocytes around it
// (the phagocytes count the active Tgam cells themselves) and drives infected
// phagocytes of its own compartment into Fas/FasL apoptosis.
class Tgam : public RegulatedTcell<Tgam, TgamState> {
public:
    static constexpr TgamState DEAD = TGAM_DEAD;
    static constexpr TgamState ACTIVE = TGAM_ACTIVE;
    static constexpr TgamState DOWN_REGULATED = TGAM_DOWN_REGULATED;
    static constexpr int STATE_COUNT = 3;
    static constexpr ParamDoubleType PARAM_D_TNF = PARAM_TGAM_D_TNF;
    static constexpr ParamIntType PARAM_MAX_TIME_REG = PARAM_TGAM_MAX_TIME_REG;

    // A cell about to be read from a saved state.
    Tgam();
    // Born at the given time step, dying of age at time + Tcell.maxAge.
    Tgam(int time, int row, int col, TgamState state);

    void move(GrGrid& grid) override;
    AgentType getAgentType() const override { return TGAM; }

    void handleActive(int time, GrGrid& grid, GrStat& stats);

    static const std::string _ClassName;
};
