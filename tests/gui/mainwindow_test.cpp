#include "gui/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QLineSeries>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBox>
#include <QWheelEvent>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "gui/dialogscript.h"
#include "gui/mainwindowfixture.h"
#include "gui/plotwidget.h"
#include "model/grsimulation.h"
#include "model/phagocyte.h"
#include "model/ttest.h"
#include "vis/colormap.h"

TEST_F(MainWindowTest, StartsStoppedWithTheFormOfTheWindow) {
    EXPECT_EQ(_pWindow->windowTitle(), "Zedev OVU");
    EXPECT_EQ(_pWindow->getStatus(), SIM_STOPPED);
    EXPECT_EQ(ui().pushButtonAnimation->text(), "Start simulation");
    EXPECT_FALSE(sim().isRunning());
    EXPECT_EQ(ui().toolBox->currentIndex(), 0);
    EXPECT_EQ(ui().toolBox->itemText(0), "Statistics");
    EXPECT_EQ(ui().toolBox->itemText(3), "Outcome");
    EXPECT_EQ(ui().toolBoxVisualization->itemText(2), "Scalars / Isolines");
    EXPECT_FALSE(_pWindow->menuBar()->isEnabled());
    EXPECT_EQ(ui().spinBoxSeed->value(), 17);
    EXPECT_EQ(ui().comboBoxDiffusion->currentText(), "Swap Recursive eq");
    EXPECT_EQ(ui().comboBoxGranulomaDataset->currentText(), "CCL2");
    EXPECT_EQ(ui().comboBoxScalarColoring->currentText(), "Rainbow");
    EXPECT_FALSE(ui().tabSmoke->isEnabled());
    EXPECT_TRUE(ui().tabAgents->isEnabled());
}

// Start runs the thread and the timer; pause holds the thread before its
// next copy; continue lets it go on; the titles and the button say which.
// On a screen of 1366 x 768 the windows open readable: the main window as
// tall as the screen allows and inside it, the view window beside it, every
// combo box as wide as its longest entry.
TEST_F(MainWindowTest, WindowsFitTheScreenAndShowTheirEntries) {
    _pWindow->fitToScreen();
    QTest::qWait(100);
    const QRect available = _pWindow->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(_pWindow->geometry()))
        << available.width() << "x" << available.height();
    EXPECT_GE(_pWindow->height(), std::min(available.height() - 40, 700));
    if (available.width() >= _pWindow->width() + _pGLWindow->width()) {
        EXPECT_GE(_pGLWindow->x(), _pWindow->x() + _pWindow->width());
    }
    ui().toolBox->setCurrentIndex(1);
    QTest::qWait(100);
    for (QComboBox* pBox : _pWindow->findChildren<QComboBox*>()) {
        SCOPED_TRACE(pBox->objectName().toStdString());
        for (int i = 0; i < pBox->count(); i++) {
            EXPECT_GE(pBox->minimumWidth(),
                      pBox->fontMetrics().horizontalAdvance(pBox->itemText(i)));
        }
    }
    EXPECT_GE(ui().comboBoxDiffusion->width(),
              ui().comboBoxDiffusion->fontMetrics().horizontalAdvance("Swap Recursive eq"));
}

