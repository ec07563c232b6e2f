#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "gui/dialogscript.h"
#include "gui/mainwindowfixture.h"
#include "model/grsimulation.h"
#include "model/rand.h"
#include "vis/colormap.h"
#include "vis/glyph.h"
#include "vis/scalardatasets.h"
#include "vis/vectorgradientdataset.h"

namespace {

// A compartment far from the infection of the fixture file (rows and columns
// 48 to 52), the sources aside: no cells, no bacteria, no TNF at step 0.
constexpr int kEmptyRow = 12;
constexpr int kEmptyCol = 15;

// The fixture file's tissue after one day of seed 5, saved into dir: a small
// lesion with a ring of TNF round it.
std::string saveDayOne(const QTemporaryDir& dir) {
    g_Rand.setSeed(5);
    GrSimulation model;
    model.setDiffusionMethod(DIFF_FTCS_SWAP);
    model.init();
    while (model.getTime() < 144) {
        model.solve();
    }
    const std::string state = dir.filePath("day1.state").toStdString();
    std::ofstream out(state);
    model.serialize(out);
    return state;
}

}  // namespace

// The height plot is drawn alone with the agents and the border: checking it
// unchecks and disables smoke, glyphs and isolines; unchecking it enables
// them again, unchecked.
TEST_F(MainWindowTest, HeightPlotExcludesSmokeGlyphsAndIsolines) {
    MainInterface& mi = *_pMainInterface;
    ui().checkBoxDrawSmoke->setChecked(true);
    ui().checkBoxDrawGlyphs->setChecked(true);
    ui().checkBoxDrawIsolines->setChecked(true);
    ui().checkBoxDrawHeightPlot->setChecked(true);
    struct Box {
        QCheckBox* box;
        bool& flag;
    };
    const std::vector<Box> boxes = {{ui().checkBoxDrawSmoke, mi._drawSmoke},
                                    {ui().checkBoxDrawGlyphs, mi._drawGlyphs},
                                    {ui().checkBoxDrawIsolines, mi._drawIsolines}};
    for (const Box& b : boxes) {
        EXPECT_FALSE(b.box->isChecked()) << b.box->objectName().toStdString();
        EXPECT_FALSE(b.box->isEnabled()) << b.box->objectName().toStdString();
        EXPECT_FALSE(b.flag) << b.box->objectName().toStdString();
    }
    EXPECT_TRUE(mi._drawHeightPlot);
    EXPECT_TRUE(ui().tabHeightPlot->isEnabled());
    EXPECT_FALSE(ui().tabSmoke->isEnabled());
    EXPECT_FALSE(ui().tabGlyphs->isEnabled());

    ui().checkBoxDrawHeightPlot->setChecked(false);
    for (const Box& b : boxes) {
        EXPECT_FALSE(b.box->isChecked()) << b.box->objectName().toStdString();
        EXPECT_TRUE(b.box->isEnabled()) << b.box->objectName().toStdString();
    }
    EXPECT_FALSE(mi._drawHeightPlot);
    EXPECT_FALSE(ui().tabHeightPlot->isEnabled());
}

