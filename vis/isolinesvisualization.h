#pragma once

#include <vector>

#include "vis/visualization.h"

class ScalarGrid;
class ScalarNormalizer;

// Lines of equal value by marching triangles: each square of four
// neighbouring entries is split into two triangles, and a line segment joins
// the crossings of the level on the edges of a triangle.
class IsolinesVisualization : public Visualization {
public:
    IsolinesVisualization(int size, const ScalarNormalizer* pNormalizer, const ScalarGrid* pGrid);

    void visualize(bool blend, const Simulation* pSimulation,
                   const ColorMap* pColorMap) const override;

    const ScalarNormalizer* _pNormalizer;
    const ScalarGrid* _pGrid;
    // Levels as normalized values; the normalizer turns them into raw values.
    std::vector<float> _isovalues{0.5f};
    float _lineWidth = 1.0f;
};
