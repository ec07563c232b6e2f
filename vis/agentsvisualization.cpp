/*
 * Turns the item grid into colored OpenGL lines and squares. The optional grid and the cross on
 * the selected compartment come first and need no agent data. One pass over the compartments then
 * sorts their vertices into a line batch and a fill batch, which are sent at the end. The public
 * switches decide what may appear, and a chain of tests settles which single kind colors a
 * compartment.
 */
#include "vis/agentsvisualization.h"

#include <GL/gl.h>

#include <vector>

#include "vis/scalaragentgrid.h"

namespace {

struct Rgb {
    float r, g, b;
};

}  // namespace

AgentsVisualization::AgentsVisualization(int size, const ScalarAgentGrid* pAgentGrid)
    : Visualization(size), _pAgentGrid(pAgentGrid) {
    // The plane is 99 units wide whatever the size: 100 compartments are 0.99 units wide each, 50
    // are 1.98.
    _cellWidth = _cellHeight = 99.0f / static_cast<float>(size);
}

void AgentsVisualization::drawGrid() const {
    glColor4f(0.1f, 0.1f, 0.1f, _alpha);
    glLineWidth(0.2f);
    // A row of _size compartments has _size + 1 borders. The line width is global OpenGL state, so
    // it is put back to 1 afterwards.
    drawGridLines(_size + 1, _cellWidth, _gridHeight);
    glLineWidth(1.0f);
}

