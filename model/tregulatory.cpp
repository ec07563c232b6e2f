#include "model/tregulatory.h"

#include <algorithm>

#include "model/grgrid.h"

const std::string Treg::_ClassName = "Treg";

Treg::Treg() = default;

Treg::Treg(int time, int row, int col, TregState state) : TcellKind(time, row, col, state) {}

void Treg::move(GrGrid& grid) {
    moveTcell(grid, false, true, false);
}

// The Moore neighbourhood, clipped at the edges, row by row: in each
// compartment only the agent in the first filled slot is reached, so of two
// agents sharing a compartment with slot 0 filled the second is spared (this
// cell included, when it stands in slot 0 of its own compartment).
void Treg::handleResting(int time, GrGrid& grid, GrStat&) {
    for (int row = std::max(_row - 1, 0); row <= std::min(_row + 1, NROWS - 1); row++) {
        for (int col = std::max(_col - 1, 0); col <= std::min(_col + 1, NCOLS - 1); col++) {
            const GridCell& cell = grid.getCell(row, col);
            Agent* pAgent = cell.getAgent(0) != nullptr ? cell.getAgent(0) : cell.getAgent(1);
            if (pAgent != nullptr) {
                pAgent->deactivate(time);
            }
        }
    }
}
