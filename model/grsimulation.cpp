#include "model/grsimulation.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/areatest.h"
#include "model/grstateformat.h"
#include "model/mtbtest.h"
#include "model/rand.h"
#include "model/recruitmentbase.h"
#include "model/serialization.h"
#include "params/params.h"

const std::string GrSimulation::_ClassName = "GrSimulation";
const std::string GrSimulation::_ResumeClassName = "GrResume";

namespace {

constexpr int kSubSteps = ModelConstants::kSubStepsPerStep;
using ModelConstants::kMolarToMolecules;

// A cell moves in a step when the time is a multiple of the period of its
// state; a period of 0 means every step.
bool movesNow(int time, int period) {
    return period <= 0 || time % period == 0;
}

const Params& params() {
    return *Params::getInstance();
}

bool holdsPhagocyte(const GridCell& cell) {
    for (int slot = 0; slot < 2; slot++) {
        const Agent* pAgent = cell.getAgent(slot);
        if (pAgent && (pAgent->getAgentType() == MAC || pAgent->getAgentType() == MG)) {
            return true;
        }
    }
    return false;
}

// TNF taken up in 6 s by the receptors of the cells of some compartments
// (takeUpTnf). Compiled for the processor's vector units; every clone computes
// each value with the same operations in the same order.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void bindTnf(double* __restrict tnf, const double* __restrict phagocyte,
             const double* __restrict others, std::size_t n, double kInt1, double K) {
    for (std::size_t i = 0; i < n; i++) {
        tnf[i] = takeUpTnf(tnf[i], phagocyte[i] != 0.0, others[i], kInt1, K);
    }
}

// Where the receptors of one compartment take up TNF during the sub-steps.
struct Binding {
    int fieldIndex;
    bool phagocyte;  // a macrophage or a microglial cell stands here
    double others;   // agents that are not macrophages: 0, 1 or 2
};

}  // namespace

GrSimulation::GrSimulation()
    : _time(0),
      _areaThreshold(0.5),
      _cellDensityThreshold(0.5),
      _pDiffusion(std::make_unique<GrDiffusionWrongBTCS>()),
      _pRecruitment(nullptr) {}

GrSimulation::~GrSimulation() = default;

void GrSimulation::setDiffusionMethod(DiffusionMethod method) {
    if (_pDiffusion && _pDiffusion->getMethod() == method) {
        return;
    }
    switch (method) {
        case DIFF_FTCS:
            _pDiffusion = std::make_unique<GrDiffusionFTCS>();
            break;
        case DIFF_SOR_CORRECT:
            _pDiffusion = std::make_unique<GrDiffusionBTCS>();
            break;
        case DIFF_SOR_WRONG:
            _pDiffusion = std::make_unique<GrDiffusionWrongBTCS>();
            break;
        case DIFF_FTCS_SWAP:
            _pDiffusion = std::make_unique<GrDiffusionFTCS_Swap>();
            break;
    }
}

template <typename T>
T* GrSimulation::addAgent(std::list<T>& list, const T& agent) {
    list.push_back(agent);
    T* pAgent = &list.back();
    if (!getGrid().getCell(pAgent->getRow(), pAgent->getCol()).addAgent(pAgent)) {
        list.pop_back();
        return nullptr;
    }
    return pAgent;
}

Mac* GrSimulation::addMac(const Mac& mac) {
    Mac* pMac = addAgent(_macList, mac);
    if (pMac) {
        _stats.updateMacStatistics(pMac->getState());
    }
    return pMac;
}

Mg* GrSimulation::addMg(const Mg& mg) {
    Mg* pMg = addAgent(_mgList, mg);
    if (pMg) {
        _stats.updateMgStatistics(pMg->getState());
    }
    return pMg;
}

Tgam* GrSimulation::addTgam(const Tgam& tgam) {
    Tgam* pTgam = addAgent(_tgamList, tgam);
    if (pTgam) {
        _stats.updateTgamStatistics(pTgam->getState());
    }
    return pTgam;
}

