/*
 * Turns the program's arguments into a checked set of run settings, or into an exit status when
 * there is nothing to run. parse() lets Boost write the option values into the members, then
 * check() judges them in a fixed order: requests that only print, the seed, the parameter file
 * with its overrides, and the remaining options. The order matters, since the overrides need the
 * loaded parameters and the movie checks need the parsed picture size. Beyond its own members it
 * changes two shared objects, g_Rand and the Params instance, and neither is put back when a later
 * check refuses the run.
 */
#include "run/commandline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/program_options.hpp>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "model/grdiffusion.h"
#include "model/rand.h"
#include "params/modelconstants.h"
#include "params/params.h"
#include "run/moviewriter.h"

namespace po = boost::program_options;

const std::string CommandLine::_VERSION = "12022010";

namespace {

// Shared by --test1 and --test2. The three fields are the ones check() reads with sscanf, so the
// two must change together.
const char* const kTestHelp =
    "Enable outcome testing based on the granuloma area (%1,%2,%3)\n"
    "%1: 'm' for Mtb and 'a' for area\n"
    "%2: sample period\n"
    "%3: test period";

using ModelConstants::kStepsPerDay;

// Whether the file can be written, found by creating it (and removing it
// again, so that a run refused later leaves nothing behind) or, when it
// exists, by opening it for writing; if not, why. Without blocking on a FIFO.
bool canWrite(const std::string& path, std::string* pReason) {
    // O_EXCL lets this open succeed only when the file was not there, so the unlink below can
    // remove nothing but the empty file just made. An existing file is never deleted.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return true;
    }
    // Only a file that already exists earns the second try; other errors, such as a missing
    // directory, keep their errno for the message. There is no O_TRUNC, so the contents survive
    // the test. For a FIFO without a reader, O_NONBLOCK makes the open fail at once instead of
    // waiting.
    if (errno == EEXIST) {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    }
    // errno still belongs to whichever open failed last, and must be read before another call can
    // change it.
    if (fd < 0) {
        *pReason = std::strerror(errno);
        return false;
    }
    // The encoder goes back to the start of the file when it is complete.
    struct stat status {};
    // Asks the open descriptor rather than the path, so the answer is about the very file that was
    // opened. A device such as /dev/null opens for writing but is refused here, as it cannot be
    // rewound like a file.
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    if (!regular) {
        *pReason = "not a regular file";
    }
    return regular;
}

}  // namespace

const char* const CommandLine::_DISPLAY_NOTE =
    "The windows, the scripting mode (--script) and the snapshot mode (--snapshot)\n"
    "draw through the view window and need an X display. On a machine without one\n"
    "run the program under Xvfb: xvfb-run -a granuloma PARAMETER_FILE --script -o DIR\n"
    "(granuloma-run --png-interval draws pictures without any display).";

CommandLine::CommandLine(Program program) : _program(program) {}

void CommandLine::printUsage(std::ostream& out, const std::string& programName,
                             const po::options_description& description) {
    out << "Usage: " << programName << " [options]\n" << description << std::endl;
}

void CommandLine::printVersion(std::ostream& out) {
    out << "Version: " << _VERSION << std::endl;
}

// The hour is widened before the multiplication, so the sum is formed in 64 bits: 01:02:03 gives
// 3600 + 120 + 3 = 3723. Runs started within the same second get the same seed, and so do runs
// started at the same time on different days.
uint64_t CommandLine::getSeed() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
}

