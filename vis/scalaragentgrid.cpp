/*
 * Condenses one simulation state into a flat array of items, one per compartment, in a single call
 * of evaluate. That call copies the agent lists, overwrites the items from the grid cells, and
 * last walks the copied lists, where placeAgent finds each agent's item and the loops add presence
 * and state bits. The order matters: the item pointers refer to nodes of the copied lists, and the
 * per-cell pass clears what the agent pass adds.
 */
#include "vis/scalaragentgrid.h"

#include "params/params.h"
#include "run/simulation.h"

// The items lie row by row: with size 100, item(2, 5) is entry 205.
ScalarAgentGrid::ScalarAgentGrid(int size)
    : ScalarAgentGridBase(size), _items(size * size), _meningitis(false) {}

ScalarAgentItem* ScalarAgentGrid::placeAgent(const Agent& agent) {
    const int row = agent.getRow();
    const int col = agent.getCol();
    // Tested before item() is called, which checks nothing itself: with size 100, row 0 and column
    // 100 would land on row 1, column 0.
    if (row < 0 || row >= _size || col < 0 || col >= _size) {
        return nullptr;
    }
    ScalarAgentItem& entry = item(row, col);
    // Slots fill in call order, so a macrophage, if there is one, takes the first. A third agent
    // in the compartment gets no pointer, yet the item is returned and its bits are still set.
    if (!entry._pAgent[0]) {
        entry._pAgent[0] = &agent;
    } else if (!entry._pAgent[1]) {
        entry._pAgent[1] = &agent;
    }
    return &entry;
}

