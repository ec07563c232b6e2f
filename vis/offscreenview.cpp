#include "vis/offscreenview.h"

OffscreenView::OffscreenView(int width, int height, const QString& borderDataset)
    : _agentGrid(100),
      _agentsVisualization(100, &_agentGrid),
      _interface(&_agentsVisualization, &_agentGrid),
      _target(width, height) {
    if (ScalarDataset* pDataset = ScalarDatasetCatalog::create(borderDataset)) {
        delete _interface._pGranulomaDataset;
        _interface._pGranulomaDataset = pDataset;
    }
}

QImage OffscreenView::picture() {
    _interface.updateGrids();
    return _target.renderFrame(_camera, [this] { _interface.visualize(); });
}