// The names left of the equals signs are what scripts look up, so renaming one breaks its readers.
void CommandLine::printConstants(std::ostream& out) {
    using namespace ModelConstants;
    out << "steps_per_day=" << kStepsPerDay << "\n"
        << "minutes_per_step=" << kMinutesPerStep << "\n"
        << "substeps_per_step=" << kSubStepsPerStep << "\n"
        << "substep_seconds=" << kSubStepSeconds << "\n"
        << "grid_rows=" << kGridRows << "\n"
        << "grid_cols=" << kGridCols << "\n"
        << "compartment_side_um=" << kCompartmentSideUm << "\n"
        << "compartment_area_cm2=" << kCompartmentAreaCm2 << "\n"
        << "molar_to_molecules=" << kMolarToMolecules << "\n"
        << "phagocyte_receptors=" << kPhagocyteReceptors << "\n"
        << "cell_receptors=" << kCellReceptors << "\n"
        << "receptor_scale=" << kReceptorScale << "\n"
        << "max_time=" << Params::_MAX_TIME << std::endl;
}

// Ties each valued option to the member that po::notify() fills. An option without a default
// leaves its member at the value set in the class, and vm.count() then tells whether it was given;
// one with a default is always counted, so check() must ask defaulted() instead. Options added for
// one program only are unknown to the other, which refuses them while parsing.
void CommandLine::describe(po::options_description* pDescription) {
    const bool desktop = _program == PROGRAM_DESKTOP;
    auto add = pDescription->add_options();
    add("help,h", "Help message");
    add("input-file,i", po::value<std::string>(&_inputFile), "Input file name");
    add("seed,s", po::value<uint64_t>(&_seed));
    add("diffusion,d", po::value<int>(&_diffusion)->default_value(3),
        "Diffusion method:\n0 - FTCS\n1 - BTCS (SOR, correct)\n2 - BTCS (SOR, wrong)\n3 - FTCS "
        "Grid Swap");
    // Has no default on purpose of the precedence rule: check() uses the days, which do have one,
    // exactly when this option is not counted.
    add("timesteps,t", po::value<int>(&_timeSteps),
        "Number of time steps to simulate\nTakes precedence over --days");
    add("days", po::value<int>(&_days)->default_value(200), "Number of days to simulate");
    if (desktop) {
        add("script,c", "Scripting mode");
    }
    add("output,o", po::value<std::string>(&_outputDir), "Output directory");
    add("csv-interval", po::value<int>(&_csvInterval)->default_value(0),
        "CSV update interval (10 min timesteps)");
    // The runner draws its pictures off-screen and says what they show.
    add("png-interval", po::value<int>(&_pngInterval)->default_value(0),
        desktop ? "PNG snapshot interval (10 min timesteps)"
                : "PNG snapshot interval (10 min timesteps)\nPictures of the tissue from above, "
                  "as the desktop program's view shows it: agents and the granuloma border "
                  "(level 0.5 of CCL2, or of the -g data set, red)");
    add("state-interval", po::value<int>(&_stateInterval)->default_value(0),
        "State snapshot interval (10 min timesteps)");
    add("test1", po::value<std::string>(&_test[0]), kTestHelp);
    add("test2", po::value<std::string>(&_test[1]), kTestHelp);
    add("res,r", po::value<std::string>(&_resolution)->default_value("512x512"),
        desktop ? "Resolution of the OpenGL window" : "Resolution of the PNG pictures");
    // The names come from setDataSets(), which must therefore be called before parse(); otherwise
    // the list is empty. The option keeps its own copy of the text, so the temporary string may
    // end with this statement.
    add("granuloma-visualization,g", po::value<std::string>(&_granulomaDataSet),
        ("granuloma visualization: \n" + _dataSetNames).c_str());
    add("load-state,l", po::value<std::string>(&_statePath), "File name of saved state to load");
    if (desktop) {
        // Fills the same member as --load-state; _snapshotGiven tells the two uses apart.
        add("snapshot", po::value<std::string>(&_statePath),
            "Load a saved state, save a graphic snapshot and quit.\nArgument is the saved state "
            "to load.");
    }
    add("set", po::value<std::vector<std::string>>(&_sets),
        "Override a parameter of the parameter file: GROUP.attribute=VALUE (repeatable)");
    add("at", po::value<std::vector<std::string>>(&_atTexts),
        "Override a parameter from a day on: DAY:GROUP.attribute=VALUE (repeatable). The "
        "value holds from the step after day DAY's last step, as in a run saved there and "
        "resumed with --set; checked as --set before the run");
    add("past-clearance",
        "Go on to the time limit after the last bacterium is gone (the cells go on living, "
        "dying and being recruited) instead of stopping on clearance");
    if (!desktop) {
        add("constants",
            "Print the model's fixed numbers (steps per day, grid size, ...) as name=value "
            "lines and exit");
        add("plain-substeps",
            "Run the diffusion sub-steps on the plain path even where the fused one applies "
            "(for tests and benchmarks; the results are the same)");
        add("summary", po::value<std::string>(&_summaryFile),
            "Append one CSV row with the run's summary to this file");
        add("movie", po::value<std::string>(&_movieFile),
            "Write a movie of the run to this MP4 file (H.264, yuv420p; needs the program "
            "ffmpeg): the pictures of --png-interval, at --res, with the simulated day");
        add("movie-interval", po::value<int>(&_movieInterval)->default_value(36),
            "A movie frame every so many steps (10 min timesteps), and at the start and the end");
        add("fps", po::value<double>(&_fps)->default_value(25.0), "Frames per second of the movie");
    }
    add("version,v", "Version number");
}

