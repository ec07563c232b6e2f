/*
 * Builds, saves and restores the tissue grid. The constructor gives each compartment its position;
 * initSources and initMeninges then draw the layout from the shared generator g_Rand, so the order
 * of these calls decides which numbers each one gets. The source and caseation lists hold pointers
 * into _grid, which is therefore not resized here. deserialize rebuilds both lists in row-major
 * order, and the two order setters can afterwards restore a saved order.
 */
#include "model/grgrid.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <utility>

#include "model/rand.h"
#include "model/serialization.h"
#include "params/params.h"

const std::string GrGrid::_ClassName = "GrGrid";

GrGrid::GrGrid() : _grid(NROWS * NCOLS), _tnf(FIELD_SIZE, 0.0), _ccl2(FIELD_SIZE, 0.0) {
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            // GridCell starts at (-1, -1); the field accessors and neighbour searches depend on
            // the position set here.
            GridCell& cell = getCell(row, col);
            cell._row = row;
            cell._col = col;
        }
    }
}

void GrGrid::initSources() {
    const int requested = Params::getInstance()->getParam(PARAM_GR_NR_SOURCES);
    if (requested <= 0) {
        return;
    }
    // More sources than compartments cannot be placed; place one in each.
    const int n = std::min(requested, NROWS * NCOLS);

    // One source per block spreads them over the tissue. With 100 rows and n = 50, k is 7 and side
    // 14: 49 sources fall in rows and columns 0 to 97, and the loop below draws the last one
    // anywhere.
    const int k = static_cast<int>(std::floor(std::sqrt(static_cast<float>(n))));
    if (k > 0) {
        const int side = NROWS / k;
        for (int blockRow = 0; blockRow < k; blockRow++) {
            for (int blockCol = 0; blockCol < k; blockCol++) {
                const int rowOffset = g_Rand.getInt(0, side - 1);
                const int colOffset = g_Rand.getInt(0, side - 1);
                GridCell& cell = getCell(blockRow * side + rowOffset, blockCol * side + colOffset);
                cell.setSource(true);
                _sources.push_back(&cell);
            }
        }
    }

    // A draw that hits an existing source is repeated. This ends because n is at most the number
    // of compartments.
    while (static_cast<int>(_sources.size()) < n) {
        const int row = g_Rand.getInt(0, NROWS - 1);
        const int col = g_Rand.getInt(0, NCOLS - 1);
        GridCell& cell = getCell(row, col);
        if (!cell.isSource()) {
            cell.setSource(true);
            _sources.push_back(&cell);
        }
    }

    if (requested > n) {
        std::cerr << "GR.nrSources of " << requested << " exceeds the " << NROWS * NCOLS
                  << " compartments; " << n << " sources placed" << std::endl;
    }
}

void GrGrid::shuffleSources() {
    g_Rand.shuffle(_sources.begin(), _sources.end());
}

void GrGrid::initMeninges() {
    for (int row = 0; row < NROWS; row++) {
        const int width = g_Rand.getInt(10, 19);
        // With 100 columns, a width of 10 marks columns 90 to 99 and a width of 19 marks 81 to 99.
        for (int col = NCOLS - width; col < NCOLS; col++) {
            getCell(row, col).setMeninges(true);
        }
    }
}

void GrGrid::serialize(std::ostream& out) const {
    Serialization::writeHeader(out, _ClassName);
    out << NROWS << '\n' << NCOLS << '\n';
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            const GridCell& cell = getCell(row, col);
            cell.serialize(out);
            Serialization::writeReal(out, cell.getTNF(*this));
            out << '\n';
            Serialization::writeReal(out, cell.getCCL2(*this));
            out << '\n';
            // CCL5 and CXCL9 are derived from CCL2, yet they are part of the record, and
            // deserialize must read past them.
            Serialization::writeReal(out, cell.getCCL5(*this));
            out << '\n';
            Serialization::writeReal(out, cell.getCXCL9(*this));
            out << '\n';
        }
    }
    Serialization::writeFooter(out, _ClassName);
}

