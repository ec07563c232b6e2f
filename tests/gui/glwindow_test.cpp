#include "gui/glwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <functional>
#include <regex>
#include <string>

#include "model/macrophage.h"
#include "model/microglia.h"
#include "model/tcytotoxic.h"
#include "model/tgamma.h"
#include "model/tregulatory.h"
#include "qtprint.h"
#include "viewfixture.h"

using namespace viewtest;

namespace {

std::vector<std::pair<int, int>> selections(const QSignalSpy& spy) {
    std::vector<std::pair<int, int>> result;
    for (const QList<QVariant>& args : spy) {
        result.emplace_back(args.at(0).toInt(), args.at(1).toInt());
    }
    return result;
}

TEST_F(ViewTest, ClickAtACompartmentCentreSelectsIt) {
    EXPECT_EQ(_pWindow->windowTitle(), "Visualization");
    EXPECT_GE(_pView->width(), 512);
    EXPECT_GE(_pView->height(), 512);
    const std::pair<int, int> cells[] = {{0, 0}, {0, 99}, {99, 0}, {99, 99}, {49, 50}, {20, 37}};
    for (const auto& [row, col] : cells) {
        SCOPED_TRACE(::testing::Message() << "(" << row << ", " << col << ")");
        QSignalSpy spy(_pWindow.get(), &GLWindow::updateSelection);
        QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(row, col));
        EXPECT_EQ(selections(spy), (std::vector<std::pair<int, int>>{{row, col}}));
        EXPECT_EQ(_pWindow->getSelRow(), row);
        EXPECT_EQ(_pWindow->getSelCol(), col);
    }
    // The same compartment again clears the selection.
    QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(20, 37));
    EXPECT_EQ(_pWindow->getSelRow(), -1);
    EXPECT_EQ(_pWindow->getSelCol(), -1);
}

TEST_F(ViewTest, ClicksOffTheTissueOrWithOtherButtonsSelectNothing) {
    QSignalSpy spy(_pWindow.get(), &GLWindow::updateSelection);
    const int w = _pView->width(), h = _pView->height();
    // The grid ends 1.3 units short of the view's edge: a margin of pixels
    // that show no tissue.
    const QPoint margin = viewPixel(-0.8, 50, w, h);
    ASSERT_GT(margin.x(), 0);
    QTest::mouseClick(_pView, Qt::LeftButton, {}, margin);
    QTest::mouseClick(_pView, Qt::LeftButton, {}, QPoint(w / 2, 1));
    QTest::mouseClick(_pView, Qt::RightButton, {}, cell(50, 50));
    QTest::mouseClick(_pView, Qt::MiddleButton, {}, cell(50, 50));
    // Pressed inside, released outside the widget.
    QTest::mousePress(_pView, Qt::LeftButton, {}, cell(50, 50));
    QTest::mouseRelease(_pView, Qt::LeftButton, {}, QPoint(w + 20, h / 2));
    EXPECT_TRUE(selections(spy).empty());
}

// The main window's shortcuts for the four moves, on this window.
void addMoveShortcuts(GLWindow& window) {
    const std::pair<const char*, void (GLWindow::*)()> moves[] = {
        {"left", &GLWindow::moveSelectionLeft},
        {"right", &GLWindow::moveSelectionRight},
        {"up", &GLWindow::moveSelectionUp},
        {"down", &GLWindow::moveSelectionDown}};
    for (const auto& [key, slot] : moves) {
        auto* pShortcut = new QShortcut(QKeySequence(key), &window);
        pShortcut->setContext(Qt::ApplicationShortcut);
        QObject::connect(pShortcut, &QShortcut::activated, &window, slot);
    }
}

TEST_F(ViewTest, ArrowKeysMoveTheSelectionAndWrap) {
    addMoveShortcuts(*_pWindow);
    _pWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_pWindow.get()));
    QSignalSpy spy(_pWindow.get(), &GLWindow::updateSelection);
    // Nothing selected: the keys do nothing.
    QTest::keyClick(_pView, Qt::Key_Left);
    EXPECT_TRUE(selections(spy).empty());

    struct Move {
        Qt::Key key;
        int row, col;  // the selection afterwards
    };
    QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(0, 0));
    const Move moves[] = {{Qt::Key_Left, 0, 99}, {Qt::Key_Right, 0, 0}, {Qt::Key_Down, 99, 0},
                          {Qt::Key_Up, 0, 0},    {Qt::Key_Up, 1, 0},    {Qt::Key_Right, 1, 1}};
    for (const Move& move : moves) {
        QTest::keyClick(_pView, move.key);
        EXPECT_EQ(_pWindow->getSelRow(), move.row) << "key " << move.key;
        EXPECT_EQ(_pWindow->getSelCol(), move.col) << "key " << move.key;
    }
    QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(99, 99));
    QTest::keyClick(_pView, Qt::Key_Up);
    QTest::keyClick(_pView, Qt::Key_Right);
    EXPECT_EQ(_pWindow->getSelRow(), 0);
    EXPECT_EQ(_pWindow->getSelCol(), 0);
}

