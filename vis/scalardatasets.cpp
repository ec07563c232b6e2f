/*
 * Implements getScalar for each offered quantity by reading the simulation's grid anew at every
 * call, with no state kept in the datasets. Most pass on one reading of one cell, narrowed to
 * float; the others sum over the agents of a cell, add two readings, or count over neighbouring
 * cells. Except for the cell density, indices go to the grid as given, so callers wrap them first.
 */
#include "vis/scalardatasets.h"

#include "model/agent.h"
#include "model/phagocyte.h"
#include "run/simulation.h"

namespace {

const GridCell& cellAt(const Simulation& simulation, int row, int col) {
    return simulation.getGrid().getCell(row, col);
}

}  // namespace

float ScalarTnfDataset::getScalar(const Simulation& simulation, int row, int col) const {
    return static_cast<float>(cellAt(simulation, row, col).getTNF(simulation.getGrid()));
}

float ScalarCcl2Dataset::getScalar(const Simulation& simulation, int row, int col) const {
    return static_cast<float>(cellAt(simulation, row, col).getCCL2(simulation.getGrid()));
}

float ScalarCcl5Dataset::getScalar(const Simulation& simulation, int row, int col) const {
    return static_cast<float>(cellAt(simulation, row, col).getCCL5(simulation.getGrid()));
}

float ScalarCxcl9Dataset::getScalar(const Simulation& simulation, int row, int col) const {
    return static_cast<float>(cellAt(simulation, row, col).getCXCL9(simulation.getGrid()));
}

float ScalarExtMtbDataset::getScalar(const Simulation& simulation, int row, int col) const {
    return static_cast<float>(cellAt(simulation, row, col).getExtMtb());
}

float ScalarIntMtbDataset::getScalar(const Simulation& simulation, int row, int col) const {
    const GridCell& cell = cellAt(simulation, row, col);
    double sum = 0.0;
    // Both slots are added up, so two phagocytes in one compartment count together; an empty slot
    // adds nothing.
    for (int slot = 0; slot < 2; slot++) {
        const Agent* pAgent = cell.getAgent(slot);
        // The type test must come before the cast, which checks nothing at run time and holds only
        // for these two agent types.
        if (pAgent && (pAgent->getAgentType() == MAC || pAgent->getAgentType() == MG)) {
            sum += static_cast<const Phagocyte*>(pAgent)->getIntMtb();
        }
    }
    return static_cast<float>(sum);
}

float ScalarTnfAttrExtMtb::getScalar(const Simulation& simulation, int row, int col) const {
    const GridCell& cell = cellAt(simulation, row, col);
    return static_cast<float>(cell.getTNF(simulation.getGrid()) + cell.getExtMtb());
}

float ScalarCellDensityDataset::getScalar(const Simulation& simulation, int row, int col) const {
    int count = 0;
    for (int dr = -1; dr <= 1; dr++) {
        for (int dc = -1; dc <= 1; dc++) {
            // The compartment itself counts too. At row 0, column 0 the block reaches row 99 and
            // column 99; three occupied compartments of the nine give about 0.33.
            if (cellAt(simulation, wrapIndex(row + dr), wrapIndex(col + dc)).isOccupied()) {
                count++;
            }
        }
    }
    return static_cast<float>(count / 9.0);
}
