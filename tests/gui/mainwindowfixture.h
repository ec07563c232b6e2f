#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/agentswidget.h"
#include "gui/glwindow.h"
#include "gui/mainwindow.h"
#include "gui/paramwindow.h"
#include "gui/statwidget.h"
#include "model/modeltest.h"
#include "model/rand.h"
#include "params/params.h"
#include "run/simulation.h"
#include "vis/agentsvisualization.h"
#include "vis/maininterface.h"
#include "vis/scalaragentgrid.h"

// The main window as the program assembles it (agent grid, agents drawing,
// composition, view window, panels, parameter window), shown on the test's X
// server, on the fixture parameters with few microglia so that a step is
// quick.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(modeltest::loadParams({{"Mg", "initNumber", "20"}}), "");
        g_Rand.setSeed(17);
        _pAgentGrid = std::make_unique<ScalarAgentGrid>(100);
        _pAgentsVisualization = std::make_unique<AgentsVisualization>(100, _pAgentGrid.get());
        _pMainInterface =
            std::make_unique<MainInterface>(_pAgentsVisualization.get(), _pAgentGrid.get());
        _pGLWindow = std::make_unique<GLWindow>(_pMainInterface.get(), nullptr);
        auto* pAgents = new AgentsWidget(_pAgentsVisualization.get(), nullptr);
        auto* pStats = new StatWidget(sim().getStats(), nullptr);
        _pParamWindow = std::make_unique<ParamWindow>(&sim(), Params::getInstance(), nullptr);
        _pWindow = std::make_unique<MainWindow>(_pMainInterface.get(), _pGLWindow.get(),
                                                _pParamWindow.get(), pStats, pAgents);
        _pGLWindow->resizeGLWidget(400, 400);
        _pWindow->show();
        _pGLWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_pWindow.get()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_pGLWindow.get()));
    }

    void TearDown() override {
        // The program's order: the main window stops the thread first.
        _pWindow.reset();
        _pParamWindow.reset();
        _pGLWindow.reset();
        _pMainInterface.reset();
        _pAgentsVisualization.reset();
        _pAgentGrid.reset();
    }

    Simulation& sim() { return *_pMainInterface->_pSimulation; }
    Ui_MainWindowClass& ui() { return _pWindow->getUi(); }

    int shownTime() {
        sim().lock();
        const int time = sim().getTime();
        sim().unlock();
        return time;
    }
    int modelTime() {
        sim().lock();
        sim().lockModel();
        const int time = sim().getSimulation().getTime();
        sim().unlockModel();
        sim().unlock();
        return time;
    }

    // Runs the event loop until the condition holds; false after 30 s.
    static bool waitFor(const std::function<bool()>& condition, int ms = 30000) {
        QDeadlineTimer deadline(ms);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QTest::qWait(5);
        }
        return true;
    }

    // A run that ends by itself at the given step, without clearance.
    void limitRun(int steps) {
        ui().checkBoxStopClearance->setChecked(false);
        ui().checkBoxStopDays->setChecked(true);
        ui().spinBoxStopTime->setValue(steps);
    }

    // Starts with the animation button and runs to the end of the run.
    void runToEnd() {
        ui().pushButtonAnimation->click();
        ASSERT_TRUE(waitFor([this] { return _pWindow->getStatus() == SIM_STOPPED; }))
            << "the run did not stop";
        ASSERT_TRUE(sim().wait(30000));
    }

    // The pixel at the centre of compartment (row, col) of the 2-D view from
    // above: a perspective of 60 degrees from 88 units over the grid centre,
    // compartments 0.99 wide, rows upwards.
    static QRgb compartmentPixel(const QImage& image, int row, int col) {
        const double halfExtent = 88.0 * std::tan(M_PI / 6.0);
        const double x = (col + 0.5) * 0.99 - 49.5;
        const double y = (row + 0.5) * 0.99 - 49.5;
        const int px = int((x / halfExtent + 1.0) / 2.0 * image.width());
        const int py = int((1.0 - y / halfExtent) / 2.0 * image.height());
        return image.pixel(px, py);
    }

    std::unique_ptr<ScalarAgentGrid> _pAgentGrid;
    std::unique_ptr<AgentsVisualization> _pAgentsVisualization;
    std::unique_ptr<MainInterface> _pMainInterface;
    std::unique_ptr<GLWindow> _pGLWindow;
    std::unique_ptr<ParamWindow> _pParamWindow;
    std::unique_ptr<MainWindow> _pWindow;
};
