/*
 * Holds what the kinds of agent share: choosing a direction by chemotaxis, the response to TNF,
 * counting killings, and the saved record of times and position. moveAgent only returns a
 * direction index and leaves the position alone. Parameters come from the Params singleton and
 * random draws from the shared g_Rand, so adding, dropping or reordering a draw shifts the results
 * of the draws that follow.
 */
#include "model/agent.h"

#include <climits>
#include <cmath>
#include <iostream>

#include "model/grgrid.h"
#include "model/rand.h"
#include "model/serialization.h"
#include "params/params.h"

const std::string Agent::_ClassName = "Agent";

Agent::Agent() : _birthTime(-1), _deathTime(-1), _row(-1), _col(-1) {}

Agent::Agent(int birthTime, int deathTime, int row, int col)
    : _birthTime(birthTime), _deathTime(deathTime), _row(row), _col(col) {}

Agent::~Agent() = default;

int Agent::moveAgent(const GrGrid& grid, bool useCCL2, bool useCCL5, bool useCXCL9,
                     double bonusFactor) const {
    const Params* pParams = Params::getInstance();
    const double minChemotaxis = pParams->getParam(PARAM_GR_MIN_CHEMOTAXIS);
    const double maxChemotaxis = pParams->getParam(PARAM_GR_MAX_CHEMOTAXIS);
    const double dCCL2 = pParams->getParam(PARAM_MAC_D_CCL2);

    // What the agent senses in its own compartment decides which chemokines
    // it follows at all.
    const double x2 = grid.getCell(_row, _col).getCCL2(grid);
    // CCL5 and CXCL9 are derived from CCL2 by the ratio of the parameters: with CCL2 at 10, dCCL2
    // at 2 and PARAM_MAC_D_CCL5 at 3, x5 is 15. A dCCL2 of zero gives 0 instead of a division by
    // zero.
    const double x5 = dCCL2 == 0.0 ? 0.0 : x2 * pParams->getParam(PARAM_MAC_D_CCL5) / dCCL2;
    const double x9 = dCCL2 == 0.0 ? 0.0 : x2 * pParams->getParam(PARAM_MAC_D_CXCL9) / dCCL2;
    // The ratios GridCell::getCCL5 and getCXCL9 apply, read once.
    const double ratio5 = GridCell::ratioToCCL2(PARAM_MAC_D_CCL5);
    const double ratio9 = GridCell::ratioToCCL2(PARAM_MAC_D_CXCL9);
    // Both limits are exclusive: a value equal to either one is not sensed.
    auto sensed = [&](double value) { return minChemotaxis < value && value < maxChemotaxis; };
    const bool followCCL2 = useCCL2 && sensed(x2);
    const bool followCCL5 = useCCL5 && sensed(x5);
    const bool followCXCL9 = useCXCL9 && sensed(x9);

    double weight[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (followCCL2 || followCCL5 || followCXCL9) {
        for (int direction = 0; direction < 9; direction++) {
            const int row = _row + rowOffset(direction);
            const int col = _col + colOffset(direction);
            // Skipped before getCell is asked for a compartment off the grid; the direction keeps
            // weight 0.
            if (!GrGrid::isInside(row, col)) {
                continue;
            }
            const double ccl2 = grid.getCell(row, col).getCCL2(grid);
            if (followCCL2) {
                weight[direction] += ccl2;
            }
            if (followCCL5) {
                // Followed chemokines add up: with ccl2 at 10 and ratio5 at 1.5, following CCL2
                // and CCL5 gives 10 + 15 = 25.
                weight[direction] += ratio5 * ccl2;
            }
            if (followCXCL9) {
                weight[direction] += ratio9 * ccl2;
            }
        }
    }

    int strongest = 0;
    double sum = 0.0;
    for (int direction = 0; direction < 9; direction++) {
        if (weight[direction] > weight[strongest]) {
            strongest = direction;
        }
        sum += weight[direction];
    }
    // Computed before the strongest weight is changed, so that it equals the sum after the bonus.
    // Weights 1 and 3 with bonus 2 give 4 + 1 * 3 = 7, which is 1 + 6.
    const double total = sum + (bonusFactor - 1.0) * weight[strongest];
    weight[strongest] *= bonusFactor;

    if (!(total > 0.0)) {
        return g_Rand.getInt(0, 8);
    }

    const double u = g_Rand.getReal();
    double cumulative = 0.0;
    int lastPositive = strongest;
    for (int direction = 0; direction < 9; direction++) {
        if (weight[direction] > 0.0) {
            lastPositive = direction;
        }
        cumulative += weight[direction] / total;
        // Each direction covers a share of 0 to 1 as wide as its weight over the total. With
        // weights 1 and 6, a draw of 0.5 passes the first (1/7, about 0.14) and takes the second.
        if (cumulative >= u) {
            return direction;
        }
    }
    // Rounding left the last running sum just below a draw close to 1.
    return lastPositive;
}

double Agent::getTNFOccupancy(const GrGrid& grid) const {
    const double tnf = grid.getCell(_row, _col).getTNF(grid);
    // KD1 is converted to molecules to match the unit of tnf. The result is 0 without TNF and one
    // half when tnf equals the converted KD1.
    return tnf /
           (Params::getInstance()->getParam(PARAM_GR_KD1) * ModelConstants::kMolarToMolecules +
            tnf);
}

bool Agent::tnfEventFires(double f, double threshold, double rate) {
    if (!(f > threshold)) {
        return false;
    }
    // With f 0.3, threshold 0.1 and rate 5 the exponent is -1, so the event fires with a
    // probability of about 0.63.
    return g_Rand.getReal() < 1.0 - std::pow(2.7183, -(f - threshold) * rate);
}

bool Agent::countKilling(GrGrid& grid) {
    GridCell& cell = grid.getCell(_row, _col);
    // Counted before the test below, so the killing that makes the compartment caseated is the one
    // that clears it.
    cell.incNrKillings();
    if (!cell.isCaseated()) {
        return false;
    }
    for (int slot = 0; slot < 2; slot++) {
        if (Agent* pAgent = cell.getAgent(slot)) {
            pAgent->kill();
        }
    }
    grid.addCaseated(&cell);
    return true;
}

void Agent::serialize(std::ostream& out) const {
    Serialization::writeHeader(out, _ClassName);
    // deserialize reads the values in this same order.
    out << _birthTime << '\n' << _deathTime << '\n' << _row << '\n' << _col << '\n';
    Serialization::writeFooter(out, _ClassName);
}

bool Agent::deserialize(std::istream& in) {
    if (!Serialization::readHeader(in, _ClassName)) {
        return false;
    }
    // Read into locals first: the members are assigned only once every check and the footer have
    // passed, so a refused record leaves the agent as it was.
    int birthTime = 0;
    int deathTime = 0;
    int row = 0;
    int col = 0;
    in >> birthTime >> deathTime >> row >> col;
    if (!in) {
        Serialization::readFooter(in, _ClassName);
        return false;
    }
    // The engine puts the agent back into the compartment at its position.
    if (row < 0 || row >= NROWS) {
        Serialization::reportBadValue(_ClassName, "_row", row, "0 to 99");
        return false;
    }
    if (col < 0 || col >= NCOLS) {
        Serialization::reportBadValue(_ClassName, "_col", col, "0 to 99");
        return false;
    }
    // A birth lies at most a lifetime before the first step and not after
    // the last; the death time is only compared with the time.
    if (!Serialization::checkRange(_ClassName, "_birthTime", birthTime, -Params::_MAX_PERIOD,
                                   Params::_MAX_TIME) ||
        !Serialization::checkRange(_ClassName, "_deathTime", deathTime, -Params::_MAX_PERIOD,
                                   INT_MAX) ||
        !Serialization::readFooter(in, _ClassName)) {
        return false;
    }
    _birthTime = birthTime;
    _deathTime = deathTime;
    _row = row;
    _col = col;
    return true;
}
