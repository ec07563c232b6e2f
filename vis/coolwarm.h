#pragma once

#include "vis/colormap.h"

// Blue through white to red, never fully saturated.
class ColorMapCoolWarm : public ColorMap {
public:
    QString getName() const override { return "Cool/warm"; }

protected:
    void basicColor(float x, float& r, float& g, float& b) const override;
};
