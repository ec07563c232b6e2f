// The vector helpers here and takeUpTnf are always inlined into the sweeps compiled for
// AVX-512 or AVX2, so no vector is ever passed by the default calling
// convention that GCC warns about.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "model/grsubsteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr int S = GrSubSteps::STRIDE;
constexpr int FIRST = GrSubSteps::FIRST;
constexpr int LANES = GrSubSteps::LANES;
constexpr int END = FIRST + NCOLS;  // offset of the east border
constexpr int COLS = GrGrid::FIELD_COLS;

// GCC vector types of W doubles and of W lane masks.
template <int W>
struct Vec;
template <>
struct Vec<8> {
    typedef double V __attribute__((vector_size(64)));
    typedef long long M __attribute__((vector_size(64)));
};
template <>
struct Vec<4> {
    typedef double V __attribute__((vector_size(32)));
    typedef long long M __attribute__((vector_size(32)));
};

// Lanes of a row inside the tissue (compartment columns 0 to 99), all ones.
struct Interior {
    alignas(64) long long mask[S];
    Interior() {
        for (int o = 0; o < S; o++) {
            mask[o] = o >= FIRST && o < END ? -1 : 0;
        }
    }
};
const Interior kInterior;

template <typename T>
__attribute__((always_inline)) inline T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
__attribute__((always_inline)) inline void store(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Whether any lane of a mask is set: the lanes or-ed together by halving
// shuffles, which stay in vector registers.
template <int W>
__attribute__((always_inline)) inline bool anyLane(typename Vec<W>::M mask) {
    using M = typename Vec<W>::M;
    if constexpr (W == 8) {
        mask |= __builtin_shuffle(mask, M{4, 5, 6, 7, 0, 1, 2, 3});
        mask |= __builtin_shuffle(mask, M{2, 3, 0, 1, 6, 7, 4, 5});
        mask |= __builtin_shuffle(mask, M{1, 0, 3, 2, 5, 4, 7, 6});
    } else {
        mask |= __builtin_shuffle(mask, M{2, 3, 0, 1});
        mask |= __builtin_shuffle(mask, M{1, 0, 3, 2});
    }
    return mask[0] != 0;
}

// One vector of a diffusion sub-step: v = c (north + south + west + east -
// 4 centre) + centre, from the vectors above and below and the previous,
// current and next vectors of the row; v not above the threshold, and every
// lane outside the tissue, becomes 0; the result is v times the fraction kept.
template <int W>
__attribute__((always_inline)) inline typename Vec<W>::V diffuse(
    typename Vec<W>::V north, typename Vec<W>::V south, typename Vec<W>::V prev,
    typename Vec<W>::V cur, typename Vec<W>::V next, double c, double kept, double threshold,
    int offset) {
    using V = typename Vec<W>::V;
    using M = typename Vec<W>::M;
    // West neighbours: the last lane of the previous vector, then lanes 0 to
    // W - 2 of this one; east: lanes 1 to W - 1, then lane 0 of the next.
    M west;
    M east;
    for (int l = 0; l < W; l++) {
        west[l] = W - 1 + l;
        east[l] = 1 + l;
    }
    const V w = __builtin_shuffle(prev, cur, west);
    const V e = __builtin_shuffle(cur, next, east);
    const V v = c * (north + south + w + e - 4.0 * cur) + cur;
    M keep = v > V{} + threshold;
    if (offset + W > END) {
        keep &= load<M>(kInterior.mask + offset);
    }
    return reinterpret_cast<V>(reinterpret_cast<M>(v) & keep) * kept;
}

// N vectors handled as one: each operation is N independent operations in a
// row, so that the uptake chains of N groups (two divisions each, whose
// latency is several times their throughput) run side by side instead of one
// after the other.
template <typename V, int N>
struct Several {
    V v[N];
};

#define GR_SEVERAL_OPERATOR(op)                                                                  \
    template <typename V, int N>                                                                 \
    __attribute__((always_inline)) inline Several<V, N> operator op(Several<V, N> a,             \
                                                                    Several<V, N> b) {           \
        for (int i = 0; i < N; i++) {                                                            \
            a.v[i] = a.v[i] op b.v[i];                                                           \
        }                                                                                        \
        return a;                                                                                \
    }                                                                                            \
    template <typename V, int N>                                                                 \
    __attribute__((always_inline)) inline Several<V, N> operator op(double a, Several<V, N> b) { \
        for (int i = 0; i < N; i++) {                                                            \
            b.v[i] = a op b.v[i];                                                                \
        }                                                                                        \
        return b;                                                                                \
    }                                                                                            \
    template <typename V, int N>                                                                 \
    __attribute__((always_inline)) inline Several<V, N> operator op(Several<V, N> a, double b) { \
        for (int i = 0; i < N; i++) {                                                            \
            a.v[i] = a.v[i] op b;                                                                \
        }                                                                                        \
        return a;                                                                                \
    }
GR_SEVERAL_OPERATOR(+)
GR_SEVERAL_OPERATOR(-)
GR_SEVERAL_OPERATOR(*)
GR_SEVERAL_OPERATOR(/)
#undef GR_SEVERAL_OPERATOR

template <typename V, typename M, int N>
__attribute__((always_inline)) inline Several<V, N> select(const Several<M, N>& p, Several<V, N> a,
                                                           const Several<V, N>& b) {
    for (int i = 0; i < N; i++) {
        a.v[i] = p.v[i] ? a.v[i] : b.v[i];
    }
    return a;
}

constexpr int BATCH = GrSubSteps::BATCH;

// The uptake in the compartments whose cells stood in TNF when the step
// began, BATCH * LANES at a time, without asking whether their TNF is 0: the
// uptake leaves +0 at +0 (see sweep), so computing it there changes nothing.
template <int W>
__attribute__((always_inline)) inline void takeUpInBatches(double* __restrict tnf,
                                                           const GrSubSteps::Work& work,
                                                           const GrSubSteps::Constants& k) {
    using V = typename Vec<W>::V;
    using M = typename Vec<W>::M;
    constexpr int VECTORS = BATCH * LANES / W;
    using Values = Several<V, VECTORS>;
    using Masks = Several<M, VECTORS>;
    for (int b = 0; b < work.batchCount; b++) {
        const GrSubSteps::HotBatch& batch = work.batches[b];
        Values t;
        Masks cells;
        Masks phagocyte;
        Values others;
        for (int i = 0; i < VECTORS; i++) {
            for (int l = 0; l < W; l++) {
                t.v[i][l] = tnf[batch.offset[i * W + l]];
            }
            cells.v[i] = load<M>(batch.cells + i * W);
            phagocyte.v[i] = load<M>(batch.phagocyte + i * W);
            others.v[i] = load<V>(batch.others + i * W);
        }
        t = select(cells, takeUpTnf(t, phagocyte, others, k.kInt1, k.K), t);
        for (int i = 0; i < VECTORS; i++) {
            for (int l = 0; l < W; l++) {
                tnf[batch.offset[i * W + l]] = t.v[i][l];
            }
        }
    }
}

// One sub-step of both fields over rows 1 to 100 of the copy, from src into
// dst; then the uptake in the groups where cells stand and (when secrete) the
// next sub-step's secretion in the groups that secrete. W lanes per vector.
template <int W>
__attribute__((always_inline)) inline void sweep(const double* __restrict srcT,
                                                 const double* __restrict srcC,
                                                 double* __restrict dstT, double* __restrict dstC,
                                                 const GrSubSteps::Work& work,
                                                 const GrSubSteps::Constants& k, bool secrete) {
    using V = typename Vec<W>::V;
    using M = typename Vec<W>::M;
    for (int i = 1; i <= NROWS; i++) {
        const double* nT = srcT + (i - 1) * S;
        const double* cT = nT + S;
        const double* sT = cT + S;
        const double* nC = srcC + (i - 1) * S;
        const double* cC = nC + S;
        const double* sC = cC + S;
        double* oT = dstT + i * S;
        double* oC = dstC + i * S;
        V prevT = load<V>(cT + FIRST - W);
        V curT = load<V>(cT + FIRST);
        V prevC = load<V>(cC + FIRST - W);
        V curC = load<V>(cC + FIRST);
        for (int o = FIRST; o < S; o += W) {
            const V nextT = load<V>(cT + o + W);
            const V nextC = load<V>(cC + o + W);
            store(oT + o, diffuse<W>(load<V>(nT + o), load<V>(sT + o), prevT, curT, nextT, k.cTnf,
                                     k.kTnf, k.threshold, o));
            store(oC + o, diffuse<W>(load<V>(nC + o), load<V>(sC + o), prevC, curC, nextC, k.cCcl2,
                                     k.kCcl2, k.threshold, o));
            prevT = curT;
            curT = nextT;
            prevC = curC;
            curC = nextC;
        }
    }

    takeUpInBatches<W>(dstT, work, k);
    // Uptake leaves a TNF amount of +0 at +0 when K is positive and finite and
    // kInt1 finite: T / (K + T) is then +0, the phagocyte term +0 or -0 and
    // T - it +0, the cells' term +0 or -0 and it plus T +0. The other groups
    // with cells (most, away from the lesion) then skip the divisions while
    // all their cells stand in TNF 0.
    const bool zeroStaysZero = k.K > 0.0 && std::isfinite(k.K) && std::isfinite(k.kInt1);
    for (int e = 0; e < work.coldCount; e++) {
        const GrSubSteps::Group& group = work.cold[e];
        for (int lane = 0; lane < LANES; lane += W) {
            double* o = dstT + group.offset + lane;
            const V t = load<V>(o);
            const M cells = load<M>(group.cells + lane);
            if (!zeroStaysZero || anyLane<W>(cells & (t != V{}))) {
                const V bound = takeUpTnf(t, load<M>(group.phagocyte + lane),
                                          load<V>(group.others + lane), k.kInt1, k.K);
                store(o, cells ? bound : t);
            }
        }
    }
    if (secrete) {
        for (int e = 0; e < work.secretingCount; e++) {
            const GrSubSteps::Group& group = work.groups[work.secreting[e]];
            for (int lane = 0; lane < LANES; lane += W) {
                double* t = dstT + group.offset + lane;
                double* c = dstC + group.offset + lane;
                store(t, load<V>(t) + load<V>(group.tnf + lane));
                store(c, load<V>(c) + load<V>(group.ccl2 + lane));
            }
        }
    }
}

using SweepFunction = GrSubSteps::Sweep;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx512f"))) void sweepAvx512(const double* srcT, const double* srcC,
                                                    double* dstT, double* dstC,
                                                    const GrSubSteps::Work& work,
                                                    const GrSubSteps::Constants& k, bool secrete) {
    sweep<8>(srcT, srcC, dstT, dstC, work, k, secrete);
}

