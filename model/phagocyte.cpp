/*
 * Moves and ages a phagocyte, lets it take up, grow, kill and release bacteria, and sets its NFkB
 * and STAT1 flags. Kind-specific numbers are read through the KindParams passed in. The resting,
 * infected and chronic steps change bacteria at once but only return an Outcome, leaving the state
 * to the derived kind. Activation needs both flags: STAT1 is refreshed inside the resting and
 * infected steps, NFkB is not, so updateNFkB has to run earlier to count in the same step. Random
 * draws here come from the shared g_Rand, so adding or reordering one changes the draws that
 * follow.
 */
#include "model/phagocyte.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "model/grgrid.h"
#include "model/rand.h"
#include "model/serialization.h"
#include "model/tcell.h"
#include "params/params.h"

const std::string Phagocyte::_ClassName = "Phagocyte";

// The values are matched to KindParams by position. Most fields have the same type, so two swapped
// entries would still compile; keep the order in step with the struct.
const Phagocyte::KindParams Phagocyte::_MAC_PARAMS = {
    PARAM_MAC_D_CCL2,
    PARAM_MAC_D_TNF,
    PARAM_MAC_THRESHOLD_NFKB_TNF,
    PARAM_MAC_K_NFKB,
    PARAM_MAC_NR_EXT_MTB_UPTAKE_REST,
    PARAM_MAC_PROB_KILL_EXT_MTB_REST,
    PARAM_MAC_NR_EXT_MTB_NFKB,
    PARAM_MAC_NR_INT_MTB_CINF,
    PARAM_MAC_NR_INT_MTB_BURST_CINF,
    PARAM_MAC_PROB_STAT1_TGAM,
    PARAM_MAC_NR_EXT_MTB_UPTAKE_ACT,
    PARAM_MAC_MOVEMENT_BONUS_FACTOR,
    PARAM_MAC_MAX_AGE_ACT,
    PARAM_MAC_MAX_TIME_REG,
};

const Phagocyte::KindParams Phagocyte::_MG_PARAMS = {
    PARAM_MG_D_CCL2,
    PARAM_MG_D_TNF,
    PARAM_MG_THRESHOLD_NFKB_TNF,
    PARAM_MG_K_NFKB,
    PARAM_MG_NR_EXT_MTB_UPTAKE_REST,
    PARAM_MG_PROB_KILL_EXT_MTB_REST,
    PARAM_MG_NR_EXT_MTB_NFKB,
    PARAM_MG_NR_INT_MTB_CINF,
    PARAM_MG_NR_INT_MTB_BURST_CINF,
    PARAM_MG_PROB_STAT1_TGAM,
    PARAM_MG_NR_EXT_MTB_UPTAKE_ACT,
    PARAM_MG_MOVEMENT_BONUS_FACTOR,
    PARAM_MG_MAX_AGE_ACT,
    PARAM_MG_MAX_TIME_REG,
};

namespace {

// The enum type of the name selects the overload, so a double and an integer parameter are read
// with the same call.
double param(ParamDoubleType name) {
    return Params::getInstance()->getParam(name);
}

int param(ParamIntType name) {
    return Params::getInstance()->getParam(name);
}

}  // namespace

Phagocyte::Phagocyte()
    : _intMtb(-1.0), _NFkB(false), _stat1(false), _activationTime(-1), _deactivationTime(-1) {}

Phagocyte::Phagocyte(int birthTime, int deathTime, int row, int col, double intMtb, bool NFkB,
                     bool stat1)
    : Agent(birthTime, deathTime, row, col),
      _intMtb(intMtb),
      _NFkB(NFkB),
      _stat1(stat1),
      _activationTime(-1),
      _deactivationTime(-1) {}

// Scans the clipped 3 x 3 block and tests the type before the cast, because getTcellState exists
// only on T cells.
int Phagocyte::getCountTgam(TgamState state, const GrGrid& grid) const {
    int count = 0;
    for (int row = _row - 1; row <= _row + 1; row++) {
        for (int col = _col - 1; col <= _col + 1; col++) {
            if (!GrGrid::isInside(row, col)) {
                continue;
            }
            const GridCell& cell = grid.getCell(row, col);
            for (int slot = 0; slot < 2; slot++) {
                const Agent* pAgent = cell.getAgent(slot);
                // Every agent of type TGAM is a T cell.
                if (pAgent != nullptr && pAgent->getAgentType() == TGAM &&
                    static_cast<const Tcell*>(pAgent)->getTcellState() == state) {
                    count++;
                }
            }
        }
    }
    return count;
}

