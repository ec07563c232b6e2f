#pragma once

#include "vis/grid.h"

class Simulation;

// A grid that summarises the agents of the visible copy.
class ScalarAgentGridBase : public Grid {
public:
    using Grid::Grid;

    // Refills the summary from the visible copy; the caller holds
    // Simulation::lock.
    virtual void evaluate(const Simulation& simulation) = 0;
};
