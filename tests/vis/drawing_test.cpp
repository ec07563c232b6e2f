#include <gtest/gtest.h>

#include <QColor>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>

#include "model/macrophage.h"
#include "model/tgamma.h"
#include "picture.h"
#include "vis/agentsvisualization.h"
#include "vis/fixed.h"
#include "vis/glyph.h"
#include "vis/glyphvisualization.h"
#include "vis/isolinesvisualization.h"
#include "vis/rainbow.h"
#include "vis/scalaragentgrid.h"
#include "vis/scalargrid.h"
#include "vis/scalarnormalizer.h"
#include "vis/smokevisualization.h"
#include "vis/vectorgrid.h"
#include "visfixture.h"

using namespace picture;
using namespace visfixture;

namespace {

// The small tissue of the agent pictures.
class AgentsPictureTest : public EmptyTissueTest {
protected:
    void SetUp() override {
        EmptyTissueTest::SetUp();
        ASSERT_TRUE(_target.isValid()) << _target.errorString().toStdString();
        _pSim = std::make_unique<Simulation>();
        GrSimulation& model = emptyModel(*_pSim);
        GrGrid& grid = model.getGrid();
        model.addMac(Mac(0, 20, 20, MAC_RESTING, 0.0, false, false));
        grid.getCell(20, 20).setExtMtb(5.0);  // hidden by the macrophage
        model.addMac(Mac(0, 20, 22, MAC_ACTIVE, 0.0, false, false));
        model.addMac(Mac(0, 20, 24, MAC_RESTING, 0.0, false, false));
        model.addTgam(Tgam(0, 20, 24, TGAM_ACTIVE));
        for (int i = 0; i < 10; i++) {
            grid.getCell(22, 20).incNrKillings();
        }
        // A source whose TNF reaches the macrophage threshold (60) only.
        grid.getCell(22, 22).setSource(true);
        setTnf(model, 22, 22, 30.0);
        setCcl2(model, 22, 22, 160.0);
        grid.getCell(22, 24).setMeninges(true);
        grid.getCell(24, 20).setExtMtb(2.0);
        // An ordinary source without a signal.
        grid.getCell(24, 22).setSource(true);
        show(*_pSim);
        _agentGrid.evaluate(*_pSim);
    }

    QImage draw(bool blend) {
        return _target.renderFrame(ViewCamera(),
                                   [&] { _agents.visualize(blend, nullptr, nullptr); });
    }