__attribute__((target("avx2"))) void sweepAvx2(const double* srcT, const double* srcC, double* dstT,
                                               double* dstC, const GrSubSteps::Work& work,
                                               const GrSubSteps::Constants& k, bool secrete) {
    sweep<4>(srcT, srcC, dstT, dstC, work, k, secrete);
}

// The sweep the engine runs, chosen once: the 8-lane one where AVX-512 is
// there. The 4-lane sweep gives the same bits but, measured on an AVX-512
// machine, took 0.70 ms for 100 sub-steps against 0.58 ms of the plain
// kernel, so processors with only AVX2 keep the plain sub-steps until it has
// been measured on one.
SweepFunction chooseSweep() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") ? sweepAvx512 : nullptr;
}
#else
SweepFunction chooseSweep() {
    return nullptr;
}
#endif

SweepFunction sweepFunction() {
    static const SweepFunction function = chooseSweep();
    return function;
}

// The sweep with W lanes, if this processor runs it.
SweepFunction sweepWithLanes(int lanes) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    __builtin_cpu_init();
    if (lanes == 8 && __builtin_cpu_supports("avx512f")) {
        return sweepAvx512;
    }
    if (lanes == 4 && __builtin_cpu_supports("avx2")) {
        return sweepAvx2;
    }
