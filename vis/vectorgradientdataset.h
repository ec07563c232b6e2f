#pragma once

#include "vis/vectordataset.h"

class ScalarDataset;

// The gradient of a scalar dataset by central differences between the
// neighbouring compartments, half the difference per unit, wrapping around
// the edges of the tissue.
class VectorGradientDataset : public VectorDataset {
public:
    // With shared false the gradient owns the scalar dataset and deletes it.
    VectorGradientDataset(ScalarDataset* pDataset, bool shared);
    ~VectorGradientDataset() override;

    VectorGradientDataset(const VectorGradientDataset&) = delete;
    VectorGradientDataset& operator=(const VectorGradientDataset&) = delete;

    void getVector(const Simulation& simulation, int row, int col,
                   math::vector<2, float>& v) const override;
    void getVectorNN(const Simulation& simulation, const math::vector<2, float>& p,
                     math::vector<2, float>& v) const override;
    void getVectorBL(const Simulation& simulation, const math::vector<2, float>& p,
                     math::vector<2, float>& v) const override;

    ScalarDataset* _pDataset;
    bool _shared;
};
