#pragma once

#include <ostream>

class GrGrid;
class GridCell;

// A plain-text picture of the grid, one character per compartment, so that the
// layout of a granuloma can be read in a terminal or a log. When a compartment
// holds two agents the more telling one is shown, in the order of the legend.
class GridMap {
public:
    // '#' caseated, 'c' chronically infected phagocyte, 'i' infected
    // phagocyte, 'a' active phagocyte, 'T' T cell, 'r' resting macrophage,
    // 'm' other microglial cell, 'x' extracellular bacteria only,
    // '~' empty meninges, '.' empty.
    static char symbol(const GridCell& cell);
    // One line per row, row 0 first, then the legend.
    static void print(const GrGrid& grid, std::ostream& out);
    static const char* const _LEGEND;
};
