#pragma once

#include <QColor>

#include "vis/colormap.h"

// One color whatever the value: no reversal, banding or shifts. It draws the
// granuloma border.
class ColorMapFixed : public ColorMap {
public:
    explicit ColorMapFixed(const QColor& color) : _color(color) {}

    void map(float value, float& r, float& g, float& b) const override;
    QString getName() const override { return "Fixed"; }

    QColor _color;

protected:
    void basicColor(float x, float& r, float& g, float& b) const override;
};