void ScalarAgentGrid::evaluate(const Simulation& simulation) {
    using Item = ScalarAgentItem;
    // Assigning the lists may free or reuse the nodes that the pointers of the last evaluation
    // refer to, so those pointers are stale until the per-cell loop nulls them.
    _macList = simulation.getMacList();
    _mgList = simulation.getMgList();
    _tgamList = simulation.getTgamList();
    _tcytList = simulation.getTcytList();
    _tregList = simulation.getTregList();
    _meningitis = simulation.getStats().getMeningitis();

    const Params* p = Params::getInstance();
    const GrGrid& grid = simulation.getGrid();
    for (int row = 0; row < _size; row++) {
        for (int col = 0; col < _size; col++) {
            const GridCell& cell = grid.getCell(row, col);
            Item& entry = item(row, col);
            // setBit only adds bits, so flags of the previous evaluation would linger without this
            // reset, and placeAgent would find its slots taken.
            entry._bitMask = 0;
            entry._pAgent[0] = entry._pAgent[1] = nullptr;
            entry._nrKillings = cell.getNrKillings();
            entry._nrRecruitments = cell.getNrRecruitments();
            entry._nrSecretions = cell.getNrSecretions();
            entry._tnf = cell.getTNF(grid);
            entry._ccl2 = cell.getCCL2(grid);
            entry._ccl5 = cell.getCCL5(grid);
            entry._cxcl9 = cell.getCXCL9(grid);
            entry._extMtb = cell.getExtMtb();

            if (cell.isCaseated()) {
                entry.setBit(Item::BIT_CASEATED);
            }
            if (Mg::MgReactivationThreshold(grid, cell)) {
                entry.setBit(Item::BIT_MG_REACTIVATION);
            }
            // The weighted readings of the recruitment signals, the same sums
            // as recruitment and microglia proliferation use.
            const double tnf = p->getParam(PARAM_GR_EFFECT_REC_TNF) * entry._tnf;
            const double ccl2 = p->getParam(PARAM_GR_EFFECT_REC_CCL2) * entry._ccl2;
            const double ccl5 = p->getParam(PARAM_GR_EFFECT_REC_CCL5) * entry._ccl5;
            const double cxcl9 = p->getParam(PARAM_GR_EFFECT_REC_CXCL9) * entry._cxcl9;
            const double macSignal = tnf + ccl2 + ccl5;
            // Tested for source and other compartments alike; a signal equal to the threshold
            // counts as reaching it.
            if (p->getParam(PARAM_MG_THRESHOLD_PROLIFERATION) <= macSignal) {
                entry.setBit(Item::BIT_MG_PROLIFERATION);
            }
            // The recruitment bits need a source compartment and use a different sum per cell
            // type. With weighted readings TNF 2, CCL2 3, CCL5 4 and CXCL9 5, the macrophage sum
            // is 9, the Tgam sum 14, the Tcyt sum 11 (no CCL2) and the Treg sum 6 (TNF and CCL5).
            if (cell.isSource()) {
                entry.setBit(Item::BIT_SOURCE);
                if (p->getParam(PARAM_MAC_THRESHOLD_REC) <= macSignal) {
                    entry.setBit(Item::BIT_SOURCE_MAC);
                }
                if (p->getParam(PARAM_TGAM_THRESHOLD_REC) <= tnf + ccl2 + ccl5 + cxcl9) {
                    entry.setBit(Item::BIT_SOURCE_TGAM);
                }
                if (p->getParam(PARAM_TCYT_THRESHOLD_REC) <= tnf + ccl5 + cxcl9) {
                    entry.setBit(Item::BIT_SOURCE_TCYT);
                }
                if (p->getParam(PARAM_TREG_THRESHOLD_REC) <= tnf + ccl5) {
                    entry.setBit(Item::BIT_SOURCE_TREG);
                }
            }
            if (cell.isMeninges()) {
                entry.setBit(Item::BIT_MENINGES);
            }
            // The amount is a double: 0.4 stays readable in _extMtb but sets no bit, while 1.0
            // does.
            if (entry._extMtb >= 1.0) {
                entry.setBit(Item::BIT_EXT_MTB);
            }
        }
    }

    // A dead agent sets no presence or state bit, but keeps its pointer and,
    // for phagocytes, its NFkB and STAT1 bits.
    for (const Mac& mac : _macList) {
        Item* pEntry = placeAgent(mac);
        if (!pEntry) {
            continue;
        }
        Item& entry = *pEntry;
        if (mac.getNFkB()) {
            entry.setBit(Item::BIT_MAC_NFKB);
        }
        if (mac.getStat1()) {
            entry.setBit(Item::BIT_MAC_STAT1);
        }
        // The -1 stands for the remaining states and must not reach setBit, where a negative shift
        // is undefined.
        const int stateBit = mac.getState() == MAC_RESTING     ? Item::BIT_MAC_RESTING
                             : mac.getState() == MAC_INFECTED  ? Item::BIT_MAC_INFECTED
                             : mac.getState() == MAC_CINFECTED ? Item::BIT_MAC_CINFECTED
                             : mac.getState() == MAC_ACTIVE    ? Item::BIT_MAC_ACTIVE
                                                               : -1;
        if (stateBit >= 0) {
            entry.setBit(Item::BIT_MAC);
            entry.setBit(stateBit);
        }
    }
    for (const Mg& mg : _mgList) {
        Item* pEntry = placeAgent(mg);
        if (!pEntry) {
            continue;
        }
        Item& entry = *pEntry;
        if (mg.getNFkB()) {
            entry.setBit(Item::BIT_MG_NFKB);
        }
        if (mg.getStat1()) {
            entry.setBit(Item::BIT_MG_STAT1);
        }
        const int stateBit = mg.getState() == MG_RAMIFIED    ? Item::BIT_MG_RAMIFIED
                             : mg.getState() == MG_RESTING   ? Item::BIT_MG_RESTING
                             : mg.getState() == MG_INFECTED  ? Item::BIT_MG_INFECTED
                             : mg.getState() == MG_CINFECTED ? Item::BIT_MG_CINFECTED
                             : mg.getState() == MG_ACTIVE    ? Item::BIT_MG_ACTIVE
                                                             : -1;
        // Bits of agents sharing a compartment merge, so two microglia in different states would
        // leave both state bits set.
        if (stateBit >= 0) {
            entry.setBit(Item::BIT_MG);
            entry.setBit(stateBit);
        }
    }
    for (const Tgam& tgam : _tgamList) {
        Item* pEntry = placeAgent(tgam);
        if (!pEntry) {
            continue;
        }
        Item& entry = *pEntry;
        // For a cell in another state neither bit is set, although placeAgent has already stored
        // its pointer.
        if (tgam.getState() == TGAM_ACTIVE || tgam.getState() == TGAM_DOWN_REGULATED) {
            entry.setBit(Item::BIT_TGAM);
            entry.setBit(tgam.getState() == TGAM_ACTIVE ? Item::BIT_TGAM_ACTIVE
                                                        : Item::BIT_TGAM_DOWN_REGULATED);
        }
    }
    for (const Tcyt& tcyt : _tcytList) {
        Item* pEntry = placeAgent(tcyt);
        if (!pEntry) {
            continue;
        }
        Item& entry = *pEntry;
        if (tcyt.getState() == TCYT_ACTIVE || tcyt.getState() == TCYT_DOWN_REGULATED) {
            entry.setBit(Item::BIT_TCYT);
            entry.setBit(tcyt.getState() == TCYT_ACTIVE ? Item::BIT_TCYT_ACTIVE
                                                        : Item::BIT_TCYT_DOWN_REGULATED);
        }
    }
    for (const Treg& treg : _tregList) {
        if (Item* pEntry = placeAgent(treg)) {
            pEntry->setBit(Item::BIT_TREG);
        }
    }
}
