#pragma once

#include <iosfwd>
#include <string>

#include "model/agenttypes.h"
#include "model/phagocyte.h"

// The macrophage, the main effector and host cell of the model. A resting
// macrophage takes up and kills a few extracellular bacteria or is infected by
// them; an infected one becomes chronically infected and finally bursts; with
// NFkB and STAT1 it becomes active, kills bacteria around it and lives a
// shorter life. Macrophages in the meninges never leave them.
class Mac : public Phagocyte {
public:
    // Before reading a saved state: dead.
    Mac();
    // Born at time step birthTime, dying of age at birthTime + Mac.maxAge.
    Mac(int birthTime, int row, int col, MacState state, double intMtb, bool NFkB, bool stat1);

    void move(GrGrid& grid) override;
    void secrete(GrGrid& grid) override;
    void computeNextState(int time, GrGrid& grid, GrStat& stats) override;
    void updateState() override { _state = _nextState; }
    void kill() override { _state = _nextState = MAC_DEAD; }
    void deactivate(int time) override;
    bool isDead() const override { return _state == MAC_DEAD; }
    void print() const override;
    AgentType getAgentType() const override { return MAC; }
    // The "Mac" record: the "Phagocyte" record, then both states.
    void serialize(std::ostream& out) const override;
    bool deserialize(std::istream& in) override;

    MacState getState() const { return _state; }
    MacState getNextState() const { return _nextState; }
    int getPhagocyteState() const override { return _state; }
    int getPhagocyteNextState() const override { return _nextState; }

    // TNF-induced or Fas/FasL apoptosis: dead at the end of the step; an
    // infected or chronically infected cell releases half of its bacteria.
    void apoptosis(GrGrid& grid) override;

    static const std::string _ClassName;

private:
    void handleResting(int time, GrGrid& grid, GrStat& stats);
    void handleInfected(int time, GrGrid& grid, GrStat& stats);
    void handleChronicallyInfected(int time, GrGrid& grid, GrStat& stats);
    void handleActivated(int time, GrGrid& grid, GrStat& stats);
    // The state a shared decision step leads to from the current one.
    MacState stateAfter(Outcome outcome) const;

    MacState _state;
    MacState _nextState;
};