    // Large enough that a compartment is ten pixels wide, so that points
    // inside it lie clear of its grid lines.
    OffscreenTarget _target{2 * kSize, 2 * kSize};
    std::unique_ptr<Simulation> _pSim;
    ScalarAgentGrid _agentGrid;
    AgentsVisualization _agents{100, &_agentGrid};
};

TEST_F(AgentsPictureTest, EachCompartmentShowsItsColorAtItsCentre) {
    const QImage image = draw(false);
    ASSERT_EQ(image.size(), QSize(2 * kSize, 2 * kSize));
    EXPECT_TRUE(hasColor(image, centreOf(20, 20), 0, 1, 0)) << "resting macrophage";
    EXPECT_TRUE(hasColor(image, centreOf(20, 22), 0, 0, 1)) << "active macrophage";
    EXPECT_TRUE(hasColor(image, centreOf(20, 24), 1, 0.71f, 0.76f)) << "Tgam over a macrophage";
    EXPECT_TRUE(hasColor(image, centreOf(22, 22), 0.8f, 0.8f, 0.8f)) << "source with signals";
    EXPECT_TRUE(hasColor(image, centreOf(24, 20), 0.67f, 0.67f, 0)) << "bacteria";
    EXPECT_TRUE(isBlack(image, centreOf(24, 22))) << "source without signal";
    EXPECT_TRUE(isBlack(image, centreOf(50, 50))) << "empty compartment";

    // Caseum: a white cross through the centre, no fill between its arms.
    EXPECT_GE(brightestAround(image, centreOf(22, 20)), 3 * 240);
    EXPECT_TRUE(isBlack(image, pixelOf(20.5 * 0.99, 22.2 * 0.99)));

    // Meninges: a light chevron whose tip is the middle of the right edge;
    // the centre itself stays dark.
    EXPECT_GE(brightestAround(image, pixelOf(24.6 * 0.99, 22.3 * 0.99)), 3 * 200);
    EXPECT_TRUE(isBlack(image, centreOf(22, 24)));

    // The whole picture lies inside the view: the grid lines reach both ends.
    EXPECT_GT(brightestAround(image, pixelOf(0, 50)), 0);
    EXPECT_GT(brightestAround(image, pixelOf(99, 50)), 0);
}

TEST_F(AgentsPictureTest, AdditiveBlendingAddsTheColorTimesItsOpacity) {
    const QImage image = draw(true);
    EXPECT_TRUE(hasColor(image, centreOf(20, 20), 0, 0.7f, 0));
    EXPECT_TRUE(hasColor(image, centreOf(20, 22), 0, 0, 0.7f));
}

TEST_F(AgentsPictureTest, SwitchedOffKindsDrawNothing) {
    _agents._drawMr = false;
    _agents._drawTgam = false;
    _agents._drawCaseation = false;
    _agents._drawMeninges = false;
    _agents._drawSourcesMac = false;
    const QImage image = draw(false);
    // The resting macrophage hides its bacteria even when it is not drawn.
    EXPECT_TRUE(isBlack(image, centreOf(20, 20)));
    // Without the Tgam, the resting macrophage under it is not drawn either.
    EXPECT_TRUE(isBlack(image, centreOf(20, 24)));
    EXPECT_TRUE(isBlack(image, centreOf(22, 20)));
    EXPECT_EQ(brightestAround(image, pixelOf(24.6 * 0.99, 22.3 * 0.99)), 0);
    // The source's signals reach the thresholds of every kind: gray while
    // the Mac switch alone is on, nothing once it is off too.
    EXPECT_FALSE(isBlack(image, centreOf(22, 22)));
    _agents._drawSourcesTgam = _agents._drawSourcesTcyt = _agents._drawSourcesTreg = false;
    _agents._drawSourcesMac = true;
    EXPECT_TRUE(hasColor(draw(false), centreOf(22, 22), 0.8f, 0.8f, 0.8f));
    _agents._drawSourcesMac = false;
    const QImage noSources = draw(false);
    EXPECT_TRUE(isBlack(noSources, centreOf(22, 22)));
    EXPECT_TRUE(isBlack(noSources, centreOf(24, 22)));
    EXPECT_TRUE(hasColor(noSources, centreOf(20, 22), 0, 0, 1));

    // All sources drawn: gray whatever their signals.
    _agents._drawSources = true;
    const QImage sources = draw(false);
    EXPECT_TRUE(hasColor(sources, centreOf(22, 22), 0.8f, 0.8f, 0.8f));
    EXPECT_TRUE(hasColor(sources, centreOf(24, 22), 0.8f, 0.8f, 0.8f));
}

TEST_F(AgentsPictureTest, SelectionIsAYellowCross) {
    _agents._selRow = 40;
    _agents._selCol = 60;
    const QImage image = draw(false);
    const QColor c = image.pixelColor(centreOf(40, 60));
    EXPECT_GE(c.red(), 200) << text(c);
    EXPECT_GE(c.green(), 200) << text(c);
    EXPECT_LE(c.blue(), 40) << text(c);
}

// A grid of size 100 with the given values and positions (col, row).
ScalarGrid gridOf(const std::function<float(int row, int col)>& value) {
    ScalarGrid grid;
    for (int row = 0; row < 100; row++) {
        for (int col = 0; col < 100; col++) {
            grid.item(row, col).value = value(row, col);
        }
    }
    return grid;
}

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(_target.isValid()) << _target.errorString().toStdString(); }

    QImage draw(const std::function<void()>& drawing) {
        return _target.renderFrame(ViewCamera(), drawing);
    }

    OffscreenTarget _target{kSize, kSize};
};

TEST_F(PictureTest, SmokeShowsTheColorMapColorsOfTheField) {
    const ScalarGrid grid = gridOf([](int, int col) { return col < 50 ? 1.0f : 3.0f; });
    const ScalarNormalizer normalizer(0.0f, 4.0f);
    SmokeVisualization smoke(100, &normalizer, &grid);
    ColorMapRainbow rainbow;
    rainbow._alpha = 1.0f;
    const QImage image = draw([&] { smoke.visualize(false, nullptr, &rainbow); });
    float r, g, b;
    rainbow.map(0.25f, r, g, b);
    EXPECT_TRUE(hasColor(image, pixelOf(20, 30), r, g, b));
    EXPECT_TRUE(hasColor(image, pixelOf(10, 80), r, g, b));
    rainbow.map(0.75f, r, g, b);
    EXPECT_TRUE(hasColor(image, pixelOf(80, 30), r, g, b));
    // Outside the tissue nothing is drawn.
    EXPECT_TRUE(isBlack(image, pixelOf(-1.0, 50)));
}

