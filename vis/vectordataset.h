#pragma once

#include "vis/dataset.h"
#include "vis/mathvector.h"

class Simulation;

// A vector quantity of the visible copy (callers hold Simulation::lock).
class VectorDataset : public Dataset {
public:
    virtual void getVector(const Simulation& simulation, int row, int col,
                           math::vector<2, float>& v) const = 0;
    // The vector of the compartment nearest to the point.
    virtual void getVectorNN(const Simulation& simulation, const math::vector<2, float>& p,
                             math::vector<2, float>& v) const;
    // Bilinear between the vectors of the four compartments around the point.
    virtual void getVectorBL(const Simulation& simulation, const math::vector<2, float>& p,
                             math::vector<2, float>& v) const;
};
