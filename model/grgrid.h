#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "model/gridcell.h"
#include "params/modelconstants.h"

// The tissue: NROWS x NCOLS compartments addressed by (row, column).
inline constexpr int NROWS = ModelConstants::kGridRows;
inline constexpr int NCOLS = ModelConstants::kGridCols;

// The compartments, the vascular sources, the caseated compartments and the
// two chemical fields (TNF and the chemokine CCL2, molecules per compartment).
// Each field is a row-major array of FIELD_ROWS x FIELD_COLS doubles with a
// border of one element on every side: compartment (row, col) is at field
// index (row + 1, col + 1). Nothing writes the border, so diffusion sees a
// fixed zero concentration outside the tissue.
//
// A copy copies the source and caseation lists as they are: their pointers
// still refer to the compartments of the grid copied from.
class GrGrid {
public:
    static constexpr int FIELD_ROWS = NROWS + 2;
    static constexpr int FIELD_COLS = NCOLS + 2;
    static constexpr int FIELD_SIZE = FIELD_ROWS * FIELD_COLS;
    // Side of a compartment in micrometres (diffusion uses its square in
    // square centimetres, GrDiffusion::DX2).
    static constexpr double SIDE_UM = ModelConstants::kCompartmentSideUm;

    GrGrid();

    static bool isInside(int row, int col) {
        return row >= 0 && row < NROWS && col >= 0 && col < NCOLS;
    }

    GridCell& getCell(int row, int col) { return _grid[row * NCOLS + col]; }
    const GridCell& getCell(int row, int col) const { return _grid[row * NCOLS + col]; }

    const std::vector<GridCell*>& getSources() const { return _sources; }
    const std::vector<GridCell*>& getCaseated() const { return _caseated; }
    void addCaseated(GridCell* pCell) { _caseated.push_back(pCell); }
    // Put the source or the caseation list into the given order, which must
    // hold exactly the compartments of the list; returns whether it did.
    bool setSourceOrder(const std::vector<GridCell*>& order);
    bool setCaseatedOrder(const std::vector<GridCell*>& order);
    // The compartments that GR.nrKillingsCaseation = killingsForCaseation
    // would call caseated and the caseated list does not hold, or the other
    // way round. A run can take that threshold between two steps only while
    // this is 0: the list, and the agents killed when a compartment caseates,
    // follow the threshold in force at each killing.
    int countCaseationChanges(int killingsForCaseation) const;

    // Element access by field index, 0 to FIELD_ROWS - 1 and 0 to FIELD_COLS - 1.
    double& tnf(int i, int j) { return _tnf[i * FIELD_COLS + j]; }
    double tnf(int i, int j) const { return _tnf[i * FIELD_COLS + j]; }
    double& ccl2(int i, int j) { return _ccl2[i * FIELD_COLS + j]; }
    double ccl2(int i, int j) const { return _ccl2[i * FIELD_COLS + j]; }
    // The whole padded fields, row-major, FIELD_SIZE elements each.
    double* tnfData() { return _tnf.data(); }
    const double* tnfData() const { return _tnf.data(); }
    double* ccl2Data() { return _ccl2.data(); }
    const double* ccl2Data() const { return _ccl2.data(); }

    // Lays out GR.nrSources vascular sources: one at a random place in each of
    // k x k blocks (k = floor of the square root), the rest anywhere not yet a
    // source.
    void initSources();
    // A new random order of the source list, so that recruitment visits the
    // sources differently every step.
    void shuffleSources();
    // Marks a band of meninges along the right-hand edge, 10 to 19
    // compartments wide in each row.
    void initMeninges();

    void serialize(std::ostream& out) const;
    // Reads the record into this grid and rebuilds both lists in row-major
    // order. A bad frame, a grid size other than NROWS x NCOLS, a bad
    // compartment record or a compartment that names another position is
    // reported and refused; the grid is then not usable.
    bool deserialize(std::istream& in);

    static const std::string _ClassName;

private:
    std::vector<GridCell> _grid;
    std::vector<GridCell*> _sources;
    std::vector<GridCell*> _caseated;
    std::vector<double> _tnf;
    std::vector<double> _ccl2;
};

// A compartment's own amounts, inline: agents read them many times a step.
inline double GridCell::getTNF(const GrGrid& grid) const {
    return grid.tnf(_row + 1, _col + 1);
}

inline double GridCell::getCCL2(const GrGrid& grid) const {
    return grid.ccl2(_row + 1, _col + 1);
}

inline void GridCell::incTNF(GrGrid& grid, double amount) const {
    grid.tnf(_row + 1, _col + 1) += amount;
}

inline void GridCell::incCCL2(GrGrid& grid, double amount) const {
    grid.ccl2(_row + 1, _col + 1) += amount;
}
