#pragma once

#include "model/agent.h"

// The common base of the three T cells (Tgam, Tcyt, Treg): their construction
// and their move. A T cell writes and reads exactly the "Agent" record.
class Tcell : public Agent {
public:
    Tcell();
    // Born at the given time step, dying of age at time + Tcell.maxAge.
    Tcell(int time, int row, int col);

    // The current state as the value of the cell's own enumeration
    // (TgamState, TcytState or TregState), so that other agents can read the
    // state of a T cell whose kind they know from getAgentType.
    virtual int getTcellState() const = 0;

protected:
    // The T-cell move: chemotaxis with Tcell.movementBonusFactor; leaving the
    // grid kills the cell; a full or caseated target keeps it in place; a
    // target holding one agent is entered with a probability that depends on
    // that agent's kind (Tcell.probMoveToMac, probMoveToMg, probMoveToTcell).
    void moveTcell(GrGrid& grid, bool useCCL2, bool useCCL5, bool useCXCL9);
};
