#pragma once

#include <vector>

#include "model/agenttypes.h"
#include "model/grgrid.h"

// a where p holds, else b: per lane for vectors and their masks.
template <typename P, typename V>
__attribute__((always_inline)) inline V select(P p, V a, V b) {
    return p ? a : b;
}

// TNF left in a compartment after one sub-step of 6 s of uptake by the
// receptors of its cells, with T the TNF amount, K the dissociation constant
// in molecules per compartment and kInt1 the internalisation rate (1/s): a
// phagocyte takes up kInt1 * T / (K + T) * 1500 * 6 * 0.4, then every cell
// that is not a macrophage (others of them) kInt1 * T / (K + T) * 800 * 6 * 0.4
// with the new T. The result is not clamped at 0.
//
// One formula for a single compartment (V double, P bool), for a vector of
// compartments (GCC vector types, P a lane mask) and for several vectors at
// once (types with these operators and a select of their own), so that every
// path computes each value with the same operations in the same order.
//
// Always inlined: a vector instance called out of line would pass its vectors
// by the default calling convention, which the AVX-512 sweep does not use.
template <typename V, typename P>
__attribute__((always_inline)) inline V takeUpTnf(V T, P phagocyte, V others, double kInt1,
                                                  double K) {
    constexpr double d = ModelConstants::kSubStepSeconds;
    constexpr double phagocyteReceptors = ModelConstants::kPhagocyteReceptors;
    constexpr double cellReceptors = ModelConstants::kCellReceptors;
    constexpr double receptorScale = ModelConstants::kReceptorScale;
    const V afterPhagocyte = T - kInt1 * (T / (K + T)) * phagocyteReceptors * d * receptorScale;
    T = select(phagocyte, afterPhagocyte, T);
    const V u = -kInt1 * (T / (K + T)) * cellReceptors;
    return others * u * d * receptorScale + T;
}

// The sub-steps of one time step (secretion added, both fields diffused, TNF
// taken up by the cells' receptors) in one sweep per sub-step over a private
// copy of the two fields whose rows start on 64-byte boundaries.
//
// Why a copy: in the grid's layout (102 doubles a row) almost every vector
// load straddles two cache lines, and each row ends in a short remainder. In
// the copy every row is 112 doubles, compartment column c at offset 8 + c,
// so that each row is 13 whole vectors of 8 that start on a cache line; the
// west and east neighbours come from the centre vectors by a lane shift
// instead of two more loads. Offsets 0 to 7 and 108 to 111 of every row and
// rows 0 and 101 stay 0: the zero border of the fields.
//
// Why one sweep: the secretion of the next sub-step and the TNF uptake are
// applied to a row's vectors while they are still in registers, only where
// cells stand or secrete (the groups of 8 compartments listed for the step);
// elsewhere both change nothing. Both fields go through the same sweep.
//
// Every value is computed with the operations of GrDiffusion::diffuseRow,
// takeUpTnf and the secretion add, in the same order; applies() tells when
// that holds exactly (see there), and the caller then runs the plain
// sub-steps instead.
class GrSubSteps {
public:
    struct Constants {
        double cTnf;   // diffusion number D dt / dx^2 of TNF
        double kTnf;   // fraction of TNF kept per sub-step (decay)
        double cCcl2;  // the same for the chemokine field
        double kCcl2;
        double threshold;  // values not above it vanish
        double kInt1;      // receptor internalisation rate, 1/s
        double K;          // dissociation constant, molecules per compartment
    };

    GrSubSteps();
    GrSubSteps(const GrSubSteps&) = delete;
    GrSubSteps& operator=(const GrSubSteps&) = delete;

    // Whether run() gives exactly the plain sub-steps on this processor and
    // grid: the processor has AVX-512; both decay fractions are finite
    // and not negative (so a diffused value is never -0, and adding a zero
    // secretion beside a secreting compartment changes no bit); the border of
    // both fields is 0.
    static bool applies(const Constants& constants, const GrGrid& grid);

