#pragma once

#include "vis/colormap.h"

// Gray: red, green and blue equal to the value.
class ColorMapBlackWhite : public ColorMap {
public:
    QString getName() const override { return "Grayscale"; }

protected:
    void basicColor(float x, float& r, float& g, float& b) const override;
};