// A change of data set, color map, band count, reversal and shifts reaches the
// composition, and the drawn frame shows it: smoke alone, fully opaque, at a
// compartment whose value is 0.
TEST_F(MainWindowTest, SmokeSettingsReachTheCompositionAndThePicture) {
    MainInterface& mi = *_pMainInterface;
    ui().checkBoxDrawAgents->setChecked(false);
    ui().checkBoxDrawGranulomaBorder->setChecked(false);
    ui().checkBoxDrawSmoke->setChecked(true);
    ui().horizontalSliderAlpha->setValue(20);
    EXPECT_FLOAT_EQ(mi._pSmokeColorMap->_alpha, 1.0f);

    ui().comboBoxSmokeDataset->setCurrentText("CCL2");
    EXPECT_NE(dynamic_cast<ScalarCcl2Dataset*>(mi._pSmokeDataset), nullptr);
    ui().comboBoxSmokeDataset->setCurrentText("Ext. Mtb");
    EXPECT_NE(dynamic_cast<ScalarExtMtbDataset*>(mi._pSmokeDataset), nullptr);

    // The color of value 0 under each setting, as the frame shows it.
    auto shown = [&] {
        emit _pWindow->updateGL();
        return compartmentPixel(_pGLWindow->grabFrameBuffer(), kEmptyRow, kEmptyCol);
    };
    auto expected = [&] {
        float r, g, b;
        mi._pSmokeColorMap->map(0.0f, r, g, b);
        return qRgb(int(r * 255 + 0.5f), int(g * 255 + 0.5f), int(b * 255 + 0.5f));
    };
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
               std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<bool()> member;
    };
    const std::vector<Step> steps = {
        {"rainbow", [] {}, [&] { return mi._pSmokeColorMap->getName() == "Rainbow"; }},
        {"reversed", [&] { ui().checkBoxReverseColorMap->setChecked(true); },
         [&] { return mi._pSmokeColorMap->_reverse; }},
        {"fire", [&] { ui().comboBoxScalarColoring->setCurrentText("Fire"); },
         [&] { return mi._pSmokeColorMap->getName() == "Fire" && mi._pSmokeColorMap->_reverse; }},
        {"green/red", [&] { ui().comboBoxScalarColoring->setCurrentText("Green/Red"); },
         [&] { return mi._pSmokeColorMap->getName() == "Green/Red"; }},
        {"hue shift", [&] { ui().horizontalSliderHue->setValue(3); },
         [&] { return std::abs(mi._pSmokeColorMap->_deltaHue - 0.3f) < 1e-6f; }},
        {"value shift", [&] { ui().horizontalSliderVal->setValue(-5); },
         [&] { return std::abs(mi._pSmokeColorMap->_deltaValue + 0.5f) < 1e-6f; }},
        {"saturation shift", [&] { ui().horizontalSliderSat->setValue(-10); },
         [&] { return std::abs(mi._pSmokeColorMap->_deltaSaturation + 1.0f) < 1e-6f; }},
        {"two bands", [&] { ui().spinBoxNumberOfColors->setValue(2); },
         [&] { return mi._pSmokeColorMap->_nColors == 2; }},
    };
    std::vector<QRgb> seen;
    for (const Step& step : steps) {
        step.change();
        EXPECT_TRUE(step.member()) << step.what;
        const QRgb pixel = shown();
        EXPECT_TRUE(near(pixel, expected()))
            << step.what << ": shown " << std::hex << pixel << ", map gives " << expected();
        seen.push_back(pixel);
    }
    // The settings change the picture, not only the members.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[3], seen[4]);
}

// "Scaling (real-time)": the boxes are disabled with 7 decimals, the range is
// the data's at once, and after every new state the boxes follow the grid.
TEST_F(MainWindowTest, ScalingFollowsTheGridRange) {
    MainInterface& mi = *_pMainInterface;
    ui().checkBoxDrawSmoke->setChecked(true);
    ui().comboBoxMappingMethod->setCurrentText("Scaling (real-time)");
    EXPECT_FALSE(ui().doubleSpinBoxMin->isEnabled());
    EXPECT_FALSE(ui().doubleSpinBoxMax->isEnabled());
    EXPECT_FALSE(ui().pushButtonRescale->isEnabled());
    EXPECT_EQ(ui().doubleSpinBoxMax->decimals(), 7);
    EXPECT_FALSE(mi._smokeNormalizer._clamp);
    // The range passes through the boxes, which hold 7 decimals.
    EXPECT_NEAR(mi._smokeNormalizer._max, mi._smokeGrid._max, 1e-7);

    limitRun(12);
    runToEnd();
    // The end of the run shows the range of its last step, with or without a
    // tick after it.
    ASSERT_GT(mi._smokeGrid._max, 1.0f) << "no TNF after 12 steps";
    EXPECT_NEAR(mi._smokeNormalizer._max, mi._smokeGrid._max, 1e-6 * mi._smokeGrid._max);
    EXPECT_NEAR(ui().doubleSpinBoxMax->value(), mi._smokeGrid._max, 1e-6 * mi._smokeGrid._max);
    EXPECT_NEAR(ui().doubleSpinBoxMin->value(), mi._smokeGrid._min, 1e-6);

    ui().comboBoxMappingMethod->setCurrentText("Clamping");
    EXPECT_TRUE(mi._smokeNormalizer._clamp);
    EXPECT_TRUE(ui().doubleSpinBoxMax->isEnabled());
    ui().doubleSpinBoxMax->setValue(2.5);
    EXPECT_FLOAT_EQ(mi._smokeNormalizer._max, 2.5f);
}