TEST_F(MainWindowTest, StartPauseContinue) {
    limitRun(-1);
    ui().checkBoxStopDays->setChecked(false);
    ui().spinBoxDelay->setValue(1);
    ui().pushButtonAnimation->click();
    EXPECT_EQ(_pWindow->getStatus(), SIM_RUNNING);
    EXPECT_TRUE(sim().isRunning());
    EXPECT_EQ(ui().pushButtonAnimation->text(), "Pause simulation");
    EXPECT_EQ(_pGLWindow->windowTitle(), "Visualization (running)");
    EXPECT_FALSE(ui().spinBoxSeed->isEnabled());
    EXPECT_FALSE(ui().comboBoxDiffusion->isEnabled());
    // The tick takes the new states: the statistics panel's copy follows.
    ASSERT_TRUE(waitFor([this] {
        return !_pWindow->getSeries().empty() && _pWindow->getSeries().points(0).back().time >= 3;
    }));

    ui().pushButtonAnimation->click();
    EXPECT_EQ(_pWindow->getStatus(), SIM_PAUSED);
    EXPECT_EQ(ui().pushButtonAnimation->text(), "Continue simulation");
    EXPECT_EQ(_pGLWindow->windowTitle(), "Visualization (paused)");
    const int pausedAt = shownTime();
    QTest::qWait(300);
    EXPECT_EQ(shownTime(), pausedAt);
    EXPECT_EQ(_pWindow->getSeries().points(0).back().time, pausedAt) << "the plots lag behind";
    // The paused window shows the step that the model holds (and a save
    // would write), or the one before when the thread had begun a step.
    EXPECT_LE(modelTime(), pausedAt + 1) << "the view lags behind the model or the thread went on";
    EXPECT_TRUE(sim().isRunning());

    ui().pushButtonAnimation->click();
    EXPECT_EQ(_pWindow->getStatus(), SIM_RUNNING);
    EXPECT_TRUE(waitFor([&] { return shownTime() >= pausedAt + 3; }));
}

// The run ends by itself at the time limit: stop() leaves the window stopped,
// the seed and diffusion controls free again, and the title and the button
// say that the limit is reached and what to change; a raised limit gives the
// plain stopped status back, and a start continues the run.
TEST_F(MainWindowTest, TimeLimitStopsTheRun) {
    const QString limitTitle = "Visualization (stopped at the time limit)";
    const QString limitButton = "Continue simulation (raise the time limit first)";
    limitRun(5);
    runToEnd();
    EXPECT_EQ(shownTime(), 5);
    // The plots end at the last step, taken by a tick or not.
    const auto lastPlotted = [this] {
        const QLineSeries* pLine = _pWindow->getPlotWidget()->line("Mr");
        return pLine->count() == 0 ? -1.0 : pLine->at(pLine->count() - 1).x() * 144.0;
    };
    EXPECT_DOUBLE_EQ(lastPlotted(), 5.0);
    EXPECT_EQ(ui().pushButtonAnimation->text(), limitButton);
    EXPECT_EQ(_pGLWindow->windowTitle(), limitTitle);
    EXPECT_TRUE(ui().spinBoxSeed->isEnabled());
    EXPECT_TRUE(ui().comboBoxDiffusion->isEnabled());

    ui().spinBoxStopTime->setValue(8);
    EXPECT_EQ(ui().pushButtonAnimation->text(), "Continue simulation");
    EXPECT_EQ(_pGLWindow->windowTitle(), "Visualization (stopped)");
    runToEnd();
    EXPECT_EQ(shownTime(), 8);
    EXPECT_DOUBLE_EQ(lastPlotted(), 8.0);
    EXPECT_EQ(_pGLWindow->windowTitle(), limitTitle);
}

// A closed Plots dock comes back: through the window's context menu and
// through the key p, which also closes it.
TEST_F(MainWindowTest, AClosedPlotsDockComesBack) {
    auto* pDock = _pWindow->findChild<QDockWidget*>("dockWidgetPlots");
    ASSERT_NE(pDock, nullptr);
    ASSERT_TRUE(pDock->isVisible());
    pDock->close();
    EXPECT_FALSE(pDock->isVisible());

    EXPECT_EQ(_pWindow->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* pShow = nullptr;
    for (QAction* pAction : _pWindow->actions()) {
        if (pAction->text() == "Show plots") {
            pShow = pAction;
        }
    }
    ASSERT_NE(pShow, nullptr);
    EXPECT_FALSE(pShow->isChecked());
    pShow->trigger();
    EXPECT_TRUE(pDock->isVisible());

    _pWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_pWindow.get()));
    QTest::keyClick(_pWindow.get(), Qt::Key_P);
    EXPECT_FALSE(pDock->isVisible());
    QTest::keyClick(_pWindow.get(), Qt::Key_P);
    EXPECT_TRUE(pDock->isVisible());
    EXPECT_NE(pDock->findChild<QPushButton*>("pushButtonSavePlots"), nullptr);
}

