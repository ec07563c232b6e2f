#pragma once

#include <iosfwd>
#include <string>

#include "model/agenttypes.h"
#include "model/phagocyte.h"

class GridCell;

// The microglial cell, the resident phagocyte of brain tissue. It starts
// ramified (quiescent) and is reactivated by TNF and chemokines into a resting
// phagocyte that then behaves like a macrophage; a ramified cell that meets
// extracellular bacteria takes one up and is infected. The engine decides and
// performs proliferation with the two proliferation members kept here.
class Mg : public Phagocyte {
public:
    // Before reading a saved state: dead, proliferation members 0.
    Mg();
    // Born at time step birthTime, dying of age at birthTime + Mg.maxAge.
    Mg(int birthTime, int row, int col, MgState state, double intMtb, bool NFkB, bool stat1);

    void move(GrGrid& grid) override;
    void secrete(GrGrid& grid) override;
    void computeNextState(int time, GrGrid& grid, GrStat& stats) override;
    void updateState() override { _state = _nextState; }
    void kill() override { _state = _nextState = MG_DEAD; }
    void deactivate(int time) override;
    bool isDead() const override { return _state == MG_DEAD; }
    void print() const override;
    AgentType getAgentType() const override { return MG; }
    // The "Mg" record: the "Phagocyte" record, both states and the two
    // proliferation members.
    void serialize(std::ostream& out) const override;
    bool deserialize(std::istream& in) override;

    MgState getState() const { return _state; }
    MgState getNextState() const { return _nextState; }
    int getPhagocyteState() const override { return _state; }
    int getPhagocyteNextState() const override { return _nextState; }
    int getNextProliferationTime() const { return _nextProliferationTime; }
    void setNextProliferationTime(int time) { _nextProliferationTime = time; }
    int getNrProliferations() const { return _nrProliferations; }
    void incNrProliferations() { _nrProliferations++; }

    // Whether the recruitment signal s = GR.effectRecTNF * TNF + GR.effectRecCCL2
    // * CCL2 + GR.effectRecCCL5 * CCL5 of the compartment reaches
    // Mg.thresholdReact, at which a ramified cell is reactivated; s is stored
    // in signal.
    static bool MgReactivationThreshold(const GrGrid& grid, const GridCell& cell, double& signal);
    static bool MgReactivationThreshold(const GrGrid& grid, const GridCell& cell);

    // TNF-induced or Fas/FasL apoptosis: dead at the end of the step; an
    // infected or chronically infected cell releases half of its bacteria.
    void apoptosis(GrGrid& grid) override;

    static const std::string _ClassName;

private:
    void handleRamified(int time, GrGrid& grid, GrStat& stats);
    void handleResting(int time, GrGrid& grid, GrStat& stats);
    void handleInfected(int time, GrGrid& grid, GrStat& stats);
    void handleChronicallyInfected(int time, GrGrid& grid, GrStat& stats);
    void handleActivated(int time, GrGrid& grid, GrStat& stats);
    // The state a shared decision step leads to from the current one.
    MgState stateAfter(Outcome outcome) const;

    MgState _state;
    MgState _nextState;
    int _nextProliferationTime;
    int _nrProliferations;
};
