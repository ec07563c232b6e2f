#pragma once

#include "vis/dataset.h"
#include "vis/mathvector.h"

class Simulation;

// A scalar quantity of the visible copy (callers hold Simulation::lock).
// Points are in compartment units, x the column and y the row; the plane
// wraps around at 100 wherever a sampler needs a neighbour beyond the edge.
class ScalarDataset : public Dataset {
public:
    virtual float getScalar(const Simulation& simulation, int row, int col) const = 0;
    // Nearest neighbour: the compartment whose centre is closest.
    virtual float getScalarNN(const Simulation& simulation, float x, float y) const;
    virtual float getScalarNN(const Simulation& simulation, const math::vector<2, float>& p) const;
    // Bilinear between the four compartments around the point.
    virtual float getScalarBL(const Simulation& simulation, float x, float y) const;
    virtual float getScalarBL(const Simulation& simulation, const math::vector<2, float>& p) const;

    // A compartment index brought into 0 to 99.
    static int wrapIndex(int index);
    // A coordinate brought into [0, 100).
    static float wrapCoordinate(float value);
    // The compartment index nearest to a coordinate, wrapped.
    static int nearestIndex(float value);
};