Tcyt* GrSimulation::addTcyt(const Tcyt& tcyt) {
    Tcyt* pTcyt = addAgent(_tcytList, tcyt);
    if (pTcyt) {
        _stats.updateTcytStatistics(pTcyt->getState());
    }
    return pTcyt;
}

Treg* GrSimulation::addTreg(const Treg& treg) {
    Treg* pTreg = addAgent(_tregList, treg);
    if (pTreg) {
        _stats.updateTregStatistics(pTreg->getState());
    }
    return pTreg;
}

void GrSimulation::init() {
    GrGrid& grid = getGrid();
    grid.initMeninges();
    grid.initSources();
    initAgents();
}

void GrSimulation::initAgents() {
    const Params& p = params();
    GrGrid& grid = getGrid();

    // Infected macrophages and microglial cells where the parameter file puts them.
    for (const ParamPosition& pos : p.getParam(PARAM_INIT_MAC)) {
        const int birth = g_Rand.getInt(-p.getParam(PARAM_MAC_MAX_AGE), -2);
        Mac* pMac = addMac(Mac(birth, pos.first, pos.second, MAC_INFECTED, 0.0, false, false));
        if (!pMac) {
            std::cerr << "Initial infected macrophage at (" << pos.first << "," << pos.second
                      << ") not placed: the compartment is taken." << std::endl;
            continue;
        }
        pMac->setIntMtb(1.0);
        _stats.addTotIntMtb(1.0);
    }
    for (const ParamPosition& pos : p.getParam(PARAM_INIT_MG)) {
        const int birth = g_Rand.getInt(-p.getParam(PARAM_MG_MAX_AGE), -2);
        Mg* pMg = addMg(Mg(birth, pos.first, pos.second, MG_INFECTED, 0.0, false, false));
        if (!pMg) {
            std::cerr << "Initial infected microglial cell at (" << pos.first << "," << pos.second
                      << ") not placed: the compartment is taken." << std::endl;
            continue;
        }
        pMg->setIntMtb(1.0);
        _stats.addTotIntMtb(1.0);
    }
    for (const ParamPosition& pos : p.getParam(PARAM_INIT_MTB)) {
        grid.getCell(pos.first, pos.second).incExtMtb(1.0);
        _stats.addTotExtMtb(1.0);
    }

    // Ramified microglia anywhere outside the meninges, one per compartment.
    // Count the free compartments first, so that the search always ends.
    auto takesRamified = [](const GridCell& cell) {
        return !cell.isMeninges() && !cell.isCaseated() && cell.getNumberOfAgents() < 2 &&
               !holdsPhagocyte(cell);
    };
    int free = 0;
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            free += takesRamified(grid.getCell(row, col));
        }
    }
    const int wanted = p.getParam(PARAM_MG_INIT_NUMBER);
    int placed = 0;
    for (; placed < wanted && free > 0; placed++, free--) {
        int row = 0;
        int col = 0;
        do {
            row = g_Rand.getInt(0, NROWS - 1);
            col = g_Rand.getInt(0, NCOLS - 1);
        } while (!takesRamified(grid.getCell(row, col)));
        const int birth = g_Rand.getInt(-p.getParam(PARAM_MG_MAX_AGE), -2);
        addMg(Mg(birth, row, col, MG_RAMIFIED, 0.0, false, false));
    }
    if (placed < wanted) {
        std::cerr << "Only " << placed << " of " << wanted
                  << " ramified microglial cells placed: no free compartment is left." << std::endl;
    }

    // Resting macrophages in about half of the always meningeal columns.
    for (int row = 0; row < NROWS; row++) {
        for (int col = 90; col < NCOLS; col++) {
            if (holdsPhagocyte(grid.getCell(row, col))) {
                continue;
            }
            if (g_Rand.getReal() < 0.5) {
                if (Mac* pMac = addMac(Mac(0, row, col, MAC_RESTING, 0.0, false, false))) {
                    _stats.updateMacMeningealStatistics(pMac->getState());
                }
            }
        }
    }
}