TEST_F(PictureTest, IsolinePassesWhereTheFieldCrossesTheLevel) {
    // The value is the column: the level 0.5 of the range 0 to 99 is 49.5.
    const ScalarGrid grid = gridOf([](int, int col) { return static_cast<float>(col); });
    const ScalarNormalizer normalizer(0.0f, 99.0f);
    IsolinesVisualization isolines(100, &normalizer, &grid);
    isolines._lineWidth = 3.0f;
    ColorMapFixed white{QColor(Qt::white)};
    const QImage image = draw([&] { isolines.visualize(false, nullptr, &white); });
    for (double y : {10.0, 50.0, 90.0}) {
        EXPECT_GE(brightestAround(image, pixelOf(49.5, y)), 3 * 200) << y;
        EXPECT_EQ(brightestAround(image, pixelOf(47.0, y)), 0) << y;
        EXPECT_EQ(brightestAround(image, pixelOf(52.0, y)), 0) << y;
    }
    // No levels, no lines.
    isolines._isovalues.clear();
    const QImage none = draw([&] { isolines.visualize(false, nullptr, &white); });
    EXPECT_EQ(brightestAround(none, pixelOf(49.5, 50.0)), 0);
}

}  // namespace

namespace {

// One glyph at compartment (50, 50) pointing along the given vector.
class GlyphPictureTest : public PictureTest {
protected:
    QImage drawGlyph(Glyph* pGlyph, float dx, float dy, int scaling, bool clamp) {
        _vectors.item(50, 50).vector = {dx, dy};
        GlyphVisualization glyphs(100, &_normalizer, &_scalars, &_vectors);
        delete glyphs._pGlyph;
        glyphs._pGlyph = pGlyph;
        glyphs._scaling = scaling;
        glyphs._clamp = clamp;
        ColorMapFixed white{QColor(Qt::white)};
        white._alpha = 1.0f;
        return draw([&] { glyphs.visualize(false, nullptr, &white); });
    }

    // The centre of compartment (50, 50), where the glyph starts, plus an offset.
    static QPoint at(double dx, double dy) {
        const double centre = 50 * 0.99 + 0.99 / 2;
        return pixelOf(centre + dx, centre + dy);
    }

    ScalarNormalizer _normalizer{0.0f, 1.0f};
    ScalarGrid _scalars;
    VectorGrid _vectors;
};

TEST_F(GlyphPictureTest, HedgehogIsClampedToOneCompartment) {
    // Length 3 with scaling 2: clamped to the cell size 0.99.
    const QImage clamped = drawGlyph(new GlyphHedgehog, 3.0f, 0.0f, 2, true);
    EXPECT_GT(brightestAround(clamped, at(0.7, 0)), 3 * 100);
    EXPECT_EQ(brightestAround(clamped, at(1.5, 0)), 0);
    // Unclamped it keeps 3 times 2 / 2.
    const QImage free = drawGlyph(new GlyphHedgehog, 3.0f, 0.0f, 2, false);
    EXPECT_GT(brightestAround(free, at(2.5, 0)), 3 * 100);
    EXPECT_EQ(brightestAround(free, at(3.5, 0)), 0);
}

TEST_F(GlyphPictureTest, ConeAndArrowPointAlongTheirDirection) {
    // Unclamped, length 8 up the rows: the solid lies between the centre and
    // 8 above it, not below it and not beside it.
    for (Glyph* pGlyph : std::initializer_list<Glyph*>{new GlyphCone, new GlyphArrow}) {
        const QImage image = drawGlyph(pGlyph, 0.0f, 8.0f, 2, false);
        EXPECT_GT(brightestAround(image, at(0, 2)), 0);
        EXPECT_GT(brightestAround(image, at(0, 6)), 0);
        EXPECT_EQ(brightestAround(image, at(0, -2)), 0);
        EXPECT_EQ(brightestAround(image, at(4, 2)), 0);
        EXPECT_EQ(brightestAround(image, at(0, 9)), 0);
    }
}

TEST(ViewCameraTest, ViewsPlaceTheEye) {
    ViewCamera camera;
    double eye[3];
    camera.eyePosition(eye);
    EXPECT_NEAR(eye[0], 0.0, 1e-6);  // 3 pi / 2 is given to 10 decimals
    EXPECT_NEAR(eye[1], 0.0, 1e-9);
    EXPECT_NEAR(eye[2], 88.0, 1e-9);
    camera.set3DViewHeight();
    camera.eyePosition(eye);
    EXPECT_NEAR(eye[0], 0.0, 1e-6);
    EXPECT_NEAR(eye[1], -128 * std::sin(M_PI / 4), 1e-6);
    EXPECT_NEAR(eye[2], 128 * std::cos(M_PI / 4), 1e-6);
    camera._panX = 7;
    camera.set2DView();
    camera.eyePosition(eye);
    EXPECT_NEAR(eye[2], 88.0, 1e-9);
    EXPECT_EQ(camera._panX, 0.0);
}

}  // namespace
