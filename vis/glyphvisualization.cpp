/*
 * Draws one glyph per item of the vector grid, colored from the scalar item with the same index,
 * so both grids must be set and list the compartments in the same order. Hedgehogs are drawn in
 * two passes, casing and then line, while the other shapes need one. The glyph is deleted with
 * this object.
 */
#include "vis/glyphvisualization.h"

#include <algorithm>

#include "vis/glyph.h"
#include "vis/scalargrid.h"
#include "vis/scalarnormalizer.h"
#include "vis/vectorgrid.h"

GlyphVisualization::GlyphVisualization(int size, const ScalarNormalizer* pNormalizer,
                                       const ScalarGrid* pScalarGrid, const VectorGrid* pVectorGrid)
    : Visualization(size),
      _pNormalizer(pNormalizer),
      _pScalarGrid(pScalarGrid),
      _pVectorGrid(pVectorGrid),
      _pGlyph(new GlyphHedgehog) {
    _cellWidth = _cellHeight = 99.0f / static_cast<float>(size);
}

GlyphVisualization::~GlyphVisualization() {
    delete _pGlyph;
}

void GlyphVisualization::visualize(bool blend, const Simulation*, const ColorMap* pColorMap) const {
    applyBlending(blend);
    const bool textured = dynamic_cast<const GlyphTexture*>(_pGlyph) != nullptr;
    const bool lines = dynamic_cast<const GlyphHedgehog*>(_pGlyph) != nullptr;
    const float maxLength = std::min(_cellWidth, _cellHeight);
    const auto drawAll = [&](bool colored) {
        for (std::size_t i = 0; i < _pVectorGrid->_items.size(); i++) {
            const VectorGrid::Item& entry = _pVectorGrid->_items[i];
            // The casing pass skips this to keep its dark color, and a textured glyph sets its
            // own.
            if (colored && !textured) {
                applyColorMap(pColorMap, _pNormalizer->normalize(_pScalarGrid->_items[i].value));
            }
            const math::vector<2, float> p(entry.position.x() * _cellWidth + _cellWidth / 2,
                                           entry.position.y() * _cellHeight + _cellWidth / 2);
            math::vector<2, float> d = (static_cast<float>(_scaling) / 2.0f) * entry.vector;
            // With _scaling 1, a vector of length 4 becomes 2 long; in a compartment 0.99 wide,
            // clamping shortens it to 0.99 and keeps its direction.
            const float length = d.length();
            if (_clamp && length > maxLength) {
                d = (maxLength / length) * d;
            }
            _pGlyph->draw(p, d);
        }
    };
    // The line goes over its casing at the same depth.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    if (lines) {
        // A dark casing under every line, then the line in its colour: the
        // glyphs read on every colour map and over the agents.
        glDisable(GL_DEPTH_TEST);
        glLineWidth(kCasingWidth);
        glColor4f(0.0f, 0.0f, 0.0f, 0.85f);
        drawAll(false);
        glLineWidth(kLineWidth);
    }
    drawAll(true);
    if (lines) {
        glLineWidth(1.0f);
        // The depth test comes back on only if it was on before this call.
        if (depthTest) {
            glEnable(GL_DEPTH_TEST);
        }
    }
    endBlending();
}
