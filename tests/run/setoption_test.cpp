// granuloma-run --set: parameter overrides on the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "run/runnerfixture.h"
#include "testtext.h"

using namespace runnertest;
using testtext::lines;

namespace {

// The fixture with pieces of text replaced, written into dir.
fs::path editedParams(const fs::path& dir, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = readFile(kParams);
    for (const auto& [from, to] : edits) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << "fixture has no '" << from << "'";
        if (at != std::string::npos) {
            text.replace(at, from.size(), to);
        }
    }
    const fs::path path = dir / name;
    std::ofstream(path) << text;
    return path;
}

// The base file derives the CCL2 weight, so that overriding the secretion
// rate also shows that derived values are recomputed.
const std::pair<std::string, std::string> kDeriveCCL2 = {R"(effectRecCCL2="0.125" )", ""};
const std::vector<std::pair<std::string, std::string>> kValueEdits = {
    {R"(dCCL2="32")", R"(dCCL2="8")"}, {R"(<Tcell probRec="0.1")", R"(<Tcell probRec="0.9")"}};
const std::string kOverrides = " --set Mac.dCCL2=8 --set Tcell.probRec=0.9";

}  // namespace

TEST(SetOptionTest, ChecksMessagesAndStatus) {
    const std::vector<OptionCase> cases = {
        {"accepted", "--set Tcell.probRec=0.02 --set Mac.maxAge=7200", 0, ""},
        {"out of range", "--set Tcell.probRec=2", 1,
         "Value of attribute 'Tcell/@probRec' must be in the range [0,1]\n"},
        {"not a number", "--set Tcell.probRec=abc", 1,
         "Value of attribute 'Tcell/@probRec' must be a double\n"},
        {"negative integer", "--set Mac.maxAge=-1", 1,
         "Value of attribute 'Mac/@maxAge' must be a positive integer\n"},
        {"not an integer", "--set Mac.maxAge=many", 1,
         "Value of attribute 'Mac/@maxAge' must be an integer\n"},
        {"bonus factor below 1", "--set Mac.movementBonusFactor=0.5", 1,
         "The macrophage movement bonus factor of 0.5 is < 1.0.\n"},
        {"unknown name", "--set Tcell.probRecc=0.1", 1, "Unknown parameter 'Tcell.probRecc'\n"},
        {"positions", "--set Init.Mac=50", 1,
         "The positions 'Init.Mac' can only be given in a parameter file.\n"},
        {"no value", "--set Tcell.probRec", 1,
         "Expected GROUP.attribute=VALUE after --set, not 'Tcell.probRec'\n"},
        {"every fault is reported", "--set Tcell.probRec=2 --set Mac.maxAge=-1", 1,
         "Value of attribute 'Tcell/@probRec' must be in the range [0,1]\n"
         "Value of attribute 'Mac/@maxAge' must be a positive integer\n"},
        {"option without argument", "--set", 1, "*"},
    };
    expectOptionCases(kParams + " -s 1 -t 2", cases);
}

// The same run three ways, each with its own output directory under dir: the
// file with the values edited in, the base file with the same values as
// overrides, and the base file alone. Returns the three statistics files.
std::vector<std::string> runThreeWays(const fs::path& dir, const std::string& args,
                                      const std::string& csv) {
    const fs::path base = editedParams(dir, "base.xml", {kDeriveCCL2});
    std::vector<std::pair<std::string, std::string>> edits = kValueEdits;
    edits.push_back(kDeriveCCL2);
    const fs::path edited = editedParams(dir, "edited.xml", edits);
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"file", edited.string()},
        {"set", base.string() + kOverrides},
        {"base", base.string()},
    };
    std::vector<std::string> result;
    for (const auto& [name, params] : runs) {
        fs::create_directories(dir / name);
        const Result r = runRunner(params + " " + args + " -o " + (dir / name).string());
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        result.push_back(readFile(dir / name / csv));
    }
    return result;
}

// An override gives the run of a parameter file with that value written in
// it, bit for bit, and not the run of the file without it.
TEST(SetOptionTest, OverrideGivesTheRunOfTheEditedFile) {
    const std::vector<std::string> csv = runThreeWays(
        freshDir("set_same"), "-s 4 -t 300 --csv-interval 1 --test1 m,1,20", "seed4.csv");
    // Header and one row for each of the 300 steps.
    EXPECT_EQ(lines(csv[0]).size(), 301u);
    EXPECT_EQ(csv[1], csv[0]);
    EXPECT_NE(csv[2], csv[0]);
}

// A loaded state keeps its model; the override changes the parameters it
// continues with, as a parameter file with that value would.
TEST(SetOptionTest, AppliesToTheParametersOfALoadedState) {
    const fs::path dir = freshDir("set_state");
    const fs::path base = editedParams(dir, "start.xml", {kDeriveCCL2});
    fs::create_directories(dir / "start");
    ASSERT_EQ(runRunner(base.string() + " -s 6 -t 150 --state-interval 150 -o " +
                        (dir / "start").string())
                  .status,
              0);
    const fs::path state = dir / "start" / "001d01h00m.state";
    ASSERT_TRUE(fs::exists(state));

    const std::vector<std::string> csv =
        runThreeWays(dir, "-t 400 --csv-interval 1 -l " + state.string(), "seed6.csv");
    const std::vector<std::string> rows = lines(csv[0]);
    ASSERT_EQ(rows.size(), 251u);  // header and steps 151 to 400
    EXPECT_EQ(rows[1].substr(0, 4), "151,");
    EXPECT_EQ(csv[1], csv[0]);
    EXPECT_NE(csv[2], csv[0]);
}
