/*
 * Derives a vector field from a scalar dataset on demand, storing no gradients. getVector takes
 * differences between whole compartments, while the two point samplers are overridden to take the
 * scalar one unit to each side of the point itself and subtract those samples, instead of rounding
 * or blending finished gradients. The first component is the slope along the columns, the second
 * along the rows.
 */
#include "vis/vectorgradientdataset.h"

#include "vis/scalardataset.h"

VectorGradientDataset::VectorGradientDataset(ScalarDataset* pDataset, bool shared)
    : _pDataset(pDataset), _shared(shared) {}

// A shared dataset must outlive this object. Copying is deleted in the class because two owning
// copies would free the same dataset twice.
VectorGradientDataset::~VectorGradientDataset() {
    if (!_shared) {
        delete _pDataset;
    }
}

void VectorGradientDataset::getVector(const Simulation& simulation, int row, int col,
                                      math::vector<2, float>& v) const {
    row = ScalarDataset::wrapIndex(row);
    col = ScalarDataset::wrapIndex(col);
    // The neighbours are wrapped again after the shift: column 0 reads columns 99 and 1. Readings
    // of 2 and 6 there give a slope of 2 per compartment.
    const float s1 = _pDataset->getScalar(simulation, row, ScalarDataset::wrapIndex(col - 1));
    const float s2 = _pDataset->getScalar(simulation, row, ScalarDataset::wrapIndex(col + 1));
    const float s3 = _pDataset->getScalar(simulation, ScalarDataset::wrapIndex(row - 1), col);
    const float s4 = _pDataset->getScalar(simulation, ScalarDataset::wrapIndex(row + 1), col);
    v = {(s2 - s1) * 0.5f, (s4 - s3) * 0.5f};
}

namespace {

// The four samples around a point, each shifted coordinate wrapped first.
template <typename Sample>
math::vector<2, float> centralDifference(float x, float y, Sample sample) {
    // At x = 0.2 the left sample would sit at -0.8; wrapped to 99.2, it reads column 99 in the
    // nearest-neighbour case.
    const float s1 = sample(ScalarDataset::wrapCoordinate(x - 1.0f), y);
    const float s2 = sample(ScalarDataset::wrapCoordinate(x + 1.0f), y);
    const float s3 = sample(x, ScalarDataset::wrapCoordinate(y - 1.0f));
    const float s4 = sample(x, ScalarDataset::wrapCoordinate(y + 1.0f));
    return {(s2 - s1) * 0.5f, (s4 - s3) * 0.5f};
}

}  // namespace

void VectorGradientDataset::getVectorNN(const Simulation& simulation,
                                        const math::vector<2, float>& p,
                                        math::vector<2, float>& v) const {
    v = centralDifference(
        p.x(), p.y(), [&](float x, float y) { return _pDataset->getScalarNN(simulation, x, y); });
}

void VectorGradientDataset::getVectorBL(const Simulation& simulation,
                                        const math::vector<2, float>& p,
                                        math::vector<2, float>& v) const {
    v = centralDifference(
        p.x(), p.y(), [&](float x, float y) { return _pDataset->getScalarBL(simulation, x, y); });
}
