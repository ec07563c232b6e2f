/*
 * Drives the agents panel and the colour map bar with real mouse and key events and checks what
 * they draw. The panel tests connect the panel to the view fixture's window, then follow a change
 * from the control through the drawing's settings to the pixels of a grabbed frame. The colour bar
 * is tested alone, against colours computed from the same map.
 */
#include "gui/agentswidget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "gui/colormapwidget.h"
#include "qtprint.h"
#include "viewfixture.h"
#include "vis/rainbow.h"

using namespace viewtest;

namespace {

// Adds the panel to the view fixture and wires both together, so a click on either side takes
// effect on the other as in the running program.
class AgentsPanelTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        _pPanel = std::make_unique<AgentsWidget>(_pAgents.get());
        // The main window's wiring: a settings change redraws the view, and
        // a selection reaches the panel before the window.
        QObject::disconnect(_pWindow.get(), &GLWindow::updateSelection, _pWindow.get(),
                            &GLWindow::selectCell);
        QObject::connect(_pWindow.get(), &GLWindow::updateSelection, _pPanel.get(),
                         &AgentsWidget::setAgentSelection);
        // Qt calls slots in the order of their connection. That is why selectCell was disconnected
        // first and is connected again only here, after the panel's slot.
        QObject::connect(_pWindow.get(), &GLWindow::updateSelection, _pWindow.get(),
                         &GLWindow::selectCell);
        QObject::connect(_pPanel.get(), &AgentsWidget::updateGL, _pWindow.get(),
                         &GLWindow::updateWindow);
        _pPanel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_pPanel.get()));
    }
    // The panel was given a plain pointer to the agents drawing, so it is destroyed before the
    // fixture's own members.
    void TearDown() override { _pPanel.reset(); }

    // A missing box records a failure, but the null pointer is still returned; a caller that goes
    // on to use it has to check, as the table test does.
    QCheckBox* box(const char* name) {
        auto* pBox = _pPanel->findChild<QCheckBox*>(name);
        EXPECT_NE(pBox, nullptr) << name;
        return pBox;
    }

    // A click on the box's indicator, where the user clicks.
    void click(const char* name) {
        QCheckBox* pBox = box(name);
        QStyleOptionButton option;
        option.initFrom(pBox);
        // The rectangle is in the box's own coordinates, which mouseClick expects for its
        // position.
        const QRect indicator =
            pBox->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, pBox);
        QTest::mouseClick(pBox, Qt::LeftButton, {}, indicator.center());
    }

    std::unique_ptr<AgentsWidget> _pPanel;
};

