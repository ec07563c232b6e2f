#pragma once

class GrSimulation;

// How new cells enter the tissue through the vascular sources, once per step.
class RecruitmentBase {
public:
    virtual ~RecruitmentBase() = default;
    virtual void recruit(GrSimulation& sim) = 0;
};
