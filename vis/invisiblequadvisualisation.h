#pragma once

#include "vis/visualization.h"

// Writes only depth over the whole tissue, so that a click in the view can be
// turned into a model position where no surface is drawn.
class InvisibleQuadVisualisation : public Visualization {
public:
    using Visualization::Visualization;

    void visualize(bool blend, const Simulation* pSimulation,
                   const ColorMap* pColorMap) const override;
};