double Phagocyte::getExtMtbInMoore(const GrGrid& grid) const {
    double total = 0.0;
    for (int row = _row - 1; row <= _row + 1; row++) {
        for (int col = _col - 1; col <= _col + 1; col++) {
            if (GrGrid::isInside(row, col)) {
                total += grid.getCell(row, col).getExtMtb();
            }
        }
    }
    return total;
}

// With 9 compartments, an amount of 12.6 gives each 1.4; an amount of 4.5 gives 1.125 to each of 4
// shuffled ones; 0.6 places nothing but is still subtracted.
void Phagocyte::disperseMtb(GrGrid& grid, double fraction) {
    int candidates[9];
    int n = 0;
    for (int direction = 0; direction < 9; direction++) {
        if (GrGrid::isInside(_row + rowOffset(direction), _col + colOffset(direction))) {
            candidates[n++] = direction;
        }
    }

    const double amount = fraction * _intMtb;
    const double whole = std::floor(amount);
    // Whole bacteria to place, at most one share per compartment; computed in
    // doubles so that no amount overflows an int.
    const int k = whole >= n ? n : (whole > 0.0 ? static_cast<int>(whole) : 0);
    // The lower bound of 1 keeps the division defined when the amount is below one bacterium; k is
    // 0 then and the share goes unused.
    const double per = amount / std::min(static_cast<double>(n), std::max(whole, 1.0));

    // The order matters only when some compartments get nothing, so no random numbers are spent on
    // a full spread.
    if (whole < n) {
        g_Rand.shuffle(candidates, candidates + n);
    }
    for (int i = 0; i < k; i++) {
        const int direction = candidates[i];
        grid.getCell(_row + rowOffset(direction), _col + colOffset(direction)).incExtMtb(per);
    }
    _intMtb -= amount;
}

void Phagocyte::movePhagocyte(GrGrid& grid, const KindParams& params, bool keepInMeninges) {
    const int direction = moveAgent(grid, true, true, false, param(params.movementBonusFactor));
    const int row = _row + rowOffset(direction);
    const int col = _col + colOffset(direction);

    // Leaving the grid means leaving the tissue.
    if (!GrGrid::isInside(row, col)) {
        kill();
        return;
    }
    GridCell& own = grid.getCell(_row, _col);
    GridCell& target = grid.getCell(row, col);
    // This only blocks the step off the meninges; a cell that starts elsewhere may move onto them
    // or away freely.
    if (keepInMeninges && own.isMeninges() && !target.isMeninges()) {
        return;
    }
    // The target has to accept the cell before anything else changes, so a refusal leaves both the
    // position and the old compartment as they were.
    if (!target.addAgent(this)) {
        return;
    }
    setPosition(row, col);
    // The reference was taken before setPosition, so it still names the compartment the cell came
    // from.
    own.removeAgent(this);
}

bool Phagocyte::dieOfAge(int time, GrGrid& grid, bool active) {
    if (time < _deathTime) {
        return false;
    }
    // All intracellular bacteria survive a death of old age, unlike apoptosis, where half are
    // lost.
    grid.getCell(_row, _col).incExtMtb(_intMtb);
    _intMtb = 0.0;
    if (active) {
        countKilling(grid);
    }
    return true;
}

// Not a plain query, as it resets the timer on expiry. Down-regulated at step 100 with a limit of
// 36, the cell gets true up to step 135; at 136 the time goes back to -1 and the result is false.
bool Phagocyte::isStillDownRegulated(int time, const KindParams& params) {
    if (_deactivationTime == -1) {
        return false;
    }
    if (time < _deactivationTime + param(params.maxTimeReg)) {
        return true;
    }
    _deactivationTime = -1;
    return false;
}

void Phagocyte::updateNFkB(const GrGrid& grid, double f, bool chronicOrActive,
                           const KindParams& params) {
    // Evaluated before the || chain so that its possible random draw happens even when
    // chronicOrActive already decides the result.
    const bool byTNF = tnfEventFires(f, param(params.thresholdNFkBTNF), param(params.kNFkB));
    _NFkB = chronicOrActive || byTNF || getExtMtbInMoore(grid) > param(params.nrExtMtbNFkB);
}

