#pragma once

#include <iosfwd>
#include <string>

#include "model/agenttypes.h"

class GrGrid;
class GrStat;

// A cell of the model. It stands in one compartment of the grid and is driven
// once per time step by the engine through the virtual operations below, which
// decide in two phases: computeNextState writes only the next state (and may
// act on compartments and other agents), updateState makes it current at the
// end of the step; kill and deactivate change the current and the next state
// at once.
//
// Directions: a move or a dispersal target in the 3 x 3 block around a
// compartment is an index 0 to 8 with row offset index / 3 - 1 and column
// offset index % 3 - 1; 4 is the own compartment.
class Agent {
public:
    // An agent about to be read from a saved state: all members -1.
    Agent();
    Agent(int birthTime, int deathTime, int row, int col);
    virtual ~Agent();

    // Moves at most one compartment; an agent that leaves the grid is killed.
    virtual void move(GrGrid& grid) = 0;
    // Adds this step's secretion to the given (secretion) grid.
    virtual void secrete(GrGrid& grid) = 0;
    virtual void computeNextState(int time, GrGrid& grid, GrStat& stats) = 0;
    virtual void updateState() = 0;
    virtual void kill() = 0;
    // Down-regulation by a regulatory T cell.
    virtual void deactivate(int time) = 0;
    virtual bool isDead() const = 0;
    // One line describing the agent on standard output.
    virtual void print() const = 0;
    virtual AgentType getAgentType() const = 0;
    // The "Agent" record; every level writes and reads its own members inside
    // its own frame, around the record of the level below.
    virtual void serialize(std::ostream& out) const;
    virtual bool deserialize(std::istream& in);

    int getRow() const { return _row; }
    int getCol() const { return _col; }
    int getBirthTime() const { return _birthTime; }
    int getDeathTime() const { return _deathTime; }
    void setPosition(int row, int col) {
        _row = row;
        _col = col;
    }

    static constexpr int rowOffset(int direction) { return direction / 3 - 1; }
    static constexpr int colOffset(int direction) { return direction % 3 - 1; }

    static const std::string _ClassName;

protected:
    // Chemotaxis: chooses a direction index, weighting each neighbour inside
    // the grid by the chemokines that are both used and sensed here (own
    // value strictly between GR.minChemotaxis and GR.maxChemotaxis). The
    // strongest direction (lowest index on ties) gets its weight times the
    // bonus factor. Without any weight the direction is uniform over 0 to 8
    // and may lead outside the grid. Exactly one random draw: a real when
    // there is a weight, an integer otherwise.
    int moveAgent(const GrGrid& grid, bool useCCL2, bool useCCL5, bool useCXCL9,
                  double bonusFactor) const;

    // Fraction of TNF receptors occupied at the agent's compartment:
    // x / (KD1 * kMolarToMolecules + x) for TNF amount x (KD1 molar, x molecules).
    double getTNFOccupancy(const GrGrid& grid) const;
    // A TNF-driven event (apoptosis, NFkB activation) with occupancy f: only
    // when f exceeds the threshold, one real u is drawn and the event fires
    // when u < 1 - 2.7183^(-(f - threshold) * rate).
    static bool tnfEventFires(double f, double threshold, double rate);
    // Counts a killing in the agent's compartment. If the compartment is then
    // caseated, every agent in it (this one included) is killed and the
    // compartment joins the grid's caseated list; returns whether it is caseated.
    bool countKilling(GrGrid& grid);

    int _birthTime;
    int _deathTime;
    int _row;
    int _col;
};
