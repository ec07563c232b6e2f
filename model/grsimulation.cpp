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
#include "model/mtbtest.h"
#include "model/rand.h"
#include "model/recruitmentbase.h"
#include "model/serialization.h"
#include "params/params.h"

const std::string GrSimulation::_ClassName = "GrSimulation";
const std::string GrSimulation::_ResumeClassName = "GrResume";

namespace {

// Stamp of the saved-state format, read and not compared.
const char* const kFormatStamp = "12022010";

constexpr int kSubSteps = 100;
// Molecules per compartment of a one-molar concentration.
constexpr double kMolarToMolecules = 4.816e12;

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
    if (_time % 6 == 0) {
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
    if ((method == DIFF_FTCS || method == DIFF_FTCS_SWAP) &&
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
    const Params& p = params();
    GrGrid& grid = getGrid();
    const double growth = p.getParam(PARAM_MTB_GROWTH_RATE_EXT_MTB) - 1.0;
    const double bound = p.getParam(PARAM_MTB_GROWTH_EXT_MTB_BOUND);
    const double ccl5Ratio = GridCell::ratioToCCL2(PARAM_MAC_D_CCL5);
    const double cxcl9Ratio = GridCell::ratioToCCL2(PARAM_MAC_D_CXCL9);

    // Compartments are visited in row-major order, each grown before its cell
    // density is counted: a compartment sees its earlier neighbours (and
    // itself) grown and its later ones not yet. So one pass grows a row just
    // before the row above it is counted, and keeps the occupancy before and
    // after growth of the last three rows grown (row r in slot r % 3), padded
    // by a free border.
    constexpr int cols = NCOLS + 2;
    // Whether a count of occupied compartments reaches the cell-density
    // threshold, with the density as a compartment reads it: the count over 9
    // in single precision.
    bool denseEnough[10];
    for (int count = 0; count <= 9; count++) {
        denseEnough[count] = static_cast<float>(count) / 9.0f >= _cellDensityThreshold;
    }
    // The caseation threshold read once: the byte stores below may alias the
    // parameter set, so isCaseated() would read it again for every
    // compartment.
    const int caseation = p.getParam(PARAM_GR_NR_KILLINGS_CASEATION);
    unsigned char before[3][cols] = {};
    unsigned char after[3][cols] = {};
    const unsigned char outside[cols] = {};
    auto grow = [&](int row) {
        unsigned char* occupiedBefore = before[row % 3];
        unsigned char* occupiedAfter = after[row % 3];
        GridCell* cells = &grid.getCell(row, 0);
        for (int col = 0; col < NCOLS; col++) {
            GridCell& cell = cells[col];
            const bool wasOccupied = cell.isOccupied(caseation);
            occupiedBefore[col + 1] = wasOccupied;
            // Logistic growth towards the bound; bacteria in caseum do not
            // replicate, and where there are none, none grow.
            const double e = cell.getExtMtb();
            if (e != 0.0 && !cell.isCaseated(caseation)) {
                cell.setExtMtb(e + growth * e * (1 - e / bound));
                occupiedAfter[col + 1] = cell.isOccupied(caseation);
            } else {
                occupiedAfter[col + 1] = wasOccupied;
            }
        }
    };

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
    grow(0);
    for (int row = 0; row < NROWS; row++) {
        if (row + 1 < NROWS) {
            grow(row + 1);
        }
        // Padded indices: the compartment itself is at col + 1. The row above,
        // the left neighbour and the compartment itself are grown; the right
        // neighbour and the row below are not yet.
        const unsigned char* above = row > 0 ? after[(row - 1) % 3] : outside;
        const unsigned char* sameGrown = after[row % 3];
        const unsigned char* sameNot = before[row % 3];
        const unsigned char* below = row + 1 < NROWS ? before[(row + 1) % 3] : outside;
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

namespace {

template <typename T>
void writeAgents(std::ostream& out, const std::list<T>& list) {
    out << list.size() << '\n';
    for (const T& agent : list) {
        agent.serialize(out);
    }
}

// The longest lists a grid can hold: two agents per compartment.
constexpr long kMaxAgents = 2L * NROWS * NCOLS;

void reportFault(const std::string& what) {
    std::cerr << "Error deserializing GrSimulation: " << what << std::endl;
}

}  // namespace

void GrSimulation::serialize(std::ostream& out) const {
    Serialization::writeHeader(out, _ClassName);
    out << kFormatStamp << '\n';
    out << _time << '\n';
    Serialization::writeReal(out, _areaThreshold);
    out << '\n';
    Serialization::writeReal(out, _cellDensityThreshold);
    out << '\n';
    out << _pDiffusion->getMethod() << '\n';
    getGrid().serialize(out);
    writeAgents(out, _macList);
    writeAgents(out, _mgList);
    writeAgents(out, _tgamList);
    writeAgents(out, _tcytList);
    writeAgents(out, _tregList);
    _stats.serialize(out);
    g_Rand.serialize(out);
    Serialization::writeFooter(out, _ClassName);
    writeResume(out);
    out.flush();
}

template <typename T>
static bool readAgents(std::istream& in, std::list<T>& list, GrGrid& grid, const char* kind) {
    long count = -1;
    if (!(in >> count) || count < 0 || count > kMaxAgents) {
        if (in) {
            reportFault("the number of " + std::string(kind) + " cells, " + std::to_string(count) +
                        ", is out of range.");
        } else {
            reportFault("the number of " + std::string(kind) + " cells is missing.");
        }
        return false;
    }
    list.clear();
    for (long i = 0; i < count; i++) {
        list.emplace_back();
        T& agent = list.back();
        if (!agent.deserialize(in)) {
            return false;
        }
        if (!GrGrid::isInside(agent.getRow(), agent.getCol())) {
            reportFault(std::string("a ") + kind + " cell stands outside the grid, at (" +
                        std::to_string(agent.getRow()) + "," + std::to_string(agent.getCol()) +
                        ").");
            return false;
        }
        if (!grid.getCell(agent.getRow(), agent.getCol()).addAgent(&agent)) {
            reportFault(std::string("the ") + kind + " cell at (" + std::to_string(agent.getRow()) +
                        "," + std::to_string(agent.getCol()) +
                        ") does not fit into its compartment.");
            return false;
        }
    }
    return true;
}

bool GrSimulation::readState(std::istream& in, Rand* pRand) {
    if (!Serialization::readHeader(in, _ClassName)) {
        return false;
    }
    // The format stamp is read and not compared.
    Serialization::readToken(in);
    int method = -1;
    in >> _time >> _areaThreshold >> _cellDensityThreshold >> method;
    if (in && (method < DIFF_FTCS || method > DIFF_FTCS_SWAP)) {
        reportFault("unknown diffusion method " + std::to_string(method) + ".");
        return false;
    }
    // A run goes on from the saved time up to the last step a run can reach.
    if (in && !Serialization::checkRange(_ClassName, "_time", _time, 0, Params::_MAX_TIME)) {
        return false;
    }
    if (in && !(std::isfinite(_areaThreshold) && std::isfinite(_cellDensityThreshold))) {
        reportFault("a threshold is not finite (" + std::to_string(_areaThreshold) + ", " +
                    std::to_string(_cellDensityThreshold) + ").");
        return false;
    }
    if (in) {
        setDiffusionMethod(static_cast<DiffusionMethod>(method));
    }
    // A value that does not parse stops the stream; the next frame check
    // reports it.
    GrGrid& grid = getGrid();
    return grid.deserialize(in) && readAgents(in, _macList, grid, "macrophage") &&
           readAgents(in, _mgList, grid, "microglial") && readAgents(in, _tgamList, grid, "Tgam") &&
           readAgents(in, _tcytList, grid, "Tcyt") && readAgents(in, _tregList, grid, "Treg") &&
           _stats.deserialize(in) && statisticsAgree() && pRand->deserialize(in) &&
           Serialization::readFooter(in, _ClassName);
}

namespace {

// Whether a saved total matches the sum of what it counts. Reals of a state
// file may be rounded to 6 significant digits, the total as well as each
// value summed, all of them not negative.
bool sameTotal(double saved, double sum) {
    return std::abs(saved - sum) <= 1e-5 * (saved + sum);
}

template <typename T, typename State>
int countInState(const std::list<T>& list, State state) {
    return static_cast<int>(std::count_if(list.begin(), list.end(),
                                          [state](const T& a) { return a.getState() == state; }));
}

}  // namespace

// The statistics of a state describe its own agents and grid: the engine
// decides on them (the stop on clearance reads the totals before any step), so
// a record that contradicts the file is refused rather than believed.
bool GrSimulation::statisticsAgree() const {
    const GrStat& s = _stats;
    struct Count {
        const char* what;
        int saved;
        int counted;
    };
    const Count counts[] = {
        {"resting macrophages", s.getNrMacResting(), countInState(_macList, MAC_RESTING)},
        {"infected macrophages", s.getNrMacInfected(), countInState(_macList, MAC_INFECTED)},
        {"chronically infected macrophages", s.getNrMacCInfected(),
         countInState(_macList, MAC_CINFECTED)},
        {"active macrophages", s.getNrMacActive(), countInState(_macList, MAC_ACTIVE)},
        {"ramified microglial cells", s.getNrMgRamified(), countInState(_mgList, MG_RAMIFIED)},
        {"resting microglial cells", s.getNrMgResting(), countInState(_mgList, MG_RESTING)},
        {"infected microglial cells", s.getNrMgInfected(), countInState(_mgList, MG_INFECTED)},
        {"chronically infected microglial cells", s.getNrMgCInfected(),
         countInState(_mgList, MG_CINFECTED)},
        {"active microglial cells", s.getNrMgActive(), countInState(_mgList, MG_ACTIVE)},
        {"active Tgam cells", s.getNrTgamActive(), countInState(_tgamList, TGAM_ACTIVE)},
        {"down-regulated Tgam cells", s.getNrTgamDownRegulated(),
         countInState(_tgamList, TGAM_DOWN_REGULATED)},
        {"active Tcyt cells", s.getNrTcytActive(), countInState(_tcytList, TCYT_ACTIVE)},
        {"down-regulated Tcyt cells", s.getNrTcytDownRegulated(),
         countInState(_tcytList, TCYT_DOWN_REGULATED)},
        {"resting Treg cells", s.getNrTregResting(), countInState(_tregList, TREG_RESTING)},
    };
    for (const Count& count : counts) {
        if (count.saved != count.counted) {
            reportFault("the statistics count " + std::to_string(count.saved) + " " + count.what +
                        ", the file holds " + std::to_string(count.counted) + ".");
            return false;
        }
    }

    const GrGrid& grid = getGrid();
    double extMtb = 0.0;
    double tnf = 0.0;
    double ccl2 = 0.0;
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            extMtb += grid.getCell(row, col).getExtMtb();
            tnf += grid.tnf(row + 1, col + 1);
            ccl2 += grid.ccl2(row + 1, col + 1);
        }
    }
    double intMtb = 0.0;
    for (const Mac& mac : _macList) {
        intMtb += mac.isDead() ? 0.0 : mac.getIntMtb();
    }
    for (const Mg& mg : _mgList) {
        intMtb += mg.isDead() ? 0.0 : mg.getIntMtb();
    }
    struct Total {
        const char* what;
        double saved;
        double summed;
    };
    const Total totals[] = {
        {"extracellular bacteria", s.getTotExtMtb(), extMtb},
        {"intracellular bacteria", s.getTotIntMtb(), intMtb},
        {"TNF", s.getTotTNF(), tnf},
        {"CCL2", s.getTotCCL2(), ccl2},
    };
    for (const Total& total : totals) {
        if (!sameTotal(total.saved, total.summed)) {
            std::ostringstream message;
            message << "the statistics give " << total.saved << " as the total of " << total.what
                    << ", the file holds " << total.summed << ".";
            reportFault(message.str());
            return false;
        }
    }
    return true;
}

namespace {

// Agents of all five lists, numbered by kind and position in their list.
struct AgentIndex {
    std::vector<Agent*> byKind[5];

    template <typename T>
    void add(std::list<T>& list, AgentType kind) {
        for (T& agent : list) {
            byKind[kind].push_back(&agent);
        }
    }
    Agent* find(int kind, long index) const {
        if (kind < MAC || kind > TREG || index < 0 ||
            index >= static_cast<long>(byKind[kind].size())) {
            return nullptr;
        }
        return byKind[kind][index];
    }
};

void writeWindow(std::ostream& out, const OnlineStat& stat) {
    out << ' ' << stat.getN() << ' ';
    Serialization::writeReal(out, stat.getMean());
    out << ' ';
    Serialization::writeReal(out, stat.getM2());
}

// A window's sample count must leave room for the samples of the rest of a
// run; its mean and its sum of squared deviations are finite.
bool readWindow(std::istream& in, OnlineStat* pStat) {
    int n = -1;
    double mean = 0.0;
    double m2 = 0.0;
    if (!(in >> n >> mean >> m2) || n < 0 || n > Serialization::_MAX_COUNTER ||
        !std::isfinite(mean) || !(m2 >= 0.0 && m2 <= Serialization::_MAX_AMOUNT)) {
        return false;
    }
    pStat->setN(n);
    pStat->setMean(mean);
    pStat->setM2(m2);
    return true;
}

}  // namespace

// The extension record after the footer: what the plain record loses and a
// resumed run needs to continue exactly. Loading refills compartment slots in
// list order and rebuilds the source and caseation lists in row-major order,
// so the record keeps the slot layout of every compartment with an agent in
// slot 1 and the order of both lists; and the windows of the outcome tests.
// Readers that stop at the footer never see it.
void GrSimulation::writeResume(std::ostream& out) const {
    std::unordered_map<const Agent*, std::pair<int, long>> index;
    auto number = [&index](const auto& list, AgentType kind) {
        long i = 0;
        for (const auto& agent : list) {
            index[&agent] = {kind, i++};
        }
    };
    number(_macList, MAC);
    number(_mgList, MG);
    number(_tgamList, TGAM);
    number(_tcytList, TCYT);
    number(_tregList, TREG);

    // Compartments whose slots loading would not refill as they are: two
    // agents, or one agent in slot 1.
    std::vector<const GridCell*> shared;
    const GrGrid& grid = getGrid();
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            const GridCell& cell = grid.getCell(row, col);
            if (cell.getAgent(1)) {
                shared.push_back(&cell);
            }
        }
    }

