/*
 * Draws one grid of values as a lit surface of triangles and colors it by a second grid, in
 * immediate-mode OpenGL. Heights and colors are read from the two grids through their own
 * normalizers, so both grids must be filled before a draw, while the normals are sampled from the
 * gradient during the draw itself. visualize sets blending and lighting, draws the optional flat
 * grid, then the surface, and switches that state off again at the end.
 */
#include "vis/heightplotvisualization.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "vis/scalargrid.h"
#include "vis/scalarnormalizer.h"
#include "vis/vectorgradientdataset.h"

HeightPlotVisualization::HeightPlotVisualization(int size, const ScalarNormalizer* pNormalizer,
                                                 const ScalarNormalizer* pColorNormalizer,
                                                 const ScalarGrid* pGrid,
                                                 const ScalarGrid* pColorGrid,
                                                 VectorGradientDataset* pGradient)
    : Visualization(size),
      _pNormalizer(pNormalizer),
      _pColorNormalizer(pColorNormalizer),
      _pGrid(pGrid),
      _pColorGrid(pColorGrid),
      _pGradient(pGradient) {}

HeightPlotVisualization::~HeightPlotVisualization() {
    delete _pGradient;
}

void HeightPlotVisualization::drawGrid() const {
    // At most 75 lines each way, so the grid stays a grid at any size.
    const int n = std::min(_size, 75);
    // The lines span 0 to 99 whatever their number: 75 of them lie 99 / 74, about 1.34, apart. A
    // single line gets spacing 0 instead of a division by zero.
    const float spacing = n > 1 ? 99.0f / static_cast<float>(n - 1) : 0.0f;
    glColor4f(1.0f, 1.0f, 1.0f, _gridAlpha);
    drawGridLines(n, spacing, _gridHeight);
}

void HeightPlotVisualization::visualize(bool blend, const Simulation* pSimulation,
                                        const ColorMap* pColorMap) const {
    if (blend) {
        glEnable(GL_BLEND);
        // Additive: the surface's color, weighted by its alpha, is added to what is already in the
        // frame.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    } else {
        glDisable(GL_BLEND);
    }
    // Under lighting glColor has no effect by itself; this makes the color set at each vertex the
    // material color.
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glPolygonMode(GL_FRONT, GL_FILL);
    if (_drawGrid) {
        drawGrid();
    }

    const auto vertex = [&](int row, int col) {
        const ScalarGrid::Item& entry = _pGrid->item(row, col);
        // Stays (0, 0) without a simulation or a gradient, which gives the normal (0, 0, 1),
        // straight at the viewer.
        math::vector<2, float> gradient;
        if (pSimulation && _pGradient) {
            _pGradient->getVectorBL(*pSimulation, {entry.x, entry.y}, gradient);
        }
        // Scales (gx, gy, 1) to unit length: a gradient of (2, 2) has length sqrt(4 + 4 + 1) = 3
        // and gives (2/3, 2/3, 1/3). The added 1 keeps the length from being 0.
        const float length =
            std::sqrt(gradient.x() * gradient.x() + gradient.y() * gradient.y() + 1.0f);
        const GLfloat normal[3] = {gradient.x() / length, gradient.y() / length, 1.0f / length};
        glNormal3fv(normal);
        applyColorMap(pColorMap, _pColorNormalizer->normalize(_pColorGrid->item(row, col).value));
        const GLfloat position[3] = {entry.x * _cellWidth, entry.y * _cellHeight,
                                     _pNormalizer->normalize(entry.value) * _maxHeight};
        // The vertex takes over the current normal and color, so both have to be set before this
        // call.
        glVertex3fv(position);
    };
    glBegin(GL_TRIANGLES);
    // Each square lies between rows r - 1 and r and columns c and c + 1, so a size below 2 draws
    // no surface.
    for (int r = 1; r < _size; r++) {
        for (int c = 0; c + 1 < _size; c++) {
            // (P1, P2, P3) and (P2, P4, P3).
            vertex(r - 1, c);
            vertex(r - 1, c + 1);
            vertex(r, c);
            vertex(r - 1, c + 1);
            vertex(r, c + 1);
            vertex(r, c);
        }
    }
    glEnd();

    // Lighting is state of the context: left on, it would also shade what is drawn next.
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_BLEND);
}