// Switching the source to "Glyphs" and back restores the smoke map's settings
// in the controls and rebuilds it as a new map with the same settings.
TEST_F(MainWindowTest, ColorMapSourceRestoresItsSettings) {
    MainInterface& mi = *_pMainInterface;
    ui().comboBoxScalarColoring->setCurrentText("Cool/warm");
    ui().spinBoxNumberOfColors->setValue(7);
    ui().horizontalSliderHue->setValue(-4);
    ui().horizontalSliderAlpha->setValue(13);
    ui().checkBoxReverseColorMap->setChecked(true);
    const ColorMap* pBefore = mi._pSmokeColorMap;

    ui().comboBoxColorMapSource->setCurrentText("Glyphs");
    EXPECT_EQ(ui().comboBoxScalarColoring->currentText(), "Grayscale");
    EXPECT_EQ(ui().spinBoxNumberOfColors->value(), 512);
    EXPECT_FALSE(ui().checkBoxReverseColorMap->isChecked());
    EXPECT_EQ(mi._pSmokeColorMap, pBefore) << "the smoke map changed with the glyphs' controls";

    ui().comboBoxColorMapSource->setCurrentText("Smoke");
    EXPECT_EQ(ui().comboBoxScalarColoring->currentText(), "Cool/warm");
    EXPECT_EQ(ui().spinBoxNumberOfColors->value(), 7);
    EXPECT_EQ(ui().horizontalSliderHue->value(), -4);
    EXPECT_EQ(ui().horizontalSliderAlpha->value(), 13);
    EXPECT_TRUE(ui().checkBoxReverseColorMap->isChecked());
    const ColorMap* pAfter = mi._pSmokeColorMap;
    EXPECT_EQ(pAfter->getName(), "Cool/warm");
    EXPECT_EQ(pAfter->_nColors, 7);
    EXPECT_FLOAT_EQ(pAfter->_deltaHue, -0.4f);
    EXPECT_FLOAT_EQ(pAfter->_alpha, 0.65f);
    EXPECT_TRUE(pAfter->_reverse);
}

TEST_F(MainWindowTest, IsolinesAndBorderLevels) {
    MainInterface& mi = *_pMainInterface;
    ui().checkBoxDrawIsolines->setChecked(true);
    ui().spinBoxNumberOfIsolines->setValue(4);
    ui().horizontalSliderIsolinesMin->setValue(4);
    ui().horizontalSliderIsolinesMax->setValue(16);
    ASSERT_EQ(mi._isolinesVisualization._isovalues.size(), 4u);
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(mi._isolinesVisualization._isovalues[i], expected[i], 1e-6f) << i;
    }
    EXPECT_EQ(ui().labelIsolinesMax->text(), "0.8000");
    ui().spinBoxNumberOfIsolines->setValue(1);
    EXPECT_FALSE(ui().horizontalSliderIsolinesMax->isEnabled());
    EXPECT_EQ(ui().horizontalSliderIsolinesMax->value(), 4);
    ASSERT_EQ(mi._isolinesVisualization._isovalues.size(), 1u);
    EXPECT_FLOAT_EQ(mi._isolinesVisualization._isovalues[0], 0.2f);
    ui().doubleSpinBoxIsolinesLineWidth->setValue(3.5);
    EXPECT_FLOAT_EQ(mi._isolinesVisualization._lineWidth, 3.5f);

    // The border and the model's granuloma area share one level.
    ui().horizontalSliderGranulomaBorderThreshold->setValue(1);
    EXPECT_FLOAT_EQ(mi._granulomaVisualization._isovalues.at(0), 0.05f);
    EXPECT_NEAR(sim().getSimulation().getAreaThreshold(), 0.05, 1e-7);
    ui().comboBoxGranulomaDataset->setCurrentText("Cell Density");
    EXPECT_NE(dynamic_cast<ScalarCellDensityDataset*>(mi._pGranulomaDataset), nullptr);
    ui().checkBoxDrawGranulomaBorder->setChecked(false);
    EXPECT_FALSE(mi._drawGranulomaBorder);
}