    Serialization::writeHeader(out, _ResumeClassName);
    out << shared.size() << '\n';
    for (const GridCell* pCell : shared) {
        out << pCell->getRow() << ' ' << pCell->getCol();
        for (int slot = 0; slot < 2; slot++) {
            const Agent* pAgent = pCell->getAgent(slot);
            const auto [kind, i] = pAgent ? index.at(pAgent) : std::pair<int, long>(-1, -1);
            out << ' ' << kind << ' ' << i;
        }
        out << '\n';
    }
    // The order of the source list (each step shuffles the order it finds)
    // and of the caseation list, as compartment numbers row * 100 + col.
    for (const std::vector<GridCell*>* pList : {&grid.getSources(), &grid.getCaseated()}) {
        out << pList->size();
        for (const GridCell* pCell : *pList) {
            out << ' ' << pCell->getRow() * NCOLS + pCell->getCol();
        }
        out << '\n';
    }
    for (int slot = 0; slot < 2; slot++) {
        const TTest* pTest = _pTTest[slot].get();
        out << (pTest ? pTest->getMethod() : OUTCOME_NONE);
        writeWindow(out, pTest ? pTest->getStatPrevious() : OnlineStat());
        writeWindow(out, pTest ? pTest->getStatCurrent() : OnlineStat());
        out << '\n';
    }
    Serialization::writeFooter(out, _ResumeClassName);
}

