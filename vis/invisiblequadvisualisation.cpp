/*
 * Fills the square from (0, 0) to (99, 99) at z = 0 with color writes masked off, so that the
 * picture does not change.
 */
#include "vis/invisiblequadvisualisation.h"

#include <GL/gl.h>

void InvisibleQuadVisualisation::visualize(bool, const Simulation*, const ColorMap*) const {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(99.0f, 0.0f, 0.0f);
    glVertex3f(99.0f, 99.0f, 0.0f);
    glVertex3f(0.0f, 99.0f, 0.0f);
    glEnd();
    // The mask also applies to glClear, so left off it would keep the next frame's color from
    // being cleared.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
