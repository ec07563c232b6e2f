#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/agentdoubles.h"
#include "model/grgrid.h"
#include "model/grstat.h"
#include "model/macrophage.h"
#include "model/microglia.h"
#include "model/modeltest.h"
#include "model/rand.h"

// The two phagocyte kinds as type parameters of the tests that both must pass:
// their class, states, parameter element and statistics counters.
namespace modeltest {

// The n-th line (0 = the header) of a statistics record. Microglial apoptosis
// counters have no reader of their own; in the record they follow the 30
// agent counts, the 9 totals, the Fas/FasL count and the 4 macrophage
// apoptosis counters: total at 45, then resting, infected or chronically
// infected, active and ramified at 46 to 49.
inline int statRecordLine(const GrStat& stats, int n) {
    std::ostringstream out;
    stats.serialize(out);
    std::istringstream in(out.str());
    std::string line;
    for (int i = 0; i <= n; i++) {
        std::getline(in, line);
    }
    return std::stoi(line);
}

struct MacKind {
    using Cell = Mac;
    using State = MacState;
    static constexpr const char* ELEMENT = "Mac";
    static constexpr State DEAD = MAC_DEAD;
    static constexpr State RESTING = MAC_RESTING;
    static constexpr State INFECTED = MAC_INFECTED;
    static constexpr State CINFECTED = MAC_CINFECTED;
    static constexpr State ACTIVE = MAC_ACTIVE;
    static constexpr ParamIntType MAX_AGE = PARAM_MAC_MAX_AGE;
    static constexpr ParamIntType MAX_AGE_ACT = PARAM_MAC_MAX_AGE_ACT;
    static constexpr ParamDoubleType D_CCL2 = PARAM_MAC_D_CCL2;
    static constexpr ParamDoubleType D_TNF = PARAM_MAC_D_TNF;

    static int restingActivations(const GrStat& s) { return s.getNrMrActivationTNF(); }
    static int infectedActivations(const GrStat& s) { return s.getNrMiActivationTNF(); }
    static int apoptosesTNF(const GrStat& s) { return s.getNrMacApoptosisTNF(); }
    // Apoptoses counted under any state.
    static int apoptosesByState(const GrStat& s) {
        return s.getNrMrApoptosisTNF() + s.getNrMiMciApoptosisTNF() + s.getNrMaApoptosisTNF();
    }
};

struct MgKind {
    using Cell = Mg;
    using State = MgState;
    static constexpr const char* ELEMENT = "Mg";
    static constexpr State DEAD = MG_DEAD;
    static constexpr State RESTING = MG_RESTING;
    static constexpr State INFECTED = MG_INFECTED;
    static constexpr State CINFECTED = MG_CINFECTED;
    static constexpr State ACTIVE = MG_ACTIVE;
    static constexpr ParamIntType MAX_AGE = PARAM_MG_MAX_AGE;
    static constexpr ParamIntType MAX_AGE_ACT = PARAM_MG_MAX_AGE_ACT;
    static constexpr ParamDoubleType D_CCL2 = PARAM_MG_D_CCL2;
    static constexpr ParamDoubleType D_TNF = PARAM_MG_D_TNF;

    static int restingActivations(const GrStat& s) { return s.getNrMgrActivationTNF(); }
    static int infectedActivations(const GrStat& s) { return s.getNrMgiActivationTNF(); }
    static int apoptosesTNF(const GrStat& s) { return s.getNrMgApoptosisTNF(); }
    static int apoptosesByState(const GrStat& s) {
        return statRecordLine(s, 46) + statRecordLine(s, 47) + statRecordLine(s, 48) +
               statRecordLine(s, 49);
    }
};

// A grid, statistics, and agents that stay where they were placed. Parameters
// come from the complete fixture file with the given changes.
class PhagocyteFixture {
public:
    PhagocyteFixture() : _pGrid(std::make_unique<GrGrid>()) {}

    GrGrid& grid() { return *_pGrid; }
    GridCell& cell(int row, int col) { return _pGrid->getCell(row, col); }

    template <typename Cell, typename State>
    Cell& place(State state, int row, int col, double intMtb = 0.0, int birthTime = 0,
                bool NFkB = false, bool stat1 = false) {
        auto pCell = std::make_unique<Cell>(birthTime, row, col, state, intMtb, NFkB, stat1);
        Cell& result = *pCell;
        EXPECT_TRUE(cell(row, col).addAgent(pCell.get()));
        _agents.push_back(std::move(pCell));
        return result;
    }

    TcellDouble& placeTgam(int row, int col, TgamState state = TGAM_ACTIVE) {
        auto pCell = std::make_unique<TcellDouble>(TGAM, 0, row, col, state);
        TcellDouble& result = *pCell;
        EXPECT_TRUE(cell(row, col).addAgent(pCell.get()));
        _agents.push_back(std::move(pCell));
        return result;
    }

protected:
    std::unique_ptr<GrGrid> _pGrid;
    std::vector<std::unique_ptr<Agent>> _agents;
    GrStat _stats;
};

// A record spoilt by replacing one piece of its text, and the error it must
// cause: the first line on standard error and the number of lines.
struct BadRecord {
    const char* name;
    std::string from;
    std::string to;
    std::string error;
    int lines;
};

// Reads the spoilt record into a fresh Cell: the read must fail with the error.
template <typename Cell>
void expectRefused(const std::string& record, const BadRecord& bad) {
    SCOPED_TRACE(bad.name);
    std::string text = record;
    const std::size_t at = text.find(bad.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, bad.from.size(), bad.to);
    Cell cell;
    std::istringstream in(text);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(cell.deserialize(in));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.substr(0, errors.find('\n')), bad.error);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), bad.lines);
}

// A reference source that has made the given numbers of real draws.
inline Rand advanced(uint32_t seed, int reals) {
    Rand reference(seed);
    for (int i = 0; i < reals; i++) {
        reference.getReal();
    }
    return reference;
}

// Checks that g_Rand, seeded with seed, has made exactly `reals` real draws
// and no integer draw.
inline ::testing::AssertionResult madeRealDraws(uint32_t seed, int reals) {
    Rand reference = advanced(seed, reals);
    return sameNextDraws(reference);
}

// The TNF amount at which the receptor occupancy x / (GR.KD1 * 4.816e12 + x)
// is exactly 0.5: the constant itself (GR.KD1 = 1.9e-11 in the fixture file).
inline double halfOccupancyTNF() {
    return 1.9e-11 * 4.816e12;
}

}  // namespace modeltest