bool GrSimulation::readResume(std::istream& in, TestWindows windows[2]) {
    in >> std::ws;
    if (in.peek() == std::char_traits<char>::eof()) {
        return true;  // a file without the extension
    }
    if (!Serialization::readHeader(in, _ResumeClassName)) {
        return false;
    }

    AgentIndex agents;
    agents.add(_macList, MAC);
    agents.add(_mgList, MG);
    agents.add(_tgamList, TGAM);
    agents.add(_tcytList, TCYT);
    agents.add(_tregList, TREG);

    long count = -1;
    if (!(in >> count) || count < 0 || count > NROWS * NCOLS) {
        reportFault("the number of compartments with a saved slot layout is out of range.");
        return false;
    }
    GrGrid& grid = getGrid();
    for (long i = 0; i < count; i++) {
        int row = -1;
        int col = -1;
        int kind[2] = {-1, -1};
        long position[2] = {-1, -1};
        in >> row >> col >> kind[0] >> position[0] >> kind[1] >> position[1];
        if (!in || !GrGrid::isInside(row, col)) {
            reportFault("a shared compartment of the resume record is out of range.");
            return false;
        }
        GridCell& cell = grid.getCell(row, col);
        // The saved slots must hold the compartment's agents, slot 1 filled.
        Agent* pSlot0 =
            kind[0] == -1 && position[0] == -1 ? nullptr : agents.find(kind[0], position[0]);
        Agent* pSlot1 = agents.find(kind[1], position[1]);
        const int saved = (pSlot0 != nullptr) + (pSlot1 != nullptr);
        const bool same = pSlot1 && pSlot0 != pSlot1 && (pSlot0 || kind[0] == -1) &&
                          cell.getNumberOfAgents() == saved &&
                          (cell.getAgent(0) == pSlot1 || cell.getAgent(1) == pSlot1) &&
                          (!pSlot0 || cell.getAgent(0) == pSlot0 || cell.getAgent(1) == pSlot0);
        if (!same) {
            reportFault("the resume record does not match the agents at (" + std::to_string(row) +
                        "," + std::to_string(col) + ").");
            return false;
        }
        cell.setSlots(pSlot0, pSlot1);
    }

    for (int list = 0; list < 2; list++) {
        long size = -1;
        in >> size;
        if (!in || size < 0 || size > NROWS * NCOLS) {
            reportFault("a list order of the resume record is damaged.");
            return false;
        }
        std::vector<GridCell*> order;
        for (long i = 0; i < size; i++) {
            long number = -1;
            in >> number;
            if (!in || number < 0 || number >= NROWS * NCOLS) {
                reportFault("a list order of the resume record is damaged.");
                return false;
            }
            order.push_back(&grid.getCell(number / NCOLS, number % NCOLS));
        }
        const bool ordered = list == 0 ? grid.setSourceOrder(order) : grid.setCaseatedOrder(order);
        if (!ordered) {
            reportFault(std::string("the ") + (list == 0 ? "source" : "caseation") +
                        " order of the resume record does not match the grid.");
            return false;
        }
    }
    for (int slot = 0; slot < 2; slot++) {
        in >> windows[slot].method;
        if (!in || windows[slot].method < OUTCOME_AREA || windows[slot].method > OUTCOME_NONE ||
            !readWindow(in, &windows[slot].previous) || !readWindow(in, &windows[slot].current)) {
            reportFault("the outcome test windows of the resume record are damaged.");
            return false;
        }
    }
    return Serialization::readFooter(in, _ResumeClassName) && nothingFollows(in);
}

