/*
 * Draws the lines along which a grid of values crosses the chosen levels. visualize walks the
 * squares of neighbouring entries, cuts each along one diagonal, compares the corners of both
 * triangles with every level and emits a segment between two interpolated edge crossings. Levels
 * are converted to raw values first, so the grid entries are compared as they are stored.
 */
#include "vis/isolinesvisualization.h"

#include <GL/gl.h>

#include "vis/scalargrid.h"
#include "vis/scalarnormalizer.h"

namespace {

struct Corner {
    float x, y, value;
};

// Where the level crosses the edge from u to w. Called only for edges whose
// ends lie on opposite sides of the level, so the values differ.
Corner crossing(const Corner& u, const Corner& w, float level) {
    // Linear interpolation: on an edge from 2 to 6 the level 3 gives t = 1 / 4, a quarter of the
    // way from u to w.
    const float t = (level - u.value) / (w.value - u.value);
    return {u.x + (w.x - u.x) * t, u.y + (w.y - u.y) * t, level};
}

}  // namespace

IsolinesVisualization::IsolinesVisualization(int size, const ScalarNormalizer* pNormalizer,
                                             const ScalarGrid* pGrid)
    : Visualization(size), _pNormalizer(pNormalizer), _pGrid(pGrid) {}

void IsolinesVisualization::visualize(bool blend, const Simulation*,
                                      const ColorMap* pColorMap) const {
    applyBlending(blend);
    glLineWidth(_lineWidth);
    const auto corner = [this](int row, int col) {
        const ScalarGrid::Item& e = _pGrid->item(row, col);
        return Corner{e.x * _cellWidth, e.y * _cellHeight, e.value};
    };
    const auto segment = [](const Corner& a, const Corner& b) {
        glVertex2f(a.x, a.y);
        glVertex2f(b.x, b.y);
    };
    // A corner whose value equals the level counts as above it.
    const auto triangle = [&segment](const Corner& p, const Corner& q, const Corner& r,
                                     float level) {
        // One bit per corner: p is 4, q is 2, r is 1. Codes that add up to 7 cut the same two
        // edges, hence the pairs below; 0 and 7 cut none and draw nothing. Values 5, 1, 1 at level
        // 3 give code 4, so the segment runs from edge p-q to edge p-r.
        const int code =
            (p.value >= level ? 4 : 0) + (q.value >= level ? 2 : 0) + (r.value >= level ? 1 : 0);
        if (code == 1 || code == 6) {
            segment(crossing(q, r, level), crossing(p, r, level));
        } else if (code == 2 || code == 5) {
            segment(crossing(p, q, level), crossing(q, r, level));
        } else if (code == 3 || code == 4) {
            segment(crossing(p, q, level), crossing(p, r, level));
        }
    };

    glBegin(GL_LINES);
    for (int r = 1; r < _size; r++) {
        for (int c = 0; c + 1 < _size; c++) {
            const Corner p1 = corner(r - 1, c), p2 = corner(r - 1, c + 1);
            const Corner p3 = corner(r, c), p4 = corner(r, c + 1);
            for (float t : _isovalues) {
                applyColorMap(pColorMap, t);
                const float level = _pNormalizer->denormalize(t);
                // Both triangles interpolate the shared diagonal from p2 to p3, in the same
                // direction, so their segments meet in exactly the same point and the line has no
                // gap.
                triangle(p1, p2, p3, level);
                triangle(p2, p3, p4, level);
            }
        }
    }
    glEnd();
    // The width is state of the context and would otherwise carry over to lines drawn later.
    glLineWidth(1.0f);
    endBlending();
}
