#include "model/grstateformat.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/grsimulation.h"
#include "model/rand.h"
#include "model/serialization.h"
#include "params/params.h"

namespace {

// Stamp of the saved-state format, read and not compared.
const char* const kFormatStamp = "12022010";

}  // namespace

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

void GrStateFormat::write(const GrSimulation& sim, std::ostream& out) {
    Serialization::writeHeader(out, GrSimulation::_ClassName);
    out << kFormatStamp << '\n';
    out << sim._time << '\n';
    Serialization::writeReal(out, sim._areaThreshold);
    out << '\n';
    Serialization::writeReal(out, sim._cellDensityThreshold);
    out << '\n';
    out << sim._pDiffusion->getMethod() << '\n';
    sim.getGrid().serialize(out);
    writeAgents(out, sim._macList);
    writeAgents(out, sim._mgList);
    writeAgents(out, sim._tgamList);
    writeAgents(out, sim._tcytList);
    writeAgents(out, sim._tregList);
    sim._stats.serialize(out);
    g_Rand.serialize(out);
    Serialization::writeFooter(out, GrSimulation::_ClassName);
    writeResume(sim, out);
    out.flush();
}

template <typename T>
bool readAgents(std::istream& in, std::list<T>& list, GrGrid& grid, const char* kind) {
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

bool GrStateFormat::readState(GrSimulation& sim, std::istream& in, Rand* pRand) {
    if (!Serialization::readHeader(in, GrSimulation::_ClassName)) {
        return false;
    }
    // The format stamp is read and not compared.
    Serialization::readToken(in);
    int method = -1;
    in >> sim._time >> sim._areaThreshold >> sim._cellDensityThreshold >> method;
    if (in && (method < DIFF_FTCS || method > DIFF_FTCS_SWAP)) {
        reportFault("unknown diffusion method " + std::to_string(method) + ".");
        return false;
    }
    if (in) {
        if (const char* refusal = GrDiffusion::unsupportedText(DiffusionMethod(method))) {
            reportFault("diffusion method " + std::to_string(method) + " cannot run: " + refusal);
            return false;
        }
    }
    // A run goes on from the saved time up to the last step a run can reach.
    if (in && !Serialization::checkRange(GrSimulation::_ClassName, "_time", sim._time, 0,
                                         Params::_MAX_TIME)) {
        return false;
    }
    if (in && !(std::isfinite(sim._areaThreshold) && std::isfinite(sim._cellDensityThreshold))) {
        reportFault("a threshold is not finite (" + std::to_string(sim._areaThreshold) + ", " +
                    std::to_string(sim._cellDensityThreshold) + ").");
        return false;
    }
    if (in) {
        sim.setDiffusionMethod(static_cast<DiffusionMethod>(method));
    }
    // A value that does not parse stops the stream; the next frame check
    // reports it.
    GrGrid& grid = sim.getGrid();
    return grid.deserialize(in) && readAgents(in, sim._macList, grid, "macrophage") &&
           readAgents(in, sim._mgList, grid, "microglial") &&
           readAgents(in, sim._tgamList, grid, "Tgam") &&
           readAgents(in, sim._tcytList, grid, "Tcyt") &&
           readAgents(in, sim._tregList, grid, "Treg") && sim._stats.deserialize(in) &&
           statisticsAgree(sim) && pRand->deserialize(in) &&
           Serialization::readFooter(in, GrSimulation::_ClassName);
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
bool GrStateFormat::statisticsAgree(const GrSimulation& sim) {
    const GrStat& s = sim._stats;
    struct Count {
        const char* what;
        int saved;
        int counted;
    };
    const Count counts[] = {
        {"resting macrophages", s.getNrMacResting(), countInState(sim._macList, MAC_RESTING)},
        {"infected macrophages", s.getNrMacInfected(), countInState(sim._macList, MAC_INFECTED)},
        {"chronically infected macrophages", s.getNrMacCInfected(),
         countInState(sim._macList, MAC_CINFECTED)},
        {"active macrophages", s.getNrMacActive(), countInState(sim._macList, MAC_ACTIVE)},
        {"ramified microglial cells", s.getNrMgRamified(), countInState(sim._mgList, MG_RAMIFIED)},
        {"resting microglial cells", s.getNrMgResting(), countInState(sim._mgList, MG_RESTING)},
        {"infected microglial cells", s.getNrMgInfected(), countInState(sim._mgList, MG_INFECTED)},
        {"chronically infected microglial cells", s.getNrMgCInfected(),
         countInState(sim._mgList, MG_CINFECTED)},
        {"active microglial cells", s.getNrMgActive(), countInState(sim._mgList, MG_ACTIVE)},
        {"active Tgam cells", s.getNrTgamActive(), countInState(sim._tgamList, TGAM_ACTIVE)},
        {"down-regulated Tgam cells", s.getNrTgamDownRegulated(),
         countInState(sim._tgamList, TGAM_DOWN_REGULATED)},
        {"active Tcyt cells", s.getNrTcytActive(), countInState(sim._tcytList, TCYT_ACTIVE)},
        {"down-regulated Tcyt cells", s.getNrTcytDownRegulated(),
         countInState(sim._tcytList, TCYT_DOWN_REGULATED)},
        {"resting Treg cells", s.getNrTregResting(), countInState(sim._tregList, TREG_RESTING)},
    };
    for (const Count& count : counts) {
        if (count.saved != count.counted) {
            reportFault("the statistics count " + std::to_string(count.saved) + " " + count.what +
                        ", the file holds " + std::to_string(count.counted) + ".");
            return false;
        }
    }

    const GrGrid& grid = sim.getGrid();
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
    for (const Mac& mac : sim._macList) {
        intMtb += mac.isDead() ? 0.0 : mac.getIntMtb();
    }
    for (const Mg& mg : sim._mgList) {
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
void GrStateFormat::writeResume(const GrSimulation& sim, std::ostream& out) {
    std::unordered_map<const Agent*, std::pair<int, long>> index;
    auto number = [&index](const auto& list, AgentType kind) {
        long i = 0;
        for (const auto& agent : list) {
            index[&agent] = {kind, i++};
        }
    };
    number(sim._macList, MAC);
    number(sim._mgList, MG);
    number(sim._tgamList, TGAM);
    number(sim._tcytList, TCYT);
    number(sim._tregList, TREG);

    // Compartments whose slots loading would not refill as they are: two
    // agents, or one agent in slot 1.
    std::vector<const GridCell*> shared;
    const GrGrid& grid = sim.getGrid();
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            const GridCell& cell = grid.getCell(row, col);
            if (cell.getAgent(1)) {
                shared.push_back(&cell);
            }
        }
    }

    Serialization::writeHeader(out, GrSimulation::_ResumeClassName);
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
        const TTest* pTest = sim._pTTest[slot].get();
        out << (pTest ? pTest->getMethod() : OUTCOME_NONE);
        writeWindow(out, pTest ? pTest->getStatPrevious() : OnlineStat());
        writeWindow(out, pTest ? pTest->getStatCurrent() : OnlineStat());
        out << '\n';
    }
    Serialization::writeFooter(out, GrSimulation::_ResumeClassName);
}

bool GrStateFormat::readResume(GrSimulation& sim, std::istream& in, TestWindows windows[2]) {
    in >> std::ws;
    if (in.peek() == std::char_traits<char>::eof()) {
        return true;  // a file without the extension
    }
    if (!Serialization::readHeader(in, GrSimulation::_ResumeClassName)) {
        return false;
    }

    AgentIndex agents;
    agents.add(sim._macList, MAC);
    agents.add(sim._mgList, MG);
    agents.add(sim._tgamList, TGAM);
    agents.add(sim._tcytList, TCYT);
    agents.add(sim._tregList, TREG);

    long count = -1;
    if (!(in >> count) || count < 0 || count > NROWS * NCOLS) {
        reportFault("the number of compartments with a saved slot layout is out of range.");
        return false;
    }
    GrGrid& grid = sim.getGrid();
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
    return Serialization::readFooter(in, GrSimulation::_ResumeClassName) && nothingFollows(in);
}

// The resume record is the last: text after it is no part of a state.
bool GrStateFormat::nothingFollows(std::istream& in) {
    in >> std::ws;
    if (in.peek() == std::char_traits<char>::eof()) {
        return true;
    }
    reportFault("text after the last record, '" +
                Serialization::excerpt(Serialization::readToken(in)) + "'.");
    return false;
}

bool GrStateFormat::read(GrSimulation& sim, std::istream& in) {
    auto pFresh = std::make_unique<GrSimulation>();
    Rand rand(0);
    TestWindows windows[2];
    if (!readState(*pFresh, in, &rand) || !readResume(*pFresh, in, windows)) {
        return false;
    }
    adopt(sim, *pFresh, rand, windows);
    return true;
}

// Takes over a completely read state. Lists and grids are swapped, not
// copied, so that every compartment slot and every source or caseation entry
// keeps pointing at the same agent and compartment.
void GrStateFormat::adopt(GrSimulation& sim, GrSimulation& fresh, const Rand& rand,
                          const TestWindows windows[2]) {
    sim._areaThreshold = fresh._areaThreshold;
    sim._cellDensityThreshold = fresh._cellDensityThreshold;
    sim.setDiffusionMethod(fresh.getDiffusionMethod());
    sim.takeTissue(fresh);
    g_Rand = rand;

    // Windows go only to a test of the method they were saved from.
    for (int slot = 0; slot < 2; slot++) {
        TTest* pTest = sim._pTTest[slot].get();
        if (pTest && pTest->getMethod() == windows[slot].method) {
            pTest->setStatPrevious(windows[slot].previous);
            pTest->setStatCurrent(windows[slot].current);
        }
    }
}