TEST_F(MainWindowTest, GlyphsAndHeightPlotSettings) {
    MainInterface& mi = *_pMainInterface;
    ui().checkBoxDrawGlyphs->setChecked(true);
    ui().comboBoxGlyphScalarDataset->setCurrentText("Int. Mtb");
    EXPECT_NE(dynamic_cast<ScalarIntMtbDataset*>(mi._pGlyphScalarDataset), nullptr);
    ui().comboBoxGlyphVectorDataset->setCurrentText("grad CCL5");
    EXPECT_NE(dynamic_cast<VectorGradientDataset*>(mi._pGlyphVectorDataset), nullptr);
    ui().spinBoxGlyphScaling->setValue(41);
    EXPECT_EQ(mi._glyphVisualization._scaling, 41);
    ui().checkBoxGlyphClamping->setChecked(false);
    EXPECT_FALSE(mi._glyphVisualization._clamp);
    ui().comboBoxGlyphType->setCurrentText("Cone");
    EXPECT_NE(dynamic_cast<GlyphCone*>(mi._glyphVisualization._pGlyph), nullptr);
    ui().comboBoxGlyphType->setCurrentText("Arrow");
    EXPECT_NE(dynamic_cast<GlyphArrow*>(mi._glyphVisualization._pGlyph), nullptr);
    ui().checkBoxDrawGlyphs->setChecked(false);

    ui().checkBoxDrawHeightPlot->setChecked(true);
    ui().comboBoxHeightDataset->setCurrentText("CCL5");
    EXPECT_NE(dynamic_cast<ScalarCcl5Dataset*>(mi._pHeightDataset), nullptr);
    ui().comboBoxHeightColorDataset->setCurrentText("CXCL9");
    EXPECT_NE(dynamic_cast<ScalarCxcl9Dataset*>(mi._pHeightColorDataset), nullptr);
    ui().doubleSpinBoxHeightMaxHeight->setValue(-3);
    ui().doubleSpinBoxHeightMax_2->setValue(8);
    ui().horizontalSliderHeightAlpha->setValue(10);
    ui().checkBoxHeightDrawGrid->setChecked(false);
    const HeightPlotVisualization& height = mi._heightPlotVisualization;
    EXPECT_FLOAT_EQ(height._maxHeight, -3.0f);
    EXPECT_FLOAT_EQ(height._gridHeight, 8.0f);
    EXPECT_FLOAT_EQ(height._gridAlpha, 0.5f);
    EXPECT_FALSE(height._drawGrid);
    ui().doubleSpinBoxHeightMin->setValue(-2);
    ui().doubleSpinBoxHeightMax->setValue(40);
    EXPECT_FLOAT_EQ(mi._heightNormalizer._min, -2.0f);
    EXPECT_FLOAT_EQ(mi._heightNormalizer._max, 40.0f);
    ui().comboBoxHeightMappingMethod->setCurrentText("Scaling (real-time)");
    EXPECT_FALSE(mi._heightNormalizer._clamp);
    EXPECT_FALSE(ui().pushButtonHeightRescale->isEnabled());
    EXPECT_FLOAT_EQ(mi._heightNormalizer._max, mi._heightGrid._max);
    // The height plot draws: a frame is grabbed without fault.
    emit _pWindow->updateGL();
    EXPECT_FALSE(_pGLWindow->grabFrameBuffer().isNull());
}

// "Texture" asks for an image: cancelled, the hedgehog comes back; chosen,
// the texture glyph draws with it.
TEST_F(MainWindowTest, TextureGlyphFallsBackToHedgehogOnCancel) {
    MainInterface& mi = *_pMainInterface;
    ui().checkBoxDrawGlyphs->setChecked(true);
    ui().comboBoxGlyphType->setCurrentText("Cone");
    {
        DialogScript script;
        script.cancelFile();
        ui().comboBoxGlyphType->setCurrentText("Texture");
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(script.unexpected().empty());
    }
    EXPECT_EQ(ui().comboBoxGlyphType->currentText(), "Hedgehog");
    EXPECT_NE(dynamic_cast<GlyphHedgehog*>(mi._glyphVisualization._pGlyph), nullptr);

    QTemporaryDir dir;
    const QString image = dir.filePath("glyph.png");
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::yellow);
    ASSERT_TRUE(picture.save(image));
    {
        DialogScript script;
        script.chooseFile(image);
        ui().comboBoxGlyphType->setCurrentText("Texture");
        EXPECT_TRUE(script.finished());
    }
    EXPECT_NE(dynamic_cast<GlyphTexture*>(mi._glyphVisualization._pGlyph), nullptr);
    emit _pWindow->updateGL();
    EXPECT_FALSE(_pGLWindow->grabFrameBuffer().isNull());
}