// The resume record is the last: text after it is no part of a state.
bool GrSimulation::nothingFollows(std::istream& in) {
    in >> std::ws;
    if (in.peek() == std::char_traits<char>::eof()) {
        return true;
    }
    reportFault("text after the last record, '" +
                Serialization::excerpt(Serialization::readToken(in)) + "'.");
    return false;
}

bool GrSimulation::deserialize(std::istream& in) {
    auto pFresh = std::make_unique<GrSimulation>();
    Rand rand(0);
    TestWindows windows[2];
    if (!pFresh->readState(in, &rand) || !pFresh->readResume(in, windows)) {
        return false;
    }
    adopt(*pFresh, rand, windows);
    return true;
}

// Takes over a completely read state. Lists and grids are swapped, not
// copied, so that every compartment slot and every source or caseation entry
// keeps pointing at the same agent and compartment.
void GrSimulation::adopt(GrSimulation& fresh, const Rand& rand, const TestWindows windows[2]) {
    _areaThreshold = fresh._areaThreshold;
    _cellDensityThreshold = fresh._cellDensityThreshold;
    setDiffusionMethod(fresh.getDiffusionMethod());
    takeTissue(fresh);
    g_Rand = rand;

    // Windows go only to a test of the method they were saved from.
    for (int slot = 0; slot < 2; slot++) {
        TTest* pTest = _pTTest[slot].get();
        if (pTest && pTest->getMethod() == windows[slot].method) {
            pTest->setStatPrevious(windows[slot].previous);
            pTest->setStatCurrent(windows[slot].current);
        }
    }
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
            setOutcomeMethod(slot, static_cast<OutcomeMethod>(pOld->getMethod()),
                             pOld->getAlpha(), pOld->getTestPeriod(), pOld->getSamplePeriod());
        }
    }
}
