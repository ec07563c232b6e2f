#pragma once

#include <iosfwd>

#include "model/agent.h"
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
    TcellDouble(AgentType type, int time, int row, int col, int state = 1)
        : Tcell(time, row, col), _type(type), _state(state) {}

    void setFlags(bool useCCL2, bool useCCL5, bool useCXCL9) {
        _useCCL2 = useCCL2;
        _useCCL5 = useCCL5;
        _useCXCL9 = useCXCL9;
    }

    void move(GrGrid& grid) override { moveTcell(grid, _useCCL2, _useCCL5, _useCXCL9); }
    void secrete(GrGrid&) override {}
    void computeNextState(int, GrGrid&, GrStat&) override {}
    void updateState() override {}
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

}  // namespace modeltest
