// The headless runner as a user runs it: the real binary, its output, its
// files and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testtext.h"

namespace fs = std::filesystem;
using testtext::lines;

std::string readFile(const fs::path& path) {
    return testtext::readFile(path.string());
}

namespace {

const std::string kParams = std::string(GR_TEST_DATA_DIR) + "/complete.xml";

struct Result {
    int status;
    std::string out;
    std::string err;
};

// A fresh, empty directory for one test.
fs::path freshDir(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("granuloma_run_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

Result runRunner(const std::string& args) {
    const fs::path dir = fs::path(::testing::TempDir());
    // Tests run in parallel processes: one pair of files per process.
    const std::string id = std::to_string(::getpid());
    const fs::path out = dir / ("runner_stdout_" + id + ".txt");
    const fs::path err = dir / ("runner_stderr_" + id + ".txt");
    const std::string command = std::string(GR_RUNNER) + " " + args + " > " + out.string() +
                                " 2> " + err.string() + " < /dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
}

}  // namespace

TEST(GranulomaRunTest, OptionChecks) {
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string outStart;
        std::string err;  // exactly; "*" for any non-empty text of the option library
    };
    const std::string usage = std::string("Usage: ") + GR_RUNNER + " [options]\nAllowed options:\n";
    const std::vector<Case> cases = {
        {"version", "--version", 0, "Version: 12022010\n", ""},
        {"version before help", "-h -v", 0, "Version: 12022010\n", ""},
        {"help", "--help", 0, usage, ""},
        {"no input file", "-s 1", 1, "", "Input file missing\n"},
        {"unknown option", kParams + " --png-interval 1", 1, "", "*"},
        {"two input files", kParams + " " + kParams, 1, "", "*"},
        {"refused parameter file", "/nonexistent.xml", 1, "", "*"},
        {"diffusion 4", kParams + " -d 4", 1, usage, ""},
        {"diffusion 1", kParams + " -d 1", 1, "",
         "The BTCS diffusion method is not supported in 3D granuloma code.\n"},
        {"diffusion 2", kParams + " -d 2", 1, "",
         "The BTCS Wrong diffusion method is not supported in 3D granuloma code.\n"},
        {"negative csv interval", kParams + " --csv-interval -1", 1, usage, ""},
        {"missing output directory", kParams + " -o /nonexistent/dir", 1, "",
         "Specified output directory '/nonexistent/dir' does not exist\n"},
        {"test with two fields", kParams + " --test1 m,1", 1, "",
         "Please specify the outcome method, sample and test period (%c,%d,%d)\n"},
        {"test with a wrong letter", kParams + " --test2 q,1,1", 1, "",
         "Outcome method must be either area ('a') or mtb ('m')\n"},
        {"state file missing", kParams + " -l /nonexistent.state", 1, "",
         "Failed to open file '/nonexistent.state'.\n"},
        {"negative state interval runs", kParams + " -t 2 --state-interval -1", 0,
         "Stopped: time limit reached\nFinal step: 2 (000d00h20m)\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runRunner(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out;
        if (c.err == "*") {
            EXPECT_FALSE(r.err.empty());
        } else {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

TEST(GranulomaRunTest, ShortRunWritesItsFiles) {
    const fs::path dir = freshDir("files");
    const Result r = runRunner(kParams + " -s 3 -t 30 -o " + dir.string() +
                               " --csv-interval 10 --state-interval 12 --test1 m,1,10");
    ASSERT_EQ(r.status, 0) << r.err;
    // Periodic states at 12 and 24, the final one at 30.
    for (const char* name :
         {"000d02h00m.state", "000d04h00m.state", "000d05h00m.state", "seed3.csv"}) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "000d03h00m.state"));
    // Header, rows at 10, 20 and 30, and the final row at 30.
    const std::vector<std::string> csv = lines(readFile(dir / "seed3.csv"));
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[1].substr(0, 3), "10,");
    EXPECT_EQ(csv[3].substr(0, 3), "30,");
    EXPECT_EQ(csv[4], csv[3]);
    EXPECT_NE(r.out.find("Final step: 30 (000d05h00m)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Outcome (1): "), std::string::npos);
}

TEST(GranulomaRunTest, SameSeedSameStatistics) {
    const fs::path first = freshDir("seed_a");
    const fs::path second = freshDir("seed_b");
    const fs::path other = freshDir("seed_c");
    const std::string common = kParams + " -t 60 --csv-interval 1 -o ";
    ASSERT_EQ(runRunner("-s 42 " + common + first.string()).status, 0);
    ASSERT_EQ(runRunner("-s 42 " + common + second.string()).status, 0);
    ASSERT_EQ(runRunner("-s 43 " + common + other.string()).status, 0);
    const std::string csv = readFile(first / "seed42.csv");
    EXPECT_EQ(lines(csv).size(), 62u);
    EXPECT_EQ(csv, readFile(second / "seed42.csv"));
    EXPECT_NE(csv, readFile(other / "seed43.csv"));
}

// A run resumed from a state file continues from its step and ends exactly
// where the uninterrupted run ends.
TEST(GranulomaRunTest, ResumedRunContinuesFromItsStep) {
    const fs::path whole = freshDir("whole");
    const fs::path resumed = freshDir("resumed");
    ASSERT_EQ(
        runRunner(kParams + " -s 8 -t 40 --csv-interval 1 --state-interval 20 -o " + whole.string())
            .status,
        0);
    const fs::path middle = whole / "000d03h20m.state";
    ASSERT_TRUE(fs::exists(middle));

    const Result r = runRunner(kParams + " -s 99 -t 40 --csv-interval 1 --state-interval 20 -l " +
                               middle.string() + " -o " + resumed.string());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Loading a saved state, seed 99 ignored.\n");
    // The loaded state brings its seed along: the file names follow it.
    const std::vector<std::string> rows = lines(readFile(resumed / "seed8.csv"));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].substr(0, 3), "21,");
    const std::vector<std::string> wholeRows = lines(readFile(whole / "seed8.csv"));
    ASSERT_EQ(wholeRows.size(), 42u);  // header, steps 1 to 40, the final row
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()),
              std::vector<std::string>(wholeRows.begin() + 21, wholeRows.end()));
    EXPECT_EQ(readFile(resumed / "000d06h40m.state"), readFile(whole / "000d06h40m.state"));
}

