/*
 * Adds new macrophages and T cells at the vascular sources that are not caseated. For each one,
 * recruit weighs the local chemicals into four signals, counts the source in the statistics, and
 * then tries recruitMac and recruitTcell in an order drawn at random. Those two methods test
 * signal and chance but not free slots, a phagocyte already present or the T cell start time, so a
 * direct caller must test these first. The draws come from the shared g_Rand, so adding, removing
 * or reordering one changes the rest of a seeded run.
 */
#include "model/recruitmentprob.h"

#include "model/grsimulation.h"
#include "model/rand.h"
#include "params/params.h"

namespace {

// The chemical signals at a source, in TNF-equivalent units.
struct Signals {
    double mac;
    double tgam;
    double tcyt;
    double treg;
};

// The four sums follow the field order of Signals, as the result is filled by position. With
// weighted amounts TNF 1, CCL2 2, CCL5 3 and CXCL9 4, mac is 6, tgam 10, tcyt 8 and treg 4.
Signals signalsAt(const GridCell& source, const GrGrid& grid) {
    const Params* p = Params::getInstance();
    const double tnf = p->getParam(PARAM_GR_EFFECT_REC_TNF) * source.getTNF(grid);
    const double ccl2 = p->getParam(PARAM_GR_EFFECT_REC_CCL2) * source.getCCL2(grid);
    const double ccl5 = p->getParam(PARAM_GR_EFFECT_REC_CCL5) * source.getCCL5(grid);
    const double cxcl9 = p->getParam(PARAM_GR_EFFECT_REC_CXCL9) * source.getCXCL9(grid);
    return {tnf + ccl2 + ccl5, tnf + ccl2 + ccl5 + cxcl9, tnf + ccl5 + cxcl9, tnf + ccl5};
}

bool holdsType(const GridCell& cell, AgentType type) {
    for (int slot = 0; slot < 2; slot++) {
        // An empty slot is null and is passed over, so an empty compartment holds no type.
        const Agent* pAgent = cell.getAgent(slot);
        if (pAgent && pAgent->getAgentType() == type) {
            return true;
        }
    }
    return false;
}

bool holdsPhagocyte(const GridCell& cell) {
    return holdsType(cell, MAC) || holdsType(cell, MG);
}

}  // namespace

// A caseated source is skipped before its signals are read: it is neither counted nor costs a
// random draw.
void RecruitmentProb::recruit(GrSimulation& sim) {
    const Params* p = Params::getInstance();
    GrGrid& grid = sim.getGrid();
    GrStat& stats = sim.getStats();
    // Compared once per call, so one answer holds for all sources of the step. The start time
    // itself already counts as enabled.
    const bool tcellsEnabled = sim.getTime() >= p->getParam(PARAM_TCELL_TIME_REC_ENABLED);

    for (GridCell* pSource : grid.getSources()) {
        GridCell& source = *pSource;
        if (source.isCaseated()) {
            continue;
        }

        const Signals s = signalsAt(source, grid);
        // These four counts depend on the signal alone. A source counts even if both its slots are
        // taken or T cells are not enabled yet, and it can count for several types at once.
        if (s.mac >= p->getParam(PARAM_MAC_THRESHOLD_REC)) {
            stats.incNrSourcesMac();
        }
        if (s.tgam >= p->getParam(PARAM_TGAM_THRESHOLD_REC)) {
            stats.incNrSourcesTgam();
        }
        if (s.tcyt >= p->getParam(PARAM_TCYT_THRESHOLD_REC)) {
            stats.incNrSourcesTcyt();
        }
        if (s.treg >= p->getParam(PARAM_TREG_THRESHOLD_REC)) {
            stats.incNrSourcesTreg();
        }

        // Macrophage or T cell first, at random.
        if (g_Rand.getReal() < 0.5) {
            if (source.getNumberOfAgents() < 2 && !source.isCaseated() && !holdsPhagocyte(source)) {
                recruitMac(sim, source);
            }
            // The number of agents is read again here, because recruitMac may have run since the
            // last test. When a single slot is free, whichever type is tried first has the first
            // chance at it.
            if (source.getNumberOfAgents() < 2 && tcellsEnabled) {
                recruitTcell(sim, source);
            }
        } else {
            if (source.getNumberOfAgents() < 2 && tcellsEnabled) {
                recruitTcell(sim, source);
            }
            if (source.getNumberOfAgents() < 2 && !source.isCaseated() && !holdsPhagocyte(source)) {
                recruitMac(sim, source);
            }
        }
    }
}

