#pragma once

#include "model/grgrid.h"

// The current and the next grid of the engine. Diffusion that writes into the
// next grid makes it current by exchanging the two pointers, so no grid is
// copied per diffusion sub-step.
class GrSimulationGrid {
public:
    GrSimulationGrid();
    GrSimulationGrid(const GrSimulationGrid& other);
    GrSimulationGrid& operator=(const GrSimulationGrid& other);
    virtual ~GrSimulationGrid();

    GrGrid& getGrid() { return *_pGrid; }
    const GrGrid& getGrid() const { return *_pGrid; }
    GrGrid& getNextGrid() { return *_pNextGrid; }
    const GrGrid& getNextGrid() const { return *_pNextGrid; }

    // Exchanges current and next grid.
    void swap();

private:
    GrGrid _grid;
    GrGrid _nextGrid;
    GrGrid* _pGrid;
    GrGrid* _pNextGrid;
};
