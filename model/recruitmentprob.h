#pragma once

#include "model/recruitmentbase.h"

class GridCell;

// Recruitment by chemical signal and fixed probabilities: each source, visited
// in its shuffled order, may gain one macrophage and one T cell per step.
// Meningeal sources keep the meningeal macrophages up to their initial number.
class RecruitmentProb : public RecruitmentBase {
public:
    void recruit(GrSimulation& sim) override;

    void recruitMac(GrSimulation& sim, GridCell& source);
    void recruitTcell(GrSimulation& sim, GridCell& source);
};
