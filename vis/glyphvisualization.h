#pragma once

#include "vis/visualization.h"

class Glyph;
class ScalarGrid;
class ScalarNormalizer;
class VectorGrid;

// A glyph at the centre of every compartment, pointing along the vector grid
// and colored by the scalar grid.
class GlyphVisualization : public Visualization {
public:
    GlyphVisualization(int size, const ScalarNormalizer* pNormalizer, const ScalarGrid* pScalarGrid,
                       const VectorGrid* pVectorGrid);
    ~GlyphVisualization() override;
    GlyphVisualization(const GlyphVisualization&) = delete;
    GlyphVisualization& operator=(const GlyphVisualization&) = delete;

    void visualize(bool blend, const Simulation* pSimulation,
                   const ColorMap* pColorMap) const override;

    const ScalarNormalizer* _pNormalizer;
    const ScalarGrid* _pScalarGrid;
    const VectorGrid* _pVectorGrid;
    // Directions are multiplied by _scaling / 2.
    int _scaling = 1;
    // Owned; replacing it deletes the old glyph.
    Glyph* _pGlyph;
    // Glyphs no longer than a compartment.
    bool _clamp = true;

    // Hedgehogs: the width of a line and of the dark casing under it
    // (pixels).
    static constexpr float kLineWidth = 2.0f;
    static constexpr float kCasingWidth = 4.0f;
};