// The border follows its data set while no step is taken (here on a loaded
// state, as after a pause or a stop): the next frame
// shows the border of the data set just chosen. After a day the CCL2 border
// runs near the edge of the view and the TNF border is a ring round the
// lesion, through the central square of the picture.
TEST_F(MainWindowTest, BorderFollowsItsDataSetBetweenSteps) {
    ui().checkBoxDrawAgents->setChecked(false);
    ui().checkBoxDrawGranulomaBorder->setChecked(true);
    ui().comboBoxGranulomaDataset->setCurrentText("CCL2");
    // The state of day 1, loaded: the window takes no step. (A run there
    // would take long on a loaded machine: the view draws between steps.)
    QTemporaryDir dir;
    ASSERT_TRUE(_pWindow->loadState(saveDayOne(dir)));
    ASSERT_EQ(shownTime(), 144);

    // Red pixels in the central square (a quarter of each side inside).
    const auto redInCentre = [this] {
        const QImage image = _pGLWindow->grabFrameBuffer();
        int red = 0;
        for (int y = image.height() / 4; y < image.height() * 3 / 4; y++) {
            for (int x = image.width() / 4; x < image.width() * 3 / 4; x++) {
                const QRgb pixel = image.pixel(x, y);
                red += qRed(pixel) > 150 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
            }
        }
        return red;
    };
    EXPECT_EQ(redInCentre(), 0);
    ui().comboBoxGranulomaDataset->setCurrentText("TNF");
    EXPECT_GT(redInCentre(), 100) << "the border did not follow its data set";
    ui().comboBoxGranulomaDataset->setCurrentText("CCL2");
    EXPECT_EQ(redInCentre(), 0);
}

// Glyphs drawn at the window's default scaling are seen: on the lesion of day
// one, the TNF gradient of most compartments is a tenth of a compartment or
// less, which a scaling of 1 draws as dots of a pixel; the default draws them
// as lines, several times as many pixels.
TEST_F(MainWindowTest, GlyphsShowAtTheDefaultScaling) {
    ui().checkBoxDrawAgents->setChecked(false);
    QTemporaryDir dir;
    ASSERT_TRUE(_pWindow->loadState(saveDayOne(dir)));
    const QImage without = _pGLWindow->grabFrameBuffer();
    const auto glyphPixels = [&] {
        const QImage with = _pGLWindow->grabFrameBuffer();
        int changed = 0;
        for (int y = 0; y < with.height(); y++) {
            for (int x = 0; x < with.width(); x++) {
                changed += with.pixel(x, y) != without.pixel(x, y);
            }
        }
        return changed;
    };
    ui().checkBoxDrawGlyphs->setChecked(true);
    EXPECT_EQ(_pMainInterface->_glyphVisualization._scaling, ui().spinBoxGlyphScaling->value());
    const int atDefault = glyphPixels();
    ui().spinBoxGlyphScaling->setValue(1);
    const int atOne = glyphPixels();
    EXPECT_GT(atDefault, 3 * atOne)
        << "glyph pixels at the default scaling: " << atDefault << ", at 1: " << atOne;
}

// A new smoke data set brings its own range, clamped or not, for the smoke
// and the isolines (TNF's range would leave a day-one CCL2 field nearly all
// at the top colour); the colour bar names the drawing, the data set and its
// unit, and follows the drawing that is on.
TEST_F(MainWindowTest, DataSetBringsItsRangeAndTheColourBarNamesIt) {
    MainInterface& mi = *_pMainInterface;
    QTemporaryDir dir;
    ASSERT_TRUE(_pWindow->loadState(saveDayOne(dir)));
    auto* pCaption = _pGLWindow->findChild<QLabel*>("labelLegendCaption");
    auto* pTop = _pGLWindow->findChild<QLabel*>("labelLegend1");
    ASSERT_NE(pCaption, nullptr);
    EXPECT_EQ(pCaption->text(), "Smoke: TNF (molecules per compartment), not drawn");

    ui().checkBoxDrawSmoke->setChecked(true);
    ASSERT_EQ(ui().comboBoxMappingMethod->currentText(), "Clamping");
    EXPECT_EQ(pCaption->text(), "Smoke: TNF (molecules per compartment)");
    ui().pushButtonRescale->click();
    const float tnfMax = mi._smokeGrid._max;
    EXPECT_NEAR(mi._smokeNormalizer._max, tnfMax, 5e-4);

    ui().comboBoxSmokeDataset->setCurrentText("CCL2");
    const float ccl2Max = mi._smokeGrid._max;
    ASSERT_GT(std::abs(ccl2Max - tnfMax), 0.1f * tnfMax) << "the two fields have one range";
    for (const float value : {mi._smokeNormalizer._max, mi._isolinesNormalizer._max,
                              float(ui().doubleSpinBoxMax->value())}) {
        EXPECT_NEAR(value, ccl2Max, 5e-4);
    }
    EXPECT_EQ(pTop->text(), QString::number(mi._smokeNormalizer._max, 'f', 5));
    EXPECT_EQ(pCaption->text(), "Smoke: CCL2 (molecules per compartment)");

    // The height plot alone: the bar is its, with its range.
    ui().checkBoxDrawHeightPlot->setChecked(true);
    EXPECT_EQ(ui().comboBoxColorMapSource->currentText(), "Height plot");
    EXPECT_TRUE(pCaption->text().startsWith("Height plot: ")) << pCaption->text().toStdString();
    EXPECT_FALSE(pCaption->text().endsWith("not drawn"));
    EXPECT_EQ(pTop->text(), QString::number(mi._heightColorNormalizer._max, 'f', 5));
    ui().checkBoxDrawHeightPlot->setChecked(false);
    EXPECT_TRUE(pCaption->text().endsWith(", not drawn")) << pCaption->text().toStdString();
    ui().checkBoxDrawGlyphs->setChecked(true);
    EXPECT_TRUE(pCaption->text().startsWith("Glyphs: ")) << pCaption->text().toStdString();
}

