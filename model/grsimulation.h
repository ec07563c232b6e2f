#pragma once

#include <array>
#include <iosfwd>
#include <list>
#include <memory>

#include "model/grdiffusion.h"
#include "model/grsimulationgrid.h"
#include "model/grstat.h"
#include "model/grsubsteps.h"
#include "model/macrophage.h"
#include "model/microglia.h"
#include "model/tcytotoxic.h"
#include "model/tgamma.h"
#include "model/tregulatory.h"
#include "model/ttest.h"

class Rand;
class RecruitmentBase;

// The model: the tissue, its agents, their statistics and the strategies for
// diffusion, recruitment and outcome testing. solve() advances it by one time
// step of 10 minutes.
class GrSimulation {
public:
    GrSimulation();
    ~GrSimulation();

    GrSimulation(const GrSimulation&) = delete;
    GrSimulation& operator=(const GrSimulation&) = delete;

    void init();
    // The initial tissue anew, drawn from g_Rand as it stands (init() on an
    // empty tissue); diffusion, thresholds, recruitment and the outcome
    // tests' settings stay.
    void restart();
    void solve();

    int getTime() const { return _time; }
    GrGrid& getGrid() { return _simGrid.getGrid(); }
    const GrGrid& getGrid() const { return _simGrid.getGrid(); }
    GrStat& getStats() { return _stats; }
    const GrStat& getStats() const { return _stats; }
    const std::list<Mac>& getMacList() const { return _macList; }
    const std::list<Mg>& getMgList() const { return _mgList; }
    const std::list<Tgam>& getTgamList() const { return _tgamList; }
    const std::list<Tcyt>& getTcytList() const { return _tcytList; }
    const std::list<Treg>& getTregList() const { return _tregList; }

    void setRecruitment(RecruitmentBase* pRecruitment) { _pRecruitment = pRecruitment; }
    DiffusionMethod getDiffusionMethod() const { return _pDiffusion->getMethod(); }
    void setDiffusionMethod(DiffusionMethod method);
    // The sub-steps of the explicit methods run as one fused sweep where the
    // processor has AVX-512 and the plain way elsewhere; both give the same
    // bits. This forces the plain way, so that tests and benchmarks compare
    // the two on one machine. Not part of a saved state.
    void setPlainSubSteps(bool plain) { _plainSubSteps = plain; }
    bool getPlainSubSteps() const { return _plainSubSteps; }

    double getAreaThreshold() const { return _areaThreshold; }
    void setAreaThreshold(double threshold) { _areaThreshold = threshold; }
    double getCellDensityThreshold() const { return _cellDensityThreshold; }
    void setCellDensityThreshold(double threshold) { _cellDensityThreshold = threshold; }

    void setOutcomeMethod(int slot, OutcomeMethod method, double alpha, int testPeriod,
                          int samplePeriod);
    const TTest* getTTest(int slot) const { return _pTTest[slot].get(); }
    void updateT_Test();
    void performT_Test();

    // New agents: appended to their list, placed into the compartment at their
    // position and counted. An agent the compartment refuses is not kept;
    // the result is then null.
    Mac* addMac(const Mac& mac);
    Mg* addMg(const Mg& mg);
    Tgam* addTgam(const Tgam& tgam);
    Tcyt* addTcyt(const Tcyt& tcyt);
    Treg* addTreg(const Treg& treg);

    void proliferateMicroglia(Mg& mg, MgState state);
    void secreteFromCaseations(GrGrid& secretionGrid) const;
    void shuffleCells();

    void serialize(std::ostream& out) const;
    // Reads a whole saved state. A file that does not parse or does not fit is
    // reported on standard error and refused; the simulation is then left as
    // it was.
    bool deserialize(std::istream& in);

    static const std::string _ClassName;
    static const std::string _ResumeClassName;

private:
    template <typename T>
    T* addAgent(std::list<T>& list, const T& agent);
    void initAgents();
    void secreteDiffuseAndBind();
    void fusedSubSteps(const GrSubSteps::Constants& constants);
    void plainSubSteps(const GrSubSteps::Constants& constants);
    void moveAgents();
    void proliferate();
    void computeNextStates();
    // Which compartments hold cells or caseum, by padded index: compartment
    // (row, col) at [row + 1][col + 1], a free border around the tissue.
    using Occupancy = std::array<std::array<unsigned char, NCOLS + 2>, NROWS + 2>;
    void growAndCount();
    void growExtMtb(Occupancy& before, Occupancy& after);
    void countTissue(const Occupancy& before, const Occupancy& after);
    void updateStates();

    // The saved-state format reads and writes the whole model.
    friend class GrStateFormat;
    // Takes the time, grid, agents and statistics of another model.
    void takeTissue(GrSimulation& fresh);

    int _time;
    GrSimulationGrid _simGrid;
    std::list<Mac> _macList;
    std::list<Mg> _mgList;
    std::list<Tgam> _tgamList;
    std::list<Tcyt> _tcytList;
    std::list<Treg> _tregList;
    GrStat _stats;
    double _areaThreshold;
    bool _plainSubSteps = false;
    double _cellDensityThreshold;
    std::unique_ptr<GrDiffusion> _pDiffusion;
    std::unique_ptr<TTest> _pTTest[2];
    RecruitmentBase* _pRecruitment;
    // The secretion of one step; kept between steps so that a step does not
    // build a whole grid, and emptied after use.
    GrGrid _secretionGrid;
    // The fused sub-steps with their aligned copy of the fields, kept between
    // steps so that a step allocates nothing.
    GrSubSteps _subSteps;
};
