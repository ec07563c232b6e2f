#include "model/tcell.h"

#include "model/grgrid.h"
#include "model/rand.h"
#include "params/params.h"

Tcell::Tcell() = default;

Tcell::Tcell(int time, int row, int col)
    : Agent(time, time + Params::getInstance()->getParam(PARAM_TCELL_MAX_AGE), row, col) {}

void Tcell::moveTcell(GrGrid& grid, bool useCCL2, bool useCCL5, bool useCXCL9) {
    const Params* pParams = Params::getInstance();
    const int direction = moveAgent(grid, useCCL2, useCCL5, useCXCL9,
                                    pParams->getParam(PARAM_TCELL_MOVEMENT_BONUS_FACTOR));
    const int row = _row + rowOffset(direction);
    const int col = _col + colOffset(direction);

    // Leaving the grid means leaving the tissue.
    if (!GrGrid::isInside(row, col)) {
        kill();
        return;
    }

    GridCell& target = grid.getCell(row, col);
    if (target.getNumberOfAgents() == 2 || target.isCaseated()) {
        return;
    }
    if (target.getNumberOfAgents() == 1) {
        // The one occupant (possibly this cell itself when staying put).
        const Agent* pOccupant =
            target.getAgent(0) != nullptr ? target.getAgent(0) : target.getAgent(1);
        const AgentType type = pOccupant->getAgentType();
        bool enter = false;
        if (type == MAC) {
            enter = g_Rand.getReal() < pParams->getParam(PARAM_TCELL_PROB_MOVE_TO_MAC);
        }
        if (!enter && type == MG) {
            enter = g_Rand.getReal() < pParams->getParam(PARAM_TCELL_PROB_MOVE_TO_MG);
        }
        if (!enter && type != MAC) {
            enter = g_Rand.getReal() < pParams->getParam(PARAM_TCELL_PROB_MOVE_TO_TCELL);
        }
        if (!enter) {
            return;
        }
    }

    GridCell& own = grid.getCell(_row, _col);
    setPosition(row, col);
    own.removeAgent(this);
    target.addAgent(this);
}