    // Runs the sweep with vectors of this many lanes (8 with AVX-512, 4 with
    // AVX2, which the engine does not choose by itself), if the processor has
    // them; returns whether it does. The results are the same; tests check
    // every width.
    bool useLanes(int lanes);

    // Forgets the compartments of the previous step.
    void clear();
    // A compartment whose secretion is added to the fields before every
    // sub-step. Each compartment at most once.
    void addSecretion(int row, int col, double tnf, double ccl2);
    // A cell standing in a compartment during the sub-steps.
    void addCell(int row, int col, AgentType type);

    // Runs the sub-steps on the grid's fields; afterwards they hold the
    // values the plain sub-steps would leave.
    void run(GrGrid& grid, int subSteps, const Constants& constants);

    static constexpr int STRIDE = 112;  // doubles per row of the copy
    static constexpr int FIRST = 8;     // offset of compartment column 0
    static constexpr int LANES = 8;     // compartments per group
    static constexpr int GROUPS = STRIDE / LANES;
    static constexpr int ROWS = GrGrid::FIELD_ROWS;
    static constexpr int FIELD = ROWS * STRIDE + LANES;  // a vector past the last row

    // What happens in 8 neighbouring compartments of one row: their cells and
    // their secretion, one lane each. The flags are lane masks (all bits set
    // or none), as the vector selects take them.
    struct alignas(64) Group {
        long long cells[LANES];      // at least one cell stands here
        long long phagocyte[LANES];  // a macrophage or microglial cell stands here
        double others[LANES];        // cells that are not macrophages
        double tnf[LANES];           // secretion per sub-step
        double ccl2[LANES];
        int offset;  // of the first lane in a field of the copy
        bool binds;
        bool secretes;
    };

    // Compartments whose cells stood in TNF as the step began, BATCH * LANES
    // of them, one lane each: their uptake runs side by side.
    static constexpr int BATCH = 4;
    struct alignas(64) HotBatch {
        long long cells[BATCH * LANES];  // the lane holds a compartment
        long long phagocyte[BATCH * LANES];
        double others[BATCH * LANES];
        int offset[BATCH * LANES];  // of the compartment in a field of the copy
    };

    // What a sub-step does besides diffusing, listed once per step: the
    // uptake in the batches of compartments whose cells stood in TNF as the
    // step began, and in groups of the other compartments with cells; the
    // secretion of the groups that secrete.
    struct Work {
        const Group* groups;
        const HotBatch* batches;
        int batchCount;
        const Group* cold;
        int coldCount;
        const int* secreting;
        int secretingCount;
    };

    // One sub-step of both fields from the first pair into the second, with
    // the uptake and (when the flag is set) the next sub-step's secretion.
    using Sweep = void (*)(const double*, const double*, double*, double*, const Work&,
                           const Constants&, bool);

private:
    Group& groupAt(int row, int col);
    // Lists the work of the sub-steps from the groups and the TNF of the copy
    // as the step begins.
    Work listWork(const double* tnf);

    Sweep _sweep;  // of the chosen width
    // Four fields of FIELD doubles, each starting on a 64-byte boundary: TNF
    // and chemokine, twice (read and written by turns).
    std::vector<double> _storage;
    double* _fields[4];
    // The group of each (row, group) of the copy, or -1.
    std::vector<int> _groupOf;
    // The work of the sub-steps, listed at the start of run().
    std::vector<HotBatch> _batches;
    std::vector<Group> _cold;  // only their compartments not in a batch
    std::vector<int> _secreting;
    std::vector<Group> _groups;
    // Offsets in the copy and amounts of the secreting compartments, for the
    // secretion added to the fields as the step found them.
    struct Secretion {
        int offset;
        double tnf;
        double ccl2;
    };
    std::vector<Secretion> _secretions;
};
