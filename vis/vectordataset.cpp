/*
 * Samples a vector field at arbitrary points on top of getVector, which subclasses supply for
 * whole indices. The nearest-neighbour version shares its rounding with the scalar datasets; the
 * bilinear one blends along x in two rows, then along y between them.
 */
#include "vis/vectordataset.h"

#include "vis/scalardataset.h"

void VectorDataset::getVectorNN(const Simulation& simulation, const math::vector<2, float>& p,
                                math::vector<2, float>& v) const {
    getVector(simulation, ScalarDataset::nearestIndex(p.y()), ScalarDataset::nearestIndex(p.x()),
              v);
}

void VectorDataset::getVectorBL(const Simulation& simulation, const math::vector<2, float>& p,
                                math::vector<2, float>& v) const {
    // getVector wraps the indices itself, so the point is not wrapped first.
    const int x0 = static_cast<int>(p.x());
    const int y0 = static_cast<int>(p.y());
    math::vector<2, float> v00, v01, v10, v11;
    getVector(simulation, y0, x0, v00);
    // At x = 99.25 this asks for column 100, so a subclass that keeps this sampler must wrap in
    // getVector. The result is then three quarters of column 99 and one quarter of column 0.
    getVector(simulation, y0, x0 + 1, v01);
    getVector(simulation, y0 + 1, x0, v10);
    getVector(simulation, y0 + 1, x0 + 1, v11);
    const float fx = p.x() - static_cast<float>(x0);
    const float fy = p.y() - static_cast<float>(y0);
    const math::vector<2, float> a = v00 + fx * (v01 - v00);
    const math::vector<2, float> b = v10 + fx * (v11 - v10);
    v = a + fy * (b - a);
}