namespace {

// A saved state of a tissue whose bacteria are all taken away (outside and
// inside the phagocytes, and their totals with them) and without TNF: a run
// from it ends at once by clearance. The statistics agree with the file, as a
// saved state must.
std::string clearedState() {
    // No infected macrophages at the start.
    EXPECT_EQ(
        modeltest::loadParams({{"Mg", "initNumber", "20"}}, {{"<Mac row=\"50\" col=\"50\"/>", ""},
                                                             {"<Mac row=\"49\" col=\"51\"/>", ""}}),
        "");
    GrSimulation model;
    model.setDiffusionMethod(DIFF_FTCS_SWAP);
    model.init();
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            GridCell& cell = model.getGrid().getCell(row, col);
            cell.setExtMtb(0);
            for (int slot = 0; slot < 2; slot++) {
                if (auto* pPhagocyte = dynamic_cast<Phagocyte*>(cell.getAgent(slot))) {
                    pPhagocyte->setIntMtb(0);
                }
            }
        }
    }
    GrStat& stats = model.getStats();
    stats.addTotExtMtb(-stats.getTotExtMtb());
    stats.addTotIntMtb(-stats.getTotIntMtb());
    std::ostringstream out;
    model.serialize(out);
    EXPECT_EQ(modeltest::loadParams({{"Mg", "initNumber", "20"}}), "");
    return out.str();
}

}  // namespace

// With _quitOnStop the end of the run ends the event loop, as the scripting
// mode needs; here the run ends by clearance.
TEST_F(MainWindowTest, ClearanceStopsTheRunAndQuitsTheEventLoop) {
    {
        std::istringstream in(clearedState());
        ASSERT_TRUE(sim().loadState(in));
    }
    ui().checkBoxStopDays->setChecked(false);
    ui().checkBoxStopClearance->setChecked(true);
    _pWindow->_quitOnStop = true;
    sim().lock();
    const GrStat& loaded = sim().getStats();
    EXPECT_EQ(loaded.getTotExtMtb(), 0);
    EXPECT_EQ(loaded.getTotIntMtb(), 0);
    EXPECT_LT(loaded.getTotTNF(), 1e-15);
    sim().unlock();
    bool timedOut = false;
    QTimer::singleShot(0, ui().pushButtonAnimation, &QPushButton::click);
    QTimer::singleShot(30000, [&] {
        timedOut = true;
        QApplication::quit();
    });
    QApplication::exec();
    EXPECT_FALSE(timedOut) << "the event loop did not end with the run";
    EXPECT_EQ(_pWindow->getStatus(), SIM_STOPPED);
    EXPECT_EQ(shownTime(), 0);
}

TEST_F(MainWindowTest, IsTimeForAction) {
    struct Case {
        int period;
        int time;
        bool running;
        bool expected;
    };
    // A run that ends at once: the pause holds it before it can announce that.
    limitRun(0);
    const std::vector<Case> cases = {
        {144, 288, true, true}, {144, 289, true, false}, {144, 289, false, true},
        {0, 0, false, false},   {-1, 5, false, false},   {1, 7, true, true},
    };
    for (const Case& c : cases) {
        if (c.running != (_pWindow->getStatus() == SIM_PAUSED)) {
            _pWindow->switchStatus(c.running ? SIM_PAUSED : SIM_STOPPED);
        }
        EXPECT_EQ(_pWindow->isTimeForAction(c.period, c.time), c.expected)
            << "period " << c.period << ", step " << c.time << (c.running ? " running" : "");
    }
    _pWindow->switchStatus(SIM_STOPPED);
    EXPECT_TRUE(sim().wait(30000));
}

