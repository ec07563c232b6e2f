#pragma once

#include "vis/colormap.h"

// Black through red and yellow to white.
class ColorMapFire : public ColorMap {
public:
    QString getName() const override { return "Fire"; }

protected:
    void basicColor(float x, float& r, float& g, float& b) const override;
};
