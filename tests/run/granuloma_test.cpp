// The desktop program as a user runs it: the real binary in a real X server,
// its files, its messages and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../vis/picture.h"
#include "model/grsimulation.h"
#include "model/macrophage.h"
#include "params/params.h"
#include "run/runnerfixture.h"
#include "run/statefile.h"
#include "testtext.h"
#include "vis/offscreentarget.h"
#include "vis/viewcamera.h"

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
        {"intervals without an output directory", kParams + " --script -t 1 --csv-interval 1", 0,
         "--csv-interval: nothing is written without --output\n", ""},
        {"resolution without height", kParams + " --res 800", 1,
         "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
         "pixels (for example 512x512).\n",
         ""},
        {"resolution without width", kParams + " --res x600", 1,
         "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
         "pixels (for example 512x512).\n",
         ""},
        {"negative picture interval", kParams + " --png-interval -1", 1,
         "The picture interval (--png-interval) must be 0 (off) or a number of steps, not -1.\n",
         "Usage: "},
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

    // The picture shows the agents of that state where they stand: a
    // compartment holding one resting macrophage is green at its centre, an
    // empty one black (a few may lie under the red border line).
    ASSERT_TRUE(Params::getInstance()->load(kParams.c_str()));
    std::ifstream in;
    ASSERT_TRUE(StateFile::open(state.string(), in, std::cerr));
    GrSimulation sim;
    ASSERT_TRUE(sim.deserialize(in));
    ASSERT_EQ(sim.getTime(), 1000);
    // Where each compartment lands in a picture of that size seen by the
    // view's initial camera.
    OffscreenTarget target(image.width(), image.height());
    ASSERT_TRUE(target.isValid()) << target.errorString().toStdString();
    target.renderFrame(ViewCamera(), [] {});
    int macrophages = 0, green = 0, empty = 0, black = 0;
    const GrGrid& grid = sim.getGrid();
    for (int row = 0; row < 100; row++) {
        for (int col = 0; col < 100; col++) {
            const GridCell& cell = grid.getCell(row, col);
            const Agent* a = cell.getAgent(0);
            const Agent* b = cell.getAgent(1);
            const QColor c = image.pixelColor(picture::centreOf(row, col));
            if (cell.isCaseated()) {
                continue;
            }
            if ((a == nullptr) != (b == nullptr)) {
                const Agent* agent = a ? a : b;
                if (agent->getAgentType() == MAC &&
                    static_cast<const Mac*>(agent)->getState() == MAC_RESTING) {
                    macrophages++;
                    green += c.green() > 150 && c.red() < 100 && c.blue() < 100;
                }
            } else if (!a && !cell.isSource() && !cell.isMeninges() && cell.getExtMtb() == 0.0) {
                empty++;
                black += c.red() + c.green() + c.blue() < 30;
            }
        }
    }
    ASSERT_GT(macrophages, 50);
    ASSERT_GT(empty, 1000);
    EXPECT_GE(green, macrophages * 9 / 10) << green << " of " << macrophages;
    EXPECT_GE(black, empty * 9 / 10) << black << " of " << empty;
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
    // Header and steps 1 to 10: the last step got its row during the run,
    // so the end of the run does not write it again.
    ASSERT_EQ(rows.size(), 11u);
    for (int step = 1; step <= 10; step++) {
        EXPECT_EQ(rows[step].substr(0, rows[step].find(',')), std::to_string(step));
    }

    // One model, two front ends: the headless runner gives the same rows.
    const fs::path headless = freshDir("script_headless");
    const Result h =
        run(GR_RUNNER, kParams + " -s 5 -t 10 --csv-interval 1 -o " + headless.string());
    ASSERT_EQ(h.status, 0) << h.err;
    const std::vector<std::string> headlessRows = lines(readFile(headless / "seed5.csv"));
    EXPECT_EQ(rows, headlessRows);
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

