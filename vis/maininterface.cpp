/*
 * Builds the model and the chains that turn its state into a picture, and runs them in two stages.
 * updateGrids samples the datasets into the grids under the simulation's lock and then adjusts the
 * normalizers; visualize draws from those grids and takes the lock only for the height plot. A
 * method that has just been switched on therefore shows old or initial values until updateGrids
 * runs again. Smoke and isolines share one grid, and serializeGrids writes whatever the grids last
 * received.
 */
#include "vis/maininterface.h"

#include <QColor>
#include <QMutexLocker>
#include <ostream>

#include "params/modelconstants.h"
#include "run/simulation.h"
#include "vis/blackwhite.h"
#include "vis/fixed.h"
#include "vis/rainbow.h"
#include "vis/scalaragentgridbase.h"
#include "vis/scalardatasets.h"
#include "vis/vectorgradientdataset.h"

namespace {

// One side length for the grids and the methods, so that the loops of a method fit the grid it
// reads.
constexpr int kSize = ModelConstants::kGridRows;

// Holds Simulation::lock for a scope.
class SimulationLocker {
public:
    // Needs a non-null simulation. The destructor releases the lock, so an early return or an
    // exception in the scope cannot leave it held.
    explicit SimulationLocker(const Simulation* pSimulation) : _pSimulation(pSimulation) {
        _pSimulation->lock();
    }
    ~SimulationLocker() { _pSimulation->unlock(); }
    SimulationLocker(const SimulationLocker&) = delete;
    SimulationLocker& operator=(const SimulationLocker&) = delete;

private:
    const Simulation* _pSimulation;
};

}  // namespace

// Members are initialised in the order in which the class declares them, not in the order written
// here. The declarations must keep _pHeightDataset ahead of the height plot, whose gradient is
// built on it. Smoke and isolines get the same grid but separate normalizers, so that their scales
// can differ.
MainInterface::MainInterface(Visualization* pAgentsVisualization, ScalarAgentGridBase* pAgentGrid)
    : _pSimulation(new Simulation),
      _smokeNormalizer(0.0f, 1.0f),
      _glyphNormalizer(0.0f, 1.0f),
      _isolinesNormalizer(0.0f, 1.0f),
      _heightNormalizer(0.0f, 1.0f),
      _heightColorNormalizer(0.0f, 1.0f),
      _granulomaNormalizer(0.0f, 1.0f),
      _pSmokeDataset(new ScalarTnfDataset),
      _pGlyphScalarDataset(new ScalarTnfDataset),
      // The glyph gradient's TNF dataset exists for it alone, so it owns it.
      _pGlyphVectorDataset(new VectorGradientDataset(new ScalarTnfDataset, false)),
      _pHeightDataset(new ScalarTnfDataset),
      _pHeightColorDataset(new ScalarTnfDataset),
      _pGranulomaDataset(new ScalarTnfAttrExtMtb),
      _pAgentGrid(pAgentGrid),
      _smokeGrid(kSize),
      _glyphScalarGrid(kSize),
      _glyphVectorGrid(kSize),
      _heightGrid(kSize),
      _heightColorGrid(kSize),
      _granulomaGrid(kSize),
      _pAgentsVisualization(pAgentsVisualization),
      _invisibleQuadVisualization(kSize),
      _smokeVisualization(kSize, &_smokeNormalizer, &_smokeGrid),
      _glyphVisualization(kSize, &_glyphNormalizer, &_glyphScalarGrid, &_glyphVectorGrid),
      _isolinesVisualization(kSize, &_isolinesNormalizer, &_smokeGrid),
      _heightPlotVisualization(kSize, &_heightNormalizer, &_heightColorNormalizer, &_heightGrid,
                               &_heightColorGrid, new VectorGradientDataset(_pHeightDataset, true)),
      _granulomaVisualization(kSize, &_granulomaNormalizer, &_granulomaGrid),
      _pSmokeColorMap(new ColorMapRainbow),
      _pGlyphColorMap(new ColorMapBlackWhite),
      _pIsolinesColorMap(new ColorMapRainbow),
      _pHeightPlotColorMap(new ColorMapRainbow),
      _pGranulomaColorMap(new ColorMapFixed(QColor(Qt::red))),
      _drawAgents(true),
      _drawSmoke(false),
      _drawGlyphs(false),
      _drawIsolines(false),
      _drawHeightPlot(false),
      _drawGranulomaBorder(true),
      _blend(true),
      _elapsedTime(0) {
    // The border is a single contour at the normalized level 0.5, five times as wide as the
    // default line.
    _granulomaVisualization._isovalues = {0.5f};
    _granulomaVisualization._lineWidth = 5.0f;
    _pGranulomaColorMap->_alpha = 0.9f;
}