// Switching a status to itself changes nothing; a pause holds exactly one
// lock, and closing the window while paused releases it, stops the thread
// and waits for it.
TEST_F(MainWindowTest, ClosingWhilePausedEndsTheThread) {
    ui().checkBoxStopDays->setChecked(false);
    ui().checkBoxStopClearance->setChecked(false);
    ui().pushButtonAnimation->click();
    ASSERT_TRUE(waitFor([this] { return shownTime() >= 2; }));
    _pWindow->switchStatus(SIM_PAUSED);
    _pWindow->switchStatus(SIM_PAUSED);
    EXPECT_EQ(_pWindow->getStatus(), SIM_PAUSED);
    _pWindow.reset();
    EXPECT_TRUE(sim().isFinished());
    // No lock is left behind: another thread can take it.
    bool taken = false;
    std::unique_ptr<QThread> other(QThread::create([&] {
        sim().lock();
        taken = true;
        sim().unlock();
    }));
    other->start();
    EXPECT_TRUE(other->wait(5000));
    EXPECT_TRUE(taken);
}

TEST_F(MainWindowTest, StopCriteriaBoxes) {
    ui().spinBoxStopDays->setValue(3);
    EXPECT_EQ(ui().spinBoxStopTime->value(), 432);
    ui().spinBoxStopTime->setValue(500);
    EXPECT_EQ(ui().spinBoxStopDays->value(), 3);
    EXPECT_EQ(ui().spinBoxStopTime->value(), 500) << "the days box sent its days back";
    ui().checkBoxStopDays->setChecked(false);
    EXPECT_FALSE(ui().spinBoxStopDays->isEnabled());
    EXPECT_FALSE(ui().spinBoxStopTime->isEnabled());
    // Checked again, the time box is the limit of the run.
    ui().checkBoxStopDays->setChecked(true);
    ui().spinBoxStopTime->setValue(2);
    runToEnd();
    EXPECT_EQ(shownTime(), 2);
}

TEST_F(MainWindowTest, SimulationPageReachesTheModel) {
    ui().comboBoxDiffusion->setCurrentIndex(0);
    EXPECT_EQ(sim().getSimulation().getDiffusionMethod(), DIFF_FTCS);
    ui().comboBoxDiffusion->setCurrentIndex(3);
    EXPECT_EQ(sim().getSimulation().getDiffusionMethod(), DIFF_FTCS_SWAP);
    ui().spinBoxSeed->setValue(4357);
    EXPECT_EQ(g_Rand.getSeed(), 4357u);
    ui().spinBoxSeed->setValue(20000000);
    EXPECT_EQ(ui().spinBoxSeed->value(), 10000000);
    _pParamWindow->hide();
    ui().pushButtonShowParams->click();
    EXPECT_TRUE(_pParamWindow->isVisible());
}

// The two implicit methods stay in the list but cannot run: chosen before a
// start or in a run stopped at its time limit, each is refused in a box with
// the command line's own message, the method in use stays (and the combo
// shows it again), and the run goes on when the limit is raised.
TEST_F(MainWindowTest, DiffusionMethodsThatCannotRunAreRefused) {
    struct Case {
        const char* item;
        QString message;
    };
    const std::vector<Case> cases = {
        {"SOR correct", "The BTCS diffusion method is not supported in 3D granuloma code."},
        {"SOR wrong", "The BTCS Wrong diffusion method is not supported in 3D granuloma code."},
    };
    ui().comboBoxDiffusion->setCurrentText("Swap Recursive eq");
    const auto refuse = [&](const Case& c) {
        SCOPED_TRACE(c.item);
        DialogScript script;
        script.readMessage();
        ui().comboBoxDiffusion->setCurrentText(c.item);
        ASSERT_TRUE(waitFor([&] { return script.finished() && !script.messages().empty(); }));
        EXPECT_TRUE(script.unexpected().empty());
        EXPECT_EQ(script.messages()[0].title, "Vize ZIV");
        EXPECT_EQ(script.messages()[0].text, c.message);
        EXPECT_EQ(sim().getSimulation().getDiffusionMethod(), DIFF_FTCS_SWAP);
        EXPECT_EQ(ui().comboBoxDiffusion->currentText(), "Swap Recursive eq");
    };
    // Before the first step.
    for (const Case& c : cases) {
        refuse(c);
    }
    limitRun(3);
    runToEnd();
    EXPECT_EQ(shownTime(), 3);
    // In a run stopped at its time limit, which then goes on.
    int limit = 3;
    for (const Case& c : cases) {
        refuse(c);
        limit += 3;
        ui().spinBoxStopTime->setValue(limit);
        runToEnd();
        EXPECT_EQ(shownTime(), limit);
        EXPECT_EQ(sim().getFault(), "");
    }
}