TEST_F(ViewTest, GrabbedFrameShowsTheAgentsAtTheirPlaces) {
    const QImage image = _pWindow->grabFrameBuffer();
    ASSERT_EQ(image.size(), _pView->size() * _pView->devicePixelRatio());
    // The composition blends additively: each color times the opacity 0.7.
    EXPECT_TRUE(hasColor(image, cell(20, 20), 0, 0.7f, 0)) << "resting macrophage";
    EXPECT_TRUE(hasColor(image, cell(20, 22), 0, 0, 0.7f)) << "active macrophage";
    EXPECT_TRUE(hasColor(image, cell(20, 24), 0.7f, 0.71f * 0.7f, 0.76f * 0.7f)) << "Tgam";
    EXPECT_TRUE(hasColor(image, cell(30, 30), 0.67f * 0.7f, 0.67f * 0.7f, 0)) << "bacteria";
    EXPECT_TRUE(hasColor(image, cell(60, 60), 0, 0, 0)) << "empty compartment";
    // Row 20 is drawn low in the picture, row 79 as high above the middle.
    EXPECT_GT(cell(20, 20).y(), _pView->height() / 2);
}

TEST_F(ViewTest, OverlayShowsTimesOutcomesAndTheSelectedCompartment) {
    _pInterface->_elapsedTime = 3723000;
    _pWindow->updateWindow();
    auto texts = [this] {
        std::vector<std::string> result;
        for (const GLWidget::OverlayText& t : _pView->getOverlayTexts()) {
            result.push_back(t.text.toStdString());
        }
        return result;
    };
    // A repaint may wait for the window's next frame: give it a moment.
    auto settle = [&](const std::function<bool()>& shown) { (void)QTest::qWaitFor(shown, 2000); };
    // One step of the emptied model has passed.
    const std::vector<std::string> times = {"01h02m03s - 000d00h10m"};
    settle([&] { return texts() == times; });
    EXPECT_EQ(texts(), times);
    EXPECT_EQ(_pView->getOverlayTexts()[0].x, _pView->width() - 200);
    EXPECT_EQ(_pView->getOverlayTexts()[0].y, 20);

    _pWindow->_outcome[0] = 0;
    _pWindow->_outcome[1] = 6;
    _pWindow->setPrintOutcome(true);
    _pWindow->setPrintTime(false);
    const std::vector<std::string> outcomes = {"Containment, None"};
    settle([&] { return texts() == outcomes; });
    EXPECT_EQ(texts(), outcomes);

    _pWindow->setPrintOutcome(false);
    QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(20, 24));
    settle([&] { return texts().size() == 4; });
    const std::vector<std::string> shown = texts();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "pos = (24,20), killings = 0, Be = 0.00");
    EXPECT_EQ(shown[1], "(0.00, 0.00, 0.00, 0.00) = (TNF, CCL2, CCL5, CXCL9)");
    EXPECT_TRUE(std::regex_match(
        shown[2], std::regex(R"(Mr, NFkB, stat1, Bi = 2\.50, death = \d{3}d\d{2}h\d{2}m)")))
        << shown[2];
    EXPECT_TRUE(std::regex_match(shown[3], std::regex(R"(Tg,a, death = \d{3}d\d{2}h\d{2}m)")))
        << shown[3];
    EXPECT_EQ(_pView->getOverlayTexts()[2].y, _pView->height() - 10);
    EXPECT_EQ(_pView->getOverlayTexts()[3].y, _pView->height() - 30);

    // The texts are drawn in red over the scene: red pixels where line 1
    // starts, none there without a selection.
    auto redNear = [](const QImage& image, QRect area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); y++) {
            for (int x = area.left(); x <= area.right(); x++) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 150 && c.green() < 80 && c.blue() < 80;
            }
        }
        return count;
    };
    const QRect line1(10, 8, 150, 14);
    EXPECT_GT(redNear(_pWindow->grabFrameBuffer(), line1), 10);

    // Each line explains itself: a tooltip over it names its items, over
    // the tissue beside it there is none.
    const std::vector<GLWidget::OverlayText> overlay = _pView->getOverlayTexts();
    const char* const explanations[] = {GLWindow::kCompartmentExplanation,
                                        GLWindow::kChemokineExplanation,
                                        GLWindow::kAgentExplanation, GLWindow::kAgentExplanation};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(overlay[i].explanation, explanations[i]) << i;
    }
    const auto tipAt = [this](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, _pView->mapToGlobal(at));
        QApplication::sendEvent(_pView, &help);
        // A help event the view ignores shows no tip of its own.
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(overlay[1].box.center()), GLWindow::kChemokineExplanation);
    EXPECT_EQ(tipAt(overlay[0].box.center()), GLWindow::kCompartmentExplanation);
    EXPECT_EQ(tipAt(cell(50, 50)), QString());
    QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(20, 24));
    settle([&] { return texts().empty(); });
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(redNear(_pWindow->grabFrameBuffer(), line1), 0);
}

