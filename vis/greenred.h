#pragma once

#include "vis/colormap.h"

// Green through black to red.
class ColorMapGreenRed : public ColorMap {
public:
    QString getName() const override { return "Green/Red"; }

protected:
    void basicColor(float x, float& r, float& g, float& b) const override;
};