// Checks the captions, colours and ranges of a fresh panel before any control is touched. Rows
// with an invalid colour are checked for caption and checked state only.
TEST_F(AgentsPanelTest, StartsAsItsTableSays) {
    EXPECT_EQ(_pPanel->windowTitle(), "AgentsWidget");
    struct Row {
        const char* name;
        const char* caption;
        QColor color;  // invalid: the default text color
        bool swatch;   // too light to read: a swatch of the color beside the label
    };
    const Row rows[] = {
        {"checkBoxAgentDrawGrid", "Draw grid", {}, false},
        {"checkBoxDrawAgentSourcesMac", "Mac", {}, false},
        {"checkBoxDrawAgentSourcesTreg", "Treg", {}, false},
        {"checkBoxDrawAgentMr", "Mr", QColor(0, 255, 0), true},
        {"checkBoxDrawAgentMi", "Mi", QColor(255, 170, 0), true},
        {"checkBoxDrawAgentMa", "Ma", QColor(0, 0, 255), false},
        {"checkBoxDrawAgentMci", "Mci", QColor(255, 0, 0), false},
        {"checkBoxDrawAgentTgam", "Tgam", QColor(255, 181, 193), true},
        {"checkBoxDrawAgentTcyt", "Tcyt", QColor(127, 0, 127), false},
        {"checkBoxDrawAgentTreg", "Treg", QColor(0, 255, 255), true},
        {"checkBoxDrawAgentMgRamified", "Ramified", QColor(0, 85, 0), false},
        {"checkBoxDrawAgentMgResting", "Resting", QColor(0, 170, 0), true},
        {"checkBoxDrawAgentMgInfected", "Infected", QColor(255, 85, 0), true},
        {"checkBoxDrawAgentMgCInfected", "Chron. Infected", QColor(170, 0, 0), false},
        {"checkBoxDrawAgentMgActivated", "Activated", QColor(0, 0, 127), false},
        {"checkBoxDrawAgentCaseation", "Caseation", {}, false},
        {"checkBoxDrawAgentExtMtb", "Be", QColor(170, 170, 0), true},
        {"checkBoxDrawAgentMeninges", "Meninges", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QCheckBox* pBox = box(row.name);
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->text(), row.caption);
        EXPECT_TRUE(pBox->isChecked());
        if (row.swatch) {
            // The pixel is taken from the middle of the 12 by 12 swatch, away from its edges.
            const QImage icon = pBox->icon().pixmap(12, 12).toImage();
            EXPECT_EQ(icon.pixelColor(6, 6), row.color);
            // Qt picks the palette group by whether the window is active, so the text colour has
            // to hold in both groups.
            for (auto group : {QPalette::Active, QPalette::Inactive}) {
                EXPECT_EQ(pBox->palette().color(group, QPalette::WindowText),
                          _pPanel->palette().color(group, QPalette::WindowText));
            }
        } else if (row.color.isValid()) {
            EXPECT_TRUE(pBox->icon().isNull());
            for (auto group : {QPalette::Active, QPalette::Inactive}) {
                EXPECT_EQ(pBox->palette().color(group, QPalette::WindowText), row.color);
            }
            // A disabled box must show this one colour, whatever the colour of its kind.
            EXPECT_EQ(pBox->palette().color(QPalette::Disabled, QPalette::WindowText),
                      QColor(118, 116, 113));
        }
    }
    // The 18 rows and 3 further boxes make 21, so a box added to the panel fails here until the
    // count or the table follows. Of the three, "All sources" is checked below.
    EXPECT_EQ(_pPanel->findChildren<QCheckBox*>().size(), std::size(rows) + 3);
    EXPECT_EQ(box("checkBoxDrawAgentSources")->text(), "All sources");
    EXPECT_FALSE(box("checkBoxDrawAgentSources")->isChecked());

    auto* pSlider = _pPanel->findChild<QSlider*>("horizontalSliderAgentsAlpha");
    ASSERT_NE(pSlider, nullptr);
    EXPECT_EQ(pSlider->value(), 15);
    EXPECT_EQ(pSlider->minimum(), 0);
    EXPECT_EQ(pSlider->maximum(), 20);
    EXPECT_EQ(pSlider->pageStep(), 2);
    auto* pSpin = _pPanel->findChild<QDoubleSpinBox*>("doubleSpinBoxAgentsGridHeight");
    ASSERT_NE(pSpin, nullptr);
    EXPECT_EQ(pSpin->value(), 0.0);
    EXPECT_EQ(pSpin->minimum(), -40.0);
    EXPECT_EQ(pSpin->maximum(), 40.0);
    EXPECT_EQ(pSpin->singleStep(), 4.0);
    EXPECT_EQ(pSpin->decimals(), 3);
    // The drawing keeps its own opacity until a control changes.
    EXPECT_FLOAT_EQ(_pAgents->_alpha, 0.7f);
}

// Follows two kinds through their boxes, using cells of the fixture whose agents are known: a
// resting macrophage at (20, 22 - 2), an active one at (20, 22) and a Tgam over a resting one at
// (20, 24).
TEST_F(AgentsPanelTest, UncheckingAKindSwitchesItsDrawingOff) {
    QSignalSpy redraws(_pPanel.get(), &AgentsWidget::updateGL);
    click("checkBoxDrawAgentMr");
    EXPECT_FALSE(box("checkBoxDrawAgentMr")->isChecked());
    EXPECT_FALSE(_pAgents->_drawMr);
    // One click must cause exactly one redraw request, not one for each setting the panel applies.
    EXPECT_EQ(redraws.count(), 1);
    // The first change applies the whole panel: the slider's 15 / 20.
    EXPECT_FLOAT_EQ(_pAgents->_alpha, 0.75f);
    const QImage image = _pWindow->grabFrameBuffer();
    EXPECT_TRUE(hasColor(image, cell(20, 20), 0, 0, 0)) << "resting macrophage switched off";
    // The blue of an active macrophage at opacity 0.75 over black comes out as 0.75 blue.
    EXPECT_TRUE(hasColor(image, cell(20, 22), 0, 0, 0.75f)) << "active macrophage still drawn";

    click("checkBoxDrawAgentTgam");
    // A Tgam switched off uncovers nothing: its macrophage is resting, also off.
    EXPECT_TRUE(hasColor(_pWindow->grabFrameBuffer(), cell(20, 24), 0, 0, 0));
    // Tgam stays off while Mr comes back, so the green found here can only be the macrophage's.
    click("checkBoxDrawAgentMr");
    EXPECT_TRUE(hasColor(_pWindow->grabFrameBuffer(), cell(20, 24), 0, 0.75f, 0))
        << "the macrophage under the hidden Tgam";
}