// Boost reports unknown options and malformed values by throwing, and so does any later step
// inside the try block; the message goes to err and the status is 1. The other results come from
// check().
int CommandLine::parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const std::string programName = argc > 0 ? argv[0] : "granuloma";
    // The last argument is the least width kept for the descriptions, here half of the line, so
    // long option names cannot squeeze the help text into a narrow column.
    po::options_description description("Allowed options",
                                        po::options_description::m_default_line_length,
                                        po::options_description::m_default_line_length / 2);
    describe(&description);
    po::positional_options_description positional;
    // The count of -1 sends every bare argument to input-file. As that option holds a single
    // value, a second file name is refused as a repeated option rather than ignored.
    positional.add("input-file", -1);

    try {
        po::variables_map vm;
        po::store(
            po::command_line_parser(argc, argv).options(description).positional(positional).run(),
            vm);
        // Copies the stored values into the members. check() reads those members, so it must run
        // after this.
        po::notify(vm);
        return check(vm, programName, description, out, err);
    } catch (const std::exception& e) {
        err << e.what() << std::endl;
        return 1;
    }
}

// Returns 0 after a request that only prints, 1 after a refusal and -1 when the run may start.
// Each refusal returns at once, so the first faulty option is usually the only one reported; the
// --set and --at overrides gather theirs.
int CommandLine::check(const po::variables_map& vm, const std::string& programName,
                       const po::options_description& description, std::ostream& out,
                       std::ostream& err) {
    // Requests that only print come before everything that needs a parameter file, so they work
    // without one. With both --version and --help, only the version is printed.
    if (vm.count("version")) {
        printVersion(out);
        return 0;
    }
    if (vm.count("help")) {
        printUsage(out, programName, description);
        if (_program == PROGRAM_DESKTOP) {
            out << _DISPLAY_NOTE << std::endl;
        }
        return 0;
    }

    if (vm.count("constants")) {
        printConstants(out);
        return 0;
    }

    // Remembers whether the user chose the seed before a clock value takes its place. The
    // generator receives the low 32 bits while _seed keeps all 64: 4294967297 seeds it as 1.
    _seedGiven = vm.count("seed") > 0;
    if (!_seedGiven) {
        _seed = getSeed();
    }
    g_Rand.setSeed(static_cast<uint32_t>(_seed));

    _snapshotGiven = vm.count("snapshot") > 0;
    _scriptGiven = vm.count("script") > 0;
    _outputGiven = vm.count("output") > 0;
    _pastClearance = vm.count("past-clearance") > 0;
    _plainSubSteps = vm.count("plain-substeps") > 0;

    if (!vm.count("input-file")) {
        std::string chosen;
        // The dialog is a fallback for a missing file name only. Without a dialog set, or when the
        // user cancels it, start-up ends here.
        if (!_inputFileDialog || !_inputFileDialog(&chosen)) {
            err << "Input file missing" << std::endl;
            return 1;
        }
        _inputFile = chosen;
    }

    if (!Params::getInstance()->load(_inputFile.c_str())) {
        // Sets this refusal apart from the others, which return the same status 1.
        _paramsRefused = true;
        return 1;
    }
    // The overrides go in before the interventions are tried, because those are checked on the
    // parameters as --set leaves them. If an override is refused, the interventions are not looked
    // at.
    if (!applySets(_sets, err) || !parseInterventions(err)) {
        return 1;
    }

    // The range must hold before the number is cast to DiffusionMethod below. 1 and 2 pass here
    // and are left to that next test.
    if (_diffusion < 0 || _diffusion > 3) {
        err << "The diffusion method must be 0 (FTCS) or 3 (FTCS with grid swap), not "
            << _diffusion << "." << std::endl;
        printUsage(out, programName, description);
        return 1;
    }
    // A null pointer means the method is supported; otherwise the text is the reason to print.
    if (const char* refusal =
            GrDiffusion::unsupportedText(static_cast<DiffusionMethod>(_diffusion))) {
        err << refusal << std::endl;
        return 1;
    }

    if (_csvInterval < 0 || _pngInterval < 0) {
        // With both intervals negative, only the one for CSV is reported.
        const bool csv = _csvInterval < 0;
        err << "The " << (csv ? "statistics" : "picture") << " interval (--"
            << (csv ? "csv" : "png") << "-interval) must be 0 (off) or a number of steps, not "
            << (csv ? _csvInterval : _pngInterval) << "." << std::endl;
        printUsage(out, programName, description);
        return 1;
    }

    // A directory whose status cannot be read (a name too long, a parent that
    // cannot be searched) is as unusable as one that is not there.
    std::error_code error;
    if (_outputGiven && !std::filesystem::is_directory(_outputDir, error)) {
        // A file of that name is there, but it is not a directory.
        const bool isFile = std::filesystem::exists(_outputDir, error);
        err << "Specified output directory '" << _outputDir << "' "
            << (isFile ? "is not a directory" : "does not exist") << std::endl;
        return 1;
    }

    // Intervals of files that only an output directory receives.
    if (!_outputGiven) {
        std::string unused;
        for (const char* option : {"csv-interval", "png-interval", "state-interval"}) {
            // Only an interval typed by the user and different from 0 counts, so the defaults and
            // an explicit 0 stay silent. This is a warning: the run goes on.
            if (vm.count(option) && !vm[option].defaulted() && vm[option].as<int>() != 0) {
                unused += std::string(unused.empty() ? "" : ", ") + "--" + option;
            }
        }
        if (!unused.empty()) {
            err << unused << ": nothing is written without --output" << std::endl;
        }
    }

    // The view draws into a framebuffer of this size: a side below
    // _MIN_RESOLUTION shows no tissue, one above _MAX_RESOLUTION exceeds what
    // the OpenGL drivers draw into.
    char rest = 0;
    // The extra %c catches trailing text: "512x512" fills two fields and passes, "512x512px" fills
    // three and "512" only one, and both are refused.
    if (std::sscanf(_resolution.c_str(), "%dx%d%c", &_width, &_height, &rest) != 2 ||
        _width < _MIN_RESOLUTION || _width > _MAX_RESOLUTION || _height < _MIN_RESOLUTION ||
        _height > _MAX_RESOLUTION) {
        err << "Invalid resolution specified" << std::endl
            << "Give the size as WIDTHxHEIGHT, each side from " << _MIN_RESOLUTION << " to "
            << _MAX_RESOLUTION << " pixels (for example 512x512)." << std::endl;
        return 1;
    }

    // A negative length would be taken for a run without a time limit.
    if (vm.count("timesteps") && _timeSteps < 0) {
        err << "The number of time steps must not be negative, not " << _timeSteps << "."
            << std::endl;
        return 1;
    }
    // Days are judged only when they set the length; with --timesteps given they are not used.
    if (!vm.count("timesteps") && _days < 0) {
        err << "The number of days must not be negative, not " << _days << "." << std::endl;
        return 1;
    }

    if (!vm.count("timesteps")) {
        // Very long runs saturate instead of overflowing.
        const long long steps = static_cast<long long>(_days) * kStepsPerDay;
        _timeSteps = static_cast<int>(std::clamp<long long>(steps, INT_MIN, INT_MAX));
    }

    for (int i = 0; i < 2; i++) {
        const char* option = i == 0 ? "test1" : "test2";
        if (!vm.count(option)) {
            _outcomeTest[i]._method = OUTCOME_NONE;
            continue;
        }
        char letter = 0;
        // For example "m,10,1440" gives the letter m, a sample period of 10 and a test period of
        // 1440 steps. The periods land in _outcomeTest directly; the method follows once the
        // letter is recognized.
        if (std::sscanf(_test[i].c_str(), "%c,%d,%d", &letter, &_outcomeTest[i]._samplePeriod,
                        &_outcomeTest[i]._testPeriod) != 3) {
            err << "Please specify the outcome method, sample and test period (%c,%d,%d)"
                << std::endl;
            return 1;
        }
        if (letter == 'a') {
            _outcomeTest[i]._method = OUTCOME_AREA;
        } else if (letter == 'm') {
            _outcomeTest[i]._method = OUTCOME_MTB;
        } else {
            err << "Outcome method must be either area ('a') or mtb ('m')" << std::endl;
            return 1;
        }
        // A test that never samples would stay "None" however long the run.
        if (_outcomeTest[i]._samplePeriod < 1 || _outcomeTest[i]._testPeriod < 1) {
            err << "The sample and test periods of --" << option << " must be at least 1 step, not "
                << _outcomeTest[i]._samplePeriod << " and " << _outcomeTest[i]._testPeriod << "."
                << std::endl;
            return 1;
        }
    }

    _dataSetGiven = vm.count("granuloma-visualization") > 0;
    if (_dataSetGiven) {
        // Without a lookup function every name counts as unknown, so a given -g is refused.
        _dataSetIndex = _dataSetIndexOf ? _dataSetIndexOf(_granulomaDataSet) : -1;
        if (_dataSetIndex < 0) {
            err << "Invalid granuloma dataset name. It must be one of:" << std::endl
                << _dataSetNames;
            return 1;
        }
    }
    // Last, as it creates the file to see that it can.
    if (vm.count("movie") && !checkMovie(err)) {
        return 1;
    }
    return -1;
}

