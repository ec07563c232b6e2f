#include "model/tcytotoxic.h"

#include "model/rand.h"

const std::string Tcyt::_ClassName = "Tcyt";

Tcyt::Tcyt() = default;

Tcyt::Tcyt(int time, int row, int col, TcytState state) : RegulatedTcell(time, row, col, state) {}

void Tcyt::move(GrGrid& grid) {
    moveTcell(grid, false, true, true);
}

// With Tcyt.probKill the cell attacks the phagocyte of its compartment; only
// an infected or chronically infected one dies. The bacteria inside die with
// it, except when a chronically infected one is killed uncleanly: then half
// of them are released around it. A killing that caseates the compartment
// kills this cell too.
void Tcyt::handleActive(int, GrGrid& grid, GrStat&) {
    Phagocyte* pPhagocyte = getLivingPhagocyte(grid);
    if (pPhagocyte == nullptr) {
        return;
    }
    const Params* pParams = Params::getInstance();
    if (g_Rand.getReal() >= pParams->getParam(PARAM_TCYT_PROB_KILL)) {
        return;
    }
    if (isChronicallyInfected(*pPhagocyte)) {
        if (g_Rand.getReal() >= pParams->getParam(PARAM_TCYT_PROB_KILL_CLEANLY)) {
            pPhagocyte->disperseMtb(grid, 0.5);
        }
    } else if (!isInfected(*pPhagocyte)) {
        return;
    }
    pPhagocyte->setIntMtb(0.0);
    pPhagocyte->kill();
    if (!countKilling(grid)) {
        _nextState = TCYT_ACTIVE;
    }
}
