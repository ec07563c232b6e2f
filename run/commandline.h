#pragma once

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/variables_map.hpp>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/ttest.h"
#include "params/modelconstants.h"
#include "run/interventionschedule.h"

// The command line of both programs: the desktop program, which may ask for
// the parameter file in a dialog and has window options, and the headless
// runner. parse() runs start-up up to the assembly of the run: it reads and
// checks the options, seeds g_Rand and loads the parameter file.
class CommandLine {
public:
    enum Program { PROGRAM_DESKTOP, PROGRAM_HEADLESS };

    // Outcome test settings of option test1 (index 0) and test2 (index 1).
    struct OutcomeTest {
        OutcomeMethod _method = OUTCOME_NONE;
        int _samplePeriod = 1;
        int _testPeriod = ModelConstants::kStepsPerDay;
    };

    explicit CommandLine(Program program);

    // Desktop only: asks for the parameter file when none is given; returns
    // false when the user cancels.
    void setInputFileDialog(std::function<bool(std::string*)> dialog) { _inputFileDialog = dialog; }
    // The data set names of the granuloma border (-g) and their lookup
    // (position of a name, ignoring letter case, or -1).
    void setDataSets(std::function<int(const std::string&)> indexOf, const std::string& names) {
        _dataSetIndexOf = indexOf;
        _dataSetNames = names;
    }

    // Returns -1 when start-up goes on, else the exit status to end with.
    int parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

    // What the desktop program's help adds, and says when it finds no
    // display: how to run it without one.
    static const char* const _DISPLAY_NOTE;

    static void printUsage(std::ostream& out, const std::string& programName,
                           const boost::program_options::options_description& description);
    static void printVersion(std::ostream& out);
    // The model's fixed numbers, one name=value line each, for scripts.
    static void printConstants(std::ostream& out);
    // Applies the overrides of --set (GROUP.attribute=VALUE, in order) to the
    // loaded parameters; every refused one is reported. Returns whether all
    // were taken.
    static bool applySets(const std::vector<std::string>& sets, std::ostream& err);
    // Seconds since local midnight, 0 to 86399.
    static uint64_t getSeed();

    static const std::string _VERSION;
    // The sides of a picture or of the view in pixels that --res accepts.
    static constexpr int _MIN_RESOLUTION = 16;
    static constexpr int _MAX_RESOLUTION = 8192;

    std::string _inputFile;
    uint64_t _seed = 0;
    int _diffusion = 3;
    int _timeSteps = -1;
    int _days = 200;
    std::string _outputDir;
    int _csvInterval = 0;
    int _pngInterval = 0;
    int _stateInterval = 0;
    std::string _test[2];
    OutcomeTest _outcomeTest[2];
    std::string _resolution = "512x512";
    int _width = 0;
    int _height = 0;
    std::string _granulomaDataSet;
    int _dataSetIndex = -1;
    std::string _statePath;  // load-state or snapshot
    // Parameter overrides, GROUP.attribute=VALUE, applied in order after the
    // parameter file.
    std::vector<std::string> _sets;
    // Overrides from a day on (--at DAY:GROUP.attribute=VALUE). Each
    // is applied once step _step has been taken, as if the run had been saved
    // there and resumed with --set of the value; those of one day in the order
    // given. Sorted by day.
    using Intervention = InterventionSchedule::Intervention;
    std::vector<Intervention> _interventions;
    // The interventions by step, for the simulation thread.
    InterventionSchedule interventionSchedule() const {
        return InterventionSchedule(_interventions);
    }
    std::string _summaryFile;  // headless: the CSV that takes the run's summary row
    // Headless: the movie of the run (an MP4 file), a frame every
    // _movieInterval steps, played at _fps frames per second.
    std::string _movieFile;
    int _movieInterval = 36;
    double _fps = 25.0;

    bool _seedGiven = false;
    bool _snapshotGiven = false;
    bool _scriptGiven = false;
    bool _outputGiven = false;
    bool _dataSetGiven = false;
    // Run on to the time limit after the last bacterium is gone.
    bool _pastClearance = false;
    // Headless: the plain diffusion sub-steps even where the fused ones apply.
    bool _plainSubSteps = false;
    // The parameter file was refused (its reader has said why).
    bool _paramsRefused = false;

private:
    void describe(boost::program_options::options_description* pDescription);
    bool checkMovie(std::ostream& err) const;
    bool parseInterventions(std::ostream& err);
    int check(const boost::program_options::variables_map& vm, const std::string& programName,
              const boost::program_options::options_description& description, std::ostream& out,
              std::ostream& err);

    Program _program;
    std::function<bool(std::string*)> _inputFileDialog;
    std::function<int(const std::string&)> _dataSetIndexOf;
    std::string _dataSetNames;
    std::vector<std::string> _atTexts;
};
