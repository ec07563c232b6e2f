/*
 * Keeps the rules for who may stand in a compartment, measures how crowded its surroundings are,
 * and reads and writes its record. Amounts of chemicals come from the grid passed in, not from the
 * compartment. Agents are held by plain pointer and are not in the record, so they must be placed
 * again after a load.
 */
#include "model/gridcell.h"

#include <climits>
#include <iostream>

#include "model/agent.h"
#include "model/grgrid.h"
#include "model/serialization.h"
#include "params/params.h"

const std::string GridCell::_ClassName = "GridCell";

namespace {

bool isPhagocyte(const Agent* pAgent) {
    // An empty slot counts as no phagocyte, so addAgent can ask about both slots directly.
    if (pAgent == nullptr) {
        return false;
    }
    const AgentType type = pAgent->getAgentType();
    return type == MAC || type == MG;
}

}  // namespace

GridCell::GridCell()
    : _row(-1),
      _col(-1),
      _source(false),
      _meninges(false),
      _nrKillings(0),
      _nrRecruitments(0),
      _nrSecretions(0),
      _extMtb(0.0),
      _agent{nullptr, nullptr} {}

bool GridCell::addAgent(Agent* pAgent) {
    if (_agent[0] != nullptr && _agent[1] != nullptr) {
        return false;
    }
    if (isCaseated()) {
        return false;
    }
    if (isPhagocyte(pAgent) && (isPhagocyte(_agent[0]) || isPhagocyte(_agent[1]))) {
        return false;
    }
    // Slot 0 is filled first whenever it is empty, even if slot 1 is taken.
    _agent[_agent[0] != nullptr ? 1 : 0] = pAgent;
    return true;
}

// The other agent keeps its slot, so slot 1 can be occupied while slot 0 is empty. An agent that
// is not here changes nothing.
void GridCell::removeAgent(const Agent* pAgent) {
    if (_agent[0] == pAgent) {
        _agent[0] = nullptr;
    } else if (_agent[1] == pAgent) {
        _agent[1] = nullptr;
    }
}

int GridCell::getOccupiedNeighborCount(const GrGrid& grid) const {
    int count = 0;
    for (int row = _row - 1; row <= _row + 1; row++) {
        for (int col = _col - 1; col <= _col + 1; col++) {
            if (GrGrid::isInside(row, col) && grid.getCell(row, col).isOccupied()) {
                count++;
            }
        }
    }
    return count;
}

// The divisor stays 9, so a corner compartment, with at most 4 inside the grid, reaches 4/9 or
// about 0.44. GrSimulation::countTissue repeats this single-precision division and has to change
// with it.
float GridCell::getCellDensity(const GrGrid& grid) const {
    return static_cast<float>(getOccupiedNeighborCount(grid)) / 9.0f;
}

double GridCell::getCCL5(const GrGrid& grid) const {
    return ratioToCCL2(PARAM_MAC_D_CCL5) * getCCL2(grid);
}

double GridCell::getCXCL9(const GrGrid& grid) const {
    return ratioToCCL2(PARAM_MAC_D_CXCL9) * getCCL2(grid);
}

void GridCell::serialize(std::ostream& out) const {
    Serialization::writeHeader(out, _ClassName);
    // With default stream flags the two booleans go out as 0 or 1, the values deserialize accepts.
    out << _row << '\n' << _col << '\n' << _source << '\n' << _meninges << '\n';
    out << _nrKillings << '\n' << _nrRecruitments << '\n' << _nrSecretions << '\n';
    Serialization::writeReal(out, _extMtb);
    out << '\n';
    Serialization::writeFooter(out, _ClassName);
}

bool GridCell::deserialize(std::istream& in) {
    if (!Serialization::readHeader(in, _ClassName)) {
        return false;
    }
    // Everything is read into locals and copied to the members only after the footer is accepted,
    // so a refused record leaves the compartment as it was.
    int row = 0;
    int col = 0;
    int source = 0;
    int meninges = 0;
    int nrKillings = 0;
    int nrRecruitments = 0;
    int nrSecretions = 0;
    double extMtb = 0.0;
    in >> row >> col >> source >> meninges >> nrKillings >> nrRecruitments >> nrSecretions >>
        extMtb;
    if (!in) {
        // A value that does not parse stops the stream; the footer check
        // reports the damaged record.
        Serialization::readFooter(in, _ClassName);
        return false;
    }

    struct Check {
        const char* member;
        int value;
        int low;
        int high;
        const char* expected;
    };
    // The range texts are literals, so they have to be changed along with the limits beside them.
    const Check checks[] = {
        {"_row", row, 0, NROWS - 1, "0 to 99"},
        {"_col", col, 0, NCOLS - 1, "0 to 99"},
        {"_source", source, 0, 1, "0 or 1"},
        {"_meninges", meninges, 0, 1, "0 or 1"},
        // Counters that grow during the rest of the run.
        {"_nrKillings", nrKillings, 0, Serialization::_MAX_COUNTER, "0 to 1073741823"},
        {"_nrRecruitments", nrRecruitments, 0, Serialization::_MAX_COUNTER, "0 to 1073741823"},
        {"_nrSecretions", nrSecretions, 0, Serialization::_MAX_COUNTER, "0 to 1073741823"},
    };
    for (const Check& check : checks) {
        if (check.value < check.low || check.value > check.high) {
            Serialization::reportBadValue(_ClassName, check.member, check.value, check.expected);
            return false;
        }
    }
    if (!Serialization::checkAmount(_ClassName, "_extMtb", extMtb) ||
        !Serialization::readFooter(in, _ClassName)) {
        return false;
    }

    _row = row;
    _col = col;
    _source = source == 1;
    _meninges = meninges == 1;
    _nrKillings = nrKillings;
    _nrRecruitments = nrRecruitments;
    _nrSecretions = nrSecretions;
    _extMtb = extMtb;
    _agent[0] = nullptr;
    _agent[1] = nullptr;
    return true;
}
