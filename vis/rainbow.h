#pragma once

#include "vis/colormap.h"

// Dark blue through cyan, green and yellow to dark red.
class ColorMapRainbow : public ColorMap {
public:
    QString getName() const override { return "Rainbow"; }

protected:
    void basicColor(float x, float& r, float& g, float& b) const override;
};
