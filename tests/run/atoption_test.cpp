// granuloma-run --at: parameter overrides from a day on, the virtual
// experiments of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/runnerfixture.h"
#include "testtext.h"

using namespace runnertest;
using testtext::lines;

TEST(AtOptionTest, RefusedBeforeTheFirstStepWithTheMessagesOfSet) {
    const std::vector<OptionCase> cases = {
        {"accepted, several on one day", "--at 0:Mac.dTNF=1 --at 0:Tcell.probRec=0.2", 0, ""},
        {"out of range", "--at 1:Tcell.probRec=2", 1,
         "Value of attribute 'Tcell/@probRec' must be in the range [0,1]\n"},
        {"not an integer", "--at 1:Mac.maxAge=many", 1,
         "Value of attribute 'Mac/@maxAge' must be an integer\n"},
        {"bonus factor below 1", "--at 1:Mac.movementBonusFactor=0.5", 1,
         "The macrophage movement bonus factor of 0.5 is < 1.0.\n"},
        {"unknown name", "--at 1:Tcell.probRecc=0.1", 1, "Unknown parameter 'Tcell.probRecc'\n"},
        {"no day", "--at Tcell.probRec=0.1", 1,
         "Expected DAY:GROUP.attribute=VALUE after --at, not 'Tcell.probRec=0.1'\n"},
        {"negative day", "--at -1:Tcell.probRec=0.1", 1,
         "Expected DAY:GROUP.attribute=VALUE after --at, not '-1:Tcell.probRec=0.1'\n"},
        {"day not a number", "--at x:Tcell.probRec=0.1", 1,
         "Expected DAY:GROUP.attribute=VALUE after --at, not 'x:Tcell.probRec=0.1'\n"},
        {"no value", "--at 1:Tcell.probRec", 1,
         "Expected DAY:GROUP.attribute=VALUE after --at, not '1:Tcell.probRec'\n"},
        {"beyond the last step", "--at 999999999:Tcell.probRec=0.1", 1,
         "The day of --at 999999999:Tcell.probRec=0.1 lies beyond the last step a run can "
         "reach, 67108864.\n"},
        {"every fault is reported, in the order of the days",
         "--at 5:Mac.maxAge=-1 --at 2:Tcell.probRec=2", 1,
         "Value of attribute 'Tcell/@probRec' must be in the range [0,1]\n"
         "Value of attribute 'Mac/@maxAge' must be a positive integer\n"},
        {"option without argument", "--at", 1, "*"},
    };
    expectOptionCases(kParams + " -s 1 -t 2", cases);
}

// The values are checked at start-up and set back: an intervention the run
// never reaches leaves it as it was.
TEST(AtOptionTest, OneNotReachedLeavesTheRunAsItWas) {
    const fs::path dir = freshDir("at_unchanged");
    fs::create_directories(dir / "plain");
    fs::create_directories(dir / "late");
    const std::string run = kParams + " -s 3 -t 30 --csv-interval 1 -o ";
    ASSERT_EQ(runRunner(run + (dir / "plain").string()).status, 0);
    const Result late = runRunner(run + (dir / "late").string() + " --at 1:Mac.dCCL2=1");
    ASSERT_EQ(late.status, 0) << late.err;
    EXPECT_NE(late.out.find("Intervention from day 1 (after step 144): Mac.dCCL2=1 (not "
                            "reached)\n"),
              std::string::npos)
        << late.out;
    // Not reached, so not applied: the run is the run without it.
    EXPECT_EQ(readFile(dir / "late" / "seed3.csv"), readFile(dir / "plain" / "seed3.csv"));
}

// A run with an intervention at day 1 is the run saved at step 144 and
// resumed with --set of the same values: row for row, and to the last state.
// Before day 1 it is the run without the intervention; after it, it is not.
TEST(AtOptionTest, EqualsTheRunSavedAndResumedWithSet) {
    const fs::path dir = freshDir("at_resume");
    for (const char* name : {"at", "first", "resumed", "plain"}) {
        fs::create_directories(dir / name);
    }
    const std::string common = kParams + " --csv-interval 1 --test1 m,1,20 -t 288 ";
    const fs::path summary = dir / "summary.csv";
    const Result at =
        runRunner(common + "-s 5 --state-interval 288 -o " + (dir / "at").string() +
                  " --at 1:Mac.dCCL2=8 --at 1:Mac.dTNF=0 --summary " + summary.string());
    ASSERT_EQ(at.status, 0) << at.err;
    EXPECT_NE(at.out.find("Intervention from day 1 (after step 144): Mac.dCCL2=8\n"
                          "Intervention from day 1 (after step 144): Mac.dTNF=0\n"),
              std::string::npos)
        << at.out;
    // The summary row names the interventions after the overrides.
    const std::vector<std::string> summaryRows = lines(readFile(summary));
    ASSERT_EQ(summaryRows.size(), 2u);
    EXPECT_NE(summaryRows[1].find(",\"1:Mac.dCCL2=8;1:Mac.dTNF=0\",5,"), std::string::npos)
        << summaryRows[1];

    // The saved state carries the outcome test's windows: the first half
    // runs the same test.
    ASSERT_EQ(runRunner(kParams + " -s 5 -t 144 --test1 m,1,20 --state-interval 144 -o " +
                        (dir / "first").string())
                  .status,
              0);
    const fs::path middle = dir / "first" / "001d00h00m.state";
    ASSERT_TRUE(fs::exists(middle));
    const Result resumed =
        runRunner(common + "--state-interval 288 -l " + middle.string() + " -o " +
                  (dir / "resumed").string() + " --set Mac.dCCL2=8 --set Mac.dTNF=0");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    ASSERT_EQ(runRunner(common + "-s 5 -o " + (dir / "plain").string()).status, 0);

    const std::vector<std::string> atRows = lines(readFile(dir / "at" / "seed5.csv"));
    const std::vector<std::string> resumedRows = lines(readFile(dir / "resumed" / "seed5.csv"));
    const std::vector<std::string> plainRows = lines(readFile(dir / "plain" / "seed5.csv"));
    ASSERT_EQ(atRows.size(), 289u);  // header, steps 1 to 288
    ASSERT_EQ(resumedRows.size(), 145u);
    ASSERT_EQ(plainRows.size(), 289u);
    EXPECT_EQ(resumedRows[1].substr(0, 4), "145,");
    EXPECT_EQ(std::vector<std::string>(atRows.begin() + 145, atRows.end()),
              std::vector<std::string>(resumedRows.begin() + 1, resumedRows.end()));
    EXPECT_EQ(readFile(dir / "at" / "002d00h00m.state"),
              readFile(dir / "resumed" / "002d00h00m.state"));
    EXPECT_EQ(std::vector<std::string>(atRows.begin(), atRows.begin() + 145),
              std::vector<std::string>(plainRows.begin(), plainRows.begin() + 145));
    EXPECT_NE(atRows.back(), plainRows.back());
}
