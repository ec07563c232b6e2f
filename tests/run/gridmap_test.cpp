/*
 * Checks the one-character symbol of a compartment against a table of contents and expected
 * characters. Each row builds a fresh GridCell, fills in its setting, bacteria, killings and
 * agents, and only then asks for the symbol, so rows can't affect each other. The model parameters
 * have to be loaded first, because the caseation threshold comes from them.
 */
#include "run/gridmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/gridcell.h"
#include "model/macrophage.h"
#include "model/microglia.h"
#include "model/modeltest.h"
#include "model/tgamma.h"

namespace {

// What a compartment holds, as the symbol of each agent in slot order.
struct MapCase {
    const char* name;
    std::vector<char> agents;  // 'r','i','c','a' macrophage; 'R','m' microglia; 'T' Tgam
    double extMtb;
    bool meninges;
    int killings;
    char expected;
};

// Any letter without a case of its own gives an active Tgam, so a new kind needs its case here
// before a row uses it.
std::unique_ptr<Agent> makeAgent(char kind) {
    switch (kind) {
        case 'r':
            return std::make_unique<Mac>(0, 5, 5, MAC_RESTING, 0.0, false, false);
        case 'i':
            return std::make_unique<Mac>(0, 5, 5, MAC_INFECTED, 1.0, false, false);
        case 'c':
            return std::make_unique<Mac>(0, 5, 5, MAC_CINFECTED, 12.0, false, false);
        case 'a':
            return std::make_unique<Mac>(0, 5, 5, MAC_ACTIVE, 0.0, true, true);
        case 'R':
            return std::make_unique<Mg>(0, 5, 5, MG_RAMIFIED, 0.0, false, false);
        case 'm':
            return std::make_unique<Mg>(0, 5, 5, MG_RESTING, 0.0, false, false);
        default:
            return std::make_unique<Tgam>(0, 5, 5, TGAM_ACTIVE);
    }
}

}  // namespace

TEST(GridMapTest, SymbolShowsTheMostTellingContent) {
    ASSERT_EQ(modeltest::loadParams(), "");  // caseation after 10 killings
    // Several rows sit on either side of a boundary: 0.5 bacteria still shows '.' while 3.0 shows
    // 'x', and 9 killings leave 'r' while 10 give '#' even with 2.0 bacteria present.
    const MapCase cases[] = {
        {"empty", {}, 0.0, false, 0, '.'},
        {"empty meninges", {}, 0.0, true, 0, '~'},
        {"bacteria only", {}, 3.0, false, 0, 'x'},
        {"less than one bacterium", {}, 0.5, false, 0, '.'},
        {"resting macrophage in meninges", {'r'}, 0.0, true, 0, 'r'},
        {"ramified microglia", {'R'}, 0.0, false, 0, 'm'},
        {"resting microglia with bacteria", {'m'}, 5.0, false, 0, 'm'},
        {"T cell beside resting macrophage", {'r', 'T'}, 0.0, false, 0, 'T'},
        {"T cell beside active macrophage", {'T', 'a'}, 0.0, false, 0, 'a'},
        {"T cell beside infected macrophage", {'T', 'i'}, 0.0, false, 0, 'i'},
        {"chronically infected macrophage", {'c', 'T'}, 0.0, false, 0, 'c'},
        {"killings short of caseation", {'r'}, 0.0, false, 9, 'r'},
        {"caseated", {}, 2.0, false, 10, '#'},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        GridCell cell;
        cell.setMeninges(c.meninges);
        cell.setExtMtb(c.extMtb);
        for (int k = 0; k < c.killings; k++) {
            cell.incNrKillings();
        }
        std::vector<std::unique_ptr<Agent>> agents;
        for (char kind : c.agents) {
            // The vector owns the agents and the cell gets plain pointers; growing the vector
            // moves the unique_ptrs, not the agents, so earlier pointers stay valid.
            agents.push_back(makeAgent(kind));
            ASSERT_TRUE(cell.addAgent(agents.back().get()));
        }
        EXPECT_EQ(GridMap::symbol(cell), c.expected);
    }
}
