#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/agent.h"
#include "model/grgrid.h"
#include "model/grstat.h"
#include "model/phagocyte.h"
#include "model/rand.h"
#include "modeltest.h"

// A small world for the T-cell tests: one grid, the statistics, parameters
// from the complete fixture file (with changes) and a seeded g_Rand.
namespace tcelltest {

inline constexpr uint32_t SEED = 20260214;

class TcellTest : public ::testing::Test {
protected:
    void SetUp() override { setUpWith({}); }

    // Parameters with the given changes and a freshly seeded g_Rand.
    void setUpWith(const std::vector<modeltest::ParamChange>& changes) {
        ASSERT_EQ(modeltest::loadParams(changes), "");
        g_Rand.setSeed(SEED);
        _reference.setSeed(SEED);
    }

    GridCell& cell(int row, int col) { return _pGrid->getCell(row, col); }

    // Places the agent at its own row and column.
    void place(Agent& agent) {
        ASSERT_TRUE(cell(agent.getRow(), agent.getCol()).addAgent(&agent))
            << "at " << agent.getRow() << "," << agent.getCol();
    }

    // TNF amount giving receptor occupancy 1/2: x = KD1 * 4.816e12, so
    // f = x / (x + x), exactly.
    void setHalfTNFOccupancy(int row, int col) {
        _pGrid->tnf(row + 1, col + 1) = Params::getInstance()->getParam(PARAM_GR_KD1) * 4.816e12;
    }

    // Whether g_Rand has made exactly the given numbers of real and integer
    // draws since the test seeded it.
    ::testing::AssertionResult drew(int reals, int ints) {
        for (int i = 0; i < reals; i++) {
            _reference.getReal();
        }
        for (int i = 0; i < ints; i++) {
            _reference.getInt(0, 8);
        }
        return modeltest::sameNextDraws(_reference);
    }

    std::string statsText() const {
        std::ostringstream out;
        _stats.serialize(out);
        return out.str();
    }

    std::unique_ptr<GrGrid> _pGrid = std::make_unique<GrGrid>();
    GrStat _stats;
    Rand _reference{SEED};
};

// An agent of a chosen kind that writes its name into a shared log when a
// Treg reaches it.
class LoggingAgent : public Agent {
public:
    LoggingAgent(AgentType type, int row, int col, std::string name, std::vector<std::string>* pLog)
        : Agent(0, 1000, row, col), _type(type), _name(std::move(name)), _pLog(pLog) {}

    void move(GrGrid&) override {}
    void secrete(GrGrid&) override {}
    void computeNextState(int, GrGrid&, GrStat&) override {}
    void updateState() override {}
    void kill() override {}
    void deactivate(int time) override { _pLog->push_back(_name + "@" + std::to_string(time)); }
    bool isDead() const override { return false; }
    void print() const override {}
    AgentType getAgentType() const override { return _type; }

private:
    AgentType _type;
    std::string _name;
    std::vector<std::string>* _pLog;
};

// A macrophage or microglial cell in a chosen state, as the T cells see it.
// Its apoptosis does what Mac::apoptosis and Mg::apoptosis do and is counted.
class PhagocyteStub : public Phagocyte {
public:
    PhagocyteStub(AgentType type, int state, int row, int col, double intMtb = 0.0)
        : Phagocyte(0, 1000, row, col, intMtb, false, false),
          _type(type),
          _state(state),
          _nextState(state) {}

    void setNextState(int state) { _nextState = state; }
    int getApoptoses() const { return _apoptoses; }

    int getPhagocyteState() const override { return _state; }
    int getPhagocyteNextState() const override { return _nextState; }
    void apoptosis(GrGrid& grid) override {
        _apoptoses++;
        _nextState = 0;
        const bool infected = _type == MAC ? (_state == MAC_INFECTED || _state == MAC_CINFECTED)
                                           : (_state == MG_INFECTED || _state == MG_CINFECTED);
        if (infected) {
            disperseMtb(grid, 0.5);
            _intMtb = 0.0;
        }
    }

    void move(GrGrid&) override {}
    void secrete(GrGrid&) override {}
    void computeNextState(int, GrGrid&, GrStat&) override {}
    void updateState() override { _state = _nextState; }
    void kill() override { _state = _nextState = 0; }
    void deactivate(int) override {}
    bool isDead() const override { return _state == 0; }
    void print() const override {}
    AgentType getAgentType() const override { return _type; }

private:
    AgentType _type;
    int _state;
    int _nextState;
    int _apoptoses = 0;
};

// Extracellular bacteria summed over the whole grid.
inline double totalExtMtb(const GrGrid& grid) {
    double total = 0.0;
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            total += grid.getCell(row, col).getExtMtb();
        }
    }
    return total;
}

}  // namespace tcelltest
