// The summary table: granuloma-run --summary and SummaryFile.
#include "run/summaryfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/grstat.h"
#include "run/runnerfixture.h"
#include "testtext.h"

using namespace runnertest;
using testtext::lines;

namespace {

// Splits one CSV line into its fields, undoing the quotes.
std::vector<std::string> fields(const std::string& line) {
    // Starting with one empty field keeps result.back() valid from the first character, and an
    // empty line gives one empty field, not none.
    std::vector<std::string> result(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); i++) {
        const char c = line[i];
        // Inside quotes a doubled quote stands for one literal quote, and i++ skips its second
        // half. This test has to come before the plain quote branch, which would otherwise toggle
        // the state twice and lose the character: "a ""b""" gives a "b".
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            result.back() += '"';
            i++;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            // A comma outside quotes opens the next field at once, so a trailing comma yields a
            // final empty field and the count stays one more than the separators.
            result.emplace_back();
        } else {
            result.back() += c;
        }
    }
    return result;
}

// One row as a map from its header names.
std::map<std::string, std::string> record(const std::string& header, const std::string& row) {
    const std::vector<std::string> names = fields(header);
    const std::vector<std::string> values = fields(row);
    // The gtest ASSERT macros need a void function, so a length mismatch is only recorded here and
    // the loop below stops at the shorter of the two lists.
    EXPECT_EQ(names.size(), values.size()) << row;
    std::map<std::string, std::string> result;
    for (std::size_t i = 0; i < names.size() && i < values.size(); i++) {
        result[names[i]] = values[i];
    }
    return result;
}

}  // namespace

TEST(SummaryFileTest, HeaderNamesTheColumns) {
    EXPECT_EQ(
        fields(lines(SummaryFile::header()).at(0)),
        (std::vector<std::string>{"parameter file", "set", "seed", "stop reason", "final step",
                                  "Ext. Mtb.", "Int. Mtb.", "Mac", "Mg", "Tgam", "Tcyt", "Treg",
                                  "AreaTNF", "NrCaseated", "Outcome (1)", "Outcome (2)"}));
}

TEST(SummaryFileTest, TextsAreQuotedSoThatCommasAndQuotesSurvive) {
    // Only the first outcome is set. The counters stay at zero, which gives the nine zeros after
    // step 288, and the second outcome reads "None". Index 0 of setOutcome shows up in the column
    // "Outcome (1)".
    GrStat stat;
    stat.setOutcome(0, GR_DISSEMINATION_UNCERTAIN);
    const std::string row =
        SummaryFile::row("runs/a \"b\",c.xml", {"Tcell.probRec=0.02", "Mac.maxAge=7"}, 7,
                         "time limit reached", 288, stat);
    EXPECT_EQ(row,
              "\"runs/a \"\"b\"\",c.xml\",\"Tcell.probRec=0.02;Mac.maxAge=7\",7,\"time limit "
              "reached\",288,0,0,0,0,0,0,0,0,0,\"Dissemination?\",\"None\"\n");
    // Parsing the row again proves that fields() undoes the quoting: the comma and both quotes of
    // the path come back within a single field.
    EXPECT_EQ(fields(lines(row).at(0))[0], "runs/a \"b\",c.xml");
}

// The row holds what the run's own statistics file holds at its last step.
TEST(SummaryFileTest, RowMatchesTheLastStatisticsRow) {
    const fs::path dir = freshDir("summary_row");
    const fs::path summary = dir / "summary.csv";
    // The CSV interval equals the time limit of 300 steps, so the statistics file ends with a row
    // for the very step that the summary reports.
    const Result r =
        runRunner(kParams + " -s 5 -t 300 --test1 m,1,100 --test2 a,1,100 --csv-interval 300 -o " +
                  dir.string() + " --set Mac.maxAge=7200 --set Tcell.probRec=0.5 --summary " +
                  summary.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> table = lines(readFile(summary));
    ASSERT_EQ(table.size(), 2u);
    // lines() drops the newline that the header text ends with, so it is put back before
    // comparing.
    EXPECT_EQ(table[0] + "\n", SummaryFile::header());
    // The map is not const because operator[] is used for the lookups below. For an unknown column
    // it inserts an empty string and does not fail.
    std::map<std::string, std::string> row = record(table[0], table[1]);

    const std::vector<std::string> statistics = lines(readFile(dir / "seed5.csv"));
    ASSERT_GE(statistics.size(), 2u);
    std::map<std::string, std::string> last = record(statistics[0], statistics.back());

    EXPECT_EQ(row["parameter file"], kParams);
    EXPECT_EQ(row["set"], "Mac.maxAge=7200;Tcell.probRec=0.5");
    EXPECT_EQ(row["seed"], "5");
    EXPECT_EQ(row["stop reason"], "time limit reached");
    EXPECT_EQ(row["final step"], "300");
    EXPECT_EQ(last["time"], "300");
    for (const char* column : {"Ext. Mtb.", "Int. Mtb.", "Mac", "Mg", "Tgam", "Tcyt", "Treg",
                               "AreaTNF", "NrCaseated", "Outcome (1)", "Outcome (2)"}) {
        EXPECT_EQ(row[column], last[column]) << column;
    }
    // A nonzero macrophage count shows that the matching columns above were not all just zeros.
    EXPECT_NE(row["Mac"], "0");
    // Both tests have decided by then.
    EXPECT_NE(row["Outcome (1)"], "None");
    EXPECT_NE(row["Outcome (2)"], "None");
}

// Many runs append to one file at the same time: one header, whole rows.
TEST(SummaryFileTest, ConcurrentRunsAppendWholeRows) {
    const fs::path dir = freshDir("summary_many");
    const fs::path summary = dir / "summary.csv";
    constexpr int kRuns = 12;
    std::string script;
    for (int seed = 1; seed <= kRuns; seed++) {
        // The trailing & puts each runner in the background, so the twelve processes overlap and
        // compete for the same summary file.
        script += std::string(GR_RUNNER) + " " + kParams + " -s " + std::to_string(seed) +
                  " -t 3 --summary " + summary.string() + " > /dev/null & ";
    }
    // A plain wait returns 0 however the background runs ended, so the status checked next says
    // nothing about them; a failed run shows up as a row missing from the table.
    script += "wait";
    ASSERT_EQ(std::system(("bash -c '" + script + "'").c_str()), 0);

    const std::vector<std::string> table = lines(readFile(summary));
    ASSERT_EQ(table.size(), kRuns + 1u);
    EXPECT_EQ(table[0] + "\n", SummaryFile::header());
    std::set<std::string> seeds;
    for (std::size_t i = 1; i < table.size(); i++) {
        const std::vector<std::string> row = fields(table[i]);
        // Two rows written into each other would break the count of 16 fields, which is the number
        // of header columns.
        ASSERT_EQ(row.size(), 16u) << table[i];
        EXPECT_EQ(row[3], "time limit reached");
        EXPECT_EQ(row[4], "3");
        // The set merges duplicates, so reaching kRuns entries means that each seed has exactly
        // one row.
        seeds.insert(row[2]);
    }
    EXPECT_EQ(seeds.size(), static_cast<std::size_t>(kRuns));
}

TEST(SummaryFileTest, UnwritableSummaryEndsBeforeTheRun) {
    // The long time limit together with the empty standard output checks that the path is tried
    // before the simulation starts, not when the summary is due.
    const Result r = runRunner(kParams + " -s 1 -t 100000 --summary /nonexistent/dir/summary.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Failed to open/create file '/nonexistent/dir/summary.csv' for writing.\n");
    EXPECT_EQ(r.out, "");
}
