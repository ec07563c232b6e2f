#pragma once

#include "vis/visualization.h"

class ScalarGrid;
class ScalarNormalizer;

// A smooth colored surface: one triangle strip per pair of neighbouring rows,
// colored at the vertices by the normalized grid values.
class SmokeVisualization : public Visualization {
public:
    SmokeVisualization(int size, const ScalarNormalizer* pNormalizer, const ScalarGrid* pGrid);

    void visualize(bool blend, const Simulation* pSimulation,
                   const ColorMap* pColorMap) const override;

    const ScalarNormalizer* _pNormalizer;
    const ScalarGrid* _pGrid;
};