#else
    (void)lanes;
#endif
    return nullptr;
}

bool keepsSign(double kept) {
    return std::isfinite(kept) && !std::signbit(kept);
}

bool borderIsZero(const double* field) {
    for (int j = 0; j < COLS; j++) {
        if (field[j] != 0.0 || field[(GrGrid::FIELD_ROWS - 1) * COLS + j] != 0.0) {
            return false;
        }
    }
    for (int i = 1; i < GrGrid::FIELD_ROWS - 1; i++) {
        if (field[i * COLS] != 0.0 || field[i * COLS + COLS - 1] != 0.0) {
            return false;
        }
    }
    return true;
}

}  // namespace

GrSubSteps::GrSubSteps()
    : _sweep(sweepFunction()), _storage(4 * FIELD + LANES, 0.0), _groupOf(ROWS * GROUPS, -1) {
    // The first element of the storage on a 64-byte boundary.
    double* base = _storage.data();
    while (reinterpret_cast<std::uintptr_t>(base) % 64 != 0) {
        base++;
    }
    for (int f = 0; f < 4; f++) {
        _fields[f] = base + f * FIELD;
    }
}

bool GrSubSteps::applies(const Constants& constants, const GrGrid& grid) {
    return sweepFunction() != nullptr && keepsSign(constants.kTnf) && keepsSign(constants.kCcl2) &&
           borderIsZero(grid.tnfData()) && borderIsZero(grid.ccl2Data());
}

bool GrSubSteps::useLanes(int lanes) {
    const SweepFunction function = sweepWithLanes(lanes);
    if (function) {
        _sweep = function;
    }
    return function != nullptr;
}

void GrSubSteps::clear() {
    std::fill(_groupOf.begin(), _groupOf.end(), -1);
    _groups.clear();
    _secretions.clear();
}