void RecruitmentProb::recruitMac(GrSimulation& sim, GridCell& source) {
    const Params* p = Params::getInstance();
    // Meningeal sources keep the meningeal macrophages counted by the last
    // state update up to their initial number, whatever the signal.
    const bool floor = source.isMeninges() &&
                       sim.getStats().getNrMacMeningeal() < p->getParam(PARAM_MAC_INIT_NUMBER);
    if (!floor) {
        if (signalsAt(source, sim.getGrid()).mac < p->getParam(PARAM_MAC_THRESHOLD_REC)) {
            return;
        }
        // getReal stays below 1, so with this strict comparison a probability of 1 always passes
        // and a probability of 0 never does.
        if (!(p->getParam(PARAM_MAC_PROB_REC) > g_Rand.getReal())) {
            return;
        }
        source.incNrRecruitments();
    }

    // Ages run from 0 to the maximum less one, so the maximum must be at least 1. The birth time
    // may be negative: at time 5, an age of 20 gives -15.
    const int age = g_Rand.getInt(0, p->getParam(PARAM_MAC_MAX_AGE) - 1);
    sim.addMac(
        Mac(sim.getTime() - age, source.getRow(), source.getCol(), MAC_RESTING, 0.0, false, false));
}

void RecruitmentProb::recruitTcell(GrSimulation& sim, GridCell& source) {
    const Params* p = Params::getInstance();
    const Signals s = signalsAt(source, sim.getGrid());

    if (!(p->getParam(PARAM_TCELL_PROB_REC) > g_Rand.getReal())) {
        return;
    }
    // The second draw happens only if a macrophage is present, so the number of draws used depends
    // on what the compartment holds. The microglia test below works the same way.
    if (holdsType(source, MAC) && !(p->getParam(PARAM_TCELL_PROB_MOVE_TO_MAC) > g_Rand.getReal())) {
        return;
    }
    if (holdsType(source, MG) && !(p->getParam(PARAM_TCELL_PROB_MOVE_TO_MG) > g_Rand.getReal())) {
        return;
    }

    // The Treg share is what Tgam and Tcyt leave.
    const double v = g_Rand.getReal();
    const double probTgam = p->getParam(PARAM_TGAM_PROB_REC);
    const double probTcyt = p->getParam(PARAM_TCYT_PROB_REC);
    AgentType kind = TREG;
    // One draw splits [0, 1) into three parts. With 0.5 for Tgam and 0.3 for Tcyt, 0.4 gives a
    // Tgam, 0.6 a Tcyt and 0.9 a Treg.
    if (probTgam > v) {
        kind = TGAM;
    } else if (v < probTgam + probTcyt) {
        kind = TCYT;
    }

    const double signal = kind == TGAM ? s.tgam : kind == TCYT ? s.tcyt : s.treg;
    const ParamDoubleType threshold = kind == TGAM   ? PARAM_TGAM_THRESHOLD_REC
                                      : kind == TCYT ? PARAM_TCYT_THRESHOLD_REC
                                                     : PARAM_TREG_THRESHOLD_REC;
    // The type is settled before its signal is tested. If the signal is too low, the attempt ends
    // without trying another type.
    if (signal < p->getParam(threshold)) {
        return;
    }

    source.incNrRecruitments();
    // The age is at least 1 here, so the cell's birth always lies before the current step.
    const int birth = sim.getTime() - g_Rand.getInt(1, p->getParam(PARAM_TCELL_MAX_AGE) - 1);
    const int row = source.getRow();
    const int col = source.getCol();
    switch (kind) {
        case TGAM:
            sim.addTgam(Tgam(birth, row, col, TGAM_ACTIVE));
            break;
        case TCYT:
            sim.addTcyt(Tcyt(birth, row, col, TCYT_ACTIVE));
            break;
        default:
            sim.addTreg(Treg(birth, row, col, TREG_RESTING));
            break;
    }
}