// The isolines start as five lines from a quarter to three quarters of
// their range, the sliders apart and showing their values: checking "Draw
// isolines" draws lines at once.
TEST_F(MainWindowTest, IsolinesStartApartAndDrawAtOnce) {
    MainInterface& mi = *_pMainInterface;
    ui().checkBoxDrawAgents->setChecked(false);
    QTemporaryDir dir;
    ASSERT_TRUE(_pWindow->loadState(saveDayOne(dir)));
    EXPECT_LT(ui().horizontalSliderIsolinesMin->value(), ui().horizontalSliderIsolinesMax->value());
    EXPECT_NE(ui().labelIsolinesMin->text(), ui().labelIsolinesMax->text());
    ASSERT_EQ(mi._isolinesVisualization._isovalues.size(), 5u);
    EXPECT_FLOAT_EQ(mi._isolinesVisualization._isovalues.front(), 0.25f);
    EXPECT_FLOAT_EQ(mi._isolinesVisualization._isovalues.back(), 0.75f);
    const QImage without = _pGLWindow->grabFrameBuffer();
    ui().checkBoxDrawIsolines->setChecked(true);
    const QImage with = _pGLWindow->grabFrameBuffer();
    int changed = 0;
    for (int y = 0; y < with.height(); y++) {
        for (int x = 0; x < with.width(); x++) {
            changed += with.pixel(x, y) != without.pixel(x, y);
        }
    }
    EXPECT_GT(changed, 200) << "no isoline drawn";
}

// The overlay's text lies on a dark plate: on a map that is red all over
// (green/red reversed, everything above its range) the line of the
// selected compartment keeps a dark ground under its red letters.
TEST_F(MainWindowTest, OverlayReadsOnARedMap) {
    QTemporaryDir dir;
    ASSERT_TRUE(_pWindow->loadState(saveDayOne(dir)));
    ui().checkBoxDrawAgents->setChecked(false);
    ui().checkBoxDrawSmoke->setChecked(true);
    ui().checkBoxBlend->setChecked(false);
    ui().comboBoxScalarColoring->setCurrentText("Green/Red");
    ui().checkBoxReverseColorMap->setChecked(true);
    // An empty range maps every value to the map's low end: red, reversed.
    ui().doubleSpinBoxMin->setValue(0.0);
    ui().doubleSpinBoxMax->setValue(0.0);
    const auto isRed = [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80; };
    QImage image = _pGLWindow->grabFrameBuffer();
    const QRgb middle = image.pixel(image.width() / 2, image.height() / 2);
    ASSERT_TRUE(isRed(middle) && isRed(image.pixel(60, 15)))
        << "the map is not red all over: " << qRed(middle) << "," << qGreen(middle) << ","
        << qBlue(middle);
    _pGLWindow->selectCell(50, 50);
    image = _pGLWindow->grabFrameBuffer();
    // Line 1 of the overlay starts at (10, 20), its base line.
    int dark = 0, letters = 0, all = 0;
    for (int y = 10; y <= 21; y++) {
        for (int x = 12; x <= 120; x++) {
            const QRgb c = image.pixel(x, y);
            dark += std::max({qRed(c), qGreen(c), qBlue(c)}) < 100;
            letters += isRed(c);
            all++;
        }
    }
    EXPECT_GT(dark, all / 2) << "dark " << dark << " of " << all;
    EXPECT_GT(letters, 10);
}