// A movie that cannot be made is refused before the run, not after its days.
bool CommandLine::checkMovie(std::ostream& err) const {
    // The cheap checks come first and the one that touches the disk last, so a refused option
    // leaves the movie file untouched. The width and height must already be parsed from --res.
    if (_movieInterval < 1) {
        err << "The movie interval must be at least 1 step, not " << _movieInterval << "."
            << std::endl;
        return false;
    }
    // Written as a negation because NaN fails every comparison and would slip through a test for
    // _fps <= 0. Infinity is above 0 and needs the second test.
    if (!(_fps > 0) || !std::isfinite(_fps)) {
        err << "The frame rate of the movie must be a number above 0, not " << _fps << "."
            << std::endl;
        return false;
    }
    // yuv420p keeps one color sample for every 2 x 2 pixels.
    if (_width % 2 != 0 || _height % 2 != 0) {
        err << "A movie needs an even width and height (H.264 in yuv420p), not " << _width << "x"
            << _height << ": give --res even sides." << std::endl;
        return false;
    }
    if (MovieWriter::findEncoder().empty()) {
        err << "A movie needs the program ffmpeg (Debian package ffmpeg), which is not on the "
               "PATH."
            << std::endl;
        return false;
    }
    std::string reason;
    if (!canWrite(_movieFile, &reason)) {
        err << "The movie file '" << _movieFile << "' cannot be written: " << reason << "."
            << std::endl;
        return false;
    }
    return true;
}

