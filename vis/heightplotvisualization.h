#pragma once

#include "vis/visualization.h"

class ScalarGrid;
class ScalarNormalizer;
class VectorGradientDataset;

// A lit surface whose height is one normalized quantity and whose color is
// another, with a faint grid below it. Its normals come from the gradient of
// the height dataset in the visible copy, so it is drawn while
// Simulation::lock is held.
class HeightPlotVisualization : public Visualization {
public:
    // Takes ownership of the gradient, not of its dataset.
    HeightPlotVisualization(int size, const ScalarNormalizer* pNormalizer,
                            const ScalarNormalizer* pColorNormalizer, const ScalarGrid* pGrid,
                            const ScalarGrid* pColorGrid, VectorGradientDataset* pGradient);
    ~HeightPlotVisualization() override;
    HeightPlotVisualization(const HeightPlotVisualization&) = delete;
    HeightPlotVisualization& operator=(const HeightPlotVisualization&) = delete;

    void visualize(bool blend, const Simulation* pSimulation,
                   const ColorMap* pColorMap) const override;

    const ScalarNormalizer* _pNormalizer;
    const ScalarNormalizer* _pColorNormalizer;
    const ScalarGrid* _pGrid;
    const ScalarGrid* _pColorGrid;
    float _maxHeight = 8.0f;
    bool _drawGrid = true;
    float _gridHeight = -4.0f;
    float _gridAlpha = 0.1f;
    VectorGradientDataset* _pGradient;

private:
    void drawGrid() const;
};
