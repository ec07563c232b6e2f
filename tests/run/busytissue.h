#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "model/grsimulation.h"
#include "model/modeltest.h"
#include "model/rand.h"
#include "model/recruitmentprob.h"

// A tissue of tests/data/complete.xml that within 100 steps holds every kind
// of agent, every flag, caseum, killings and bacteria: T cells are recruited
// from the start at any signal, any TNF switches NFkB on and any Tgam nearby
// STAT1, active macrophages die after 20 steps (a killing each) and two
// killings caseate a compartment, resting cells take up no bacteria and
// bacteria grow fast.
namespace busytissue {

inline const std::vector<modeltest::ParamChange> kChanges = {
    {"Tcell", "timeRecEnabled", "0"},
    {"Tgam", "thresholdRec", "0"},
    {"Tcyt", "thresholdRec", "0"},
    {"Treg", "thresholdRec", "0"},
    {"GR", "nrKillingsCaseation", "2"},
    {"Mac", "kNFkB", "1e6"},
    {"Mg", "kNFkB", "1e6"},
    {"Mac", "probStat1Tgam", "1"},
    {"Mtb", "growthRateExtMtb", "0.05"},
    {"Mtb", "growthRateIntMtb", "0.05"},
    {"Mac", "nrExtMtbUptakeRest", "0"},
    {"Mg", "nrExtMtbUptakeRest", "0"},
    {"Mac", "maxAgeAct", "20"},
};

// The same changes as options of the programs: --set GROUP.attribute=VALUE.
inline std::string setOptions() {
    std::string options;
    for (const modeltest::ParamChange& change : kChanges) {
        options += " --set " + change.element + "." + change.attribute + "=" + change.value;
    }
    return options;
}

// Loads the parameters and runs the model from the seed; after each of the
// given steps (ascending) its state is written to the file of the same index
// in paths. Returns an empty text or what went wrong.
inline std::string writeStates(const std::vector<int>& steps, const std::vector<std::string>& paths,
                               uint32_t seed = 3) {
    const std::string loaded = modeltest::loadParams(kChanges);
    if (!loaded.empty()) {
        return loaded;
    }
    g_Rand.setSeed(seed);
    RecruitmentProb recruitment;
    GrSimulation sim;
    sim.setDiffusionMethod(DIFF_FTCS_SWAP);
    sim.setRecruitment(&recruitment);
    sim.init();
    for (std::size_t i = 0; i < steps.size(); i++) {
        while (sim.getTime() < steps[i]) {
            sim.solve();
        }
        std::ofstream out(paths[i]);
        sim.serialize(out);
        if (!out) {
            return "cannot write " + paths[i];
        }
    }
    return "";
}

}  // namespace busytissue
