#include "model/grsimulationgrid.h"

#include <utility>

GrSimulationGrid::GrSimulationGrid() : _pGrid(&_grid), _pNextGrid(&_nextGrid) {}

// The pointers are not copied: they must point at this object's own grids,
// with the same one current as in the original.
GrSimulationGrid::GrSimulationGrid(const GrSimulationGrid& other)
    : _grid(other._grid),
      _nextGrid(other._nextGrid),
      _pGrid(other._pGrid == &other._grid ? &_grid : &_nextGrid),
      _pNextGrid(other._pGrid == &other._grid ? &_nextGrid : &_grid) {}

GrSimulationGrid& GrSimulationGrid::operator=(const GrSimulationGrid& other) {
    if (this != &other) {
        _grid = other._grid;
        _nextGrid = other._nextGrid;
        const bool firstIsCurrent = other._pGrid == &other._grid;
        _pGrid = firstIsCurrent ? &_grid : &_nextGrid;
        _pNextGrid = firstIsCurrent ? &_nextGrid : &_grid;
    }
    return *this;
}

GrSimulationGrid::~GrSimulationGrid() = default;

void GrSimulationGrid::swap() {
    std::swap(_pGrid, _pNextGrid);
}
