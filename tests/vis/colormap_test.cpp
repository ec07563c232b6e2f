/*
 * Checks how the color maps turn a scalar value into red, green and blue, and how the base class
 * converts between RGB and HSV. A table of cases drives the main test: each row builds a fresh
 * map, copies its settings into the map's public fields and then compares the mapped color with
 * the expected one. The settings have to be in place before map() is called, since banding,
 * reversal and the hue, saturation and value shifts all act on its result. Two further tests cover
 * the names with the initial settings, and the conversions at valid, out-of-range and black
 * inputs.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <functional>
#include <memory>
#include <string>

#include "vis/blackwhite.h"
#include "vis/coolwarm.h"
#include "vis/fire.h"
#include "vis/fixed.h"
#include "vis/greenred.h"
#include "vis/rainbow.h"

namespace {

// The rows fill this by position, so the order of the fields matters: {false, 2} sets reverse and
// nColors and leaves the three shifts at 0. Reordering the fields would silently change what the
// rows test.
struct Settings {
    bool reverse = false;
    int nColors = 512;
    float deltaHue = 0.0f;
    float deltaSaturation = 0.0f;
    float deltaValue = 0.0f;
};

struct Case {
    const char* what;
    // A factory and not a map object, because the rows are const while the settings are written
    // into the map. It also gives every row its own instance, so no setting carries over to the
    // next.
    std::function<std::unique_ptr<ColorMap>()> make;
    Settings settings;
    float value;
    float r, g, b;
};

// Serves the maps that can be built without arguments; the concrete type is hidden behind the base
// class pointer that the table stores.
template <typename Map>
std::function<std::unique_ptr<ColorMap>()> make() {
    return [] { return std::make_unique<Map>(); };
}

// ColorMapFixed takes its color in the constructor, so make() cannot build it. The lambda returned
// here converts to the std::function type of Case::make.
auto fixedRed() {
    return [] { return std::make_unique<ColorMapFixed>(QColor(Qt::red)); };
}

TEST(ColorMapTest, MapsValuesToTheExpectedColors) {
    // Value 1.0 would fall in band 512, one past the end, so it is expected to share the top band
    // 511 with the values just below it.
    const float b511 = 511.0f / 512.0f;
    const Settings plain;
    // The expected colors follow from the band, floor(value * nColors) / nColors. Gray 0.3 gives
    // 153.6, so band 153 and 153/512; with 2 bands, 0.49 gives band 0 and 0.5 gives band 1, which
    // is 0.5. Fire spreads three times that fraction over red, green and blue in turn: 1.5 at
    // value 0.5 is full red and half green. That color has hue 1/12, so a shift of -0.2 wraps to
    // about 0.883, which is red 1, green 0 and blue 0.7.
    const Case cases[] = {
        {"gray 1.0 is the last band", make<ColorMapBlackWhite>(), plain, 1.0f, b511, b511, b511},
        {"gray 0.0 is black", make<ColorMapBlackWhite>(), plain, 0.0f, 0, 0, 0},
        {"gray 0.3 is band 153", make<ColorMapBlackWhite>(), plain, 0.3f, 153.0f / 512,
         153.0f / 512, 153.0f / 512},
        {"gray 2 bands below half", make<ColorMapBlackWhite>(), {false, 2}, 0.49f, 0, 0, 0},
        {"gray 2 bands at half", make<ColorMapBlackWhite>(), {false, 2}, 0.5f, 0.5f, 0.5f, 0.5f},
        {"gray 2 bands at 1", make<ColorMapBlackWhite>(), {false, 2}, 1.0f, 0.5f, 0.5f, 0.5f},
        {"gray reversed 0", make<ColorMapBlackWhite>(), {true}, 0.0f, b511, b511, b511},
        {"rainbow 0 is dark blue", make<ColorMapRainbow>(), plain, 0.0f, 0, 0, 0.8f},
        {"rainbow below 0 as 0", make<ColorMapRainbow>(), plain, -3.0f, 0, 0, 0.8f},
        {"rainbow 0.5 is green", make<ColorMapRainbow>(), plain, 0.5f, 0, 1, 0},
        {"rainbow 1.0 is dark red", make<ColorMapRainbow>(), plain, 1.0f, 0.808594f, 0, 0},
        {"rainbow above 1 as 1", make<ColorMapRainbow>(), plain, 7.0f, 0.8f, 0, 0},
        {"rainbow red end shifted by half a turn is cyan",
         make<ColorMapRainbow>(),
         {false, 512, 0.5f},
         1.0f,
         0,
         0.808594f,
         0.808594f},
        {"rainbow without saturation is white",
         make<ColorMapRainbow>(),
         {false, 512, 0.0f, -1.0f},
         0.5f,
         1,
         1,
         1},
        {"rainbow value -1 is black",
         make<ColorMapRainbow>(),
         {false, 512, 0, 0, -1.0f},
         0.3f,
         0,
         0,
         0},
        {"fire 0.5", make<ColorMapFire>(), plain, 0.5f, 1, 0.5f, 0},
        {"fire 1.0", make<ColorMapFire>(), plain, 1.0f, 1, 1, 1 - 3.0f / 512},
        {"fire 0.2 only red", make<ColorMapFire>(), plain, 0.2f, 3 * 102.0f / 512, 0, 0},
        {"fire hue -0.2 wraps to magenta",
         make<ColorMapFire>(),
         {false, 512, -0.2f},
         0.5f,
         1,
         0,
         0.7f},
        {"fire value -1 is black", make<ColorMapFire>(), {false, 512, 0, 0, -1.0f}, 0.7f, 0, 0, 0},
        {"cool/warm 0.5 is white", make<ColorMapCoolWarm>(), plain, 0.5f, 1, 1, 1},
        {"cool/warm 0 is a blue of saturation 0.909", make<ColorMapCoolWarm>(), plain, 0.0f,
         0.0911f, 0.0909f, 1},
        {"cool/warm 1 is a red of saturation 0.906", make<ColorMapCoolWarm>(), plain, 1.0f, 1,
         0.0945f, 0.0945f},
        {"green/red 0.5 is black", make<ColorMapGreenRed>(), plain, 0.5f, 0, 0, 0},
        {"green/red 0 is green of value 0.909", make<ColorMapGreenRed>(), plain, 0.0f, 0.0002f,
         0.9091f, 0},
        {"green/red reversed 0 is red", make<ColorMapGreenRed>(), {true}, 0.0f, 0.9056f, 0, 0},
        {"fixed ignores value and shifts",
         fixedRed(),
         {true, 2, 0.5f, -1.0f, -1.0f},
         0.3f,
         1,
         0,
         0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ColorMap> pMap = c.make();
        pMap->_reverse = c.settings.reverse;
        pMap->_nColors = c.settings.nColors;
        pMap->_deltaHue = c.settings.deltaHue;
        pMap->_deltaSaturation = c.settings.deltaSaturation;
        pMap->_deltaValue = c.settings.deltaValue;
        // No expected component is negative, so a channel that map() fails to write keeps its -1
        // and is caught below.
        float r = -1, g = -1, b = -1;
        pMap->map(c.value, r, g, b);
        // The tolerance admits expected values rounded to four decimals, yet is about a tenth of
        // one band (1/512 is roughly 0.002), so a color that is off by a whole band still fails.
        EXPECT_NEAR(r, c.r, 2e-4) << c.what;
        EXPECT_NEAR(g, c.g, 2e-4) << c.what;
        EXPECT_NEAR(b, c.b, 2e-4) << c.what;
    }
}

TEST(ColorMapTest, NamesAndInitialSettings) {
    const std::pair<std::unique_ptr<ColorMap>, const char*> maps[] = {
        {std::make_unique<ColorMapBlackWhite>(), "Grayscale"},
        {std::make_unique<ColorMapRainbow>(), "Rainbow"},
        {std::make_unique<ColorMapFire>(), "Fire"},
        {std::make_unique<ColorMapCoolWarm>(), "Cool/warm"},
        {std::make_unique<ColorMapGreenRed>(), "Green/Red"},
        {std::make_unique<ColorMapFixed>(QColor(Qt::red)), "Fixed"}};
    // Bound by reference because the pairs hold unique_ptr and cannot be copied.
    for (const auto& [pMap, name] : maps) {
        EXPECT_EQ(pMap->getName().toStdString(), name);
        EXPECT_FALSE(pMap->_reverse);
        // The same 512 is the default in Settings, so the rows using plain run the maps with their
        // initial number of bands.
        EXPECT_EQ(pMap->_nColors, 512);
        EXPECT_EQ(pMap->_alpha, 0.2f);
    }
}

TEST(ColorMapTest, HsvConversionsRoundTripAndLeaveBadHuesAlone) {
    ColorMapBlackWhite map;
    float h, s, v;
    // Green is the largest component and red the smallest, so the value is 0.6 and the saturation
    // (0.6 - 0.2) / 0.6. Hue is measured in whole turns from 0 to 1, not in degrees.
    map.rgb2hsv(0.2f, 0.6f, 0.4f, h, s, v);
    EXPECT_NEAR(h, 0.41667f, 1e-5);  // (0.4 - 0.2) / 0.4 / 6 + 2 / 6
    EXPECT_NEAR(s, 0.66667f, 1e-5);
    EXPECT_FLOAT_EQ(v, 0.6f);
    float r = 0, g = 0, b = 0;
    map.hsv2rgb(h, s, v, r, g, b);
    EXPECT_NEAR(r, 0.2f, 1e-6);
    EXPECT_NEAR(g, 0.6f, 1e-6);
    EXPECT_NEAR(b, 0.4f, 1e-6);
    // Marks the outputs so that it shows whether they are written: hues 1.5 and -0.1 lie outside 0
    // to 1, and hsv2rgb has to leave the components as they were.
    r = g = b = 0.25f;
    map.hsv2rgb(1.5f, 1, 1, r, g, b);
    EXPECT_EQ(r, 0.25f);
    map.hsv2rgb(-0.1f, 1, 1, r, g, b);
    EXPECT_EQ(g, 0.25f);
    // Black has neither hue nor saturation, and its largest component, the divisor for saturation,
    // is 0. Since h and s still hold the results of the first conversion, the zeros expected here
    // must really have been written.
    map.rgb2hsv(0, 0, 0, h, s, v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
}

}  // namespace
