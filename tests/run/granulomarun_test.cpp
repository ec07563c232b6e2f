// The headless runner as a user runs it: the real binary, its output, its
// files and its exit status.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/runnerfixture.h"
#include "testtext.h"

using namespace runnertest;
using testtext::lines;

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
        {"unknown option", kParams + " --snapshot x.state", 1, "", "*"},
        {"negative picture interval", kParams + " --png-interval -1", 1, usage,
         "The picture interval (--png-interval) must be 0 (off) or a number of steps, not -1.\n"},
        {"resolution without height", kParams + " --res 800", 1, "",
         "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
         "pixels (for example 512x512).\n"},
        {"two input files", kParams + " " + kParams, 1, "", "*"},
        {"refused parameter file", "/nonexistent.xml", 1, "", "*"},
        {"diffusion 4", kParams + " -d 4", 1, usage,
         "The diffusion method must be 0 (FTCS) or 3 (FTCS with grid swap), not 4.\n"},
        {"diffusion 1", kParams + " -d 1", 1, "",
         "The BTCS diffusion method is not supported in 3D granuloma code.\n"},
        {"diffusion 2", kParams + " -d 2", 1, "",
         "The BTCS Wrong diffusion method is not supported in 3D granuloma code.\n"},
        {"negative csv interval", kParams + " --csv-interval -1", 1, usage,
         "The statistics interval (--csv-interval) must be 0 (off) or a number of steps, not "
         "-1.\n"},
        {"output that is a file", kParams + " -o " + kParams, 1, "",
         "Specified output directory '" + kParams + "' is not a directory\n"},
        {"negative test periods", kParams + " --test1 a,-10,-144", 1, "",
         "The sample and test periods of --test1 must be at least 1 step, not -10 and -144.\n"},
        {"missing output directory", kParams + " -o /nonexistent/dir", 1, "",
         "Specified output directory '/nonexistent/dir' does not exist\n"},
        {"test with two fields", kParams + " --test1 m,1", 1, "",
         "Please specify the outcome method, sample and test period (%c,%d,%d)\n"},
        {"test with a wrong letter", kParams + " --test2 q,1,1", 1, "",
         "Outcome method must be either area ('a') or mtb ('m')\n"},
        {"state file missing", kParams + " -l /nonexistent.state", 1, "",
         "Failed to open file '/nonexistent.state'.\n"},
        {"negative state interval runs", kParams + " -t 2 --state-interval -1", 0,
         "Stopped: time limit reached\nFinal step: 2 (000d00h20m)\n",
         "--state-interval: nothing is written without --output\n"},
        {"intervals without an output directory",
         kParams + " -t 1 --csv-interval 1 --png-interval 0 --state-interval 5", 0,
         "Stopped: time limit reached\n",
         "--csv-interval, --state-interval: nothing is written without --output\n"},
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
    // Header and rows at 10, 20 and 30: the final row falls on a periodic
    // step and is written once.
    const std::vector<std::string> csv = lines(readFile(dir / "seed3.csv"));
    ASSERT_EQ(csv.size(), 4u);
    EXPECT_EQ(csv[1].substr(0, 3), "10,");
    EXPECT_EQ(csv[3].substr(0, 3), "30,");
    EXPECT_NE(r.out.find("Final step: 30 (000d05h00m)\nSeed: 3 (given)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Outcome (1): "), std::string::npos);
    // The summary names the files by the paths they have.
    const std::string d = dir.string();
    EXPECT_NE(r.out.find("Statistics file: " + d + "/seed3.csv\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("State files (3): " + d + "/000d02h00m.state " + d + "/000d04h00m.state " +
                         d + "/000d05h00m.state\n"),
              std::string::npos)
        << r.out;
    // The last line states the run's wall time and its speed over the 30 steps.
    const std::vector<std::string> out = lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().rfind("Wall time: ", 0), 0u) << out.back();
    EXPECT_NE(out.back().find(" steps per second (30 steps)"), std::string::npos) << out.back();
}