// A refused parameter file in the windows' mode, started where standard
// error is not read (here a pipe, as from a desktop menu): the reader's
// messages go to standard error and into a "Vize ZIV" box, which the user
// closes; the scripting mode shows no box.
TEST(GranulomaTest, RefusedParameterFileShowsABox) {
    const fs::path missing = freshDir("refused") / "missing.xml";
    std::string boxes;
    std::thread answer([&boxes] {
        const std::string ids = (freshDir("refused-box") / "ids").string();
        EXPECT_EQ(
            std::system(("timeout 60 xdotool search --sync --name '^Vize ZIV$' > " + ids).c_str()),
            0);
        boxes = readFile(ids);
        const std::string id = lines(boxes).at(0);
        EXPECT_EQ(
            std::system(("xdotool windowfocus --sync " + id + "; xdotool key Return").c_str()), 0);
    });
    const Result r = run("timeout 90 " + std::string(GR_DESKTOP), missing.string());
    answer.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("XML_ERROR_FILE_NOT_FOUND"), std::string::npos) << r.err;
    EXPECT_EQ(lines(boxes).size(), 1u);

    const Result scripting =
        run("timeout 60 " + std::string(GR_DESKTOP), missing.string() + " --script");
    EXPECT_EQ(scripting.status, 1);
    EXPECT_EQ(scripting.err, r.err);
}

// The time limit is set through the stop-time box, which starts at 0: a
// limit of 0 still reaches the run (the box is set one higher first), so
// the scripting mode ends at once instead of running on without a limit.
TEST(GranulomaTest, TimeLimitEqualToTheBoxStillEndsTheRun) {
    const fs::path dir = freshDir("limit_zero");
    const Result r = run("timeout 120 " + std::string(GR_DESKTOP),
                         kParams + " --script -s 2 -t 0 --csv-interval 1 -o " + dir.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = lines(readFile(dir / "seed2.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].substr(0, 2), "0,");
}

// The rows at the top of the view's pictures that its texts (the running
// time, the outcomes) may cover.
constexpr int kTextBand = 50;

// The border drawn in the pictures follows the data set given on the
// command line: the window's own (CCL2) draws what no option draws, and
// other data sets draw other borders.
TEST(GranulomaTest, BorderDataSetFromTheCommandLine) {
    struct Case {
        const char* name;
        std::string option;
    };
    const std::vector<Case> cases = {
        {"none", ""}, {"ccl2", "-g CCL2"}, {"density", "-g 'Cell Density'"}, {"tnf", "-g TNF"}};
    std::vector<QImage> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = freshDir(std::string("border_") + c.name);
        const Result r = runDesktop(kParams + " --script -s 3 -t 100 --png-interval 100 " +
                                    c.option + " -o " + dir.string());
        ASSERT_EQ(r.status, 0) << r.err;
        const QImage picture(QString::fromStdString((dir / "000d16h40m.png").string()));
        ASSERT_FALSE(picture.isNull());
        // The top band holds the running time, which differs from run to
        // run; the tissue lies below it.
        pictures.push_back(
            picture.copy(0, kTextBand, picture.width(), picture.height() - kTextBand));
    }
    EXPECT_EQ(pictures[1], pictures[0]);
    EXPECT_NE(pictures[2], pictures[0]);
    EXPECT_NE(pictures[3], pictures[0]);
    EXPECT_NE(pictures[3], pictures[2]);
}

// The runner's pictures show what the windows show: for the same state and
// the same -g, the border of granuloma-run's picture lies on the same pixels
// as in the desktop program's, whose view also writes the time in its top
// band; without -g both draw the windows' own border.
TEST(GranulomaTest, RunnerDrawsTheBorderOfTheWindows) {
    const fs::path state = savedState("border_state", 2880);
    // The border is drawn red over a dark tissue; nothing else is as red
    // below the band of the time.
    const auto border = [](const QImage& picture) {
        std::vector<QPoint> pixels;
        for (int y = kTextBand; y < picture.height(); y++) {
            for (int x = 0; x < picture.width(); x++) {
                const QColor c = picture.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 60 && c.blue() < 60) {
                    pixels.emplace_back(x, y);
                }
            }
        }
        return pixels;
    };
    struct Case {
        const char* name;
        std::string option;
    };
    const std::vector<Case> cases = {{"default", ""}, {"ccl2", "-g ccl2"}, {"tnf", "-g TNF"}};
    std::vector<std::vector<QPoint>> borders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string args =
            kParams + " -l " + state.string() + " -t 2881 --png-interval 1 " + c.option + " -o ";
        const fs::path runnerDir = freshDir(std::string("border_runner_") + c.name);
        const fs::path desktopDir = freshDir(std::string("border_desktop_") + c.name);
        const Result runner = run(GR_RUNNER, args + runnerDir.string());
        ASSERT_EQ(runner.status, 0) << runner.err;
        const Result desktop = runDesktop(args + desktopDir.string() + " --script");
        ASSERT_EQ(desktop.status, 0) << desktop.err;
        const QImage fromRunner(QString::fromStdString((runnerDir / "020d00h10m.png").string()));
        const QImage fromDesktop(QString::fromStdString((desktopDir / "020d00h10m.png").string()));
        ASSERT_FALSE(fromRunner.isNull());
        ASSERT_FALSE(fromDesktop.isNull());
        borders.push_back(border(fromRunner));
        EXPECT_GT(borders.back().size(), 200u);
        EXPECT_EQ(borders.back(), border(fromDesktop));
    }
    EXPECT_EQ(borders[1], borders[0]);
    EXPECT_NE(borders[2], borders[0]);

    // The snapshot mode keeps its own border (TNF plus extracellular
    // bacteria) and draws the one of -g when it is given.
    std::vector<std::vector<QPoint>> snapshots;
    for (const std::string option : {"", "-g CCL2"}) {
        SCOPED_TRACE(option);
        const fs::path dir = freshDir("border_snapshot");
        const Result r = runDesktop(kParams + " --snapshot " + state.string() + " " + option +
                                    " -o " + dir.string());
        ASSERT_EQ(r.status, 0) << r.err;
        const QImage picture(QString::fromStdString((dir / "020d00h00m.png").string()));
        ASSERT_FALSE(picture.isNull());
        snapshots.push_back(border(picture));
        EXPECT_GT(snapshots.back().size(), 200u);
    }
    EXPECT_NE(snapshots[1], snapshots[0]);
}

