#pragma once

#include <QString>

// Turns a normalized value in [0, 1] into red, green and blue in [0, 1]. The
// maps differ only in their basic formula; reversal, banding into _nColors
// bands and the hue, saturation and value shifts are common. _alpha is the
// opacity with which the drawing methods use the map's colors.
class ColorMap {
public:
    virtual ~ColorMap() = default;

    // Reverses, bands, applies the basic formula, then the shifts.
    virtual void map(float value, float& r, float& g, float& b) const;
    virtual QString getName() const = 0;

    void bin(float& value) const;
    void rgb2hsv(float r, float g, float b, float& h, float& s, float& v) const;
    // Outputs are left unchanged for a hue outside [0, 1].
    void hsv2rgb(float h, float s, float v, float& r, float& g, float& b) const;
    void applyDeltas(float& r, float& g, float& b) const;

    bool _reverse = false;
    int _nColors = 512;
    float _deltaHue = 0.0f;
    float _deltaSaturation = 0.0f;
    float _deltaValue = 0.0f;
    float _alpha = 0.2f;

protected:
    // The map's own formula for a value after reversal and banding.
    virtual void basicColor(float x, float& r, float& g, float& b) const = 0;
};