TEST(GLWindowTextTest, TimesAndOutcomes) {
    EXPECT_EQ(GLWindow::stepTimeText(1000), "006d22h40m");
    EXPECT_EQ(GLWindow::stepTimeText(0), "000d00h00m");
    EXPECT_EQ(GLWindow::stepTimeText(-1000), "-006d22h40m");
    const char* outcomes[] = {"Containment",    "Containment?", "Clearance", "Dissemination",
                              "Dissemination?", "Unknown",      "None"};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(GLWindow::outcomeText(i), outcomes[i]);
    }
    EXPECT_EQ(GLWindow::outcomeText(7), "");
    EXPECT_EQ(GLWindow::outcomeText(-1), "");
}

TEST_F(ViewTest, AgentTextsByKindAndState) {
    struct Case {
        std::unique_ptr<Agent> agent;
        const char* pattern;
    };
    const std::string death = R"(, death = \d{3}d\d{2}h\d{2}m)";
    std::vector<Case> cases;
    cases.push_back(
        {std::make_unique<Mac>(0, 1, 1, MAC_RESTING, 0.0, false, false), "Mr, Bi = 0.00"});
    cases.push_back({std::make_unique<Mac>(0, 1, 1, MAC_CINFECTED, 12.345, true, false),
                     "Mci, NFkB, Bi = 12.35"});
    cases.push_back({std::make_unique<Mac>(0, 1, 1, MAC_DEAD, 1.0, true, true), nullptr});
    cases.push_back({std::make_unique<Mg>(0, 1, 1, MG_RAMIFIED, 0.0, false, true),
                     R"(MGram, prol = -?\d{3}d\d{2}h\d{2}m, stat1, Bi = 0\.00, P = 0)"});
    cases.push_back({std::make_unique<Tgam>(0, 1, 1, TGAM_DOWN_REGULATED), "Tg,reg"});
    cases.push_back({std::make_unique<Tcyt>(0, 1, 1, TCYT_ACTIVE), "Tc"});
    cases.push_back({std::make_unique<Tcyt>(0, 1, 1, TCYT_DOWN_REGULATED), "Tc,reg"});
    cases.push_back({std::make_unique<Treg>(0, 1, 1, TREG_RESTING), "Tr"});
    cases.push_back({std::make_unique<Treg>(0, 1, 1, TREG_DEAD), nullptr});
    for (const Case& c : cases) {
        const std::string text = _pWindow->getAgentStr(c.agent.get()).toStdString();
        if (!c.pattern) {
            EXPECT_EQ(text, "") << "a dead agent";
            continue;
        }
        EXPECT_TRUE(std::regex_match(text, std::regex(std::string(c.pattern) + death))) << text;
    }
    EXPECT_EQ(_pWindow->getAgentStr(nullptr), "");
}