bool GrGrid::deserialize(std::istream& in) {
    if (!Serialization::readHeader(in, _ClassName)) {
        return false;
    }
    int rows = 0;
    int cols = 0;
    in >> rows >> cols;
    if (!in) {
        Serialization::readFooter(in, _ClassName);
        return false;
    }
    if (rows != NROWS || cols != NCOLS) {
        std::cerr << "Error deserializing GrGrid:" << std::endl;
        std::cerr << "The number of rows and cols in the saved grid, (" << rows << "," << cols
                  << "), does not match the current grid (" << NROWS << "," << NCOLS << ")."
                  << std::endl;
        return false;
    }

    _sources.clear();
    // isCaseated() below uses the threshold in the parameters at this moment, so the rebuilt list
    // follows that value.
    _caseated.clear();
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            GridCell& cell = getCell(row, col);
            if (!cell.deserialize(in)) {
                return false;
            }
            // Every compartment keeps its own position: a record that names
            // another one would misplace neighbourhoods and agents.
            if (cell._row != row || cell._col != col) {
                std::cerr << "Error deserializing GrGrid: the record of compartment (" << row << ","
                          << col << ") names compartment (" << cell._row << "," << cell._col << ")"
                          << std::endl;
                cell._row = row;
                cell._col = col;
                return false;
            }
            // Read only to move the stream on; getCCL5 and getCXCL9 compute these from CCL2.
            double ccl5 = 0.0;
            double cxcl9 = 0.0;
            in >> tnf(row + 1, col + 1) >> ccl2(row + 1, col + 1) >> ccl5 >> cxcl9;
            if (!in) {
                Serialization::readFooter(in, _ClassName);
                return false;
            }
            for (const auto& [name, amount] :
                 {std::pair<const char*, double>{"TNF", tnf(row + 1, col + 1)},
                  {"CCL2", ccl2(row + 1, col + 1)}}) {
                // The message text is built only for a refused amount, since this runs for both
                // fields of every compartment.
                if (!Serialization::isAmount(amount)) {
                    std::ostringstream member;
                    member << "the " << name << " at (" << row << "," << col << ")";
                    Serialization::checkAmount(_ClassName, member.str(), amount);
                    return false;
                }
            }
            if (cell.isSource()) {
                _sources.push_back(&cell);
            }
            if (cell.isCaseated()) {
                _caseated.push_back(&cell);
            }
        }
    }
    return Serialization::readFooter(in, _ClassName);
}

namespace {

// Compares as multisets: the parameters are copies, so sorting leaves the caller's order alone,
// and repeats count. {A, A, B} does not match {A, B, B}.
bool samePointers(std::vector<GridCell*> a, std::vector<GridCell*> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

}  // namespace

bool GrGrid::setSourceOrder(const std::vector<GridCell*>& order) {
    if (!samePointers(order, _sources)) {
        return false;
    }
    _sources = order;
    return true;
}

int GrGrid::countCaseationChanges(int killingsForCaseation) const {
    std::vector<bool> listed(_grid.size(), false);
    for (const GridCell* pCell : _caseated) {
        // The pointer difference is the row-major index. It holds only for pointers into this
        // grid's own _grid, not for lists taken over from a copied grid.
        listed[pCell - _grid.data()] = true;
    }
    int changes = 0;
    for (std::size_t i = 0; i < _grid.size(); i++) {
        // A listed compartment with 5 killings adds 0 for a threshold of 5 and 1 for a threshold
        // of 6.
        changes += _grid[i].isCaseated(killingsForCaseation) != listed[i] ? 1 : 0;
    }
    return changes;
}

bool GrGrid::setCaseatedOrder(const std::vector<GridCell*>& order) {
    if (!samePointers(order, _caseated)) {
        return false;
    }
    _caseated = order;
    return true;
}