// Reads the interventions and checks their values as --set does, on the
// parameters as they will stand on each day (the file, the --set overrides and
// every earlier intervention), then leaves the parameters as they were. All
// are tried, so that one command line reports all its faults.
bool CommandLine::parseInterventions(std::ostream& err) {
    _interventions.clear();
    bool result = true;
    for (const std::string& text : _atTexts) {
        const std::string::size_type colon = text.find(':');
        const std::string day = text.substr(0, colon);
        // Digits alone rule out signs and blanks, and at most nine of them keep std::stoi in
        // range, since 999999999 fits an int. An empty day is refused too.
        const bool digits = !day.empty() && day.size() <= 9 &&
                            std::all_of(day.begin(), day.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
        // The '=' is sought from the colon on, so one standing before it does not count. Without a
        // colon, day holds the whole text, and the first condition refuses it.
        if (colon == std::string::npos || !digits || text.find('=', colon) == std::string::npos) {
            err << "Expected DAY:GROUP.attribute=VALUE after --at, not '" << text << "'"
                << std::endl;
            result = false;
            continue;
        }
        Intervention intervention;
        intervention._day = std::stoi(day);
        // Compared in 64 bits, as nine digits of days times the steps per day can exceed an int.
        // The plain product below is formed only after this test.
        if (static_cast<long long>(intervention._day) * kStepsPerDay > Params::_MAX_TIME) {
            err << "The day of --at " << text << " lies beyond the last step a run can reach, "
                << Params::_MAX_TIME << "." << std::endl;
            result = false;
            continue;
        }
        intervention._step = intervention._day * kStepsPerDay;
        // From "30:GROUP.attribute=5" come day 30 and the assignment "GROUP.attribute=5", the form
        // that applySets() takes.
        intervention._assignment = text.substr(colon + 1);
        _interventions.push_back(intervention);
    }
    // The stable sort keeps the order of the command line within a day, so of two values for the
    // same parameter on one day the later one holds.
    std::stable_sort(_interventions.begin(), _interventions.end(),
                     [](const Intervention& a, const Intervention& b) { return a._day < b._day; });

    Params* pParams = Params::getInstance();
    // The trial below changes the shared parameters, so they are copied first and put back whether
    // or not an intervention was refused. Otherwise the run would start with values meant for
    // later days.
    const std::unique_ptr<ParamItfc> pBefore = pParams->copy();
    for (const Intervention& intervention : _interventions) {
        // Goes one at a time in day order, without undoing the earlier ones, so each value is
        // judged beside those already in force. The '=' was checked above, so the message about
        // --set in applySets() cannot appear here.
        result &= applySets({intervention._assignment}, err);
    }
    pParams->assign(*pBefore);
    return result;
}

// Every override is tried, so that one command line reports all its faults, as
// a parameter file does.
bool CommandLine::applySets(const std::vector<std::string>& sets, std::ostream& err) {
    bool result = true;
    for (const std::string& assignment : sets) {
        // Splits at the first '=', so any further one belongs to the value.
        const std::string::size_type equals = assignment.find('=');
        if (equals == std::string::npos) {
            err << "Expected GROUP.attribute=VALUE after --set, not '" << assignment << "'"
                << std::endl;
            result = false;
            continue;
        }
        // &= evaluates its right side even when result is already false, which is what lets the
        // later overrides be tried; && would skip them. Overrides taken before or after a refused
        // one stay in the parameters.
        result &= Params::getInstance()->setParam(assignment.substr(0, equals),
                                                  assignment.substr(equals + 1));
    }
    return result;
}