// Turning the wheel over a page scrolls past its boxes: a spin box changes
// its value by the wheel only once it has the focus.
TEST_F(MainWindowTest, WheelChangesOnlyAFocusedBox) {
    // Line width on the isolines page, shown and enabled.
    QDoubleSpinBox* pBox = ui().doubleSpinBoxIsolinesLineWidth;
    ui().checkBoxDrawIsolines->setChecked(true);
    for (QToolBox* pToolBox : {ui().toolBox, ui().toolBoxVisualization}) {
        for (int i = 0; i < pToolBox->count(); i++) {
            if (pToolBox->widget(i)->isAncestorOf(pBox)) {
                pToolBox->setCurrentIndex(i);
            }
        }
    }
    _pWindow->show();
    _pWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_pWindow.get()));
    const auto turn = [pBox] {
        const QPointF at(pBox->width() / 2.0, pBox->height() / 2.0);
        QWheelEvent wheel(at, pBox->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pBox, &wheel);
    };
    const double before = pBox->value();
    pBox->clearFocus();
    turn();
    EXPECT_EQ(pBox->value(), before) << "the wheel changed a box without the focus";
    pBox->setFocus();
    ASSERT_TRUE(waitFor([pBox] { return pBox->hasFocus(); }));
    turn();
    EXPECT_NE(pBox->value(), before) << "a focused box did not take the wheel";
}

// Esc brings the view window back from full screen.
TEST_F(MainWindowTest, EscapeLeavesFullScreen) {
    _pGLWindow->show();
    _pGLWindow->toggleFullScreen();
    ASSERT_TRUE(_pGLWindow->isFullScreen());
    _pGLWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_pGLWindow.get()));
    QTest::keyClick(_pGLWindow.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([this] { return !_pGLWindow->isFullScreen(); }));
}

TEST_F(MainWindowTest, OutcomePage) {
    ui().comboBoxOutcomeNumber->setCurrentText("Method 2");
    EXPECT_EQ(ui().spinBoxOutcomeSamplePeriod->value(), 1);
    EXPECT_EQ(ui().spinBoxOutcomeTestPeriod->value(), 2);
    EXPECT_DOUBLE_EQ(ui().doubleSpinBoxOutcomeAlpha->value(), 0.05);
    EXPECT_EQ(ui().comboBoxOutcomeMethod->currentText(), "None");
    EXPECT_FALSE(ui().spinBoxOutcomeTestPeriod->isEnabled());
    EXPECT_EQ(sim().getSimulation().getTTest(1), nullptr);

    ui().comboBoxOutcomeMethod->setCurrentText("Mtb.");
    EXPECT_TRUE(ui().spinBoxOutcomeTestPeriod->isEnabled());
    ui().spinBoxOutcomeTestPeriod->setValue(288);
    ui().spinBoxOutcomeSamplePeriod->setValue(6);
    ui().doubleSpinBoxOutcomeAlpha->setValue(0.1);
    const TTest* pTest = sim().getSimulation().getTTest(1);
    ASSERT_NE(pTest, nullptr);
    EXPECT_EQ(pTest->getMethod(), OUTCOME_MTB);
    EXPECT_EQ(pTest->getTestPeriod(), 288);
    EXPECT_EQ(pTest->getSamplePeriod(), 6);
    EXPECT_DOUBLE_EQ(pTest->getAlpha(), 0.1);

    // Back to test 1 and again to 2: the page shows what the model holds.
    ui().comboBoxOutcomeNumber->setCurrentText("Method 1");
    EXPECT_EQ(ui().comboBoxOutcomeMethod->currentText(), "None");
    ui().comboBoxOutcomeNumber->setCurrentText("Method 2");
    EXPECT_EQ(ui().comboBoxOutcomeMethod->currentText(), "Mtb.");
    EXPECT_EQ(ui().spinBoxOutcomeTestPeriod->value(), 288);
    EXPECT_EQ(ui().spinBoxOutcomeSamplePeriod->value(), 6);
}

