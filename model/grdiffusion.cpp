/*
 * Spreads and decays TNF and CCL2 by one explicit sub-step over the padded fields. Both working
 * methods take their constants from the parameters on each call and run the same row kernel
 * through diffuseField; they differ only in where the old values stay. One copies them aside and
 * writes in place, the other writes into the next grid and swaps. The two implicit methods print a
 * message and end the process.
 */
#include "model/grdiffusion.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "model/grsimulationgrid.h"
#include "params/params.h"

GrDiffusion::FieldConstants GrDiffusion::fieldConstants() {
    // The DEG_RATE parameters go in unchanged as the factor each new value is multiplied by: 1
    // means no decay, 0.9 loses a tenth per sub-step.
    const Params* pParams = Params::getInstance();
    return {diffusionNumber(pParams->getParam(PARAM_GR_DIFFUSIVITY_TNF)),
            pParams->getParam(PARAM_GR_DEG_RATE_TNF),
            diffusionNumber(pParams->getParam(PARAM_GR_DIFFUSIVITY_CHEMOKINES)),
            pParams->getParam(PARAM_GR_DEG_RATE_CHEMOKINES)};
}

GrDiffusion::~GrDiffusion() = default;

namespace {

// The sub-step over a whole padded field, compiled for the vector units of the
// processor the program runs on (chosen once, at load time). Every clone
// computes each element with the same operations in the same order and
// without fused multiply-adds, so all give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void diffuseWholeField(const double* __restrict source, double* __restrict destination, double c,
                       double k, double threshold) {
    constexpr int cols = GrGrid::FIELD_COLS;
    // Rows 1 to NROWS are the tissue; rows 0 and NROWS + 1 are read as neighbours but not written,
    // which keeps the zero border.
    for (int i = 1; i <= NROWS; i++) {
        GrDiffusion::diffuseRow(source + (i - 1) * cols, source + i * cols, source + (i + 1) * cols,
                                destination + i * cols, NCOLS, c, k, threshold);
    }
}

}  // namespace

void GrDiffusion::diffuseField(const double* __restrict source, double* __restrict destination,
                               double c, double k, double threshold) {
    diffuseWholeField(source, destination, c, k, threshold);
}

GrDiffusionFTCS::GrDiffusionFTCS() : _threshold(THRESHOLD) {}

void GrDiffusionFTCS::diffuse(GrSimulationGrid& simGrid) const {
    const FieldConstants constants = fieldConstants();
    GrGrid& grid = simGrid.getGrid();
    constexpr int size = GrGrid::FIELD_SIZE;

    // The old values of both fields, read while the new ones are written.
    std::vector<double> old(2 * size);
    // The copy takes the border too, because the edge compartments read it. Writing in place
    // without a copy would mix new neighbours into old ones.
    std::copy(grid.tnfData(), grid.tnfData() + size, old.begin());
    std::copy(grid.ccl2Data(), grid.ccl2Data() + size, old.begin() + size);

    diffuseField(old.data(), grid.tnfData(), constants.cTNF, constants.kTNF, _threshold);
    diffuseField(old.data() + size, grid.ccl2Data(), constants.cChemokines, constants.kChemokines,
                 _threshold);
}

GrDiffusionFTCS_Swap::GrDiffusionFTCS_Swap() : _threshold(THRESHOLD) {}

void GrDiffusionFTCS_Swap::diffuse(GrSimulationGrid& simGrid) const {
    const FieldConstants constants = fieldConstants();
    const GrGrid& current = simGrid.getGrid();
    GrGrid& next = simGrid.getNextGrid();

    diffuseField(current.tnfData(), next.tnfData(), constants.cTNF, constants.kTNF, _threshold);
    diffuseField(current.ccl2Data(), next.ccl2Data(), constants.cChemokines, constants.kChemokines,
                 _threshold);
    // Swap only after both fields are written: getGrid() then returns the new values, and the old
    // grid becomes the target of the next sub-step.
    simGrid.swap();
}

const char* GrDiffusion::unsupportedText(DiffusionMethod method) {
    switch (method) {
        case DIFF_SOR_CORRECT:
            return "The BTCS diffusion method is not supported in 3D granuloma code.";
        case DIFF_SOR_WRONG:
            return "The BTCS Wrong diffusion method is not supported in 3D granuloma code.";
        // Null for both explicit methods, which can run.
        default:
            return nullptr;
    }
}

void GrDiffusionBTCS::diffuse(GrSimulationGrid&) const {
    std::cerr << " GrDiffusionBTCS::diffuse no longer supported: not updated for grid swapping "
                 "or mac attractant"
              << std::endl;
    std::exit(1);
}

void GrDiffusionWrongBTCS::diffuse(GrSimulationGrid&) const {
    std::cerr << " GrDiffusionWrongBTCS::diffuse no longer supported: not updated for grid "
                 "swapping or mac attractant"
              << std::endl;
    std::exit(1);
}
