#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/grsimulation.h"
#include "model/modeltest.h"
#include "run/simulation.h"

// Helpers of the drawing tests: an empty tissue (no agents, sources, meninges
// or bacteria) whose compartments a test fills by hand, then shows.
namespace visfixture {

// The complete fixture file without initial cells, sources and ramified
// microglia.
inline std::string loadEmptyParams() {
    return modeltest::loadParams(
        {{"GR", "nrSources", "0"}, {"Mac", "initNumber", "0"}, {"Mg", "initNumber", "0"}},
        {{"<Mac row=\"50\" col=\"50\"/>", ""},
         {"<Mg row=\"48\" col=\"49\"/>", ""},
         {"<Mtb row=\"51\" col=\"52\"/>", ""},
         {"<Mac row=\"49\" col=\"51\"/>", ""}});
}

// The working model of the simulation emptied: no meninges, and the
// meningeal macrophages that every new model has are killed and removed by
// one step.
inline GrSimulation& emptyModel(Simulation& sim) {
    GrSimulation& model = sim.getSimulation();
    model.setDiffusionMethod(DIFF_FTCS_SWAP);
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            GridCell& cell = model.getGrid().getCell(row, col);
            cell.setMeninges(false);
            for (int slot = 0; slot < 2; slot++) {
                if (Agent* pAgent = cell.getAgent(slot)) {
                    pAgent->kill();
                }
            }
        }
    }
    model.solve();
    EXPECT_TRUE(model.getMacList().empty() && model.getMgList().empty());
    return model;
}

inline void setTnf(GrSimulation& model, int row, int col, double value) {
    model.getGrid().tnf(row + 1, col + 1) = value;
}

inline void setCcl2(GrSimulation& model, int row, int col, double value) {
    model.getGrid().ccl2(row + 1, col + 1) = value;
}

// Copies the working model into the visible copy, as a step does.
inline void show(Simulation& sim) {
    sim.lock();
    sim.update();
    sim.unlock();
}

class EmptyTissueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(loadEmptyParams(), "");
        g_Rand.setSeed(5);
    }
};

}  // namespace visfixture
