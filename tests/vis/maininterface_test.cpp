#include "vis/maininterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/macrophage.h"
#include "picture.h"
#include "vis/agentsvisualization.h"
#include "vis/colormap.h"
#include "vis/fixed.h"
#include "vis/scalaragentgrid.h"
#include "vis/scalardatasets.h"
#include "visfixture.h"

using namespace picture;
using namespace visfixture;

namespace {

// A composition over an empty tissue, with the agents method and grid that
// main would give it.
class MainInterfaceTest : public EmptyTissueTest {
protected:
    void SetUp() override {
        EmptyTissueTest::SetUp();
        _pInterface = std::make_unique<MainInterface>(&_agents, &_agentGrid);
        _pModel = &emptyModel(sim());
        show(sim());
    }

    Simulation& sim() { return *_pInterface->_pSimulation; }

    // TNF of value(row, col) everywhere, shown.
    template <typename F>
    void setField(F value) {
        for (int row = 0; row < NROWS; row++) {
            for (int col = 0; col < NCOLS; col++) {
                setTnf(*_pModel, row, col, value(row, col));
            }
        }
        show(sim());
    }

    ScalarAgentGrid _agentGrid;
    AgentsVisualization _agents{100, &_agentGrid};
    std::unique_ptr<MainInterface> _pInterface;
    GrSimulation* _pModel = nullptr;
};

TEST_F(MainInterfaceTest, NewCompositionDrawsBorderAgentsAndTheQuadWithBlending) {
    const MainInterface& m = *_pInterface;
    EXPECT_TRUE(m._drawAgents);
    EXPECT_TRUE(m._drawGranulomaBorder);
    EXPECT_TRUE(m._blend);
    EXPECT_FALSE(m._drawSmoke || m._drawGlyphs || m._drawIsolines || m._drawHeightPlot);
    EXPECT_EQ(m._elapsedTime, 0);
    // The border: level 0.5 of TNF plus extracellular bacteria, 5 wide, red
    // with opacity 0.9, on a fixed range 0 to 1.
    EXPECT_NE(dynamic_cast<const ScalarTnfAttrExtMtb*>(m._pGranulomaDataset), nullptr);
    EXPECT_EQ(m._granulomaVisualization._isovalues, std::vector<float>{0.5f});
    EXPECT_EQ(m._granulomaVisualization._lineWidth, 5.0f);
    EXPECT_EQ(m._pGranulomaColorMap->_alpha, 0.9f);
    float r, g, b;
    m._pGranulomaColorMap->map(0.2f, r, g, b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g + b, 0.0f);
    EXPECT_EQ(m._pSmokeColorMap->getName().toStdString(), "Rainbow");
    EXPECT_EQ(m._pGlyphColorMap->getName().toStdString(), "Grayscale");
    for (const ScalarNormalizer* p :
         {&m._smokeNormalizer, &m._glyphNormalizer, &m._isolinesNormalizer, &m._heightNormalizer,
          &m._heightColorNormalizer, &m._granulomaNormalizer}) {
        EXPECT_EQ(p->_min, 0.0f);
        EXPECT_EQ(p->_max, 1.0f);
        EXPECT_TRUE(p->_clamp);
    }
}

TEST_F(MainInterfaceTest, RefreshFillsOnlyTheGridsOfSwitchedOnMethods) {
    MainInterface& m = *_pInterface;
    setField([](int row, int col) { return row == 5 && col == 6 ? 2.0 : 0.0; });
    m._drawAgents = false;
    m._drawIsolines = true;
    m.updateGrids();
    EXPECT_EQ(m._smokeGrid.item(5, 6).value, 2.0f);
    EXPECT_EQ(m._granulomaGrid.item(5, 6).value, 2.0f);
    EXPECT_EQ(m._glyphScalarGrid.item(5, 6).value, 0.0f);
    EXPECT_EQ(m._heightGrid.item(5, 6).value, 0.0f);
    EXPECT_EQ(m._heightColorGrid.item(5, 6).value, 0.0f);
    EXPECT_EQ(m._glyphVectorGrid.item(5, 5).vector.x(), 0.0f);
    // Agents off: the agent grid keeps what it had (nothing evaluated yet).
    EXPECT_TRUE(_agentGrid._macList.empty());

    _pModel->addMac(Mac(0, 30, 30, MAC_RESTING, 0.0, false, false));
    show(sim());
    m._drawAgents = true;
    m._drawIsolines = false;
    m._drawGlyphs = true;
    m._drawHeightPlot = true;
    m.updateGrids();
    EXPECT_EQ(_agentGrid._macList.size(), 1u);
    EXPECT_EQ(m._glyphScalarGrid.item(5, 6).value, 2.0f);
    // The gradient at (5, 5) sees 2 at its right neighbour: (2 - 0) / 2.
    EXPECT_EQ(m._glyphVectorGrid.item(5, 5).vector.x(), 1.0f);
    EXPECT_EQ(m._glyphVectorGrid.item(4, 6).vector.y(), 1.0f);
    EXPECT_EQ(m._heightGrid.item(5, 6).value, 2.0f);
    EXPECT_EQ(m._heightColorGrid.item(5, 6).value, 2.0f);

    // The border is refilled whatever its switch says.
    setField([](int, int) { return 0.25; });
    m._drawGranulomaBorder = false;
    m._drawAgents = false;
    _pModel->getGrid().getCell(30, 30).getAgent(0)->kill();
    m.updateGrids();
    EXPECT_EQ(m._granulomaGrid.item(70, 70).value, 0.25f);
    EXPECT_EQ(_agentGrid.item(30, 30)._bitMask & (1u << ScalarAgentItem::BIT_MAC_RESTING),
              1u << ScalarAgentItem::BIT_MAC_RESTING);
}

TEST_F(MainInterfaceTest, UnclampedNormalizersFollowTheRangeOfTheirGrid) {
    MainInterface& m = *_pInterface;
    // Values 0, 2 and 1 give the range 0 to 2.
    setField([](int row, int col) {
        return row == 0 && col == 1 ? 2.0 : row == 0 && col == 2 ? 1.0 : 0.0;
    });
    m._drawSmoke = true;
    m._smokeNormalizer._clamp = false;
    m._isolinesNormalizer._clamp = false;
    m._glyphNormalizer._clamp = false;
    m._granulomaNormalizer._clamp = false;
    m.updateGrids();
    EXPECT_EQ(m._smokeNormalizer._min, 0.0f);
    EXPECT_EQ(m._smokeNormalizer._max, 2.0f);
    EXPECT_EQ(m._isolinesNormalizer._max, 2.0f);
    // The glyph grid was never filled: its start range is copied as it is.
    EXPECT_EQ(m._glyphNormalizer._min, 3.4028235e38f);
    EXPECT_EQ(m._glyphNormalizer._max, 1.1754944e-38f);
    // The border's normalizer has no partner grid.
    EXPECT_EQ(m._granulomaNormalizer._min, 0.0f);
    EXPECT_EQ(m._granulomaNormalizer._max, 1.0f);
    // A clamped normalizer keeps the user's range.
    EXPECT_EQ(m._heightNormalizer._max, 1.0f);

    // Values 1 to 3 everywhere; then all zero gives 0 to the least normal float.
    setField([](int row, int) { return 1.0 + row % 3; });
    m.updateGrids();
    EXPECT_EQ(m._smokeNormalizer._min, 1.0f);
    EXPECT_EQ(m._smokeNormalizer._max, 3.0f);
    setField([](int, int) { return 0.0; });
    m.updateGrids();
    EXPECT_EQ(m._smokeNormalizer._min, 0.0f);
    EXPECT_EQ(m._smokeNormalizer._max, 1.1754944e-38f);
    EXPECT_EQ(m._smokeNormalizer.normalize(0.0f), 0.0f);
    // Switched off, smoke keeps the range of its last fill.
    m._drawSmoke = false;
    setField([](int, int) { return 5.0; });
    m.updateGrids();
    EXPECT_EQ(m._smokeNormalizer._max, 1.1754944e-38f);
}

TEST_F(MainInterfaceTest, GridDumpHasFiveBlocksInTheirOrder) {
    MainInterface& m = *_pInterface;
    setField([](int row, int col) { return row * 1000.0 + col + 0.125; });
    m._drawSmoke = true;
    m._drawGlyphs = true;
    m.updateGrids();
    std::ostringstream out;
    m.serializeGrids(out);
    const std::vector<std::string> lines = testtext::lines(out.str());
    // Three scalar blocks of 1 + 1 + 100 + 1 lines, the vector block of
    // 1 + 1 + 100 + 1 + 100 + 1, then two more scalar blocks.
    ASSERT_EQ(lines.size(), 5u * 103 + 101);
    EXPECT_EQ(lines[0], "Scalar Smoke Grid");
    EXPECT_EQ(lines[1], "100;100");
    EXPECT_EQ(lines[2].substr(0, 22), "0.125;1.125;2.125;3.12");
    EXPECT_EQ(lines[4].substr(0, 24), "2000.12;2001.12;2002.12;");
    EXPECT_EQ(lines[102], "");
    EXPECT_EQ(lines[103], "Scalar Glyph Grid");
    EXPECT_EQ(lines[206], "Vector Glyph Grid");
    EXPECT_EQ(lines[207], "100;100");
    // First components: (col + 1 - (col - 1)) / 2 = 1, but -49 at the edges.
    EXPECT_EQ(lines[208].substr(0, 6), "-49;1;");
    EXPECT_EQ(lines[308], "");
    // Second components: 1000 inside, (1000 - 99000) / 2 at row 0.
    EXPECT_EQ(lines[309].substr(0, 13), "-49000;-49000");
    EXPECT_EQ(lines[310].substr(0, 10), "1000;1000;");
    EXPECT_EQ(lines[409], "");
    EXPECT_EQ(lines[410], "Scalar Height Grid");
    EXPECT_EQ(lines[412].substr(0, 6), "0;0;0;");
    EXPECT_EQ(lines[513], "Scalar Height Color Grid");
    EXPECT_EQ(lines.back(), "");
}

// The composition drawn from above, read back.
class CompositionPictureTest : public MainInterfaceTest {
protected:
    void SetUp() override {
        MainInterfaceTest::SetUp();
        ASSERT_TRUE(_target.isValid()) << _target.errorString().toStdString();
    }

