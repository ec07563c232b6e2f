/*
 * Gives tests small concrete agents whose behaviour is limited to what a test sets up. Most
 * overrides do nothing, kill changes a member of the double and isDead reads it back, and the kind
 * passed to the constructor is what getAgentType returns. Moving is the exception for T cells and
 * phagocytes: their move forwards to the movement code of the base class, with chemokine flags or
 * kind parameters picked by the double. Using-declarations make base operations callable from a
 * test without going through a whole agent step.
 */
#pragma once

#include <iosfwd>

#include "model/agent.h"
#include "model/phagocyte.h"
#include "model/tcell.h"

// Test doubles: agents that report a chosen kind and record what was done to
// them. They expose the protected operations of their bases.
namespace modeltest {

class AgentDouble : public Agent {
public:
    AgentDouble() = default;
    AgentDouble(AgentType type, int row, int col) : Agent(0, 100, row, col), _type(type) {}

    using Agent::countKilling;
    using Agent::moveAgent;

    void move(GrGrid&) override {}
    void secrete(GrGrid&) override {}
    void computeNextState(int, GrGrid&, GrStat&) override {}
    void updateState() override {}
    // Sets the flag and nothing else; the grid is not told, so an agent killed this way stays
    // wherever the test put it.
    void kill() override { _dead = true; }
    void deactivate(int) override {}
    bool isDead() const override { return _dead; }
    void print() const override {}
    AgentType getAgentType() const override { return _type; }

private:
    AgentType _type = MAC;
    bool _dead = false;
};

// A T cell of a chosen kind and state whose move uses the given chemokines.
class TcellDouble : public Tcell {
public:
    TcellDouble() = default;
    // State 0 means dead, because isDead compares with it; the default of 1 gives a living cell.
    TcellDouble(AgentType type, int time, int row, int col, int state = 1)
        : Tcell(time, row, col), _type(type), _state(state) {}

    // Takes effect at the next move; until it is called, all three chemokines are used.
    void setFlags(bool useCCL2, bool useCCL5, bool useCXCL9) {
        _useCCL2 = useCCL2;
        _useCCL5 = useCCL5;
        _useCXCL9 = useCXCL9;
    }

    void move(GrGrid& grid) override { moveTcell(grid, _useCCL2, _useCCL5, _useCXCL9); }
    void secrete(GrGrid&) override {}
    void computeNextState(int, GrGrid&, GrStat&) override {}
    void updateState() override {}
    // Overwrites the chosen state, so getTcellState also returns 0 afterwards.
    void kill() override { _state = 0; }
    void deactivate(int) override {}
    bool isDead() const override { return _state == 0; }
    void print() const override {}
    AgentType getAgentType() const override { return _type; }
    int getTcellState() const override { return _state; }

private:
    AgentType _type = TGAM;
    int _state = 1;
    bool _useCCL2 = true;
    bool _useCCL5 = true;
    bool _useCXCL9 = true;
};

// A phagocyte of a chosen kind (MAC or MG) moving with that kind's parameters
// and, for MAC, the meninges rule.
class PhagocyteDouble : public Phagocyte {
public:
    PhagocyteDouble() = default;
    PhagocyteDouble(AgentType type, int row, int col, double intMtb = 0.0, bool NFkB = false,
                    bool stat1 = false)
        : Phagocyte(0, 1000, row, col, intMtb, NFkB, stat1), _type(type) {}

    // Any type other than MAC gets the MG parameters. The result is a reference to the base's own
    // set, not a copy.
    const KindParams& kind() const { return _type == MAC ? _MAC_PARAMS : _MG_PARAMS; }

    using Phagocyte::activate;
    using Phagocyte::deactivatePhagocyte;
    using Phagocyte::dieOfAge;
    using Phagocyte::handleActivatedPhagocyte;
    using Phagocyte::handleChronicallyInfectedPhagocyte;
    using Phagocyte::handleInfectedPhagocyte;
    using Phagocyte::handleRestingPhagocyte;
    using Phagocyte::isStillDownRegulated;
    using Phagocyte::releaseOnApoptosis;
    using Phagocyte::secretePhagocyte;
    using Phagocyte::updateNFkB;
    using Phagocyte::updateStat1;

    // Writes the base's flag directly, so a test can fix it without the conditions that updateNFkB
    // works with.
    void setNFkB(bool NFkB) { _NFkB = NFkB; }
    void setStat1(bool stat1) { _stat1 = stat1; }

    void move(GrGrid& grid) override { movePhagocyte(grid, kind(), _type == MAC); }
    void secrete(GrGrid&) override {}
    void computeNextState(int, GrGrid&, GrStat&) override {}
    void updateState() override {}
    void kill() override { _dead = true; }
    void deactivate(int) override {}
    bool isDead() const override { return _dead; }
    void print() const override {}
    AgentType getAgentType() const override { return _type; }
    // Reduces the state to 1 for alive and 0 for dead; the next state is the same value, so no
    // transition is ever pending.
    int getPhagocyteState() const override { return _dead ? 0 : 1; }
    int getPhagocyteNextState() const override { return getPhagocyteState(); }
    void apoptosis(GrGrid&) override {}

private:
    AgentType _type = MAC;
    bool _dead = false;
};

}  // namespace modeltest
