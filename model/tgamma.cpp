#include "model/tgamma.h"

#include "model/rand.h"

const std::string Tgam::_ClassName = "Tgam";

Tgam::Tgam() = default;

Tgam::Tgam(int time, int row, int col, TgamState state) : RegulatedTcell(time, row, col, state) {}

void Tgam::move(GrGrid& grid) {
    moveTcell(grid, true, true, true);
}

// An active Tgam with a phagocyte in its compartment stays active; an infected
// phagocyte dies by Fas/FasL apoptosis with Tgam.probApoptosisFasFasL, which
// releases half of its bacteria and counts as a killing here.
void Tgam::handleActive(int, GrGrid& grid, GrStat& stats) {
    Phagocyte* pPhagocyte = getLivingPhagocyte(grid);
    if (pPhagocyte == nullptr) {
        return;
    }
    _nextState = TGAM_ACTIVE;
    if ((isInfected(*pPhagocyte) || isChronicallyInfected(*pPhagocyte)) &&
        g_Rand.getReal() < Params::getInstance()->getParam(PARAM_TGAM_PROB_APOPTOSIS_FASFASL)) {
        stats.incApoptosisFasFasL();
        pPhagocyte->apoptosis(grid);
        pPhagocyte->kill();
        countKilling(grid);
    }
}