void GrSimulation::solve() {
    _time++;
    _stats.reset();
    secreteDiffuseAndBind();
    moveAgents();
    proliferate();
    getGrid().shuffleSources();
    if (_pRecruitment) {
        _pRecruitment->recruit(*this);
    }
    _stats.resetAgentStats();
    computeNextStates();
    growAndCount();
    updateStates();
    // Every hour.
    if (_time % ModelConstants::kStepsPerHour == 0) {
        shuffleCells();
    }
    updateT_Test();
}

void GrSimulation::secreteFromCaseations(GrGrid& secretionGrid) const {
    const double amount = 0.25 * params().getParam(PARAM_MAC_D_CCL2);
    for (const GridCell* pCell : getGrid().getCaseated()) {
        pCell->incCCL2(secretionGrid, amount);
    }
}

// Secretion, diffusion and receptor uptake over the 100 sub-steps of 6 s.
// Agents stand still meanwhile, so the compartments that secrete and those
// whose cells bind TNF are listed once; each sub-step adds the secretion at
// the first, diffuses both fields over the whole grid and lets the second
// take up TNF. Compartments without secretion add nothing and compartments
// without cells bind nothing, so skipping them changes no value.
void GrSimulation::secreteDiffuseAndBind() {
    GrGrid& secretion = _secretionGrid;
    for (Mac& mac : _macList) {
        mac.secrete(secretion);
    }
    for (Mg& mg : _mgList) {
        mg.secrete(secretion);
    }
    for (Tgam& tgam : _tgamList) {
        tgam.secrete(secretion);
    }
    for (Tcyt& tcyt : _tcytList) {
        tcyt.secrete(secretion);
    }
    secreteFromCaseations(secretion);

    const GrDiffusion::FieldConstants fields = GrDiffusion::fieldConstants();
    const GrSubSteps::Constants constants = {fields.cTNF,
                                             fields.kTNF,
                                             fields.cChemokines,
                                             fields.kChemokines,
                                             GrDiffusion::THRESHOLD,
                                             params().getParam(PARAM_GR_K_INT1),
                                             kMolarToMolecules * params().getParam(PARAM_GR_KD1)};
    // Both explicit methods give the same values, which the fused sweep gives
    // too wherever it applies.
    const DiffusionMethod method = getDiffusionMethod();
    if (!_plainSubSteps && (method == DIFF_FTCS || method == DIFF_FTCS_SWAP) &&
        GrSubSteps::applies(constants, getGrid())) {
        fusedSubSteps(constants);
    } else {
        plainSubSteps(constants);
    }
}

// The sub-steps in one sweep each (GrSubSteps). Agents secrete only into
// their own compartment and caseum into its own, so the secretion grid holds
// amounts only where agents stand or caseum lies: those places are read and
// emptied, and the next grid, which no sweep reads, is not copied.
void GrSimulation::fusedSubSteps(const GrSubSteps::Constants& constants) {
    GrSubSteps& subSteps = _subSteps;
    subSteps.clear();
    double* secretedTnf = _secretionGrid.tnfData();
    double* secretedCcl2 = _secretionGrid.ccl2Data();
    auto takeSecretion = [&](int row, int col) {
        const int i = (row + 1) * GrGrid::FIELD_COLS + col + 1;
        if (secretedTnf[i] != 0.0 || secretedCcl2[i] != 0.0) {
            subSteps.addSecretion(row, col, secretedTnf[i], secretedCcl2[i]);
            secretedTnf[i] = 0.0;
            secretedCcl2[i] = 0.0;
        }
    };
    auto addCells = [&](const auto& list) {
        for (const auto& agent : list) {
            subSteps.addCell(agent.getRow(), agent.getCol(), agent.getAgentType());
            takeSecretion(agent.getRow(), agent.getCol());
        }
    };
    addCells(_macList);
    addCells(_mgList);
    addCells(_tgamList);
    addCells(_tcytList);
    addCells(_tregList);
    for (const GridCell* pCell : getGrid().getCaseated()) {
        takeSecretion(pCell->getRow(), pCell->getCol());
    }
    assert(std::all_of(secretedTnf, secretedTnf + GrGrid::FIELD_SIZE,
                       [](double x) { return x == 0.0; }) &&
           std::all_of(secretedCcl2, secretedCcl2 + GrGrid::FIELD_SIZE,
                       [](double x) { return x == 0.0; }));
    subSteps.run(getGrid(), kSubSteps, constants);
}