void AgentsVisualization::visualize(bool blend, const Simulation*, const ColorMap*) const {
    using Item = ScalarAgentItem;
    applyBlending(blend);
    if (_drawGrid) {
        drawGrid();
    }
    const float w = _cellWidth;
    const float h = _cellHeight;
    // A negative row or column means that nothing is selected. The cross ignores _alpha and spans
    // just its compartment: row 2, column 3 puts the vertical line at x = 3.5 w, from y = 2 h to 3
    // h.
    if (_selRow >= 0 && _selCol >= 0) {
        glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
        glLineWidth(2.0f);
        glBegin(GL_LINES);
        glVertex3f((_selCol + 0.5f) * w, _selRow * h, 0.0f);
        glVertex3f((_selCol + 0.5f) * w, (_selRow + 1) * h, 0.0f);
        glVertex3f(_selCol * w, (_selRow + 0.5f) * h, 0.0f);
        glVertex3f((_selCol + 1) * w, (_selRow + 0.5f) * h, 0.0f);
        glEnd();
        glLineWidth(1.0f);
    }
    // Without a grid the drawing stops here, but the blending begun above still has to be ended.
    if (!_pAgentGrid) {
        endBlending();
        return;
    }

    // Two batches, the lines (meninges, caseum) and then the fills: one
    // primitive run each instead of one per compartment, which software
    // rendering pays for dearly. Lines and fills of different compartments
    // meet only on shared edges.
    std::vector<float> lines;  // x, y, r, g, b, a per vertex
    std::vector<float> fills;
    const auto vertex = [](std::vector<float>& to, float x, float y, const float* rgba) {
        to.insert(to.end(), {x, y, rgba[0], rgba[1], rgba[2], rgba[3]});
    };
    const float meninges[4] = {0.9f, 0.9f, 0.9f, 0.5f * _alpha};
    const float caseum[4] = {1.0f, 1.0f, 1.0f, _alpha};
    for (int row = 0; row < _size; row++) {
        for (int col = 0; col < _size; col++) {
            const Item& item = _pAgentGrid->item(row, col);
            const float x0 = col * w, x1 = (col + 1) * w;
            const float y0 = row * h, y1 = (row + 1) * h;

            // A sideways V. GL_LINES takes vertices in pairs, so the middle point is stored twice.
            // The test stands outside the chain below, so meninges and a fill can share a
            // compartment.
            if (item.hasBit(Item::BIT_MENINGES) && _drawMeninges) {
                vertex(lines, x0, y0, meninges);
                vertex(lines, x1, y0 + h / 2, meninges);
                vertex(lines, x1, y0 + h / 2, meninges);
                vertex(lines, x0, y1, meninges);
            }

            bool fill = true;
            Rgb color{0.0f, 0.0f, 0.0f};
            // _drawSources shows a source of any kind; with it off, a source needs a kind bit
            // whose own switch is on.
            const bool sourceShown =
                item.hasBit(Item::BIT_SOURCE) &&
                (_drawSources || (_drawSourcesMac && item.hasBit(Item::BIT_SOURCE_MAC)) ||
                 (_drawSourcesTgam && item.hasBit(Item::BIT_SOURCE_TGAM)) ||
                 (_drawSourcesTcyt && item.hasBit(Item::BIT_SOURCE_TCYT)) ||
                 (_drawSourcesTreg && item.hasBit(Item::BIT_SOURCE_TREG)));
            // The first match wins, so a shown source hides caseum and cells. A T cell switched
            // off lets the tests go on, and a phagocyte in its compartment can then appear.
            if (sourceShown) {
                color = {0.8f, 0.8f, 0.8f};
            } else if (item.hasBit(Item::BIT_CASEATED) && _drawCaseation) {
                // Caseum is a white cross from corner to corner, never a fill.
                vertex(lines, x0, y0, caseum);
                vertex(lines, x1, y1, caseum);
                vertex(lines, x0, y1, caseum);
                vertex(lines, x1, y0, caseum);
                fill = false;
            } else if (item.hasBit(Item::BIT_TGAM) && _drawTgam) {
                color = {1.0f, 0.71f, 0.76f};
            } else if (item.hasBit(Item::BIT_TCYT) && _drawTcyt) {
                color = {0.5f, 0.0f, 0.5f};
            } else if (item.hasBit(Item::BIT_TREG) && _drawTreg) {
                color = {0.0f, 1.0f, 1.0f};
            } else if (item.hasBit(Item::BIT_MAC)) {
                // The outer chain has ended here: a macrophage whose state is switched off leaves
                // the square empty, even if the compartment also holds a microglial cell or
                // bacteria.
                if (item.hasBit(Item::BIT_MAC_RESTING) && _drawMr) {
                    color = {0.0f, 1.0f, 0.0f};
                } else if (item.hasBit(Item::BIT_MAC_INFECTED) && _drawMi) {
                    color = {1.0f, 0.65f, 0.0f};
                } else if (item.hasBit(Item::BIT_MAC_CINFECTED) && _drawMci) {
                    color = {1.0f, 0.0f, 0.0f};
                } else if (item.hasBit(Item::BIT_MAC_ACTIVE) && _drawMa) {
                    color = {0.0f, 0.0f, 1.0f};
                } else {
                    fill = false;
                }
            } else if (item.hasBit(Item::BIT_MG)) {
                if (item.hasBit(Item::BIT_MG_RAMIFIED) && _drawMgRamified) {
                    color = {0.0f, 0.33f, 0.0f};
                } else if (item.hasBit(Item::BIT_MG_RESTING) && _drawMgResting) {
                    color = {0.0f, 0.625f, 0.0f};
                } else if (item.hasBit(Item::BIT_MG_INFECTED) && _drawMgInfected) {
                    color = {1.0f, 0.33f, 0.0f};
                } else if (item.hasBit(Item::BIT_MG_CINFECTED) && _drawMgCInfected) {
                    color = {0.85f, 0.0f, 0.0f};
                } else if (item.hasBit(Item::BIT_MG_ACTIVE) && _drawMgActive) {
                    color = {0.0f, 0.0f, 0.5f};
                } else {
                    fill = false;
                }
            } else if (item.hasBit(Item::BIT_EXT_MTB) && _drawExtMtb) {
                color = {0.67f, 0.67f, 0.0f};
            } else {
                fill = false;
            }

            if (fill) {
                // The corners must run around the square, since GL_QUADS joins them in the order
                // given.
                const float rgba[4] = {color.r, color.g, color.b, _alpha};
                vertex(fills, x0, y0, rgba);
                vertex(fills, x0, y1, rgba);
                vertex(fills, x1, y1, rgba);
                vertex(fills, x1, y0, rgba);
            }
        }
    }
    // Six floats make a vertex: position at i, color at i + 2. The color goes first because
    // glVertex uses the one current at that moment.
    const auto draw = [](GLenum mode, const std::vector<float>& vertices, float z) {
        glBegin(mode);
        for (std::size_t i = 0; i < vertices.size(); i += 6) {
            glColor4fv(&vertices[i + 2]);
            glVertex3f(vertices[i], vertices[i + 1], z);
        }
        glEnd();
    };
    draw(GL_LINES, lines, 0.0f);
    draw(GL_QUADS, fills, _gridHeight);
    endBlending();
}