void Phagocyte::updateStat1(const GrGrid& grid, const KindParams& params) {
    // Drawn before the early return, so the number of draws does not depend on whether STAT1 is
    // already set.
    const double u = g_Rand.getReal();
    // Once set, STAT1 stays set here: the count only matters while it is not.
    if (_stat1) {
        return;
    }
    const int n = getCountTgam(TGAM_ACTIVE, grid);
    // Chances add up per neighbour: 3 active cells at 0.2 each set the flag when u is below 0.6,
    // and with no such cell it cannot be set.
    if (n * param(params.probStat1Tgam) > u) {
        _stat1 = true;
    }
}

void Phagocyte::activate(int time, const KindParams& params) {
    _intMtb = 0.0;
    _activationTime = time;
    // Replaces the death time given at birth, so the remaining life counts from the activation.
    _deathTime = time + param(params.maxAgeAct);
}

Phagocyte::Outcome Phagocyte::handleRestingPhagocyte(int time, GrGrid& grid,
                                                     const KindParams& params) {
    updateStat1(grid, params);

    GridCell& cell = grid.getCell(_row, _col);
    const double extMtb = cell.getExtMtb();
    const double uptake = param(params.nrExtMtbUptakeRest);
    Outcome outcome = OUTCOME_UNCHANGED;
    // An empty compartment also ends up here, and no kill draw is made.
    if (extMtb <= uptake) {
        // Takes up and kills them all.
        cell.setExtMtb(0.0);
    } else if (g_Rand.getReal() < param(params.probKillExtMtbRest)) {
        cell.setExtMtb(extMtb - uptake);
    } else {
        // Reached only with more bacteria than the uptake, so the cell takes the full amount and
        // the compartment keeps a positive rest.
        _intMtb = uptake;
        cell.setExtMtb(extMtb - uptake);
        outcome = OUTCOME_INFECTED;
    }

    // activate sets _intMtb to 0, so bacteria taken up a moment ago are killed as well.
    if (_stat1 && _NFkB) {
        activate(time, params);
        outcome = OUTCOME_ACTIVATED;
    }
    return outcome;
}

Phagocyte::Outcome Phagocyte::handleInfectedPhagocyte(int time, GrGrid& grid,
                                                      const KindParams& params) {
    _intMtb *= param(PARAM_MTB_GROWTH_RATE_INT_MTB);

    // Further uptake, less likely the fuller the cell.
    GridCell& cell = grid.getCell(_row, _col);
    const double extMtb = cell.getExtMtb();
    if (extMtb > 0.0) {
        const double u = g_Rand.getReal();
        // With a chronic threshold of 10, 4 bacteria inside and a kill probability of 0.2, p is
        // 0.6 * 0.5 * 0.8 = 0.24. If growth has already brought the cell to the threshold, p is
        // zero or negative and nothing more is taken up.
        const double p = (1.0 - _intMtb / param(params.nrIntMtbCInf)) * 0.5 *
                         (1.0 - param(params.probKillExtMtbRest));
        if (p > u) {
            // Capped at what is there, so the compartment never drops below zero.
            const double taken = std::min(param(params.nrExtMtbUptakeRest), extMtb);
            cell.setExtMtb(extMtb - taken);
            _intMtb += taken;
        }
    }

    // Checked before STAT1: a cell that reaches the threshold in this step cannot activate in it,
    // and makes no STAT1 draw.
    if (_intMtb >= param(params.nrIntMtbCInf)) {
        return OUTCOME_CINFECTED;
    }
    updateStat1(grid, params);
    if (_stat1 && _NFkB) {
        activate(time, params);
        return OUTCOME_ACTIVATED;
    }
    return OUTCOME_UNCHANGED;
}

Phagocyte::Outcome Phagocyte::handleChronicallyInfectedPhagocyte(GrGrid& grid,
                                                                 const KindParams& params) {
    _intMtb *= param(PARAM_MTB_GROWTH_RATE_INT_MTB);
    // Growth comes first, so a cell can burst in the very step in which it reaches the limit.
    if (_intMtb < param(params.nrIntMtbBurstCInf)) {
        return OUTCOME_UNCHANGED;
    }
    disperseMtb(grid, 1.0);
    _intMtb = 0.0;
    countKilling(grid);
    return OUTCOME_BURST;
}

void Phagocyte::handleActivatedPhagocyte(GrGrid& grid, const KindParams& params) {
    GridCell& cell = grid.getCell(_row, _col);
    const double extMtb = cell.getExtMtb();
    // The bacteria removed are not added to _intMtb; they are simply gone.
    cell.setExtMtb(extMtb - std::min(param(params.nrExtMtbUptakeAct), extMtb));
}