// The sub-steps as the parts of the step describe them: the next grid a copy
// of the current one, then per sub-step the secretion added, the diffusion
// method's sub-step and the uptake.
void GrSimulation::plainSubSteps(const GrSubSteps::Constants& constants) {
    _simGrid.getNextGrid() = _simGrid.getGrid();

    GrGrid& secretion = _secretionGrid;
    std::vector<int> secreting;
    const double* secretedTnf = secretion.tnfData();
    const double* secretedCcl2 = secretion.ccl2Data();
    for (int i = 0; i < GrGrid::FIELD_SIZE; i++) {
        if (secretedTnf[i] != 0.0 || secretedCcl2[i] != 0.0) {
            secreting.push_back(i);
        }
    }

    std::vector<Binding> binding;
    const GrGrid& grid = getGrid();
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            const GridCell& cell = grid.getCell(row, col);
            if (cell.getNumberOfAgents() == 0) {
                continue;
            }
            Binding b{(row + 1) * GrGrid::FIELD_COLS + col + 1, false, 0.0};
            for (int slot = 0; slot < 2; slot++) {
                const Agent* pAgent = cell.getAgent(slot);
                if (!pAgent) {
                    continue;
                }
                b.phagocyte |= pAgent->getAgentType() == MAC || pAgent->getAgentType() == MG;
                b.others += pAgent->getAgentType() != MAC;
            }
            binding.push_back(b);
        }
    }
    std::vector<double> phagocyte;
    std::vector<double> others;
    for (const Binding& b : binding) {
        phagocyte.push_back(b.phagocyte ? 1.0 : 0.0);
        others.push_back(b.others);
    }

    const double kInt1 = constants.kInt1;
    const double K = constants.K;
    std::vector<double> bound(binding.size());
    for (int step = 0; step < kSubSteps; step++) {
        GrGrid& current = getGrid();
        double* tnf = current.tnfData();
        double* ccl2 = current.ccl2Data();
        for (int i : secreting) {
            tnf[i] += secretedTnf[i];
            ccl2[i] += secretedCcl2[i];
        }

        _pDiffusion->diffuse(_simGrid);

        tnf = getGrid().tnfData();
        for (std::size_t i = 0; i < binding.size(); i++) {
            bound[i] = tnf[binding[i].fieldIndex];
        }
        bindTnf(bound.data(), phagocyte.data(), others.data(), binding.size(), kInt1, K);
        for (std::size_t i = 0; i < binding.size(); i++) {
            tnf[binding[i].fieldIndex] = bound[i];
        }
    }

    // Empty again for the next step (the secretion counts of its compartments
    // are never read).
    double* sTnf = secretion.tnfData();
    double* sCcl2 = secretion.ccl2Data();
    for (int i : secreting) {
        sTnf[i] = 0.0;
        sCcl2[i] = 0.0;
    }
}

void GrSimulation::moveAgents() {
    const Params& p = params();
    GrGrid& grid = getGrid();
    for (Mg& mg : _mgList) {
        int period = -1;
        switch (mg.getState()) {
            case MG_RESTING:
                period = p.getParam(PARAM_MG_MOVEMENT_REST);
                break;
            case MG_INFECTED:
                period = p.getParam(PARAM_MG_MOVEMENT_INF);
                break;
            case MG_ACTIVE:
                period = p.getParam(PARAM_MG_MOVEMENT_ACT);
                break;
            default:
                continue;
        }
        if (movesNow(_time, period)) {
            mg.move(grid);
        }
    }
    for (Mac& mac : _macList) {
        int period = -1;
        switch (mac.getState()) {
            case MAC_RESTING:
                period = p.getParam(PARAM_MAC_MOVEMENT_REST);
                break;
            case MAC_INFECTED:
                period = p.getParam(PARAM_MAC_MOVEMENT_INF);
                break;
            case MAC_ACTIVE:
                period = p.getParam(PARAM_MAC_MOVEMENT_ACT);
                break;
            default:
                continue;
        }
        if (movesNow(_time, period)) {
            mac.move(grid);
        }
    }
    for (Tgam& tgam : _tgamList) {
        tgam.move(grid);
    }
    for (Tcyt& tcyt : _tcytList) {
        tcyt.move(grid);
    }
    for (Treg& treg : _tregList) {
        treg.move(grid);
    }
}

