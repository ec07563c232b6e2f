/*
 * Draws the glyph shapes with OpenGL and GLU. The solid shapes and the picture are built along
 * local z, and setTransAndRotateMatrix turns them onto the wanted direction inside a pushed
 * matrix, so one glyph's transform does not reach the next. The matrix only turns and moves; size
 * comes from the length of d, which each shape applies itself. Constructors acquire the GLU
 * quadrics or the texture, and destructors release them.
 */
#include "vis/glyph.h"

namespace {

void enableLighting() {
    // With color material on, the lit surfaces take the current glColor; without it they would
    // ignore the color set before the glyph is drawn.
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void disableLighting() {
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
}

// A cone or cylinder along local z with its base disk, in its own matrix.
void drawSolid(const Glyph& glyph, const math::vector<2, float>& p, const math::vector<2, float>& d,
               GLUquadric* pMantle, GLUquadric* pBase, double baseRadius, double topRadius,
               double height) {
    glPushMatrix();
    glyph.setTransAndRotateMatrix(p, d);
    gluCylinder(pMantle, baseRadius, topRadius, height, 5, 1);
    gluDisk(pBase, 0.0, baseRadius, 5, 1);
    glPopMatrix();
}

}  // namespace

void Glyph::setTransAndRotateMatrix(const math::vector<2, float>& p,
                                    const math::vector<2, float>& d) const {
    const float length = d.length();
    // A zero direction would divide by zero, so it counts as pointing along x. For d = (3, 4), c =
    // 0.6 and s = 0.8.
    const float c = length > 0.0f ? d.x() / length : 1.0f;
    const float s = length > 0.0f ? d.y() / length : 0.0f;
    // OpenGL reads the matrix column by column: the first three groups of four are the images of
    // local x, y and z, the last is the position.
    const GLfloat matrix[16] = {0.0f, 0.0f, -1.0f, 0.0f, -s,    c,     0.0f, 0.0f,
                                c,    s,    0.0f,  0.0f, p.x(), p.y(), 0.0f, 1.0f};
    glMultMatrixf(matrix);
}

void GlyphHedgehog::draw(const math::vector<2, float>& p, const math::vector<2, float>& d) const {
    glBegin(GL_LINES);
    glVertex2fv(p.data());
    glVertex2fv((p + d).data());
    glEnd();
}

GlyphCone::GlyphCone() : _pMantle(gluNewQuadric()), _pBase(gluNewQuadric()) {}

GlyphCone::~GlyphCone() {
    gluDeleteQuadric(_pMantle);
    gluDeleteQuadric(_pBase);
}

void GlyphCone::draw(const math::vector<2, float>& p, const math::vector<2, float>& d) const {
    const double length = d.length();
    enableLighting();
    // The base disk is centered on p and the tip, with radius 0, lies at p + d.
    drawSolid(*this, p, d, _pMantle, _pBase, 0.3 * length, 0.0, length);
    disableLighting();
}

GlyphArrow::GlyphArrow()
    : _pShaftMantle(gluNewQuadric()),
      _pShaftBase(gluNewQuadric()),
      _pHeadMantle(gluNewQuadric()),
      _pHeadBase(gluNewQuadric()) {}

GlyphArrow::~GlyphArrow() {
    gluDeleteQuadric(_pShaftMantle);
    gluDeleteQuadric(_pShaftBase);
    gluDeleteQuadric(_pHeadMantle);
    gluDeleteQuadric(_pHeadBase);
}

void GlyphArrow::draw(const math::vector<2, float>& p, const math::vector<2, float>& d) const {
    const float length = d.length();
    const float head = 0.4f * length;
    enableLighting();
    // For length 10 the shaft is 6 long with radius 2, and the head is 4 long with base radius 4.
    drawSolid(*this, p, d, _pShaftMantle, _pShaftBase, 0.2 * length, 0.2 * length, length - head);
    if (length > 0.0f) {
        // The head starts where the shaft ends.
        const math::vector<2, float> e = ((length - head) / length) * d;
        // e serves twice: as the offset to the shaft's end and as the direction, of which the
        // matrix uses only the angle.
        drawSolid(*this, p + e, e, _pHeadMantle, _pHeadBase, head, 0.0, head);
    }
    disableLighting();
}

GlyphTexture::GlyphTexture(const QString& fileName) : _texture(0) {
    // QImage stores the top row first while OpenGL expects the bottom row first, hence the
    // mirroring. The format matches the GL_RGBA bytes uploaded below.
    _image = QImage(fileName).convertToFormat(QImage::Format_RGBA8888).mirrored();
    glGenTextures(1, &_texture);
    glBindTexture(GL_TEXTURE_2D, _texture);
    // The default minifying filter needs mipmaps, and none are uploaded here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (!_image.isNull()) {
        glTexImage2D(GL_TEXTURE_2D, 0, 4, _image.width(), _image.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, _image.constBits());
    }
}

GlyphTexture::~GlyphTexture() {
    glDeleteTextures(1, &_texture);
}

void GlyphTexture::draw(const math::vector<2, float>& p, const math::vector<2, float>& d) const {
    const float length = d.length();
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, _texture);
    // Nearly transparent pixels are dropped altogether, so they do not write depth and mask what
    // lies behind the picture.
    glAlphaFunc(GL_GREATER, 0.1f);
    glEnable(GL_ALPHA_TEST);
    glPushMatrix();
    setTransAndRotateMatrix(p, d);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The picture's lower left corner sits at p and its upper right corner at p + d.
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, 0.0);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glTexCoord2d(1.0, 0.0);
    glVertex3f(0.0f, -length / 2, length / 2);
    glTexCoord2d(1.0, 1.0);
    glVertex3f(0.0f, 0.0f, length);
    glTexCoord2d(0.0, 1.0);
    glVertex3f(0.0f, length / 2, length / 2);
    glEnd();
    glPopMatrix();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
}
