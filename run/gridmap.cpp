/*
 * Draws the grid as text, one character for each compartment, followed by the legend. A
 * compartment's character is settled by precedence: caseation first, then the higher-ranked of its
 * two agents, then extracellular bacteria, and last the meninges or empty ground. Nothing is kept
 * between calls and no lock is taken here.
 */
#include "run/gridmap.h"

#include <algorithm>

#include "model/agent.h"
#include "model/grgrid.h"
#include "model/gridcell.h"
#include "model/macrophage.h"
#include "model/microglia.h"

const char* const GridMap::_LEGEND =
    "# caseated  c chronically infected  i infected  a active  T T cell  r resting macrophage  "
    "m microglia  x bacteria only  ~ meninges  . empty";

namespace {

// Rank of each symbol: the higher one wins when two agents share a compartment.
int rank(char symbol) {
    static const char kOrder[] = "#ciaTrm";
    const char* at = std::find(kOrder, kOrder + sizeof kOrder - 1, symbol);
    // Counts back from the end of kOrder, so '#' gives 7, 'c' 6 and 'm' 1. A symbol not in the
    // list, such as '.', leaves at on the end and gives 0.
    return static_cast<int>(kOrder + sizeof kOrder - 1 - at);
}

char agentSymbol(const Agent& agent) {
    switch (agent.getAgentType()) {
        case MAC:
            switch (static_cast<const Mac&>(agent).getState()) {
                case MAC_CINFECTED:
                    return 'c';
                case MAC_INFECTED:
                    return 'i';
                case MAC_ACTIVE:
                    return 'a';
                case MAC_RESTING:
                    return 'r';
                default:
                    return '.';
            }
        case MG:
            switch (static_cast<const Mg&>(agent).getState()) {
                case MG_CINFECTED:
                    return 'c';
                case MG_INFECTED:
                    return 'i';
                case MG_ACTIVE:
                    return 'a';
                case MG_RAMIFIED:
                case MG_RESTING:
                    return 'm';
                default:
                    return '.';
            }
        default:
            // A dead agent counts as empty here; in the branches above, a state not listed does
            // the same.
            return agent.isDead() ? '.' : 'T';
    }
}

}  // namespace

char GridMap::symbol(const GridCell& cell) {
    if (cell.isCaseated()) {
        return '#';
    }
    char best = '.';
    for (int slot = 0; slot < 2; slot++) {
        const Agent* pAgent = cell.getAgent(slot);
        if (pAgent) {
            const char c = agentSymbol(*pAgent);
            // Equal ranks mean equal symbols, so the order of the slots does not affect the
            // result.
            if (rank(c) > rank(best)) {
                best = c;
            }
        }
    }
    if (best != '.') {
        return best;
    }
    // An amount below 1, such as 0.4, falls through to the ground symbol.
    if (cell.getExtMtb() >= 1.0) {
        return 'x';
    }
    return cell.isMeninges() ? '~' : '.';
}

void GridMap::print(const GrGrid& grid, std::ostream& out) {
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            out << symbol(grid.getCell(row, col));
        }
        out << '\n';
    }
    out << _LEGEND << '\n';
}