// Showing the settings of the other test changes neither test: a running
// test keeps its kind, its settings and the samples of its windows.
TEST_F(MainWindowTest, ShowingATestChangesNoTest) {
    struct Setting {
        const char* number;
        const char* method;
        int samplePeriod;
        int testPeriod;
        double alpha;
    };
    const Setting settings[] = {{"Method 1", "Area", 2, 20, 0.05},
                                {"Method 2", "Mtb.", 3, 30, 0.1}};
    for (const Setting& t : settings) {
        ui().comboBoxOutcomeNumber->setCurrentText(t.number);
        ui().comboBoxOutcomeMethod->setCurrentText(t.method);
        ui().spinBoxOutcomeSamplePeriod->setValue(t.samplePeriod);
        ui().spinBoxOutcomeTestPeriod->setValue(t.testPeriod);
        ui().doubleSpinBoxOutcomeAlpha->setValue(t.alpha);
    }
    limitRun(12);
    runToEnd();
    const GrSimulation& model = sim().getSimulation();
    const TTest* tests[2] = {model.getTTest(0), model.getTTest(1)};
    ASSERT_NE(tests[0], nullptr);
    ASSERT_NE(tests[1], nullptr);
    // The run's end performs a last test, which moves the current window
    // into the previous one.
    const int samples[2] = {tests[0]->getStatPrevious().getN(), tests[1]->getStatPrevious().getN()};
    EXPECT_EQ(samples[0], 6);
    EXPECT_EQ(samples[1], 4);

    for (const char* shown : {"Method 1", "Method 2", "Method 1", "Method 2"}) {
        SCOPED_TRACE(shown);
        ui().comboBoxOutcomeNumber->setCurrentText(shown);
        for (int i = 0; i < 2; i++) {
            const TTest* pTest = model.getTTest(i);
            ASSERT_EQ(pTest, tests[i]);
            EXPECT_EQ(pTest->getMethod(), i == 0 ? OUTCOME_AREA : OUTCOME_MTB);
            EXPECT_EQ(pTest->getSamplePeriod(), settings[i].samplePeriod);
            EXPECT_EQ(pTest->getTestPeriod(), settings[i].testPeriod);
            EXPECT_DOUBLE_EQ(pTest->getAlpha(), settings[i].alpha);
            EXPECT_EQ(pTest->getStatPrevious().getN(), samples[i]);
        }
        const int shownIndex = std::string(shown) == "Method 1" ? 0 : 1;
        EXPECT_EQ(ui().comboBoxOutcomeMethod->currentText(), settings[shownIndex].method);
        EXPECT_EQ(ui().spinBoxOutcomeTestPeriod->value(), settings[shownIndex].testPeriod);
    }
}

