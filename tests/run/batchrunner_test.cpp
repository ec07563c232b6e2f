// The run loop of the headless runner: what its options for analyses and
// tests change, and what they must leave as it is.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "params/modelconstants.h"
#include "run/runnerfixture.h"
#include "testtext.h"

namespace {

using namespace runnertest;
using testtext::lines;

// The value of a summary line that starts with the given words.
std::string summaryValue(const std::string& out, const std::string& start) {
    for (const std::string& line : lines(out)) {
        if (line.rfind(start, 0) == 0) {
            return line.substr(start.size());
        }
    }
    return "(no line '" + start + "')";
}

}  // namespace

// Scripts take the model's fixed numbers from the runner instead of writing
// them again.
TEST(BatchRunnerTest, ConstantsAreThoseOfTheModel) {
    const Result r = runRunner("--constants");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> values;
    for (const std::string& line : lines(r.out)) {
        const std::size_t equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << line;
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    using namespace ModelConstants;
    EXPECT_EQ(values["steps_per_day"], std::to_string(kStepsPerDay));
    EXPECT_EQ(values["minutes_per_step"], std::to_string(kMinutesPerStep));
    EXPECT_EQ(values["substeps_per_step"], std::to_string(kSubStepsPerStep));
    EXPECT_EQ(std::stod(values["substep_seconds"]), kSubStepSeconds);
    EXPECT_EQ(values["grid_rows"], std::to_string(kGridRows));
    EXPECT_EQ(values["grid_cols"], std::to_string(kGridCols));
    EXPECT_EQ(std::stod(values["compartment_side_um"]), kCompartmentSideUm);
    EXPECT_EQ(std::stod(values["molar_to_molecules"]), kMolarToMolecules);
    // A day is 24 hours of steps.
    EXPECT_EQ(kStepsPerDay * kMinutesPerStep, 24 * 60);
}

// The fused sub-steps run where the processor has AVX-512, the plain ones
// everywhere else, and a run must give the same bits on both. Every bundled
// parameter file, 300 steps each way: the same statistics row at every step
// and the same final state.
TEST(BatchRunnerTest, FusedAndPlainSubStepsGiveTheSameRun) {
    for (const char* name : {"default", "dissemination", "clearance", "latent"}) {
        SCOPED_TRACE(name);
        const std::string params = std::string(GR_BUNDLED_DATA_DIR) + "/" + name + ".xml";
        const std::string options =
            params + " -s 2 -t 300 --csv-interval 1 --state-interval 300 --test1 m,1,50 -o ";
        const fs::path fused = freshDir("fused");
        const fs::path plain = freshDir("plain");
        const Result a = runRunner(options + fused.string());
        const Result b = runRunner(options + plain.string() + " --plain-substeps");
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        const std::string rows = readFile(fused / "seed2.csv");
        EXPECT_EQ(lines(rows).size(), 301u);
        EXPECT_EQ(rows, readFile(plain / "seed2.csv"));
        const std::string state = readFile(fused / "002d02h00m.state");
        EXPECT_GT(state.size(), 10000u);
        EXPECT_TRUE(state == readFile(plain / "002d02h00m.state"));
    }
}

// A run stops once every bacterium is gone, unless asked to go on: then the
// cells go on living to the time limit, a row every day, and the summary says
// when the bacteria were cleared. clearance.xml with seed 2 clears on day 28.
TEST(BatchRunnerTest, PastClearanceRunsToTheTimeLimit) {
    const std::string options =
        std::string(GR_BUNDLED_DATA_DIR) + "/clearance.xml -s 2 --days 35 --csv-interval 144 -o ";
    const fs::path stops = freshDir("clearance_stops");
    const fs::path goesOn = freshDir("clearance_goes_on");

    const Result stopped = runRunner(options + stops.string());
    ASSERT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(summaryValue(stopped.out, "Stopped: "), "bacteria cleared");
    const std::string finalStep = summaryValue(stopped.out, "Final step: ");
    const int clearedAt = std::stoi(finalStep);
    ASSERT_GT(clearedAt, 144 * 20);
    ASSERT_LT(clearedAt, 144 * 35);
    EXPECT_EQ(stopped.out.find("went on"), std::string::npos);

    const Result past = runRunner(options + goesOn.string() + " --past-clearance");
    ASSERT_EQ(past.status, 0) << past.err;
    EXPECT_EQ(summaryValue(past.out, "Stopped: "), "time limit reached");
    EXPECT_EQ(summaryValue(past.out, "Final step: "), "5040 (035d00h00m)");
    EXPECT_EQ(summaryValue(past.out, "Bacteria cleared at step "),
              finalStep + "; the run went on to its time limit (--past-clearance)");
    EXPECT_EQ(summaryValue(past.out, "Bacteria: "), "0 extracellular, 0 intracellular");

    // The same run up to clearance; then a row for every later day, with
    // cells that still change.
    const std::vector<std::string> short_ = lines(readFile(stops / "seed2.csv"));
    const std::vector<std::string> long_ = lines(readFile(goesOn / "seed2.csv"));
    ASSERT_EQ(long_.size(), 36u);
    const std::size_t daysBefore = clearedAt / 144;
    ASSERT_GE(short_.size(), daysBefore + 1);
    for (std::size_t i = 0; i <= daysBefore; i++) {
        EXPECT_EQ(long_[i], short_[i]) << "row " << i;
    }
    const auto values = [](const std::string& row) { return row.substr(row.find(',')); };
    EXPECT_NE(values(long_[35]), values(long_[daysBefore + 1]));
}