TEST(GranulomaRunTest, DamagedStateFileEndsWithStatusOne) {
    const fs::path dir = freshDir("damaged");
    const fs::path state = dir / "bad.state";
    std::ofstream(state) << "GrSimulation_Start\n12022010\n5\n0.5\n0.5\n3\nGrGrid_Start\n50\n100\n";
    const Result r = runRunner(kParams + " -l " + state.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err).at(0), "Error deserializing GrGrid:");
    EXPECT_EQ(r.out, "");
}

// A state path that is not a regular readable file is refused before anything
// is read from it: /dev/zero would otherwise be read without end.
TEST(GranulomaRunTest, StatePathThatIsNoRegularFileIsRefusedBeforeReading) {
    const fs::path dir = freshDir("notregular");
    const std::vector<std::string> paths = {dir.string(), "/dev/zero", "/dev/null",
                                            (dir / "missing.state").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Result r = runRunner(kParams + " -l " + path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Failed to open file '" + path + "'.\n");
        EXPECT_EQ(r.out, "");
    }
}

// A file of one huge token is quoted by a short excerpt only.
TEST(GranulomaRunTest, HugeTokenIsQuotedByAnExcerpt) {
    const fs::path dir = freshDir("hugetoken");
    const fs::path state = dir / "huge.state";
    std::ofstream(state) << std::string(1 << 20, 'x');
    const Result r = runRunner(kParams + " -l " + state.string());
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(lines(r.err).empty());
    EXPECT_EQ(lines(r.err).at(0), "Error deserializing GrSimulation. The deserialized header, '" +
                                      std::string(40, 'x') +
                                      "...' does not match the expected header of "
                                      "'GrSimulation_Start'");
    EXPECT_LT(r.err.size(), 1000u);
}

// A diffusivity far above the stable limit is warned about at load; when the
// field then overflows, the run stops at that step with status 1, names the
// quantity, the step and the likely cause, and reports no result.
TEST(GranulomaRunTest, NonFiniteFieldStopsTheRunWithStatusOne) {
    const fs::path dir = freshDir("nonfinite");
    std::string text = readFile(kParams);
    const std::string from = R"(diffusivityTNF="1e-07")";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), R"(diffusivityTNF="1e-03")");
    const fs::path params = dir / "unstable.xml";
    std::ofstream(params) << text;

    const Result r = runRunner(params.string() + " -s 1 -t 50 --csv-interval 1 -o " + dir.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> errors = lines(r.err);
    ASSERT_EQ(errors.size(), 2u) << r.err;
    EXPECT_EQ(errors[0].rfind("Warning: GR/@diffusivityTNF = 0.001 cm^2/s is above", 0), 0u);
    const std::string prefix = "Stopped at step ";
    ASSERT_EQ(errors[1].rfind(prefix, 0), 0u) << errors[1];
    const int step = std::stoi(errors[1].substr(prefix.size()));
    EXPECT_GE(step, 1);
    EXPECT_LT(step, 50);
    EXPECT_NE(errors[1].find(": the total of the TNF field is "), std::string::npos) << errors[1];
    EXPECT_NE(errors[1].find("; likely cause: GR/@diffusivityTNF = 0.001 cm^2/s is above "
                             "1.66667e-07 cm^2/s, the limit of the explicit diffusion."),
              std::string::npos)
        << errors[1];
    // No statistics row of the failing step or after it.
    const std::vector<std::string> rows = lines(readFile(dir / "seed1.csv"));
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(step));  // header and steps 1 to step - 1
    for (const std::string& row : rows) {
        EXPECT_EQ(row.find("nan"), std::string::npos) << row;
        EXPECT_EQ(row.find("inf"), std::string::npos) << row;
    }
}

// The model's time steps end at 2^26; a longer run cannot be asked for.
TEST(GranulomaRunTest, TimeLimitBeyondTheLastStepIsRefused) {
    const Result r = runRunner(kParams + " -t 67108865");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "The number of time steps, 67108865, is above 67108864, the last step a run can "
              "reach.\n");
    EXPECT_EQ(r.out, "");
}