void Phagocyte::releaseOnApoptosis(GrGrid& grid, bool infected) {
    if (infected) {
        disperseMtb(grid, 0.5);
        // disperseMtb subtracts only what it released. From 20 bacteria, 10 go to the
        // neighbourhood and this line discards the other 10.
        _intMtb = 0.0;
    }
}

// NFkB and the death time stay as they are; secretion stops because isDeactivated now holds.
void Phagocyte::deactivatePhagocyte(int time) {
    _stat1 = false;
    _deactivationTime = time;
}

void Phagocyte::secretePhagocyte(GrGrid& grid, bool resting, bool infected,
                                 const KindParams& params) const {
    if (isDeactivated()) {
        return;
    }
    double rate = 0.0;
    // NFkB takes precedence over infection, so an infected cell with NFkB secretes at the full
    // rate, not the half rate.
    if (_NFkB) {
        rate = resting ? 0.5 : 1.0;
    } else if (infected) {
        rate = 0.5;
    }
    // Returning here keeps a cell that secretes nothing out of the compartment's secretion count.
    if (rate == 0.0) {
        return;
    }
    GridCell& cell = grid.getCell(_row, _col);
    cell.incCCL2(grid, rate * param(params.dCCL2));
    cell.incTNF(grid, rate * param(params.dTNF));
    cell.incNrSecretions();
}

void Phagocyte::printPhagocyte(const std::string& className, const char* stateText) const {
    std::cout << className << " - " << _birthTime << " - " << stateText;
    if (_NFkB) {
        std::cout << "NFkB, ";
    }
    if (_stat1) {
        std::cout << "stat1, ";
    }
    std::cout << _intMtb << std::endl;
}

// Both references are written before the range checks, so callers should use them only when the
// result is true.
bool Phagocyte::readStates(std::istream& in, const std::string& className, int lastState,
                           int& state, int& nextState) {
    in >> state >> nextState;
    if (!in) {
        // The frame check reports the unreadable record.
        Serialization::readFooter(in, className);
        return false;
    }
    const std::string expected = "0 to " + std::to_string(lastState);
    if (state < 0 || state > lastState) {
        Serialization::reportBadValue(className, "_state", state, expected);
        return false;
    }
    if (nextState < 0 || nextState > lastState) {
        Serialization::reportBadValue(className, "_nextState", nextState, expected);
        return false;
    }
    return true;
}

// The Agent record is nested inside this frame, and deserialize reads the fields in this same
// order; change both together.
void Phagocyte::serialize(std::ostream& out) const {
    Serialization::writeHeader(out, _ClassName);
    Agent::serialize(out);
    Serialization::writeReal(out, _intMtb);
    out << '\n' << _NFkB << '\n' << _stat1 << '\n';
    out << _activationTime << '\n' << _deactivationTime << '\n';
    Serialization::writeFooter(out, _ClassName);
}

bool Phagocyte::deserialize(std::istream& in) {
    // The Agent part is read straight into the object, while the members below wait in locals
    // until the footer has been checked. A later failure leaves those five unchanged but does not
    // undo the Agent part.
    if (!Serialization::readHeader(in, _ClassName) || !Agent::deserialize(in)) {
        return false;
    }
    double intMtb = 0.0;
    // The flags are read as integers so that a value such as 2 gets its own range message; reading
    // into a bool would just fail the stream.
    int NFkB = 0;
    int stat1 = 0;
    int activationTime = 0;
    int deactivationTime = 0;
    in >> intMtb >> NFkB >> stat1 >> activationTime >> deactivationTime;
    if (!in) {
        Serialization::readFooter(in, _ClassName);
        return false;
    }
    if (NFkB != 0 && NFkB != 1) {
        Serialization::reportBadValue(_ClassName, "_NFkB", NFkB, "0 or 1");
        return false;
    }
    if (stat1 != 0 && stat1 != 1) {
        Serialization::reportBadValue(_ClassName, "_stat1", stat1, "0 or 1");
        return false;
    }
    // -1 (never) or a time step; the model adds timers to both.
    if (!Serialization::checkAmount(_ClassName, "_intMtb", intMtb) ||
        !Serialization::checkRange(_ClassName, "_activationTime", activationTime, -1,
                                   Params::_MAX_TIME) ||
        !Serialization::checkRange(_ClassName, "_deactivationTime", deactivationTime, -1,
                                   Params::_MAX_TIME) ||
        !Serialization::readFooter(in, _ClassName)) {
        return false;
    }
    _intMtb = intMtb;
    _NFkB = NFkB == 1;
    _stat1 = stat1 == 1;
    _activationTime = activationTime;
    _deactivationTime = deactivationTime;
    return true;
}
