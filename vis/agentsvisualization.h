#pragma once

#include "vis/visualization.h"

class ScalarAgentGrid;

// Colored squares for the agents, caseum, sources, meninges and bacteria, one
// compartment at a time; a T cell hides a phagocyte of its compartment and a
// macrophage a microglial cell. The panels switch each kind on and off.
class AgentsVisualization : public Visualization {
public:
    AgentsVisualization(int size, const ScalarAgentGrid* pAgentGrid);

    void visualize(bool blend, const Simulation* pSimulation,
                   const ColorMap* pColorMap) const override;

    const ScalarAgentGrid* _pAgentGrid;
    bool _drawGrid = true;
    bool _drawMgRamified = true;
    bool _drawMgResting = true;
    bool _drawMgInfected = true;
    bool _drawMgCInfected = true;
    bool _drawMgActive = true;
    bool _drawMr = true;
    bool _drawMi = true;
    bool _drawMci = true;
    bool _drawMa = true;
    bool _drawTgam = true;
    bool _drawTcyt = true;
    bool _drawTreg = true;
    bool _drawCaseation = true;
    bool _drawSources = false;
    bool _drawMeninges = true;
    bool _drawExtMtb = true;
    bool _drawSourcesMac = true;
    bool _drawSourcesTgam = true;
    bool _drawSourcesTcyt = true;
    bool _drawSourcesTreg = true;
    float _alpha = 0.7f;
    float _gridHeight = 0.0f;
    int _selRow = -1;
    int _selCol = -1;

private:
    void drawGrid() const;
};