TEST_F(AgentsPanelTest, TransparencySliderSetsTheOpacity) {
    auto* pSlider = _pPanel->findChild<QSlider*>("horizontalSliderAgentsAlpha");
    pSlider->setFocus();
    QTest::keyClick(pSlider, Qt::Key_PageDown);  // one page step of 2
    EXPECT_EQ(pSlider->value(), 13);
    // The opacity is the slider value divided by its maximum: 13 / 20 = 0.65, the blue expected in
    // the next frame.
    EXPECT_FLOAT_EQ(_pAgents->_alpha, 13 / 20.0f);
    EXPECT_TRUE(hasColor(_pWindow->grabFrameBuffer(), cell(20, 22), 0, 0, 0.65f));
    // End and Home jump to the limits 20 and 0, which cover the full range of opacity from 1 to 0.
    QTest::keyClick(pSlider, Qt::Key_End);
    EXPECT_FLOAT_EQ(_pAgents->_alpha, 1.0f);
    QTest::keyClick(pSlider, Qt::Key_Home);
    EXPECT_FLOAT_EQ(_pAgents->_alpha, 0.0f);
    // At opacity 0 the macrophage leaves no colour although its box is still checked.
    EXPECT_TRUE(hasColor(_pWindow->grabFrameBuffer(), cell(20, 22), 0, 0, 0));

    auto* pSpin = _pPanel->findChild<QDoubleSpinBox*>("doubleSpinBoxAgentsGridHeight");
    pSpin->setFocus();
    // One key press is one single step, so the height goes from 0 to 4.
    QTest::keyClick(pSpin, Qt::Key_Up);
    EXPECT_FLOAT_EQ(_pAgents->_gridHeight, 4.0f);
}

TEST_F(AgentsPanelTest, PanelAndViewAgreeOnTheSelection) {
    // The click reaches the panel and the window through the same updateSelection signal, so the
    // drawing and the window must both hold row 20, column 22.
    QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(20, 22));
    EXPECT_EQ(_pAgents->_selRow, 20);
    EXPECT_EQ(_pAgents->_selCol, 22);
    EXPECT_EQ(_pWindow->getSelRow(), 20);
    EXPECT_EQ(_pWindow->getSelCol(), 22);
    // The drawing marks it with a yellow cross through the centre.
    const QImage image = _pWindow->grabFrameBuffer();
    const QColor centre = image.pixelColor(cell(20, 22));
    // Without the cross this cell is plain blue with no red or green, so high values of both show
    // the yellow. Bounds are used since the exact shade does not matter.
    EXPECT_GT(centre.red(), 200);
    EXPECT_GT(centre.green(), 200);
    // A second click on the selected cell clears the selection, which both sides store as -1.
    QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(20, 22));
    EXPECT_EQ(_pAgents->_selRow, -1);
    EXPECT_EQ(_pWindow->getSelRow(), -1);
}

TEST(ColorMapWidgetTest, PaintsTheMapAsBands) {
    ColorMapWidget bar;
    bar.resize(200, 35);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Each call renders the bar anew, so it sees the map's current settings; 17 is the middle row
    // of the 35 pixels.
    auto colorAt = [&](int x) { return bar.grab().toImage().pixelColor(x, 17); };
    EXPECT_EQ(colorAt(0), QColor(Qt::black)) << "no map: black";
    EXPECT_EQ(colorAt(199), QColor(Qt::black));

    ColorMapRainbow rainbow;
    auto expected = [&](float value) {
        float r, g, b;
        rainbow.map(value, r, g, b);
        return QColor::fromRgbF(r, g, b);
    };
    // One step per channel is allowed for rounding between float and 8-bit colours.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
               std::abs(a.blue() - b.blue()) <= 1;
    };
    rainbow._nColors = 1;
    bar._pColorMap = &rainbow;
    bar.update();
    // With a single colour the whole bar is one band, drawn with the map's value just above 0.
    const QColor only = expected(1.1920928955078125e-07f);
    for (int x : {0, 100, 199}) {
        EXPECT_TRUE(near(colorAt(x), only)) << x;
    }
    // Four bands of 50 pixels: the lowest at the left, the highest at the right.
    rainbow._nColors = 4;
    bar.update();
    for (int band = 0; band < 4; band++) {
        // The samples lie mid-band at x = 25, 75, 125 and 175, and the values are just above 0,
        // 0.25, 0.5 and 0.75, the lower edge of each band.
        EXPECT_TRUE(near(colorAt(band * 50 + 25), expected(band / 4.0f + 1.1920929e-07f))) << band;
    }
    // The two ends must differ, or a map giving one colour for every value would pass the loop.
    EXPECT_FALSE(near(colorAt(25), colorAt(175)));
}

}  // namespace
