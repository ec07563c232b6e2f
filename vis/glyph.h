#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <QImage>
#include <QString>

#include "vis/mathvector.h"

// The shape drawn at each compartment by the glyph method, pointing along a
// direction whose length is the glyph's size. Everything lies in the plane
// z = 0.
class Glyph {
public:
    virtual ~Glyph() = default;

    virtual void draw(const math::vector<2, float>& p, const math::vector<2, float>& d) const = 0;
    // Multiplies the current matrix so that local z points along d, local y
    // lies in the plane at right angles to it and the origin moves to p: GLU
    // shapes, which extend along local z, then point along d.
    virtual void setTransAndRotateMatrix(const math::vector<2, float>& p,
                                         const math::vector<2, float>& d) const;
};

// A line from p to p + d.
class GlyphHedgehog : public Glyph {
public:
    void draw(const math::vector<2, float>& p, const math::vector<2, float>& d) const override;
};

// A lit five-sided cone.
class GlyphCone : public Glyph {
public:
    GlyphCone();
    ~GlyphCone() override;
    GlyphCone(const GlyphCone&) = delete;
    GlyphCone& operator=(const GlyphCone&) = delete;

    void draw(const math::vector<2, float>& p, const math::vector<2, float>& d) const override;

    GLUquadric* _pMantle;
    GLUquadric* _pBase;
};

// A lit arrow: a shaft of 60 % of the length and a cone head.
class GlyphArrow : public Glyph {
public:
    GlyphArrow();
    ~GlyphArrow() override;
    GlyphArrow(const GlyphArrow&) = delete;
    GlyphArrow& operator=(const GlyphArrow&) = delete;

    void draw(const math::vector<2, float>& p, const math::vector<2, float>& d) const override;

    GLUquadric* _pShaftMantle;
    GLUquadric* _pShaftBase;
    GLUquadric* _pHeadMantle;
    GLUquadric* _pHeadBase;
};

// A picture chosen by the user, on a square standing on its corner whose
// diagonal runs along d. Needs a current OpenGL context when constructed.
class GlyphTexture : public Glyph {
public:
    explicit GlyphTexture(const QString& fileName);
    ~GlyphTexture() override;
    GlyphTexture(const GlyphTexture&) = delete;
    GlyphTexture& operator=(const GlyphTexture&) = delete;

    void draw(const math::vector<2, float>& p, const math::vector<2, float>& d) const override;

    QImage _image;
    GLuint _texture;
};