GrSubSteps::Group& GrSubSteps::groupAt(int row, int col) {
    int& index = _groupOf[(row + 1) * GROUPS + (FIRST + col) / LANES];
    if (index < 0) {
        index = static_cast<int>(_groups.size());
        _groups.push_back(Group());
        _groups.back().offset = (row + 1) * S + (FIRST + col) / LANES * LANES;
    }
    return _groups[index];
}

void GrSubSteps::addSecretion(int row, int col, double tnf, double ccl2) {
    Group& group = groupAt(row, col);
    const int lane = (FIRST + col) % LANES;
    group.tnf[lane] = tnf;
    group.ccl2[lane] = ccl2;
    group.secretes = true;
    _secretions.push_back({(row + 1) * S + FIRST + col, tnf, ccl2});
}

void GrSubSteps::addCell(int row, int col, AgentType type) {
    Group& group = groupAt(row, col);
    const int lane = (FIRST + col) % LANES;
    group.cells[lane] = -1;
    if (type == MAC || type == MG) {
        group.phagocyte[lane] = -1;
    }
    if (type != MAC) {
        group.others[lane] += 1.0;
    }
    group.binds = true;
}

GrSubSteps::Work GrSubSteps::listWork(const double* tnf) {
    _batches.clear();
    _cold.clear();
    _secreting.clear();
    // Row by row, so that the sub-steps go through the fields in order.
    int inBatch = BATCH * LANES;
    for (int index : _groupOf) {
        if (index < 0) {
            continue;
        }
        const Group& group = _groups[index];
        if (group.secretes) {
            _secreting.push_back(index);
        }
        if (!group.binds) {
            continue;
        }
        bool hot[LANES] = {};
        bool anyCold = false;
        for (int lane = 0; lane < LANES; lane++) {
            if (group.cells[lane] == 0) {
                continue;
            }
            if (tnf[group.offset + lane] == 0.0) {
                anyCold = true;
                continue;
            }
            hot[lane] = true;
            if (inBatch == BATCH * LANES) {
                // A new batch whose lanes are empty: the place past the last
                // row, where no cell stands, so it stays as it is.
                _batches.push_back(HotBatch());
                std::fill(std::begin(_batches.back().offset), std::end(_batches.back().offset),
                          ROWS * S);
                inBatch = 0;
            }
            HotBatch& batch = _batches.back();
            batch.cells[inBatch] = group.cells[lane];
            batch.phagocyte[inBatch] = group.phagocyte[lane];
            batch.others[inBatch] = group.others[lane];
            batch.offset[inBatch] = group.offset + lane;
            inBatch++;
        }
        if (anyCold) {
            _cold.push_back(group);
            for (int lane = 0; lane < LANES; lane++) {
                if (hot[lane]) {
                    _cold.back().cells[lane] = 0;
                }
            }
        }
    }
    return {_groups.data(),
            _batches.data(),
            static_cast<int>(_batches.size()),
            _cold.data(),
            static_cast<int>(_cold.size()),
            _secreting.data(),
            static_cast<int>(_secreting.size())};
}

void GrSubSteps::run(GrGrid& grid, int subSteps, const Constants& constants) {
    const SweepFunction sweepOnce = _sweep;
    double* tnf = _fields[0];
    double* ccl2 = _fields[1];
    double* nextTnf = _fields[2];
    double* nextCcl2 = _fields[3];
    for (int i = 1; i <= NROWS; i++) {
        std::memcpy(tnf + i * S + FIRST, grid.tnfData() + i * COLS + 1, NCOLS * sizeof(double));
        std::memcpy(ccl2 + i * S + FIRST, grid.ccl2Data() + i * COLS + 1, NCOLS * sizeof(double));
    }
    // The first sub-step's secretion goes onto the fields as the step found
    // them; every later one is added by the sweep before it.
    for (const Secretion& s : _secretions) {
        tnf[s.offset] += s.tnf;
        ccl2[s.offset] += s.ccl2;
    }
    const Work work = listWork(tnf);
    for (int step = 0; step < subSteps; step++) {
        sweepOnce(tnf, ccl2, nextTnf, nextCcl2, work, constants, step + 1 < subSteps);
        std::swap(tnf, nextTnf);
        std::swap(ccl2, nextCcl2);
    }
    for (int i = 1; i <= NROWS; i++) {
        std::memcpy(grid.tnfData() + i * COLS + 1, tnf + i * S + FIRST, NCOLS * sizeof(double));
        std::memcpy(grid.ccl2Data() + i * COLS + 1, ccl2 + i * S + FIRST, NCOLS * sizeof(double));
    }
}
