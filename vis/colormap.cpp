/*
 * Computes colors from normalized values and holds the formulas of the concrete maps.
 * ColorMap::map sends a value through optional reversal, banding, the map's basicColor and then
 * the shifts, which convert to hue, saturation and value and back. Two of the formulas also call
 * hsv2rgb directly. ColorMapFixed overrides map and so skips that whole path.
 */
#include "vis/colormap.h"

#include <algorithm>
#include <cmath>

#include "vis/blackwhite.h"
#include "vis/coolwarm.h"
#include "vis/fire.h"
#include "vis/fixed.h"
#include "vis/greenred.h"
#include "vis/rainbow.h"

namespace {

float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

}  // namespace

void ColorMap::map(float value, float& r, float& g, float& b) const {
    // Reversal has to precede banding to give these bands: with 4 colors, 0.3 becomes 0.7 and then
    // 0.5, while the other order would give 0.75.
    if (_reverse) {
        value = 1.0f - value;
    }
    bin(value);
    basicColor(value, r, g, b);
    applyDeltas(r, g, b);
}

void ColorMap::bin(float& value) const {
    // A count of zero or less turns banding off. NaN and infinity must not reach the cast to int
    // below, which is undefined for them.
    if (_nColors <= 0 || !std::isfinite(value)) {
        return;
    }
    // Values far outside [0, 1] are left to the formula's own clamping.
    const float scaled = value * static_cast<float>(_nColors);
    if (std::fabs(scaled) > 1e9f) {
        return;
    }
    // A value drops to the lower edge of its band: with 4 colors, 0.6 gives band 2 and so 0.5.
    // Exactly 1 would open a fifth band, so it joins the last and gives 0.75.
    int band = static_cast<int>(scaled);
    if (band == _nColors) {
        band--;
    }
    value = static_cast<float>(band) / static_cast<float>(_nColors);
}

void ColorMap::rgb2hsv(float r, float g, float b, float& h, float& s, float& v) const {
    v = std::max({r, g, b});
    const float m = std::min({r, g, b});
    if (v <= 0.00001f) {
        s = h = 0.0f;
        return;
    }
    s = (v - m) / v;
    if (s == 0.0f) {
        h = 0.0f;
        return;
    }
    // The largest channel picks the sector, the other two the place within it. Magenta (1, 0, 1)
    // gives (0 - 1) / 1 = -1, then -1/6, which wraps to 5/6.
    const float d = v - m;
    if (v == r) {
        h = (g - b) / d;
    } else if (v == g) {
        h = (b - r) / d + 2.0f;
    } else {
        h = (r - g) / d + 4.0f;
    }
    h /= 6.0f;
    if (h < 0.0f) {
        h += 1.0f;
    }
}

void ColorMap::hsv2rgb(float h, float s, float v, float& r, float& g, float& b) const {
    if (!std::isfinite(h) || h < 0.0f || h > 1.0f) {
        return;
    }
    const int i = static_cast<int>(6.0f * h);
    const float f = 6.0f * h - static_cast<float>(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - s * f) * v;
    const float t = (1.0f - (1.0f - f) * s) * v;
    switch (i) {
        case 0:
        // Only a hue of exactly 1 gives 6; f is then 0 and t equals p, the same red as hue 0.
        case 6:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        case 5:
            r = v, g = p, b = q;
            break;
        default:
            break;
    }
}

void ColorMap::applyDeltas(float& r, float& g, float& b) const {
    float h, s, v;
    // Grays come back with hue 0 and saturation 0, so a hue shift alone leaves them gray.
    rgb2hsv(r, g, b, h, s, v);
    h += _deltaHue;
    // Back into [0, 1] as whole turns; a hue of exactly 1 stays 1 (red, like 0).
    if (h < 0.0f) {
        h += std::ceil(-h);
    } else if (h > 1.0f) {
        h -= std::ceil(h - 1.0f);
    }
    s = clamp01(s + _deltaSaturation);
    v = clamp01(v + _deltaValue);
    hsv2rgb(h, s, v, r, g, b);
}

void ColorMapBlackWhite::basicColor(float x, float& r, float& g, float& b) const {
    r = g = b = x;
}

void ColorMapRainbow::basicColor(float x, float& r, float& g, float& b) const {
    // f runs from 0.8 to 5.2, and each channel is a plateau with sloping sides along it: x = 0
    // gives blue 0.8, 0.5 pure green, 1 red 0.8.
    const float f = 4.4f * clamp01(x) + 0.8f;
    r = std::max(0.0f, (3.0f - std::fabs(f - 4.0f) - std::fabs(f - 5.0f)) / 2.0f);
    g = std::max(0.0f, (4.0f - std::fabs(f - 2.0f) - std::fabs(f - 4.0f)) / 2.0f);
    b = std::max(0.0f, (3.0f - std::fabs(f - 1.0f) - std::fabs(f - 2.0f)) / 2.0f);
}

void ColorMapFire::basicColor(float x, float& r, float& g, float& b) const {
    const float third = 1.0f / 3.0f;
    // Each third of the range raises one more channel: 0.5 gives red 1, green 0.5, blue 0.
    r = x > third ? 1.0f : 3.0f * x;
    const float y = x - third;
    if (y < 0.0f) {
        g = b = 0.0f;
        return;
    }
    g = y > third ? 1.0f : 3.0f * y;
    const float z = y - third;
    b = z < 0.0f ? 0.0f : 3.0f * std::min(z, third);
}

void ColorMapCoolWarm::basicColor(float x, float& r, float& g, float& b) const {
    if (x < 0.5f) {
        // Dividing by 0.55 instead of 0.5 limits the saturation to about 0.91 at x = 0; it falls
        // to 0, white, at 0.5.
        hsv2rgb(0.6667f, (0.5f - x) / 0.55f, 1.0f, r, g, b);
    } else {
        hsv2rgb(0.0f, (x - 0.5f) / 0.55f, 1.0f, r, g, b);
    }
}

void ColorMapGreenRed::basicColor(float x, float& r, float& g, float& b) const {
    if (x < 0.5f) {
        hsv2rgb(0.3333f, 1.0f, (0.5f - x) / 0.55f, r, g, b);
    } else {
        hsv2rgb(0.0f, 1.0f, (x - 0.5f) / 0.55f, r, g, b);
    }
}

void ColorMapFixed::map(float, float& r, float& g, float& b) const {
    r = static_cast<float>(_color.redF());
    g = static_cast<float>(_color.greenF());
    b = static_cast<float>(_color.blueF());
}

void ColorMapFixed::basicColor(float, float& r, float& g, float& b) const {
    // The base class requires this formula; map ignores the value passed and does not call back
    // here.
    map(0.0f, r, g, b);
}