// A state that cannot be opened or is refused fails a scripting run at once:
// nobody is there to answer a box. The message goes to standard error,
// nothing is written, and the status is 1.
TEST(GranulomaTest, ScriptingModeFailsOnAStateItCannotLoad) {
    const fs::path dir = freshDir("load_fails");
    const fs::path out = freshDir("load_fails_out");
    std::ofstream(dir / "refused.state") << "GrSimulation_Start\nnot a state\n";
    struct Case {
        const char* name;
        fs::path state;
        std::string firstLine;
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {"missing", dir / "missing.state",
         "Failed to open file '" + (dir / "missing.state").string() + "'.",
         "Failed to open file '" + (dir / "missing.state").string() + "'."},
        {"refused", dir / "refused.state", "",
         "Failed to load state file '" + (dir / "refused.state").string() + "'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hang is the fault: a deadline far beyond a failed start.
        const Result r = run("timeout 60 " + std::string(GR_DESKTOP),
                             kParams + " --script -t 3 --csv-interval 1 -l " + c.state.string() +
                                 " -o " + out.string());
        EXPECT_EQ(r.status, 1) << r.err;
        const std::vector<std::string> errLines = lines(r.err);
        ASSERT_FALSE(errLines.empty());
        if (!c.firstLine.empty()) {
            EXPECT_EQ(errLines.front(), c.firstLine);
        }
        EXPECT_EQ(errLines.back(), c.lastLine);
        EXPECT_TRUE(fileNames(out).empty());
    }
}

// One model, two front ends: the desktop program in the scripting mode writes
// the runner's statistics file byte for byte, for a plain run, a run whose
// interval does not divide its length (one final row, never two) and a run
// resumed from a state that the runner saved.
TEST(GranulomaTest, ScriptingModeWritesTheRunnersRows) {
    struct Case {
        const char* name;
        std::string options;
        int resumeAt;  // the step of the state that the run resumes, or 0
    };
    const std::vector<Case> cases = {
        {"plain", "-s 3 -t 2300 --csv-interval 100", 0},
        {"interval not dividing", "-s 8 -t 2250 --csv-interval 100 --test1 m,1,144", 0},
        {"resumed", "-s 4 -t 2400 --csv-interval 100 --test2 a,2,100", 1200},
        // Interventions take effect after the same steps in both programs.
        {"interventions",
         "-s 6 -t 2300 --csv-interval 100 --at 0:Tcell.probRec=0.05 --at 5:Mac.dTNF=0 "
         "--at 10:GR.nrKillingsCaseation=4",
         0},
        {"past clearance", "-s 2 -t 2200 --csv-interval 100 --past-clearance", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path headless = freshDir("rows_headless");
        const fs::path desktop = freshDir("rows_desktop");
        std::string stateOption;
        if (c.resumeAt > 0) {
            const Result h =
                run(GR_RUNNER, kParams + " " + c.options + " --state-interval " +
                                   std::to_string(c.resumeAt) + " -o " + headless.string());
            ASSERT_EQ(h.status, 0) << h.err;
            stateOption = " -l " + (headless / "008d08h00m.state").string();
        } else {
            const Result h = run(GR_RUNNER, kParams + " " + c.options + " -o " + headless.string());
            ASSERT_EQ(h.status, 0) << h.err;
        }
        const Result d =
            run("timeout 300 " + std::string(GR_DESKTOP),
                kParams + " --script " + c.options + stateOption + " -o " + desktop.string());
        ASSERT_EQ(d.status, 0) << d.err;
        const std::vector<std::string> csv = fileNames(desktop);
        ASSERT_EQ(csv.size(), 1u);
        const std::vector<std::string> rows = lines(readFile(desktop / csv[0]));
        std::vector<std::string> expected = lines(readFile(headless / csv[0]));
        ASSERT_GT(expected.size(), 20u);
        if (c.resumeAt > 0) {
            // The resumed run: the header and the rows after the saved step.
            std::vector<std::string> after = {expected[0]};
            for (std::size_t i = 1; i < expected.size(); i++) {
                if (std::stoi(expected[i]) > c.resumeAt) {
                    after.push_back(expected[i]);
                }
            }
            expected = after;
        }
        EXPECT_EQ(rows, expected);
    }
}

// --res sizes the view, and so every picture it writes, exactly; without it
// the view is 512 by 512.
TEST(GranulomaTest, PicturesHaveTheAskedSize) {
    struct Case {
        std::string option;
        QSize size;
    };
    for (const Case& c : std::vector<Case>{{"", QSize(512, 512)},
                                           {"-r 300x200", QSize(300, 200)},
                                           {"--res 40x900", QSize(40, 900)},
                                           {"-r 16x16", QSize(16, 16)}}) {
        SCOPED_TRACE(c.option);
        const fs::path dir = freshDir("res");
        const Result r = run(
            "timeout 60 " + std::string(GR_DESKTOP),
            kParams + " --script -s 2 -t 6 --png-interval 3 " + c.option + " -o " + dir.string());
        ASSERT_EQ(r.status, 0) << r.err;
        // The periodic pictures and the final one.
        EXPECT_EQ(fileNames(dir), (std::vector<std::string>{"000d00h30m.png", "000d01h00m.png"}));
        for (const std::string& name : fileNames(dir)) {
            EXPECT_EQ(QImage(QString::fromStdString((dir / name).string())).size(), c.size) << name;
        }
    }
}

// A step that leaves a field non-finite ends a scripting run: the runner's
// message on standard error, the files of a stopped run, status 1, and no
// hang.
TEST(GranulomaTest, NonFiniteRunEndsTheScriptingMode) {
    const fs::path dir = freshDir("non_finite");
    const std::string unstable =
        " --set GR.diffusivityTNF=1e-3 --set GR.diffusivityChemokines=1e-3";
    const Result r =
        run("timeout 60 " + std::string(GR_DESKTOP),
            kParams + " --script -s 1 -t 300 --csv-interval 10" + unstable + " -o " + dir.string());
    EXPECT_EQ(r.status, 1) << r.err;
    const Result h = run(GR_RUNNER, kParams + " -s 1 -t 300" + unstable);
    EXPECT_EQ(h.status, 1);
    ASSERT_FALSE(lines(h.err).empty());
    const std::string message = lines(h.err).back();
    EXPECT_EQ(message.rfind("Stopped at step 1: the total of the TNF field is ", 0), 0u) << message;
    ASSERT_FALSE(lines(r.err).empty());
    EXPECT_EQ(lines(r.err).back(), message);
    // The row of the step it stopped at, as a stopped run writes it.
    const std::vector<std::string> rows = lines(readFile(dir / "seed1.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].substr(0, 2), "1,");
}

// Paths reach the file system as the user gave them: a directory with
// non-ASCII letters, a state file in it, and a directory whose name holds a
// "%2", in both programs.
TEST(GranulomaTest, PathsReachTheFileSystemUnchanged) {
    const fs::path base = freshDir("paths");
    const fs::path accented = base / "r\xc3\xa9sultats";
    const fs::path percent = base / "a%2b%3";
    fs::create_directories(accented);
    fs::create_directories(percent);

    const Result h =
        run(GR_RUNNER, kParams + " -s 2 -t 20 --csv-interval 10 --state-interval 10 -o '" +
                           accented.string() + "'");
    ASSERT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(fileNames(accented),
              (std::vector<std::string>{"000d01h40m.state", "000d03h20m.state", "seed2.csv"}));
    EXPECT_NE(h.out.find("Statistics file: " + (accented / "seed2.csv").string() + "\n"),
              std::string::npos)
        << h.out;

    const Result d =
        run("timeout 60 " + std::string(GR_DESKTOP),
            kParams + " --script -t 30 --csv-interval 10 --png-interval 30 -l '" +
                (accented / "000d03h20m.state").string() + "' -o '" + percent.string() + "'");
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(fileNames(percent), (std::vector<std::string>{"000d05h00m.png", "seed2.csv"}));
    EXPECT_EQ(lines(readFile(percent / "seed2.csv")).size(), 2u);

    const Result snapshot =
        run("timeout 60 " + std::string(GR_DESKTOP), kParams + " --snapshot '" +
                                                         (accented / "000d01h40m.state").string() +
                                                         "' -o '" + accented.string() + "'");
    ASSERT_EQ(snapshot.status, 0) << snapshot.err;
    EXPECT_TRUE(fs::exists(accented / "000d01h40m.png"));
}

// Output that cannot be written is never lost in silence: as a user who may
// not write into the output directory, each program names the file it
// could not write, the runner's summary names no file that is not there,
// and a run that lost any file it was asked for (statistics, picture,
// state) ends with status 1 and says which. Both ways round: a statistics
// file that may be written in a directory that takes no new file, and a
// statistics file that may not be written in a directory that takes
// pictures and states.
TEST(GranulomaTest, UnwritableOutputIsReported) {
    const fs::path base = freshDir("unwritable");
    fs::permissions(base, fs::perms::all, fs::perm_options::replace);
    // The programs and the parameter file where any user may read them.
    fs::copy_file(GR_DESKTOP, base / "granuloma");
    fs::copy_file(GR_RUNNER, base / "granuloma-run");
    fs::copy_file(kParams, base / "params.xml");
    const fs::perms readable =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms searchable =
        readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // A directory that takes no new file.
    const fs::path readOnly = base / "read-only";
    fs::create_directories(readOnly);
    fs::permissions(readOnly, searchable, fs::perm_options::replace);
    // A directory that takes no new file but holds a statistics file that
    // anyone may write.
    const fs::path onlyStatistics = base / "only-statistics";
    fs::create_directories(onlyStatistics);
    std::ofstream(onlyStatistics / "seed1.csv").close();
    fs::permissions(
        onlyStatistics / "seed1.csv",
        fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec,
        fs::perm_options::replace);
    fs::permissions(onlyStatistics, searchable, fs::perm_options::replace);
    // A directory that takes anything but the statistics file, which is
    // there and may not be written.
    const fs::path noStatistics = base / "no-statistics";
    fs::create_directories(noStatistics);
    std::ofstream(noStatistics / "seed1.csv").close();
    fs::permissions(noStatistics / "seed1.csv", readable, fs::perm_options::replace);
    fs::permissions(noStatistics, fs::perms::all, fs::perm_options::replace);
    // The superuser writes anywhere: the programs then run as nobody.
    const std::string asUser =
        ::getuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const std::string params = (base / "params.xml").string();
    const std::string runner = (base / "granuloma-run").string() + " " + params + " -s 1 -t 20 ";
    const std::string desktop =
        "timeout 60 " + (base / "granuloma").string() + " " + params + " --script -s 1 -t 20 ";
    const auto in = [](const fs::path& dir) { return dir.string() + "/"; };
    struct Case {
        const char* name;
        std::string command;
        fs::path dir;
        std::vector<std::string> messages;
        std::string notWritten;          // the summary's line, or empty
        std::vector<std::string> files;  // what the directory holds afterwards
    };
    const std::string states = "Not written: 2 state files";
    const std::vector<Case> cases = {
        {"runner with statistics",
         runner + "--csv-interval 10 -o " + readOnly.string(),
         readOnly,
         {"Failed to open/create file '" + in(readOnly) + "seed1.csv' for writing."},
         "",
         {}},
        {"runner with states",
         runner + "--state-interval 10 -o " + readOnly.string(),
         readOnly,
         {"Failed to open/create file '" + in(readOnly) + "000d01h40m.state' for writing.",
          "Failed to open/create file '" + in(readOnly) + "000d03h20m.state' for writing."},
         states,
         {}},
        {"runner with its statistics but no states",
         runner + "--csv-interval 10 --state-interval 10 -o " + onlyStatistics.string(),
         onlyStatistics,
         {"Failed to open/create file '" + in(onlyStatistics) + "000d01h40m.state' for writing.",
          "Failed to open/create file '" + in(onlyStatistics) + "000d03h20m.state' for writing."},
         states,
         {"seed1.csv"}},
        {"runner with states but no statistics",
         runner + "--csv-interval 10 --state-interval 10 -o " + noStatistics.string(),
         noStatistics,
         {"Failed to open/create file '" + in(noStatistics) + "seed1.csv' for writing."},
         "",
         {"seed1.csv"}},
        {"scripting with statistics",
         desktop + "--csv-interval 10 -o " + readOnly.string(),
         readOnly,
         {"Failed to open/create file '" + in(readOnly) + "seed1.csv' for writing."},
         "",
         {}},
        {"scripting with pictures and states",
         desktop + "--png-interval 10 --state-interval 10 -o " + readOnly.string(),
         readOnly,
         {"Failed to save picture '" + in(readOnly) + "000d01h40m.png'.",
          "Failed to open/create file '" + in(readOnly) + "000d01h40m.state' for writing.",
          "Failed to save picture '" + in(readOnly) + "000d03h20m.png'.",
          "Failed to open/create file '" + in(readOnly) + "000d03h20m.state' for writing."},
         "Not written: 2 pictures, 2 state files",
         {}},
        {"scripting with its statistics but no pictures",
         desktop + "--csv-interval 10 --png-interval 20 -o " + onlyStatistics.string(),
         onlyStatistics,
         {"Failed to save picture '" + in(onlyStatistics) + "000d03h20m.png'."},
         "Not written: 1 picture",
         {"seed1.csv"}},
        {"scripting with states but no statistics",
         desktop + "--csv-interval 10 --state-interval 20 -o " + noStatistics.string(),
         noStatistics,
         {"Failed to open/create file '" + in(noStatistics) + "seed1.csv' for writing."},
         "",
         {"seed1.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runProgram(asUser + c.command, "", "XDG_RUNTIME_DIR=" + base.string());
        EXPECT_EQ(r.status, 1) << r.err;
        // Qt may add a word of its own about the runtime directory.
        std::vector<std::string> messages;
        std::string notWritten;
        for (const std::string& line : lines(r.err + r.out)) {
            if (line.rfind("Failed", 0) == 0) {
                messages.push_back(line);
            }
            if (line.rfind("Not written: ", 0) == 0) {
                notWritten = line.substr(0, line.find(" (the messages"));
            }
        }
        EXPECT_EQ(messages, c.messages) << r.err;
        EXPECT_EQ(notWritten, c.notWritten) << r.out << r.err;
        EXPECT_EQ(fileNames(c.dir), c.files);
        EXPECT_EQ(r.out.find("State files"), std::string::npos) << r.out;
        if (c.dir != onlyStatistics) {
            EXPECT_EQ(r.out.find("Statistics file:"), std::string::npos) << r.out;
        }
    }
}

// Pictures are drawn while the run ends: the picture of the last step and
// the final outcome test meet, every time, without the program hanging.
TEST(GranulomaTest, ScriptingModeWithPicturesAlwaysEnds) {
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        const fs::path dir = freshDir("pictures_end");
        const Result r =
            run("timeout 60 " + std::string(GR_DESKTOP),
                kParams + " --script -s 3 -t 100 --png-interval 100 -o " + dir.string());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fileNames(dir), (std::vector<std::string>{"000d16h40m.png"}));
    }
}

// The interactive mode opens on the initial state, drawn before the run is
// started, and 'q' ends the program.
TEST(GranulomaTest, InteractiveModeShowsTheInitialState) {
    Result r{};
    std::thread program(
        [&r] { r = run("timeout 120 " + std::string(GR_DESKTOP), kParams + " -s 3"); });
    const std::string idFile = freshDir("interactive") / "window";
    EXPECT_EQ(
        std::system(
            ("timeout 60 xdotool search --sync --name '^Visualization$' > " + idFile).c_str()),
        0);
    const WId id = std::stoul("0" + lines(readFile(idFile)).at(0));
    // The agents of the initial state light the tissue; an empty tissue
    // shows only its faint grid lines.
    int lit = 0;
    for (int attempt = 0; attempt < 100 && lit < 100; attempt++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(id).toImage();
        lit = 0;
        // The view is the square at the top; the color bar below it is lit
        // in any case.
        for (int y = 0; y < std::min(image.height(), image.width() - 20); y++) {
            for (int x = 0; x < image.width(); x++) {
                const QColor c = image.pixelColor(x, y);
                lit += c.green() > 100 && c.red() < 100;
            }
        }
    }
    EXPECT_GE(lit, 100);
    EXPECT_EQ(std::system(
                  ("xdotool windowfocus --sync " + std::to_string(id) + "; xdotool key q").c_str()),
              0);
    program.join();
    EXPECT_EQ(r.status, 0) << r.err;
}

// Without a display the program still reads and checks its options (help
// and version answer) and then says how to run it, instead of Qt ending it
// with a message about platform plugins.
TEST(GranulomaTest, WithoutADisplay) {
    const std::string note =
        "The windows, the scripting mode (--script) and the snapshot mode (--snapshot)\n"
        "draw through the view window and need an X display. On a machine without one\n"
        "run the program under Xvfb: xvfb-run -a granuloma PARAMETER_FILE --script -o DIR\n"
        "(granuloma-run --png-interval draws pictures without any display).\n";
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string err;
        std::string outEnd;
    };
    const std::vector<Case> cases = {
        {"help", "--help", 0, "", note},
        {"version", "--version", 0, "", "Version: 12022010\n"},
        {"checked option", kParams + " --res 5", 1,
         "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
         "pixels (for example 512x512).\n",
         ""},
        {"no parameter file", "--script", 1, "Input file missing\n", ""},
        {"a run", kParams + " --script -t 1", 1, "No display found (DISPLAY is not set).\n" + note,
         ""},
        // Qt's own options are Qt's, with or without a display; one that
        // names a display is used.
        {"qt options", kParams + " -style fusion -reverse --qwindowtitle=x --res 5", 1,
         "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
         "pixels (for example 512x512).\n",
         ""},
        {"a display named by qt's option",
         kParams + " -display " + std::string(std::getenv("DISPLAY")) + " --script -t 1", 0, "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runProgram(GR_DESKTOP, c.args,
                                    "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                    "XDG_RUNTIME_DIR=" +
                                        runtimeDir());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        ASSERT_GE(r.out.size(), c.outEnd.size());
        EXPECT_EQ(r.out.substr(r.out.size() - c.outEnd.size()), c.outEnd);
    }
}