// Every shortcut, typed into the main window, does what its table says.
TEST_F(MainWindowTest, Shortcuts) {
    struct Case {
        const char* key;
        std::function<bool()> effect;
    };
    MainInterface& mi = *_pMainInterface;
    QSignalSpy views2D(_pGLWindow.get(), &GLWindow::set2DView);
    QSignalSpy views3D(_pGLWindow.get(), &GLWindow::set3DView);
    const std::vector<Case> cases = {
        {"a", [&] { return !mi._drawAgents && !ui().checkBoxDrawAgents->isChecked(); }},
        {"a", [&] { return mi._drawAgents; }},
        {"s", [&] { return mi._drawSmoke && ui().tabSmoke->isEnabled(); }},
        {"g", [&] { return mi._drawGlyphs; }},
        {"i", [&] { return mi._drawIsolines && ui().groupBoxIsoline->isEnabled(); }},
        {"h", [&] { return mi._drawHeightPlot && !mi._drawSmoke && !mi._drawGlyphs; }},
        {"h", [&] { return !mi._drawHeightPlot; }},
        {"b", [&] { return !mi._drawGranulomaBorder; }},
        {"Ctrl+b", [&] { return !mi._blend; }},
        {"Ctrl+Shift+g", [&] { return ui().comboBoxColorMapSource->currentText() == "Glyphs"; }},
        {"Ctrl+Shift+i", [&] { return ui().comboBoxColorMapSource->currentText() == "Isolines"; }},
        {"Ctrl+Shift+h",
         [&] { return ui().comboBoxColorMapSource->currentText() == "Height plot"; }},
        {"Ctrl+Shift+s", [&] { return ui().comboBoxColorMapSource->currentText() == "Smoke"; }},
        {"3", [&] { return mi._pSmokeColorMap->getName() == "Fire"; }},
        {"5", [&] { return mi._pSmokeColorMap->getName() == "Green/Red"; }},
        {"1", [&] { return mi._pSmokeColorMap->getName() == "Grayscale"; }},
        {"4", [&] { return mi._pSmokeColorMap->getName() == "Cool/warm"; }},
        {"2", [&] { return mi._pSmokeColorMap->getName() == "Rainbow"; }},
        {"r", [&] { return mi._pSmokeColorMap->_reverse; }},
        {"F1", [&] { return views2D.count() == 1; }},
        {"F3", [&] { return views3D.count() == 1; }},
        {"F11", [&] { return _pGLWindow->isFullScreen(); }},
        {"F11", [&] { return !_pGLWindow->isFullScreen(); }},
        {"Ctrl+p", [&] { return _pParamWindow->isVisible(); }},
        {"space", [&] { return _pWindow->getStatus() == SIM_RUNNING; }},
        {"space", [&] { return _pWindow->getStatus() == SIM_PAUSED; }},
    };
    ui().checkBoxStopDays->setChecked(false);
    ui().checkBoxStopClearance->setChecked(false);
    // Shortcuts reach an active application only.
    _pWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_pWindow.get()));
    for (const Case& c : cases) {
        QTest::keySequence(_pWindow.get(), QKeySequence(c.key));
        EXPECT_TRUE(waitFor(c.effect, 10000)) << "shortcut " << c.key;
    }
    // The selection moves of the view, from a selected compartment.
    _pGLWindow->selectCell(0, 99);
    const std::vector<std::pair<const char*, std::pair<int, int>>> moves = {
        {"right", {0, 0}}, {"down", {99, 0}}, {"left", {99, 99}}, {"up", {0, 99}}};
    for (const auto& [key, at] : moves) {
        QTest::keySequence(_pWindow.get(), QKeySequence(key));
        EXPECT_EQ(_pGLWindow->getSelRow(), at.first) << key;
        EXPECT_EQ(_pGLWindow->getSelCol(), at.second) << key;
    }
    // Application shortcuts: they work from the view window too.
    QTest::keySequence(_pGLWindow.get(), QKeySequence("b"));
    EXPECT_TRUE(mi._drawGranulomaBorder);
    // "q" closes every window.
    QTest::keySequence(_pWindow.get(), QKeySequence("q"));
    EXPECT_TRUE(waitFor([&] { return !_pWindow->isVisible() && !_pGLWindow->isVisible(); }, 3000));
}
