// granuloma-export as a user runs it: the real binary, its messages, its
// tables and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/busytissue.h"
#include "run/runnerfixture.h"
#include "testtext.h"

using namespace runnertest;

namespace {

// Runs the exporter binary on saved tissue states and checks its exit status, its two output
// streams and the tables it writes. The fixture gives each test a fresh directory holding two
// states. Both tests join those paths and the override options into one argument string, run it
// through the helper and examine the result. The first walks a table of refused command lines, the
// second takes the help text, then the export of a single state and of the directory of states.
Result runExporter(const std::string& args) {
    return runProgram(GR_EXPORTER, args);
}

class GranulomaExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = freshDir("exporter");
        _states = _dir / "states";
        fs::create_directories(_states);
        // The name is the simulated time at 10 minutes a step: step 100 is 1000 minutes, 16h40m,
        // and step 40 is 400 minutes, 6h40m.
        _state = _states / "000d16h40m.state";
        // An empty string means both files were written. A fatal failure here makes GoogleTest
        // skip the test body, so no test runs without its states.
        ASSERT_EQ(busytissue::writeStates(
                      {40, 100}, {(_states / "000d06h40m.state").string(), _state.string()}),
                  "");
    }
    void TearDown() override { fs::remove_all(_dir); }

    fs::path _dir;
    fs::path _states;
    fs::path _state;
};

}  // namespace

TEST_F(GranulomaExportTest, RefusedCommandLinesAndFiles) {
    // A regular file where a directory is asked for, and a table's name
    // taken by a directory.
    std::ofstream(_dir / "file") << "x";
    const fs::path blocked = _dir / "blocked";
    // Opening a directory for writing fails for root too, which a read-only file would not ensure.
    fs::create_directories(blocked / "compartments.csv");
    // The states were written under these overrides, so a case meant to get past loading must
    // carry them.
    const std::string sets = busytissue::setOptions();
    const std::string state = _state.string();
    const std::string out = " --out " + (_dir / "out").string();
    const std::string missingInput =
        "A parameter file and a state file or directory are needed (granuloma-export --help).\n";

    struct Case {
        const char* name;
        std::string args;
        std::string err;  // what standard error holds
        bool whole;       // err is all of it, not a part
    };
    const std::vector<Case> cases = {
        {"no arguments", "", missingInput, true},
        {"no state", kParams + out, missingInput, true},
        {"no output directory", kParams + " " + state + sets,
         "The output directory is missing: --out DIRECTORY.\n", true},
        {"unknown option", kParams + " " + state + sets + out + " --days 3", "days", false},
        {"three files", kParams + " " + state + " " + state + sets + out, "", false},
        {"refused parameter file", "/nonexistent.xml " + state + sets + out, "", false},
        {"refused override", kParams + " " + state + sets + " --set Mac.nope=1" + out, "nope",
         false},
        {"missing state", kParams + " /nonexistent.state" + sets + out,
         "Failed to open file '/nonexistent.state'.\n", true},
        // Caseation differs under the file's own parameters: the reader refuses.
        {"parameters other than the run's", kParams + " " + state + out,
         "Error deserializing GrSimulation", false},
        {"parameters other than the run's, last line", kParams + " " + state + out,
         "\nThe saved state '" + state + "' could not be loaded.\n", false},
        {"output directory under a file",
         kParams + " " + state + sets + " --out " + (_dir / "file" / "out").string(),
         "Cannot create the output directory '" + (_dir / "file" / "out").string() + "'", false},
        {"table that cannot be written",
         kParams + " " + state + sets + " --out " + blocked.string(),
         "Cannot write '" + (blocked / "compartments.csv").string() + "'.\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runExporter(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
        if (c.whole) {
            EXPECT_EQ(r.err, c.err);
        } else {
            // An empty expected text is found in any string, so for those cases only the check for
            // non-empty output above counts.
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        // The directory is shared by all cases and not cleared between them, so one that creates
        // it makes the later ones fail here too.
        EXPECT_FALSE(fs::exists(_dir / "out"));
    }
}

TEST_F(GranulomaExportTest, HelpAndTables) {
    const Result help = runExporter("--help");
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(help.out.rfind("Usage: granuloma-export PARAMETER_FILE STATE_FILE|STATE_DIRECTORY "
                             "--out DIRECTORY\n",
                             0),
              0u)
        << help.out;
    EXPECT_EQ(help.err, "");

    // A state and the directory of states, with the run's overrides; the
    // output directory is made.
    const std::string sets = busytissue::setOptions();
    // Neither level exists yet, so the exporter has to create the parent as well.
    const fs::path one = _dir / "made" / "one";
    const Result single =
        runExporter(kParams + " " + _state.string() + sets + " -o " + one.string());
    EXPECT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(single.err, "");
    const std::vector<std::string> cells = testtext::lines(readFile(one / "compartments.csv"));
    // One header and 10000 compartment rows; the assertion also guards the indexing below.
    ASSERT_EQ(cells.size(), 10001u);
    EXPECT_EQ(cells[0].rfind("row,col,x_um,y_um,", 0), 0u) << cells[0];

    const fs::path series = _dir / "series";
    const Result both =
        runExporter(kParams + " " + _states.string() + sets + " --out " + series.string());
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.err, "");
    const std::vector<std::string> blocks = testtext::lines(readFile(series / "compartments.csv"));
    // One header for both states, then 10000 rows each: step 40 fills rows 1 to 10000 and step 100
    // starts at 10001. Here the step precedes row and column, a field the single-state table
    // lacks.
    ASSERT_EQ(blocks.size(), 20001u);
    EXPECT_EQ(blocks[1].rfind("40,0,0,", 0), 0u) << blocks[1];
    EXPECT_EQ(blocks[10001].rfind("100,0,0,", 0), 0u) << blocks[10001];
    EXPECT_FALSE(testtext::lines(readFile(series / "agents.csv")).empty());
}