void GrSimulation::proliferate() {
    const Params& p = params();
    const GrGrid& grid = getGrid();
    const std::size_t n = _mgList.size();
    const double a = p.getParam(PARAM_MG_INIT_NUMBER);
    // The fraction of the initial ramified cells that is missing.
    const double f = (a - _stats.getNrMgRamified()) / a;

    // Cells born in these loops are appended behind the first n and wait for
    // the next step.
    if (f >= 0 && n > 0) {
        auto it = _mgList.begin();
        for (std::size_t i = 0; i < n; i++, ++it) {
            if (it->getState() != MG_RAMIFIED) {
                continue;
            }
            const double r = g_Rand.getReal();
            if (f > r && it->getNextProliferationTime() <= _time) {
                proliferateMicroglia(*it, MG_RAMIFIED);
                _stats.incMgProliferationRamified();
            }
        }
    }

    const double weightTnf = p.getParam(PARAM_GR_EFFECT_REC_TNF);
    const double weightCcl2 = p.getParam(PARAM_GR_EFFECT_REC_CCL2);
    const double weightCcl5 = p.getParam(PARAM_GR_EFFECT_REC_CCL5);
    auto it = _mgList.begin();
    for (std::size_t i = 0; i < n; i++, ++it) {
        if (it->getState() != MG_RESTING && it->getState() != MG_ACTIVE) {
            continue;
        }
        const GridCell& cell = grid.getCell(it->getRow(), it->getCol());
        const double w = weightTnf * cell.getTNF(grid) + weightCcl2 * cell.getCCL2(grid) +
                         weightCcl5 * cell.getCCL5(grid);
        if (w >= p.getParam(PARAM_MG_THRESHOLD_PROLIFERATION) &&
            it->getNrProliferations() < p.getParam(PARAM_MG_MAX_PROLIFERATIONS) &&
            it->getNextProliferationTime() <= _time) {
            proliferateMicroglia(*it, MG_RESTING);
            it->incNrProliferations();
            _stats.incMgProliferationReactivated();
        }
    }
}

