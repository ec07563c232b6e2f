/*
 * Draws the grid as filled strips, reading values and positions from a ScalarGrid and scaling them
 * by a normalizer, both held by pointer and not owned. The grid must have been filled beforehand
 * and be at least _size on each side.
 */
#include "vis/smokevisualization.h"

#include <GL/gl.h>

#include "vis/scalargrid.h"
#include "vis/scalarnormalizer.h"

SmokeVisualization::SmokeVisualization(int size, const ScalarNormalizer* pNormalizer,
                                       const ScalarGrid* pGrid)
    : Visualization(size), _pNormalizer(pNormalizer), _pGrid(pGrid) {}

void SmokeVisualization::visualize(bool blend, const Simulation*, const ColorMap* pColorMap) const {
    if (blend) {
        glEnable(GL_BLEND);
        // Adds the color, weighted by its alpha, to what is already drawn, so overlapping layers
        // brighten.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (int r = 1; r < _size; r++) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int c = 0; c < _size; c++) {
            // The strip needs its vertices alternating between the two rows, and each color set
            // before its vertex.
            for (int row : {r - 1, r}) {
                const ScalarGrid::Item& entry = _pGrid->item(row, c);
                applyColorMap(pColorMap, _pNormalizer->normalize(entry.value));
                glVertex2f(entry.x * _cellWidth, entry.y * _cellHeight);
            }
        }
        glEnd();
    }
    glDisable(GL_BLEND);
}