// A view that is not square shows the square tissue in its middle, between
// dark bars: the compartments keep their shape, and a click still finds the
// compartment under the pointer.
TEST_F(ViewTest, WideOrTallViewKeepsTheCompartmentsSquare) {
    // Only the tissue: no red time or outcome text over it.
    _pWindow->setPrintTime(false);
    _pWindow->setPrintOutcome(false);
    for (const QSize size : {QSize(600, 300), QSize(300, 600)}) {
        SCOPED_TRACE(size.width());
        _pWindow->resizeGLWidget(size.width(), size.height());
        QTest::qWait(100);
        ASSERT_EQ(_pView->size(), size);
        const QImage image = _pWindow->grabFrameBuffer();
        EXPECT_TRUE(hasColor(image, cell(20, 20), 0, 0.7f, 0)) << "resting macrophage";
        EXPECT_TRUE(hasColor(image, cell(20, 24), 0.7f, 0.71f * 0.7f, 0.76f * 0.7f)) << "Tgam";
        EXPECT_TRUE(hasColor(image, cell(30, 30), 0.67f * 0.7f, 0.67f * 0.7f, 0)) << "bacteria";
        // The tissue spans the same number of pixels across and up: its
        // faint grid lines light every column and row of the square only.
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); y++) {
            for (int x = 0; x < image.width(); x++) {
                if (qGray(image.pixel(x, y)) > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        EXPECT_NEAR(right - left, bottom - top, 2);
        EXPECT_GT(right - left, 280);
        EXPECT_NEAR((left + right) / 2, size.width() / 2, 2);
        EXPECT_NEAR((top + bottom) / 2, size.height() / 2, 2);
        QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(20, 22));
        EXPECT_EQ(_pWindow->getSelRow(), 20);
        EXPECT_EQ(_pWindow->getSelCol(), 22);
        QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(20, 22));
    }
}

TEST_F(ViewTest, LegendLabelsFullScreenAndViewSize) {
    _pWindow->updateColorMapLabels(0.0f, 2.0f);
    const char* expected[] = {"2.00000", "1.50000", "1.00000", "0.50000", "0.00000"};
    for (int i = 0; i < 5; i++) {
        auto* pLabel = _pWindow->findChild<QLabel*>(QString("labelLegend%1").arg(i + 1));
        ASSERT_NE(pLabel, nullptr);
        EXPECT_EQ(pLabel->text(), expected[i]);
        EXPECT_TRUE(pLabel->isVisible());
    }
    // Left to right along the bar: 5, 3, 1 above it, 4, 2 below it.
    auto x = [this](int i) {
        auto* pLabel = _pWindow->findChild<QLabel*>(QString("labelLegend%1").arg(i));
        return pLabel->mapTo(_pWindow.get(), pLabel->rect().center()).x();
    };
    EXPECT_LT(x(5), x(4));
    EXPECT_LT(x(4), x(3));
    EXPECT_LT(x(3), x(2));
    EXPECT_LT(x(2), x(1));

    _pWindow->toggleFullScreen();
    QTest::qWait(100);
    EXPECT_FALSE(_pWindow->findChild<QWidget*>("colorMapWidget")->isVisible());
    EXPECT_FALSE(_pWindow->findChild<QLabel*>("labelLegend3")->isVisible());
    // The color bar can be brought back in full screen.
    _pWindow->toggleColorBar();
    QTest::qWait(100);
    EXPECT_TRUE(_pWindow->findChild<QWidget*>("colorMapWidget")->isVisible());
    EXPECT_TRUE(_pWindow->findChild<QLabel*>("labelLegend3")->isVisible());
    _pWindow->toggleColorBar();
    _pWindow->toggleFullScreen();
    QTest::qWait(100);
    EXPECT_TRUE(_pWindow->findChild<QWidget*>("colorMapWidget")->isVisible());
    EXPECT_TRUE(_pWindow->findChild<QLabel*>("labelLegend3")->isVisible());

    _pWindow->resizeGLWidget(700, 640);
    QTest::qWait(100);
    EXPECT_EQ(_pView->size(), QSize(700, 640));
}

}  // namespace

namespace {

void wheel(QWidget* pWidget, int delta) {
    const QPointF at(pWidget->width() / 2.0, pWidget->height() / 2.0);
    QWheelEvent event(at, pWidget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pWidget, &event);
}

// A drag with one button held, from one point to another.
void drag(QWidget* pWidget, Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(pWidget, button, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), pWidget->mapToGlobal(QPointF(to)),
                     Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &move);
    QTest::mouseRelease(pWidget, button, {}, to);
}

