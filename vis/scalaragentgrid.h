#pragma once

#include <list>
#include <vector>

#include "model/macrophage.h"
#include "model/microglia.h"
#include "model/tcytotoxic.h"
#include "model/tgamma.h"
#include "model/tregulatory.h"
#include "vis/scalaragentgridbase.h"
#include "vis/scalaragentitem.h"

// The agent summary of every compartment: flags for what stands and happens
// there, the agents themselves and the readings shown for a selected
// compartment. The agent pointers point into this grid's own copies of the
// visible agent lists, so they stay valid while the simulation thread steps.
class ScalarAgentGrid : public ScalarAgentGridBase {
public:
    explicit ScalarAgentGrid(int size = 100);

    void evaluate(const Simulation& simulation) override;

    ScalarAgentItem& item(int row, int col) { return _items[row * _size + col]; }
    const ScalarAgentItem& item(int row, int col) const { return _items[row * _size + col]; }

    std::vector<ScalarAgentItem> _items;
    std::list<Mac> _macList;
    std::list<Mg> _mgList;
    std::list<Tgam> _tgamList;
    std::list<Tcyt> _tcytList;
    std::list<Treg> _tregList;
    bool _meningitis;

private:
    // Stores the agent in the first free pointer of its compartment's item
    // and returns the item; null for a position outside the grid.
    ScalarAgentItem* placeAgent(const Agent& agent);
};
