// The desktop program as a user runs it: the real binary in a real X server,
// its files, its messages and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run/runnerfixture.h"
#include "testtext.h"

namespace {

using namespace runnertest;
using testtext::lines;

// Qt wants a private runtime directory (and says so on standard error when
// there is none, as for root without a login session).
std::string runtimeDir() {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("granuloma_runtime_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    return dir.string();
}

Result run(const std::string& program, const std::string& args) {
    return runProgram(program, args, "XDG_RUNTIME_DIR=" + runtimeDir());
}

Result runDesktop(const std::string& args) {
    return run(GR_DESKTOP, args);
}

std::vector<std::string> fileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A saved state of the fixture at the given step, written by the runner.
fs::path savedState(const std::string& name, int step) {
    const fs::path dir = freshDir(name);
    const Result r =
        run(GR_RUNNER, kParams + " -s 11 -t " + std::to_string(step) + " --state-interval " +
                           std::to_string(step) + " -o " + dir.string());
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& file : fileNames(dir)) {
        if (file.size() > 6 && file.substr(file.size() - 6) == ".state") {
            return dir / file;
        }
    }
    ADD_FAILURE() << "no state written in " << dir;
    return {};
}

}  // namespace

TEST(GranulomaTest, WindowOptionChecks) {
    const std::string names =
        "TNF\nCCL2\nCCL5\nCXCL9\n\"Ext. Mtb\"\n\"Int. Mtb\"\n\"TNF extMtb\"\n\"Cell Density\"\n";
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string err;
        std::string outStart;
    };
    const std::vector<Case> cases = {
        {"version first", "--version --help", 0, "", "Version: 12022010\n"},
        {"resolution without height", kParams + " --res 800", 1, "Invalid resolution specified\n",
         ""},
        {"resolution without width", kParams + " --res x600", 1, "Invalid resolution specified\n",
         ""},
        {"negative picture interval", kParams + " --png-interval -1", 1, "", "Usage: "},
        {"unknown border data set", kParams + " -g Smoke", 1,
         "Invalid granuloma dataset name. It must be one of:\n" + names, ""},
        {"snapshot without output", kParams + " --snapshot /nonexistent/state", 1,
         "No output directory has been specified. Please specify one using the  -o option.\n", ""},
        {"snapshot of a file that is not there", kParams + " --snapshot /nonexistent/state -o /tmp",
         1, "Failed to open file '/nonexistent/state'.\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runDesktop(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out;
    }
}

// The snapshot mode turns a state saved at step 1000 into exactly one
// picture named after that step, and writes no statistics file.
TEST(GranulomaTest, SnapshotModeWritesOnePicture) {
    const fs::path state = savedState("snapshot_state", 1000);
    const fs::path dir = freshDir("snapshot");
    const Result r = runDesktop(kParams + " --snapshot " + state.string() + " -o " + dir.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileNames(dir), std::vector<std::string>{"006d22h40m.png"});
    const QImage image((dir / "006d22h40m.png").string().c_str());
    ASSERT_FALSE(image.isNull());
    // The tissue is drawn: the fixture's granuloma lights many pixels, the
    // empty tissue around it stays dark.
    int lit = 0;
    for (int y = 0; y < image.height(); y++) {
        for (int x = 0; x < image.width(); x++) {
            lit += qGray(image.pixel(x, y)) > 40;
        }
    }
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, image.width() * image.height() / 2);
}

// The scripting mode runs by itself to its time limit and quits; with output
// it writes the periodic rows and a final row, and a final state file even
// when the state interval is off.
TEST(GranulomaTest, ScriptingModeWritesItsFilesAndQuits) {
    const fs::path dir = freshDir("script");
    const Result r = runDesktop(
        kParams + " --script -s 5 -t 10 --csv-interval 1 --state-interval -1 -o " + dir.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileNames(dir), (std::vector<std::string>{"000d01h40m.state", "seed5.csv"}));
    const std::vector<std::string> rows = lines(readFile(dir / "seed5.csv"));
    // Header, steps 1 to 10, and the final row of step 10 written after the
    // event loop ended.
    ASSERT_EQ(rows.size(), 12u);
    for (int step = 1; step <= 10; step++) {
        EXPECT_EQ(rows[step].substr(0, rows[step].find(',')), std::to_string(step));
    }
    EXPECT_EQ(rows[11], rows[10]);

    // One model, two front ends: the headless runner gives the same rows.
    const fs::path headless = freshDir("script_headless");
    const Result h =
        run(GR_RUNNER, kParams + " -s 5 -t 10 --csv-interval 1 -o " + headless.string());
    ASSERT_EQ(h.status, 0) << h.err;
    const std::vector<std::string> headlessRows = lines(readFile(headless / "seed5.csv"));
    ASSERT_EQ(headlessRows.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 11), headlessRows);
}

// Without output the scripting mode writes nothing; a loaded state replaces
// the seed, which start-up says.
TEST(GranulomaTest, ScriptingModeLoadsAStateAndIgnoresTheSeed) {
    const fs::path state = savedState("load_state", 20);
    const Result r = runDesktop(kParams + " --script -s 7 -t 25 -l " + state.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.err).at(0), "Loading a saved state, seed 7 ignored.");
}

// Without a parameter file the program asks for one; cancelling ends it.
TEST(GranulomaTest, FileDialogWhenNoParameterFile) {
    struct Case {
        const char* name;
        std::string keys;  // what xdotool types into the dialog
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"cancelled", "key Escape", 1, "Input file missing\n"},
        {"chosen", "type --delay 20 '" + kParams + "'; xdotool key Return", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog is answered from outside, as a user would.
        std::thread answer([&c] {
            const std::string command =
                "xdotool search --sync --name 'Load parameters' windowfocus --sync; xdotool " +
                c.keys;
            EXPECT_EQ(
                std::system(("timeout 60 sh -c \"" + command + "\" > /dev/null 2>&1").c_str()), 0);
        });
        const Result r = runDesktop("--script -t 1");
        answer.join();
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}
