/*
 * Feeds argument lists to CommandLine::parse and compares the returned status, the text on both
 * output streams and the stored option values with what is expected. A status of -1 means that the
 * line was accepted and the run may go on, 0 that help or version answered it, and 1 that it was
 * refused. The refusals and their messages come from one table that a single loop walks through;
 * the other tests parse accepted lines and read the members of the CommandLine afterwards. All of
 * them go through the local helper that builds argv and collects the streams. Accepting a line
 * also seeds the global g_Rand, so the tests share that state.
 */
#include "run/commandline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/rand.h"
#include "testtext.h"

namespace {

// A parameter file that loads, so that a row using it gets past the input file check to the option
// it is about. It is defined before kCases because objects of one source file are initialised from
// top to bottom, and the table copies it.
const std::string kParams = std::string(GR_TEST_DATA_DIR) + "/complete.xml";
// Must list the names of dataSetIndex in the same order, those with a space in quotes: the
// "unknown data set" row expects this text word for word after its message.
const std::string kNames =
    "TNF\nCCL2\nCCL5\nCXCL9\n\"Ext. Mtb\"\n\"Int. Mtb\"\n\"TNF extMtb\"\n\"Cell Density\"\n";

// Stands in for the view's lookup and is handed to setDataSets. It compares both names in lower
// case and returns the position in the list, or -1 for a name that is not there: "ext. mtb" gives
// 4, "Smoke" gives -1.
int dataSetIndex(const std::string& name) {
    const std::vector<std::string> names = {"TNF",      "CCL2",     "CCL5",       "CXCL9",
                                            "Ext. Mtb", "Int. Mtb", "TNF extMtb", "Cell Density"};
    auto lower = [](std::string s) {
        // The parameter is unsigned char because std::tolower is undefined for negative values,
        // which a plain char may hold.
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    for (size_t i = 0; i < names.size(); i++) {
        if (lower(names[i]) == lower(name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// What one call of parse gave back: its status and the complete text of the two streams handed to
// it.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs pLine->parse as main would, with the arguments after the program name. Whatever parse
// stores stays in *pLine for the caller to check. Text written to the process's own standard error
// is captured and dropped, so Outcome.err holds only what went to the err stream; that is why the
// row "parameter file refused" expects an empty text. Each capture must be ended before the next
// call, since googletest allows one at a time.
Outcome parse(CommandLine* pLine, std::vector<std::string> args) {
    // The program name has to go in before the pointers are taken below: inserting moves the
    // strings and would leave earlier pointers dangling.
    args.insert(args.begin(), "granuloma");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        // Points into the strings of args, which is not changed again and lives until parse has
        // returned.
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    ::testing::internal::CaptureStderr();  // parameter file messages
    const int status = pLine->parse(static_cast<int>(argv.size()), argv.data(), out, err);
    ::testing::internal::GetCapturedStderr();
    return {status, out.str(), err.str()};
}

// One row of the table. An empty outStart matches any output, so such a row says nothing about
// standard output. In err, "*" accepts any text but an empty one, for messages worded by the
// option library; everything else must match exactly.
struct Case {
    const char* name;
    CommandLine::Program program;
    std::vector<std::string> args;
    int status;
    const char* outStart;  // the start of standard output
    std::string err;       // standard error, exactly
};

// Rows of kCases keep the pointer from kUsage.c_str(), so this string must be defined before the
// table and must never be changed.
const std::string kUsage = "Usage: granuloma [options]\nAllowed options:\n";
constexpr auto D = CommandLine::PROGRAM_DESKTOP;
constexpr auto H = CommandLine::PROGRAM_HEADLESS;

// Some rows also pin the order of the checks. Help answers with 0 although no input file is given
// and diffusion method 7 does not exist. A negative --days passes when -t is given, because -t
// decides the length. The rows on the movie's interval, frame rate and odd sides name a file that
// cannot be created, yet expect the message about the option: those checks come before the one of
// the file. Keep that path when adding such a row.
const std::vector<Case> kCases = {
    {"valid", D, {kParams}, -1, "", ""},
    {"version and help: version only", D, {"-h", "--version"}, 0, "Version: 12022010\n", ""},
    {"help", H, {"--help", "-d", "7"}, 0, kUsage.c_str(), ""},
    {"no input file", H, {"-s", "3"}, 1, "", "Input file missing\n"},
    {"no input file, dialog cancelled", D, {}, 1, "", "Input file missing\n"},
    {"parameter file refused", H, {"/nonexistent/params.xml"}, 1, "", ""},
    {"two positional arguments", H, {kParams, kParams}, 1, "", "*"},
    {"unknown option", H, {kParams, "--colour"}, 1, "", "*"},
    {"window option in the runner", H, {kParams, "--script"}, 1, "", "*"},
    {"diffusion not a number", H, {kParams, "-d", "x"}, 1, "", "*"},
    // A method that does not exist: which ones do, then the usage.
    {"diffusion 5",
     H,
     {kParams, "-d", "5"},
     1,
     kUsage.c_str(),
     "The diffusion method must be 0 (FTCS) or 3 (FTCS with grid swap), not 5.\n"},
    {"diffusion -1",
     H,
     {kParams, "--diffusion=-1"},
     1,
     kUsage.c_str(),
     "The diffusion method must be 0 (FTCS) or 3 (FTCS with grid swap), not -1.\n"},
    {"diffusion 1",
     H,
     {kParams, "-d", "1"},
     1,
     "",
     "The BTCS diffusion method is not supported in 3D granuloma code.\n"},
    {"diffusion 2",
     D,
     {kParams, "-d", "2"},
     1,
     "",
     "The BTCS Wrong diffusion method is not supported in 3D granuloma code.\n"},
    {"diffusion 0", H, {kParams, "-d", "0"}, -1, "", ""},
    {"csv interval -1",
     H,
     {kParams, "--csv-interval=-1"},
     1,
     kUsage.c_str(),
     "The statistics interval (--csv-interval) must be 0 (off) or a number of steps, not -1.\n"},
    {"png interval -1",
     D,
     {kParams, "--png-interval=-1"},
     1,
     kUsage.c_str(),
     "The picture interval (--png-interval) must be 0 (off) or a number of steps, not -1.\n"},
    {"png interval -1 in the runner",
     H,
     {kParams, "--png-interval=-1"},
     1,
     kUsage.c_str(),
     "The picture interval (--png-interval) must be 0 (off) or a number of steps, not -1.\n"},
    {"state interval -1 passes",
     H,
     {kParams, "--state-interval=-1"},
     -1,
     "",
     "--state-interval: nothing is written without --output\n"},
    {"output directory missing",
     H,
     {kParams, "-o", "/nonexistent/out"},
     1,
     "",
     "Specified output directory '/nonexistent/out' does not exist\n"},
    {"resolution 800x600", D, {kParams, "-r", "800x600"}, -1, "", ""},
    {"resolution 800",
     D,
     {kParams, "-r", "800"},
     1,
     "",
     "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
     "pixels (for example 512x512).\n"},
    {"resolution x600",
     D,
     {kParams, "-r", "x600"},
     1,
     "",
     "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
     "pixels (for example 512x512).\n"},
    {"resolution x600 in the runner",
     H,
     {kParams, "--res", "x600"},
     1,
     "",
     "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
     "pixels (for example 512x512).\n"},
    // The view draws 16 to 8192 pixels a side; other sizes and trailing
    // text are refused, in both programs.
    {"resolution 16x8192", D, {kParams, "-r", "16x8192"}, -1, "", ""},
    {"resolution 8192x16", H, {kParams, "-r", "8192x16"}, -1, "", ""},
    {"resolution 0x0",
     D,
     {kParams, "-r", "0x0"},
     1,
     "",
     "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
     "pixels (for example 512x512).\n"},
    {"resolution 15x100",
     H,
     {kParams, "-r", "15x100"},
     1,
     "",
     "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
     "pixels (for example 512x512).\n"},
    {"resolution 100x8193",
     D,
     {kParams, "-r", "100x8193"},
     1,
     "",
     "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
     "pixels (for example 512x512).\n"},
    {"resolution 100000x100000",
     H,
     {kParams, "-r", "100000x100000"},
     1,
     "",
     "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
     "pixels (for example 512x512).\n"},
    {"resolution -300x200",
     D,
     {kParams, "-r", "-300x200"},
     1,
     "",
     "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
     "pixels (for example 512x512).\n"},
    {"resolution 300x200x",
     D,
     {kParams, "-r", "300x200x"},
     1,
     "",
     "Invalid resolution specified\nGive the size as WIDTHxHEIGHT, each side from 16 to 8192 "
     "pixels (for example 512x512).\n"},
    // A negative length is refused rather than taken for a run without end.
    {"negative time steps",
     H,
     {kParams, "-t", "-5"},
     1,
     "",
     "The number of time steps must not be negative, not -5.\n"},
    {"negative days",
     D,
     {kParams, "--days", "-5"},
     1,
     "",
     "The number of days must not be negative, not -5.\n"},
    {"negative days in the runner",
     H,
     {kParams, "--days=-1"},
     1,
     "",
     "The number of days must not be negative, not -1.\n"},
    {"negative days with time steps", H, {kParams, "--days=-1", "-t", "5"}, -1, "", ""},
    {"zero time steps", H, {kParams, "-t", "0"}, -1, "", ""},
    // A directory whose status cannot be read is named like a missing one.
    {"output directory name too long",
     H,
     {kParams, "-o", "/tmp/" + std::string(300, 'x') + "/out"},
     1,
     "",
     "Specified output directory '/tmp/" + std::string(300, 'x') + "/out' does not exist\n"},
    {"test with two fields",
     H,
     {kParams, "--test1", "a,10"},
     1,
     "",
     "Please specify the outcome method, sample and test period (%c,%d,%d)\n"},
    {"test with a wrong letter",
     H,
     {kParams, "--test2", "x,1,1"},
     1,
     "",
     "Outcome method must be either area ('a') or mtb ('m')\n"},
    {"test with negative periods",
     H,
     {kParams, "--test1", "a,-10,-144"},
     1,
     "",
     "The sample and test periods of --test1 must be at least 1 step, not -10 and -144.\n"},
    {"test sampling at period 0",
     D,
     {kParams, "--test2", "m,0,144"},
     1,
     "",
     "The sample and test periods of --test2 must be at least 1 step, not 0 and 144.\n"},
    {"data set in lower case", D, {kParams, "-g", "cell density"}, -1, "", ""},
    // The movie: its options are the runner's, checked before the run.
    {"movie in the desktop program", D, {kParams, "--movie", "run.mp4"}, 1, "", "*"},
    {"movie interval 0",
     H,
     {kParams, "--movie", "/nonexistent/run.mp4", "--movie-interval", "0"},
     1,
     "",
     "The movie interval must be at least 1 step, not 0.\n"},
    {"frame rate 0",
     H,
     {kParams, "--movie", "/nonexistent/run.mp4", "--fps", "0"},
     1,
     "",
     "The frame rate of the movie must be a number above 0, not 0.\n"},
    {"frame rate not a number",
     H,
     {kParams, "--movie", "/nonexistent/run.mp4", "--fps", "nan"},
     1,
     "",
     "The frame rate of the movie must be a number above 0, not nan.\n"},
    {"frame rate infinite",
     H,
     {kParams, "--movie", "/nonexistent/run.mp4", "--fps", "inf"},
     1,
     "",
     "The frame rate of the movie must be a number above 0, not inf.\n"},
    {"odd width",
     H,
     {kParams, "--movie", "/nonexistent/run.mp4", "-r", "301x200"},
     1,
     "",
     "A movie needs an even width and height (H.264 in yuv420p), not 301x200: give --res even "
     "sides.\n"},
    {"odd height",
     H,
     {kParams, "--movie", "/nonexistent/run.mp4", "-r", "300x17"},
     1,
     "",
     "A movie needs an even width and height (H.264 in yuv420p), not 300x17: give --res even "
     "sides.\n"},
    {"movie in a missing directory",
     H,
     {kParams, "--movie", "/nonexistent/run.mp4"},
     1,
     "",
     "The movie file '/nonexistent/run.mp4' cannot be written: No such file or directory.\n"},
    {"movie that is a directory",
     H,
     {kParams, "--movie", "/tmp"},
     1,
     "",
     "The movie file '/tmp' cannot be written: Is a directory.\n"},
    {"movie that is a device",
     H,
     {kParams, "--movie", "/dev/null"},
     1,
     "",
     "The movie file '/dev/null' cannot be written: not a regular file.\n"},
    // Checked only with a movie.
    {"frame rate without a movie", H, {kParams, "--fps", "0", "-r", "301x200"}, -1, "", ""},
    {"unknown data set",
     D,
     {kParams, "-g", "Smoke"},
     1,
     "",
     "Invalid granuloma dataset name. It must be one of:\n" + kNames},
};

}  // namespace

TEST(CommandLineTest, ChecksMessagesAndStatus) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new object for every row, so that no value stored by one parse reaches the next.
        CommandLine line(c.program);
        if (c.program == D) {
            // Answers as a cancelled dialog does: false, with the path left alone. The desktop row
            // without arguments then ends in "Input file missing", the same message the runner
            // gives with no dialog at all.
            line.setInputFileDialog([](std::string*) { return false; });
            line.setDataSets(dataSetIndex, kNames);
        }
        const Outcome run = parse(&line, c.args);
        EXPECT_EQ(run.status, c.status);
        // rfind with position 0 can match only at the start, so this asks whether the output
        // begins with outStart.
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
        if (c.err == "*") {
            EXPECT_FALSE(run.err.empty());  // the option library's own message
        } else {
            EXPECT_EQ(run.err, c.err);
        }
    }
}

// Checks the stored values for given options and for defaults. The asserts on the status stop the
// test on a refused line, whose members would not be worth comparing.
TEST(CommandLineTest, ValuesReachTheRun) {
    struct Steps {
        std::vector<std::string> args;
        int timeSteps;
    };
    // A day has 144 steps, so 3 days give 432 and the default of 28800 is 200 days. With both
    // options given, -t wins: 10, not 432.
    for (const Steps& s : std::vector<Steps>{
             {{}, 28800}, {{"--days", "3"}, 432}, {{"-t", "10", "--days", "3"}, 10}}) {
        CommandLine line(CommandLine::PROGRAM_HEADLESS);
        std::vector<std::string> args = s.args;
        args.push_back(kParams);
        ASSERT_EQ(parse(&line, args).status, -1);
        EXPECT_EQ(line._timeSteps, s.timeSteps);
    }

    CommandLine line(CommandLine::PROGRAM_DESKTOP);
    line.setDataSets(dataSetIndex, kNames);
    // Here the file comes through -i instead of as a positional argument. Nothing creates
    // saved.state, and the line is still accepted: parse keeps the path without needing the file.
    ASSERT_EQ(parse(&line, {"-i", kParams, "--test1", "a,10,144", "--test2", "m,1,6", "-s",
                            "4294967303", "-g", "ext. mtb", "-l", "saved.state", "-c"})
                  .status,
              -1);
    // The method letter is stored as a number: 'a' as 0 and 'm' as 1. A test that was not asked
    // for has 2, as noTests shows below.
    EXPECT_EQ(line._outcomeTest[0]._method, 0);
    EXPECT_EQ(line._outcomeTest[0]._samplePeriod, 10);
    EXPECT_EQ(line._outcomeTest[0]._testPeriod, 144);
    EXPECT_EQ(line._outcomeTest[1]._method, 1);
    EXPECT_EQ(line._outcomeTest[1]._testPeriod, 6);
    // "ext. mtb" is matched without regard to case and is the fifth name, hence index 4.
    EXPECT_EQ(line._dataSetIndex, 4);
    EXPECT_EQ(line._statePath, "saved.state");
    EXPECT_TRUE(line._scriptGiven);
    EXPECT_TRUE(line._seedGiven);
    // -l fills the same _statePath as --snapshot, so only this flag tells the two apart.
    EXPECT_FALSE(line._snapshotGiven);
    // The random source takes the low 32 bits of the seed.
    EXPECT_EQ(line._seed, 4294967303ull);
    // 4294967303 is 2^32 + 7, so the low 32 bits are 7, while _seed above keeps the full value.
    // The check stands before the next parse because g_Rand is shared by all CommandLine objects.
    EXPECT_EQ(g_Rand.getSeed(), 7u);
    EXPECT_EQ(line._width, 512);
    EXPECT_EQ(line._height, 512);

    CommandLine noTests(CommandLine::PROGRAM_HEADLESS);
    ASSERT_EQ(parse(&noTests, {kParams}).status, -1);
    EXPECT_EQ(noTests._outcomeTest[0]._method, 2);
    // The periods have usable defaults of 1 and 144 even though method 2 means no test; code that
    // reads them must look at the method first.
    EXPECT_EQ(noTests._outcomeTest[1]._samplePeriod, 1);
    EXPECT_EQ(noTests._outcomeTest[1]._testPeriod, 144);
    EXPECT_FALSE(noTests._seedGiven);
    // Without -s no particular seed is promised, only one below 86400, so the bound is all that
    // can be compared.
    EXPECT_LT(noTests._seed, 86400u);
}

// The check of the movie file creates it to see that it can and removes it
// again; a file that is there already is left as it was.
TEST(CommandLineTest, MovieOptionsAndTheFileCheck) {
    // The process id keeps test processes that run at the same time from touching each other's
    // file.
    const std::string path =
        ::testing::TempDir() + "commandline_movie_" + std::to_string(::getpid()) + ".mp4";
    // A file left from an earlier run would survive the check and make the test for its absence
    // below fail.
    std::remove(path.c_str());
    CommandLine line(CommandLine::PROGRAM_HEADLESS);
    ASSERT_EQ(parse(&line, {kParams, "--movie", path}).status, -1);
    EXPECT_EQ(line._movieFile, path);
    EXPECT_EQ(line._movieInterval, 36);
    // Exact comparison is fine here: 25.0 and the 12.5 further down have exact binary forms.
    EXPECT_EQ(line._fps, 25.0);
    EXPECT_FALSE(std::ifstream(path).good());

    // The temporary stream closes at the end of this statement, so the text is on disk before
    // parse looks at the file.
    std::ofstream(path) << "an older movie";
    CommandLine again(CommandLine::PROGRAM_HEADLESS);
    ASSERT_EQ(
        parse(&again, {kParams, "--movie", path, "--movie-interval", "6", "--fps", "12.5"}).status,
        -1);
    EXPECT_EQ(again._movieInterval, 6);
    EXPECT_EQ(again._fps, 12.5);
    // Comparing the content, not just the existence, catches a check that opens the file for
    // writing and empties it.
    EXPECT_EQ(testtext::readFile(path), "an older movie");
    std::remove(path.c_str());
}

// The counterpart of the cancelled dialog in the table: the callback writes the path and returns
// true, and parse goes on as if the file had been given on the command line.
TEST(CommandLineTest, DialogSuppliesTheParameterFile) {
    CommandLine line(CommandLine::PROGRAM_DESKTOP);
    line.setInputFileDialog([](std::string* pPath) {
        *pPath = kParams;
        return true;
    });
    EXPECT_EQ(parse(&line, {}).status, -1);
    EXPECT_EQ(line._inputFile, kParams);
}

TEST(CommandLineTest, SnapshotSharesTheStatePath) {
    CommandLine line(CommandLine::PROGRAM_DESKTOP);
    // No -o is given and the line is still accepted, so a snapshot's need for an output directory
    // is not enforced by parse; the desktop program reports it later.
    ASSERT_EQ(parse(&line, {kParams, "--snapshot", "a.state"}).status, -1);
    EXPECT_TRUE(line._snapshotGiven);
    EXPECT_EQ(line._statePath, "a.state");
}