TEST_F(ViewTest, WheelAndDragsMoveTheCameraWhenAllowed) {
    const ViewCamera& camera = _pView->getCamera();
    EXPECT_EQ(camera._distance, 88.0);
    wheel(_pView, 120);
    EXPECT_EQ(camera._distance, 86.0) << "one notch: 2 units closer";
    wheel(_pView, 7);
    EXPECT_EQ(camera._distance, 86.0) << "less than a notch";
    wheel(_pView, -360);
    EXPECT_EQ(camera._distance, 92.0);

    // Right button: pan by half the move, in whole units.
    drag(_pView, Qt::RightButton, QPoint(100, 100), QPoint(107, 95));
    EXPECT_EQ(camera._panX, -3.0);
    EXPECT_EQ(camera._panY, -2.0);

    // Middle button: a move across the whole width turns the azimuth by 2 pi;
    // an elevation beyond a quarter turn is not taken.
    const double azimuth = camera._azimuth;
    const int w = _pView->width(), h = _pView->height();
    drag(_pView, Qt::MiddleButton, QPoint(0, h / 2), QPoint(w / 4, h / 2));
    EXPECT_NEAR(camera._azimuth - azimuth, 2 * 3.141592653 * (w / 4) / w, 1e-9);
    EXPECT_EQ(camera._elevation, 0.0);
    drag(_pView, Qt::MiddleButton, QPoint(w / 2, 0), QPoint(w / 2, h / 8));
    const double elevation = 2 * 3.141592653 * (h / 8) / h;
    EXPECT_NEAR(camera._elevation, elevation, 1e-9);
    drag(_pView, Qt::MiddleButton, QPoint(w / 2, 0), QPoint(w / 2, h / 2));
    EXPECT_NEAR(camera._elevation, elevation, 1e-9) << "past the pole: kept";

    _pView->setAllowMoveCamera(false);
    const double distance = camera._distance, panX = camera._panX;
    wheel(_pView, 120);
    drag(_pView, Qt::RightButton, QPoint(100, 100), QPoint(140, 100));
    EXPECT_EQ(camera._distance, distance);
    EXPECT_EQ(camera._panX, panX);

    // The views reset the camera; after the 2-D view a click picks again.
    emit _pWindow->set3DView();
    EXPECT_EQ(camera._distance, 128.0);
    EXPECT_NEAR(camera._elevation, -0.78539816325, 1e-12);
    emit _pWindow->set2DView();
    EXPECT_EQ(camera._distance, 88.0);
    EXPECT_EQ(camera._panX, 0.0);
    QSignalSpy spy(_pWindow.get(), &GLWindow::updateSelection);
    QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(70, 10));
    EXPECT_EQ(selections(spy), (std::vector<std::pair<int, int>>{{70, 10}}));
}

}  // namespace

// With a compartment selected, the time and the outcomes at the right keep
// clear of the compartment's lines at the left (in a view of 512 pixels its
// chemokine line reaches past the right lines' start): no two plates meet.
TEST_F(ViewTest, OverlayLinesDoNotOverlap) {
    _pWindow->_outcome[0] = 6;
    _pWindow->_outcome[1] = 6;
    _pWindow->setPrintOutcome(true);
    _pWindow->setPrintTime(true);
    QTest::mouseClick(_pView, Qt::LeftButton, {}, cell(20, 24));
    (void)QTest::qWaitFor([&] { return _pView->getOverlayTexts().size() == 6; }, 2000);
    const std::vector<GLWidget::OverlayText> overlay = _pView->getOverlayTexts();
    ASSERT_EQ(overlay.size(), 6u);
    for (std::size_t i = 0; i < overlay.size(); i++) {
        for (std::size_t j = i + 1; j < overlay.size(); j++) {
            EXPECT_FALSE(overlay[i].box.intersects(overlay[j].box))
                << overlay[i].text.toStdString() << " / " << overlay[j].text.toStdString();
        }
    }
}

// A --res larger than the screen: the window fits the screen's free area,
// the view keeps the asked shape, and the picture has exactly the asked
// size, drawn at that size (the resting macrophage's green where its
// compartment lies). A tiny --res gives a view of at least kLeastView
// pixels and a picture of the tiny size.
TEST_F(ViewTest, ResolutionsBeyondTheScreenFitIt) {
    const QRect available = _pWindow->screen()->availableGeometry();
    const QSize asked(2 * available.width(), available.width());
    _pWindow->resizeGLWidget(asked.width(), asked.height());
    QTest::qWait(100);
    EXPECT_LE(_pWindow->width(), available.width());
    EXPECT_LE(_pWindow->height(), available.height());
    EXPECT_NEAR(double(_pView->width()) / _pView->height(), 2.0, 0.02);
    const QImage picture = _pWindow->picture();
    ASSERT_EQ(picture.size(), asked);
    const double factor = double(asked.height()) / _pView->height();
    const QPoint atView = cell(20, 20);
    const QPoint atPicture(int(atView.x() * factor), int(atView.y() * factor));
    EXPECT_TRUE(hasColor(picture, atPicture, 0, 0.7f, 0)) << "resting macrophage";

    _pWindow->resizeGLWidget(16, 16);
    QTest::qWait(100);
    EXPECT_GE(std::min(_pView->width(), _pView->height()), GLWindow::kLeastView);
    EXPECT_EQ(_pWindow->picture().size(), QSize(16, 16));
}