// The height plot is a member, so it deletes its gradient after this body, when the height dataset
// is already gone; that gradient must not use its dataset while it is destroyed.
MainInterface::~MainInterface() {
    delete _pSmokeDataset;
    delete _pGlyphScalarDataset;
    delete _pGlyphVectorDataset;
    delete _pHeightDataset;
    delete _pHeightColorDataset;
    delete _pGranulomaDataset;
    delete _pSmokeColorMap;
    delete _pGlyphColorMap;
    delete _pIsolinesColorMap;
    delete _pHeightPlotColorMap;
    delete _pGranulomaColorMap;
    delete _pSimulation;
}

void MainInterface::updateGrids() {
    // Held until the function returns, so that the grids filled in one call are sampled under one
    // lock.
    SimulationLocker locker(_pSimulation);
    const Simulation& simulation = *_pSimulation;
    if (_drawAgents && _pAgentGrid) {
        _pAgentGrid->evaluate(simulation);
    }
    // Filled even while the border is switched off, so that switching it on needs no new refresh.
    _granulomaGrid.fill(*_pGranulomaDataset, simulation);
    // The isolines read the smoke grid too, so either switch calls for the fill.
    if (_drawSmoke || _drawIsolines) {
        _smokeGrid.fill(*_pSmokeDataset, simulation);
    }
    if (_drawGlyphs) {
        _glyphScalarGrid.fill(*_pGlyphScalarDataset, simulation);
        for (VectorGrid::Item& entry : _glyphVectorGrid._items) {
            _pGlyphVectorDataset->getVectorNN(simulation, entry.position, entry.vector);
        }
    }
    if (_drawHeightPlot) {
        _heightGrid.fill(*_pHeightDataset, simulation);
        _heightColorGrid.fill(*_pHeightColorDataset, simulation);
    }
    // "Scaling (real-time)": a normalizer without clamping follows its grid,
    // also when the grid was not refilled in this refresh.
    const std::pair<ScalarNormalizer*, const ScalarGrid*> partners[] = {
        {&_smokeNormalizer, &_smokeGrid},
        {&_glyphNormalizer, &_glyphScalarGrid},
        {&_isolinesNormalizer, &_smokeGrid},
        {&_heightNormalizer, &_heightGrid},
        {&_heightColorNormalizer, &_heightColorGrid}};
    // Without clamping, a grid with _min 2 and _max 10 hands 2 and 10 to its normalizer; with
    // clamping the normalizer keeps its own range. The granuloma normalizer is not in the list, so
    // the raw value of the border's level does not follow the data.
    for (const auto& [pNormalizer, pGrid] : partners) {
        if (!pNormalizer->_clamp) {
            pNormalizer->_min = pGrid->_min;
            pNormalizer->_max = pGrid->_max;
        }
    }
}

void MainInterface::visualize() {
    const bool b = _blend;
    // These methods draw from filled grids and get no simulation, so they need no lock.
    if (_drawGlyphs) {
        _glyphVisualization.visualize(b, nullptr, _pGlyphColorMap);
    }
    if (_drawIsolines) {
        _isolinesVisualization.visualize(b, nullptr, _pIsolinesColorMap);
    }
    if (_drawGranulomaBorder) {
        _granulomaVisualization.visualize(b, nullptr, _pGranulomaColorMap);
    }
    if (_drawAgents && _pAgentsVisualization) {
        _pAgentsVisualization->visualize(b, nullptr, nullptr);
    }
    // At most one surface is drawn: smoke wins when both switches are on, and without either the
    // quad supplies the depth of the plane z = 0.
    if (_drawSmoke) {
        _smokeVisualization.visualize(b, nullptr, _pSmokeColorMap);
    } else if (_drawHeightPlot) {
        // The normals sample the visible copy.
        SimulationLocker locker(_pSimulation);
        _heightPlotVisualization.visualize(b, _pSimulation, _pHeightPlotColorMap);
    } else {
        _invisibleQuadVisualization.visualize(b, nullptr, nullptr);
    }
}

// Reads only the grids, without the lock. The grid of a method that is switched off still holds
// the values of its last fill, which may be from an earlier step than the others.
void MainInterface::serializeGrids(std::ostream& out, const GridNames& names) const {
    // The name "TNF" for the height grid gives the title "Scalar Height Grid: TNF"; an empty name
    // leaves the block title alone.
    const auto title = [&out](const char* block, const std::string& name) {
        out << block << (name.empty() ? "" : ": " + name) << std::endl;
    };
    title("Scalar Smoke Grid", names.smoke);
    _smokeGrid.serialize(out);
    title("Scalar Glyph Grid", names.glyphScalar);
    _glyphScalarGrid.serialize(out);
    title("Vector Glyph Grid", names.glyphVector);
    _glyphVectorGrid.serialize(out);
    title("Scalar Height Grid", names.height);
    _heightGrid.serialize(out);
    title("Scalar Height Color Grid", names.heightColor);
    _heightColorGrid.serialize(out);
}