// The end of a run falls on a step that is due for periodic output as well:
// the table gets no second row for it and the state is saved once. Whether
// the row before the end is periodic or not must not matter.
TEST(GranulomaRunTest, LastStepIsWrittenOnce) {
    struct Case {
        const char* name;
        std::string args;
        std::vector<std::string> times;  // the first field of every row
        std::string states;              // the summary's line of state files
    };
    const std::vector<Case> cases = {
        {"end on a periodic step",
         "-t 20 --csv-interval 5 --state-interval 10",
         {"5", "10", "15", "20"},
         "State files (2): DIR/000d01h40m.state DIR/000d03h20m.state"},
        {"every step",
         "-t 3 --csv-interval 1 --state-interval 1",
         {"1", "2", "3"},
         "State files (3): DIR/000d00h10m.state DIR/000d00h20m.state DIR/000d00h30m.state"},
        {"end between periodic steps",
         "-t 12 --csv-interval 5 --state-interval 5",
         {"5", "10", "12"},
         "State files (3): DIR/000d00h50m.state DIR/000d01h40m.state DIR/000d02h00m.state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = freshDir("last_step");
        const Result r = runRunner(kParams + " -s 4 " + c.args + " -o " + dir.string());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> rows = lines(readFile(dir / "seed4.csv"));
        std::vector<std::string> times;
        for (size_t i = 1; i < rows.size(); i++) {
            times.push_back(rows[i].substr(0, rows[i].find(',')));
        }
        EXPECT_EQ(times, c.times);
        std::string states = c.states;
        for (size_t at = states.find("DIR"); at != std::string::npos; at = states.find("DIR")) {
            states.replace(at, 3, dir.string());
        }
        EXPECT_NE(r.out.find(states + "\n"), std::string::npos) << r.out;
    }
}

// Without --seed the seed comes from the clock; the summary tells it, and it
// is the seed in the statistics file's name, so the run can be repeated.
TEST(GranulomaRunTest, SummaryNamesTheSeedFromTheClock) {
    const fs::path dir = freshDir("clock_seed");
    const Result r = runRunner(kParams + " -t 2 --csv-interval 1 -o " + dir.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string prefix = "Seed: ";
    const size_t at = r.out.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t end = r.out.find(" (from the clock)\n", at);
    ASSERT_NE(end, std::string::npos) << r.out;
    const std::string seed = r.out.substr(at + prefix.size(), end - at - prefix.size());
    EXPECT_TRUE(fs::exists(dir / ("seed" + seed + ".csv"))) << seed;
    EXPECT_NE(r.out.find("Statistics file: " + dir.string() + "/seed" + seed + ".csv\n"),
              std::string::npos)
        << r.out;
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
    EXPECT_EQ(lines(csv).size(), 61u);  // header, steps 1 to 60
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
    EXPECT_NE(r.out.find("Seed: 8 (from the saved state)\n"), std::string::npos) << r.out;
    // The loaded state brings its seed along: the file names follow it.
    const std::vector<std::string> rows = lines(readFile(resumed / "seed8.csv"));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].substr(0, 3), "21,");
    const std::vector<std::string> wholeRows = lines(readFile(whole / "seed8.csv"));
    ASSERT_EQ(wholeRows.size(), 41u);  // header, steps 1 to 40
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
    // First in plain words which record and what is wrong, then the reader's.
    EXPECT_EQ(lines(r.err).at(0), "The saved state '" + state.string() +
                                      "' is damaged or not a state of this program: its GrGrid "
                                      "record could not be read.");
    EXPECT_EQ(lines(r.err).at(1), "Error deserializing GrGrid:");
    EXPECT_EQ(lines(r.err).back(), "The saved state '" + state.string() + "' could not be loaded.");
    EXPECT_EQ(r.out, "");
}

// Pictures need no display and no X server: the runner draws off-screen.
TEST(GranulomaRunTest, PicturesWithoutADisplay) {
    const fs::path dir = freshDir("pictures");
    const Result run = runRunner(kParams + " -s 3 --png-interval 144 --days 2 -o " + dir.string(),
                                 "env -u DISPLAY -u WAYLAND_DISPLAY");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Days 1 and 2; the final picture of day 2 replaces the periodic one.
    EXPECT_EQ(names, (std::vector<std::string>{"001d00h00m.png", "002d00h00m.png"}));
    const QImage image((dir / "002d00h00m.png").string().c_str());
    ASSERT_EQ(image.size(), QSize(512, 512));
    // The fixture's cells at (48..50, 49..51) are drawn: a compartment is
    // about 5 pixels, with (0, 0) at the bottom left of the picture.
    int lit = 0;
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            lit += qGray(image.pixel(x, y)) > 40;
        }
    }
    EXPECT_GT(lit, 100);

    const fs::path small = freshDir("pictures_small");
    const Result sized =
        runRunner(kParams + " -s 3 --png-interval 100 -t 150 --res 300x200 -o " + small.string(),
                  "env -u DISPLAY");
    ASSERT_EQ(sized.status, 0) << sized.err;
    EXPECT_EQ(QImage((small / "000d16h40m.png").string().c_str()).size(), QSize(300, 200));
    EXPECT_TRUE(fs::exists(small / "001d01h00m.png"));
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
    EXPECT_EQ(lines(r.err).at(1), "Error deserializing GrSimulation. The deserialized header, '" +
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
