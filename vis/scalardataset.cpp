/*
 * Turns points into readings for the scalar datasets, which themselves supply only getScalar for
 * whole indices. The nearest-neighbour path rounds and wraps each coordinate to one index, while
 * the bilinear path wraps the coordinates first and then blends four readings. The overloads
 * taking a vector forward to those taking x and y.
 */
#include "vis/scalardataset.h"

#include <cmath>

#include "model/grgrid.h"

static_assert(NROWS == NCOLS, "the samplers wrap both coordinates at one size");

int ScalarDataset::wrapIndex(int index) {
    // The remainder keeps the sign of the index, so -1 stays -1 here and becomes 99 below.
    index %= NCOLS;
    return index < 0 ? index + NCOLS : index;
}

float ScalarDataset::wrapCoordinate(float value) {
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    const float size = static_cast<float>(NCOLS);
    value = std::fmod(value, size);
    if (value < 0.0f) {
        value += size;
    }
    // A tiny negative value rounds up to exactly 100 when 100 is added.
    return value >= size ? 0.0f : value;
}

int ScalarDataset::nearestIndex(float value) {
    // Converting NaN or a value beyond the int range is undefined, so such input falls back to
    // index 0.
    if (!std::isfinite(value) || std::fabs(value) > 1e9f) {
        return 0;
    }
    int index = static_cast<int>(value);
    // Halves round up: 2.5 gives 3, and 99.5 gives 100, which wraps to 0.
    if (value - static_cast<float>(index) >= 0.5f) {
        index++;
    }
    return wrapIndex(index);
}

float ScalarDataset::getScalarNN(const Simulation& simulation, float x, float y) const {
    return getScalar(simulation, nearestIndex(y), nearestIndex(x));
}

float ScalarDataset::getScalarNN(const Simulation& simulation,
                                 const math::vector<2, float>& p) const {
    return getScalarNN(simulation, p.x(), p.y());
}

float ScalarDataset::getScalarBL(const Simulation& simulation, float x, float y) const {
    x = wrapCoordinate(x);
    y = wrapCoordinate(y);
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    // The last column blends with the first: x = 99.25 takes three quarters of column 99 and one
    // quarter of column 0.
    const int x1 = x0 + 1 == NCOLS ? 0 : x0 + 1;
    const int y1 = y0 + 1 == NROWS ? 0 : y0 + 1;
    const float s00 = getScalar(simulation, y0, x0);
    const float s01 = getScalar(simulation, y0, x1);
    const float s10 = getScalar(simulation, y1, x0);
    const float s11 = getScalar(simulation, y1, x1);
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const float a = s00 + (s01 - s00) * fx;
    const float b = s10 + (s11 - s10) * fx;
    return a + (b - a) * fy;
}

float ScalarDataset::getScalarBL(const Simulation& simulation,
                                 const math::vector<2, float>& p) const {
    return getScalarBL(simulation, p.x(), p.y());
}