    QImage frame() {
        _pInterface->updateGrids();
        return _target.renderFrame(ViewCamera(), [this] { _pInterface->visualize(); });
    }

    OffscreenTarget _target{kSize, kSize};
};

TEST_F(CompositionPictureTest, BorderOutlinesTheGranulomaInRed) {
    // A block of rows and columns 40 to 60 at 1, the rest 0: the border runs
    // half way between column 60 and 61.
    setField([](int row, int col) {
        return row >= 40 && row <= 60 && col >= 40 && col <= 60 ? 1.0 : 0.0;
    });
    const QImage image = frame();
    // Red at opacity 0.9 added on black, the faint agent grid lines beside.
    const QColor c = image.pixelColor(pixelOf(60.5, 50));
    EXPECT_GE(c.red(), 220) << text(c);
    EXPECT_LE(c.green() + c.blue(), 40) << text(c);
    EXPECT_GE(image.pixelColor(pixelOf(50, 39.5)).red(), 220);
    EXPECT_TRUE(isBlack(image, pixelOf(50, 50)));
    EXPECT_TRUE(isBlack(image, pixelOf(70, 50)));
}

TEST_F(CompositionPictureTest, BordersAndAgentsComeBeforeTheSurfaceThatHidesNothing) {
    MainInterface& m = *_pInterface;
    setField([](int, int col) { return col < 50 ? 0.0 : 1.0; });
    _pModel->addMac(Mac(0, 20, 20, MAC_RESTING, 0.0, false, false));
    show(sim());
    m._blend = false;
    m._drawSmoke = true;
    m._pSmokeColorMap->_alpha = 1.0f;
    const QImage image = frame();
    // Without blending the first surface at a depth wins: the agents are drawn
    // before the smoke, and the border before both.
    EXPECT_TRUE(hasColor(image, centreOf(20, 20), 0, 1, 0));
    float r, g, b;
    m._pSmokeColorMap->map(0.0f, r, g, b);
    EXPECT_TRUE(hasColor(image, centreOf(60, 10), r, g, b));
    const QColor border = image.pixelColor(pixelOf(49.5, 60));
    EXPECT_GE(border.red(), 250) << text(border);
    EXPECT_LE(border.green() + border.blue(), 5) << text(border);
}

TEST_F(CompositionPictureTest, SmokeWinsOverTheHeightPlot) {
    MainInterface& m = *_pInterface;
    setField([](int row, int col) { return (row + col) / 200.0; });
    m._drawSmoke = true;
    const QImage smokeOnly = frame();
    m._drawHeightPlot = true;
    const QImage both = frame();
    EXPECT_EQ(both, smokeOnly);
    m._drawSmoke = false;
    const QImage heightOnly = frame();
    EXPECT_NE(heightOnly, smokeOnly);
    EXPECT_FALSE(isBlack(heightOnly, pixelOf(50, 50)));
}

TEST_F(CompositionPictureTest, InvisibleQuadLeavesDepthForPickingEverywhere) {
    const QImage image = frame();
    // Nothing to see on an empty tissue, but depth over the whole of it.
    EXPECT_TRUE(isBlack(image, centreOf(50, 50))) << text(image.pixelColor(centreOf(50, 50)));
    for (int row : {0, 33, 50, 98}) {
        for (int col : {0, 49, 98}) {
            const QPoint at = pixelOf(col + 0.5, row + 0.5);
            EXPECT_LT(_target.readDepth(at.x(), kSize - 1 - at.y()), 1.0f)
                << "compartment (" << row << ", " << col << ")";
        }
    }
    // Outside the tissue the depth stays cleared.
    const QPoint outside = pixelOf(-1.0, -1.0);
    EXPECT_EQ(_target.readDepth(outside.x(), kSize - 1 - outside.y()), 1.0f);
}

}  // namespace
