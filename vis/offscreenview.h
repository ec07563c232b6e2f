#pragma once

#include <QImage>

#include "vis/agentsvisualization.h"
#include "vis/maininterface.h"
#include "vis/offscreentarget.h"
#include "vis/scalaragentgrid.h"
#include "vis/scalardatasetcatalog.h"
#include "vis/viewcamera.h"

// The view of the desktop program without a window: what the windows show
// when they open (the agents and the granuloma border, on CCL2 unless another
// data set is named) seen from above by the view's initial camera, drawn
// off-screen. Its composition owns the Simulation that the pictures show, so
// the parameters must be loaded and g_Rand seeded before one is made, as for
// the desktop program.
class OffscreenView {
public:
    // borderDataset: a name of ScalarDatasetCatalog.
    OffscreenView(int width, int height,
                  const QString& borderDataset = ScalarDatasetCatalog::kDefaultBorder);

    OffscreenView(const OffscreenView&) = delete;
    OffscreenView& operator=(const OffscreenView&) = delete;

    bool isValid() const { return _target.isValid(); }
    const QString& errorString() const { return _target.errorString(); }

    Simulation& simulation() { return *_interface._pSimulation; }
    MainInterface& mainInterface() { return _interface; }

    // Refreshes the grids from the visible copy and draws one frame; a
    // caption (the simulated time of a movie frame) goes at its top right,
    // where the view window writes the time.
    QImage picture(const QString& caption = QString());

    ScalarAgentGrid _agentGrid;
    AgentsVisualization _agentsVisualization;
    MainInterface _interface;
    ViewCamera _camera;
    OffscreenTarget _target;
};
