#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "vis/glyphvisualization.h"
#include "vis/heightplotvisualization.h"
#include "vis/invisiblequadvisualisation.h"
#include "vis/isolinesvisualization.h"
#include "vis/scalargrid.h"
#include "vis/scalarnormalizer.h"
#include "vis/smokevisualization.h"
#include "vis/vectorgrid.h"

class ColorMap;
class ScalarAgentGridBase;
class ScalarDataset;
class Simulation;
class VectorDataset;

// The visualization composition, through which every window reaches the
// model. It owns the one Simulation and, for every drawing method, the chain
// that feeds it: dataset, derived grid, normalizer, method and color map.
// updateGrids refills the grids from the visible copy after a new step;
// visualize draws the switched-on methods into the current OpenGL context.
// All members are public: the windows and settings pages read and write them.
class MainInterface {
public:
    // The parameters must be loaded and g_Rand seeded: the Simulation built
    // here initialises the model. The agents drawing method and the agent
    // grid stay the caller's.
    MainInterface(Visualization* pAgentsVisualization, ScalarAgentGridBase* pAgentGrid);
    // The simulation thread must have ended.
    virtual ~MainInterface();

    MainInterface(const MainInterface&) = delete;
    MainInterface& operator=(const MainInterface&) = delete;

    void updateGrids();
    void visualize();
    // The data sets the five grids show, named in the dump's block titles.
    struct GridNames {
        std::string smoke, glyphScalar, glyphVector, height, heightColor;
    };
    // The grid dump of the five grids of smoke, glyphs and the height plot;
    // each block title names its data set when one is given.
    void serializeGrids(std::ostream& out, const GridNames& names = {}) const;

    Simulation* _pSimulation;
    ScalarNormalizer _smokeNormalizer;
    ScalarNormalizer _glyphNormalizer;
    ScalarNormalizer _isolinesNormalizer;
    ScalarNormalizer _heightNormalizer;
    ScalarNormalizer _heightColorNormalizer;
    ScalarNormalizer _granulomaNormalizer;
    ScalarDataset* _pSmokeDataset;
    ScalarDataset* _pGlyphScalarDataset;
    VectorDataset* _pGlyphVectorDataset;
    ScalarDataset* _pHeightDataset;
    ScalarDataset* _pHeightColorDataset;
    ScalarDataset* _pGranulomaDataset;
    ScalarAgentGridBase* _pAgentGrid;
    ScalarGrid _smokeGrid;
    ScalarGrid _glyphScalarGrid;
    VectorGrid _glyphVectorGrid;
    ScalarGrid _heightGrid;
    ScalarGrid _heightColorGrid;
    ScalarGrid _granulomaGrid;
    Visualization* _pAgentsVisualization;
    InvisibleQuadVisualisation _invisibleQuadVisualization;
    SmokeVisualization _smokeVisualization;
    GlyphVisualization _glyphVisualization;
    IsolinesVisualization _isolinesVisualization;
    HeightPlotVisualization _heightPlotVisualization;
    IsolinesVisualization _granulomaVisualization;
    ColorMap* _pSmokeColorMap;
    ColorMap* _pGlyphColorMap;
    ColorMap* _pIsolinesColorMap;
    ColorMap* _pHeightPlotColorMap;
    ColorMap* _pGranulomaColorMap;
    bool _drawAgents;
    bool _drawSmoke;
    bool _drawGlyphs;
    bool _drawIsolines;
    bool _drawHeightPlot;
    bool _drawGranulomaBorder;
    // Every method draws with additive blending.
    bool _blend;
    // Wall-clock milliseconds the run has been running, kept by the main window.
    int32_t _elapsedTime;
};