void GrSimulation::proliferateMicroglia(Mg& mg, MgState state) {
    GrGrid& grid = getGrid();
    int positions[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    g_Rand.shuffle(positions, positions + 9);
    for (int k : positions) {
        const int row = mg.getRow() + Agent::rowOffset(k);
        const int col = mg.getCol() + Agent::colOffset(k);
        if (!GrGrid::isInside(row, col)) {
            continue;
        }
        const GridCell& cell = grid.getCell(row, col);
        if (cell.getNumberOfAgents() == 2 || cell.isCaseated() || holdsPhagocyte(cell)) {
            continue;
        }
        const int next = _time + params().getParam(PARAM_MG_MAX_TIME_NON_PROLIFERATING);
        mg.setNextProliferationTime(next);
        if (Mg* pDaughter = addMg(Mg(_time, row, col, state, 0.0, false, false))) {
            pDaughter->setNextProliferationTime(next);
        }
        return;
    }
}

void GrSimulation::computeNextStates() {
    GrGrid& grid = getGrid();
    for (Mac& mac : _macList) {
        mac.computeNextState(_time, grid, _stats);
    }
    for (Mg& mg : _mgList) {
        mg.computeNextState(_time, grid, _stats);
    }
    for (Tgam& tgam : _tgamList) {
        tgam.computeNextState(_time, grid, _stats);
    }
    for (Tcyt& tcyt : _tcytList) {
        tcyt.computeNextState(_time, grid, _stats);
    }
    for (Treg& treg : _tregList) {
        treg.computeNextState(_time, grid, _stats);
    }
}

void GrSimulation::growAndCount() {
    // The occupancy of every compartment before and after its growth, by
    // padded index (a free border around the tissue).
    Occupancy before{};
    Occupancy after{};
    growExtMtb(before, after);
    countTissue(before, after);
}

// Logistic growth of the extracellular bacteria of every compartment towards
// the bound; bacteria in caseum do not replicate, and where there are none,
// none grow. Compartments are grown in row-major order.
void GrSimulation::growExtMtb(Occupancy& before, Occupancy& after) {
    const Params& p = params();
    GrGrid& grid = getGrid();
    const double growth = p.getParam(PARAM_MTB_GROWTH_RATE_EXT_MTB) - 1.0;
    const double bound = p.getParam(PARAM_MTB_GROWTH_EXT_MTB_BOUND);
    // The caseation threshold read once: the byte stores below may alias the
    // parameter set, so isCaseated() would read it again for every
    // compartment.
    const int caseation = p.getParam(PARAM_GR_NR_KILLINGS_CASEATION);
    for (int row = 0; row < NROWS; row++) {
        unsigned char* occupiedBefore = before[row + 1].data();
        unsigned char* occupiedAfter = after[row + 1].data();
        GridCell* cells = &grid.getCell(row, 0);
        for (int col = 0; col < NCOLS; col++) {
            GridCell& cell = cells[col];
            const bool wasOccupied = cell.isOccupied(caseation);
            occupiedBefore[col + 1] = wasOccupied;
            const double e = cell.getExtMtb();
            if (e != 0.0 && !cell.isCaseated(caseation)) {
                cell.setExtMtb(e + growth * e * (1 - e / bound));
                occupiedAfter[col + 1] = cell.isOccupied(caseation);
            } else {
                occupiedAfter[col + 1] = wasOccupied;
            }
        }
    }
}

// The step's tissue statistics after growth. The cell density of a
// compartment counts the occupied compartments of its 3 x 3 neighbourhood as
// a visit in row-major order that grows each compartment just before it is
// counted would see them: the row above, the left neighbour and the
// compartment itself grown, the right neighbour and the row below not yet.
void GrSimulation::countTissue(const Occupancy& before, const Occupancy& after) {
    const Params& p = params();
    const GrGrid& grid = getGrid();
    const double ccl5Ratio = GridCell::ratioToCCL2(PARAM_MAC_D_CCL5);
    const double cxcl9Ratio = GridCell::ratioToCCL2(PARAM_MAC_D_CXCL9);
    const int caseation = p.getParam(PARAM_GR_NR_KILLINGS_CASEATION);
    // Whether a count of occupied compartments reaches the cell-density
    // threshold, with the density as a compartment reads it: the count over 9
    // in single precision.
    bool denseEnough[10];
    for (int count = 0; count <= 9; count++) {
        denseEnough[count] = static_cast<float>(count) / 9.0f >= _cellDensityThreshold;
    }

    // The totals are summed in row-major order from 0, as the statistics
    // would sum them (the step's reset left them at 0), but in registers;
    // the counts too.
    double extMtb = 0.0;
    double nonRepExtMtb = 0.0;
    double extMtbMen = 0.0;
    double tnf = 0.0;
    double ccl2Total = 0.0;
    double ccl5 = 0.0;
    double cxcl9 = 0.0;
    int nrCaseated = 0;
    int area = 0;
    int areaCellDensity = 0;
    bool meningitis = false;
    for (int row = 0; row < NROWS; row++) {
        // Padded indices: compartment (row, col) is at (row + 1, col + 1).
        const unsigned char* above = after[row].data();
        const unsigned char* sameGrown = after[row + 1].data();
        const unsigned char* sameNot = before[row + 1].data();
        const unsigned char* below = before[row + 2].data();
        const double* tnfRow = grid.tnfData() + (row + 1) * GrGrid::FIELD_COLS + 1;
        const double* ccl2Row = grid.ccl2Data() + (row + 1) * GrGrid::FIELD_COLS + 1;
        const GridCell* cells = &grid.getCell(row, 0);
        for (int col = 0; col < NCOLS; col++) {
            const int count = above[col] + above[col + 1] + above[col + 2] + sameGrown[col] +
                              sameGrown[col + 1] + sameNot[col + 2] + below[col] + below[col + 1] +
                              below[col + 2];
            areaCellDensity += denseEnough[count];
        }
        for (int col = 0; col < NCOLS; col++) {
            const GridCell& cell = cells[col];
            const double e = cell.getExtMtb();
            if (cell.isCaseated(caseation)) {
                nrCaseated++;
                nonRepExtMtb += e;
            }
            const double ccl2 = ccl2Row[col];
            extMtb += e;
            tnf += tnfRow[col];
            ccl2Total += ccl2;
            ccl5 += ccl2 * ccl5Ratio;
            cxcl9 += ccl2 * cxcl9Ratio;
            area += ccl2 >= _areaThreshold;
            if (e > 0 && cell.isMeninges()) {
                extMtbMen += e;
                meningitis = true;
            }
        }
    }
    _stats.addNrCaseated(nrCaseated);
    _stats.addArea(area);
    _stats.addAreaCellDensity(areaCellDensity);
    if (meningitis) {
        _stats.setMeningitis(true);
    }
    _stats.addTotExtMtb(extMtb);
    _stats.addTotNonRepExtMtb(nonRepExtMtb);
    _stats.addTotExtMtbMen(extMtbMen);
    _stats.addTotTNF(tnf);
    _stats.addTotCCL2(ccl2Total);
    _stats.addTotCCL5(ccl5);
    _stats.addTotCXCL9(cxcl9);
}

namespace {

// The statistics one kind of phagocyte reports at the state update; Mac and
// Mg differ only in these operations and in the meningeal block macrophages
// have.
template <typename State>
struct PhagocyteCounters {
    void (GrStat::*state)(State);
    void (GrStat::*nfkb)(State);
    void (GrStat::*stat1)(State);
    void (GrStat::*deact)(State);
    void (GrStat::*meningeal)(State);  // null when the kind has no meningeal block
};

// Makes every agent of a list take its next state, lets count() report it and
// removes the dead from their compartment and the list.
template <typename T, typename Count>
void updateList(std::list<T>& list, GrGrid& grid, Count count) {
    for (auto it = list.begin(); it != list.end();) {
        it->updateState();
        count(*it);
        if (it->isDead()) {
            grid.getCell(it->getRow(), it->getCol()).removeAgent(&*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

template <typename T, typename State>
void countPhagocyte(const T& cell, const GrGrid& grid, GrStat& stats,
                    const PhagocyteCounters<State>& counters) {
    const State state = cell.getState();
    (stats.*counters.state)(state);
    if (!cell.isDead()) {
        stats.addTotIntMtb(cell.getIntMtb());
    }
    if (cell.getNFkB()) {
        (stats.*counters.nfkb)(state);
    }
    if (cell.getStat1()) {
        (stats.*counters.stat1)(state);
    }
    if (cell.isDeactivated()) {
        (stats.*counters.deact)(state);
    }
    if (grid.getCell(cell.getRow(), cell.getCol()).isMeninges()) {
        if (cell.getIntMtb() > 0) {
            stats.addTotIntMtbMen(cell.getIntMtb());
            stats.setMeningitis(true);
        }
        if (counters.meningeal) {
            (stats.*counters.meningeal)(state);
        }
    }
}

}  // namespace

void GrSimulation::updateStates() {
    GrGrid& grid = getGrid();
    GrStat& stats = _stats;

    const PhagocyteCounters<MacState> macCounters = {
        &GrStat::updateMacStatistics, &GrStat::updateMacNFkBStatistics,
        &GrStat::updateMacStat1Statistics, &GrStat::updateMacDeactStatistics,
        &GrStat::updateMacMeningealStatistics};
    const PhagocyteCounters<MgState> mgCounters = {
        &GrStat::updateMgStatistics, &GrStat::updateMgNFkBStatistics,
        &GrStat::updateMgStat1Statistics, &GrStat::updateMgDeactStatistics, nullptr};

    updateList(_macList, grid,
               [&](const Mac& mac) { countPhagocyte(mac, grid, stats, macCounters); });
    updateList(_mgList, grid, [&](const Mg& mg) { countPhagocyte(mg, grid, stats, mgCounters); });
    updateList(_tgamList, grid,
               [&](const Tgam& tgam) { stats.updateTgamStatistics(tgam.getState()); });
    updateList(_tcytList, grid,
               [&](const Tcyt& tcyt) { stats.updateTcytStatistics(tcyt.getState()); });
    updateList(_tregList, grid,
               [&](const Treg& treg) { stats.updateTregStatistics(treg.getState()); });
}

// Draws that a reordering of the agent lists would use; the lists keep their
// order, so that a saved state keeps it too.
void GrSimulation::shuffleCells() {
    auto drawFor = [](std::size_t n) {
        if (n < 4) {
            return;
        }
        std::size_t first = 1;
        std::size_t second = 1;
        while (first + second < n - 1) {
            if (g_Rand.getReal() < 0.5) {
                first++;
            }
            if (g_Rand.getReal() < 0.5) {
                second++;
            }
        }
    };
    drawFor(_macList.size());
    drawFor(_mgList.size());
    drawFor(_tgamList.size());
    drawFor(_tcytList.size());
    drawFor(_tregList.size());
}

void GrSimulation::setOutcomeMethod(int slot, OutcomeMethod method, double alpha, int testPeriod,
                                    int samplePeriod) {
    std::unique_ptr<TTest>& pTest = _pTTest[slot];
    if (pTest && pTest->getMethod() == method) {
        // Same test: new settings, the windows stay.
        pTest->setAlpha(alpha);
        pTest->setTestPeriod(testPeriod);
        pTest->setSamplePeriod(samplePeriod);
        return;
    }
    switch (method) {
        case OUTCOME_AREA:
            pTest = std::make_unique<AreaTest>(alpha, testPeriod, samplePeriod);
            break;
        case OUTCOME_MTB:
            pTest = std::make_unique<MtbTest>(alpha, testPeriod, samplePeriod);
            break;
        default:
            pTest.reset();
            break;
    }
}

void GrSimulation::updateT_Test() {
    for (int slot = 0; slot < 2; slot++) {
        if (_pTTest[slot]) {
            _pTTest[slot]->update(_time, slot, _stats);
        }
    }
}

void GrSimulation::performT_Test() {
    for (int slot = 0; slot < 2; slot++) {
        if (_pTTest[slot]) {
            _pTTest[slot]->perform(slot, _stats);
        }
    }
}

void GrSimulation::serialize(std::ostream& out) const {
    GrStateFormat::write(*this, out);
}

bool GrSimulation::deserialize(std::istream& in) {
    return GrStateFormat::read(*this, in);
}

void GrSimulation::takeTissue(GrSimulation& fresh) {
    _time = fresh._time;
    std::swap(getGrid(), fresh.getGrid());
    _macList.swap(fresh._macList);
    _mgList.swap(fresh._mgList);
    _tgamList.swap(fresh._tgamList);
    _tcytList.swap(fresh._tcytList);
    _tregList.swap(fresh._tregList);
    _stats = fresh._stats;
}

void GrSimulation::restart() {
    auto pFresh = std::make_unique<GrSimulation>();
    pFresh->init();
    takeTissue(*pFresh);
    // The tests start with empty windows, as in a new run.
    for (int slot = 0; slot < 2; slot++) {
        const std::unique_ptr<TTest> pOld = std::move(_pTTest[slot]);
        if (pOld) {
            setOutcomeMethod(slot, static_cast<OutcomeMethod>(pOld->getMethod()), pOld->getAlpha(),
                             pOld->getTestPeriod(), pOld->getSamplePeriod());
        }
    }
}
