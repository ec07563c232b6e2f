#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "gui/glwidget.h"
#include "gui/glwindow.h"
#include "model/macrophage.h"
#include "model/rand.h"
#include "model/tgamma.h"
#include "run/simulation.h"
#include "vis/agentsvisualization.h"
#include "vis/maininterface.h"
#include "vis/picture.h"
#include "vis/scalaragentgrid.h"
#include "vis/visfixture.h"

// The view window over a small fixture state, as the desktop program puts it
// together: the agent grid and the agents drawing made first, the composition
// with its Simulation, then the window.
namespace viewtest {

using picture::hasColor;

// Where the 2-D view draws the model point (x, y, 0) in a view of width by
// height pixels, worked out from the camera by hand: the eye 88 above the
// grid centre (49.5, 49.5), a vertical field of view of 60 degrees, aspect 1,
// in the largest square centred in the view; rows of pixels counted from the
// top.
inline QPoint viewPixel(double x, double y, int width, int height) {
    const double halfSpan = 88.0 * std::tan(30.0 * M_PI / 180.0);
    const double ndcX = (x - 49.5) / halfSpan;
    const double ndcY = (y - 49.5) / halfSpan;
    const int side = std::min(width, height);
    const int left = (width - side) / 2;
    const int top = height - (height - side) / 2 - side;
    return QPoint(left + int(std::floor((ndcX + 1) / 2 * side)),
                  top + int(std::floor((1 - ndcY) / 2 * side)));
}

// The centre of compartment (row, col): cells of 0.99 from the origin.
inline QPoint cellPixel(const QWidget& view, int row, int col) {
    return viewPixel((col + 0.5) * 0.99, (row + 0.5) * 0.99, view.width(), view.height());
}

class ViewTest : public visfixture::EmptyTissueTest {
protected:
    void SetUp() override {
        EmptyTissueTest::SetUp();
        _pAgentGrid = std::make_unique<ScalarAgentGrid>();
        _pAgents = std::make_unique<AgentsVisualization>(100, _pAgentGrid.get());
        _pInterface = std::make_unique<MainInterface>(_pAgents.get(), _pAgentGrid.get());
        // Only the agents: the border line of the composition is another
        // drawing method's business.
        _pInterface->_drawGranulomaBorder = false;
        Simulation& sim = *_pInterface->_pSimulation;
        GrSimulation& model = visfixture::emptyModel(sim);
        model.addMac(Mac(0, 20, 20, MAC_RESTING, 0.0, false, false));
        model.addMac(Mac(0, 20, 22, MAC_ACTIVE, 0.0, false, false));
        model.addMac(Mac(0, 20, 24, MAC_RESTING, 2.5, true, true));
        model.addTgam(Tgam(0, 20, 24, TGAM_ACTIVE));
        model.getGrid().getCell(30, 30).setExtMtb(3.0);
        visfixture::show(sim);
        _pInterface->updateGrids();

        _pWindow = std::make_unique<GLWindow>(_pInterface.get());
        _pWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_pWindow.get()));
        _pView = _pWindow->findChild<GLWidget*>("glWidget");
        ASSERT_NE(_pView, nullptr);
        // The main window's wiring of the selection.
        QObject::connect(_pWindow.get(), &GLWindow::updateSelection, _pWindow.get(),
                         &GLWindow::selectCell);
    }

    QPoint cell(int row, int col) const { return cellPixel(*_pView, row, col); }

    std::unique_ptr<ScalarAgentGrid> _pAgentGrid;
    std::unique_ptr<AgentsVisualization> _pAgents;
    std::unique_ptr<MainInterface> _pInterface;
    std::unique_ptr<GLWindow> _pWindow;
    GLWidget* _pView = nullptr;
};

}  // namespace viewtest
