/*
 * Checks the Params singleton: its defaults, its description tables and the values read from a
 * file. All tests share the one instance and its values persist between them, so a test that reads
 * values first calls setDefaults or loads a file. The enumeration values index the tables and
 * select the values in getParam, which is why the loops cast a running int to the enumeration
 * type.
 */
#include "params/params.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "paramfixture.h"

using namespace paramtest;

TEST(ParamsTest, OneInstance) {
    EXPECT_EQ(Params::getInstance(), Params::getInstance());
}

// Resets first, since an earlier test may have loaded a file. A default does not count as given,
// even where it is not zero.
TEST(ParamsTest, DefaultsBeforeAnyFile) {
    Params* p = Params::getInstance();
    p->setDefaults();
    for (int i = 0; i < PARAM_DOUBLE_COUNT; i++) {
        const auto param = static_cast<ParamDoubleType>(i);
        double expected = 0.0;
        if (param == PARAM_GR_EFFECT_REC_TNF || param == PARAM_MAC_MOVEMENT_BONUS_FACTOR ||
            param == PARAM_MG_MOVEMENT_BONUS_FACTOR || param == PARAM_TCELL_MOVEMENT_BONUS_FACTOR) {
            expected = 1.0;
        }
        // Exact comparison is fine here, as 0.0 and 1.0 have exact representations.
        EXPECT_EQ(p->getParam(param), expected) << Params::_nodeRealInfo[i]._name;
        EXPECT_FALSE(p->isGiven(param));
    }
    for (int i = 0; i < PARAM_INT_COUNT; i++) {
        EXPECT_EQ(p->getParam(static_cast<ParamIntType>(i)), 0);
        EXPECT_FALSE(p->isGiven(static_cast<ParamIntType>(i)));
    }
    // One position, (50, 50). The outer parentheses are needed because braces do not shield commas
    // from the macro.
    EXPECT_EQ(p->getParam(PARAM_INIT_MAC), (ParamPosSequence{{50, 50}}));
    EXPECT_TRUE(p->getParam(PARAM_INIT_MG).empty());
    EXPECT_TRUE(p->getParam(PARAM_INIT_MTB).empty());
}

// The tables are read by enumeration value everywhere: pin the rows that
// other code depends on and the counts of checks and defaults.
TEST(ParamsTest, TablesFollowTheEnumerations) {
    struct Row {
        ParamDoubleType param;
        ParamNodeType node;
        const char* name;
        const char* unit;
    };
    const Row rows[] = {
        {PARAM_GR_DIFFUSIVITY_TNF, PARAM_GR, "diffusivityTNF", "cm^2/s"},
        {PARAM_TGAM_D_TNF, PARAM_TGAM, "dTNF", "#molecules/6s"},
        {PARAM_TCYT_D_TNF, PARAM_TCYT, "dTNF", "#molecules/6s"},
        {PARAM_GR_KD1, PARAM_GR, "KD1", "M"},
        {PARAM_MAC_K_NFKB_MOLECULAR, PARAM_MAC, "kNFkB_Molecular", "1/s"},
        {PARAM_MG_THRESHOLD_PROLIFERATION, PARAM_MG, "thresholdProliferation", ""},
        {PARAM_TGAM_PROB_APOPTOSIS_FASFASL, PARAM_TGAM, "probApoptosisFasFasL", ""},
        {PARAM_MTB_GROWTH_EXT_MTB_BOUND, PARAM_MTB, "growthExtMtbBound", "#bacteria"},
    };
    for (const Row& row : rows) {
        const ParamRealInfo& info = Params::_nodeRealInfo[row.param];
        EXPECT_EQ(info._node, row.node) << row.name;
        EXPECT_STREQ(info._name, row.name);
        EXPECT_STREQ(info._unit, row.unit);
    }
    EXPECT_STREQ(Params::_nodeIntInfo[PARAM_TCYT_MAX_TIME_REG]._name, "maxTimeReg");
    EXPECT_EQ(Params::_nodeIntInfo[PARAM_TCYT_MAX_TIME_REG]._node, PARAM_TCYT);
    EXPECT_STREQ(Params::_nodeIntInfo[PARAM_GR_NR_SOURCES]._name, "nrSources");

    // Every "prob" parameter is checked for [0,1] except the two kill probabilities.
    std::set<std::string> unchecked;
    int defaults = 0;
    for (const ParamRealInfo& info : Params::_nodeRealInfo) {
        // Joined as "Group.attribute", so ".prob" finds attributes that begin with "prob", such as
        // "Mac.probKillExtMtbRest".
        const std::string name =
            std::string(Params::_nodeInfo[info._node]._name) + "." + info._name;
        if (name.find(".prob") != std::string::npos && !info._checkUnitRange) {
            unchecked.insert(name);
        }
        // The converse: a real parameter with another name must not be limited to [0,1].
        if (name.find(".prob") == std::string::npos) {
            EXPECT_FALSE(info._checkUnitRange) << name;
        }
        // The flag adds 1 when true, so this counts the real parameters marked as having a
        // default.
        defaults += info._hasDefault;
    }
    // Comparing names instead of a count makes a failure show which parameter gained or lost its
    // check.
    EXPECT_EQ(unchecked,
              (std::set<std::string>{"Mac.probKillExtMtbRest", "Mg.probKillExtMtbRest"}));
    EXPECT_EQ(defaults, 7);
    for (const ParamIntInfo& info : Params::_nodeIntInfo) {
        EXPECT_FALSE(info._hasDefault);
        EXPECT_TRUE(info._checkNonNegative);
    }
}

TEST(ParamsTest, SameAttributeInDifferentGroupsIsIndependent) {
    std::string text = readFile(completePath());
    // The searched text is 8 characters long and only its digit changes. The value 1 singles out
    // Mg, as the other three groups checked below have 2. If the text were absent, replace would
    // throw.
    text.replace(text.find(R"(dTNF="1")"), 8, R"(dTNF="7")");  // Mg.dTNF
    TempFile file(text);
    std::vector<std::string> errors;
    ASSERT_TRUE(loadCapturing(file.path(), &errors));
    Params* p = Params::getInstance();
    EXPECT_EQ(p->getParam(PARAM_MAC_D_TNF), 2.0);
    EXPECT_EQ(p->getParam(PARAM_MG_D_TNF), 7.0);
    EXPECT_EQ(p->getParam(PARAM_TGAM_D_TNF), 2.0);
    EXPECT_EQ(p->getParam(PARAM_TCYT_D_TNF), 2.0);
}

// Loads the complete file first so that there are values and given-bits to clear. Both must go,
// and the initial macrophage positions must return to their default.
TEST(ParamsTest, SetDefaultsClearsAFile) {
    std::vector<std::string> errors;
    ASSERT_TRUE(loadCapturing(completePath(), &errors));
    Params* p = Params::getInstance();
    p->setDefaults();
    EXPECT_EQ(p->getParam(PARAM_GR_KD1), 0.0);
    EXPECT_FALSE(p->isGiven(PARAM_GR_KD1));
    EXPECT_EQ(p->getParam(PARAM_INIT_MAC), (ParamPosSequence{{50, 50}}));
}
