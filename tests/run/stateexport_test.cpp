/*
 * Exports saved simulation states to compartments.csv and agents.csv and checks the tables against
 * the model itself. The states come from busytissue::writeStates, go through
 * StateExport::exportStates, and are read back both as text tables and, through
 * GrSimulation::deserialize, as a live simulation that supplies the expected values. One test
 * compares field by field, one compares counts with the state's statistics, one exports a whole
 * directory as a time series, and one checks that refused input leaves no output. Inputs sit in
 * their own subdirectory and exports go beside it, so an export is never taken for input.
 */
#include "run/stateexport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/grsimulation.h"
#include "run/busytissue.h"
#include "run/runnerfixture.h"
#include "testtext.h"

using runnertest::freshDir;
using runnertest::readFile;
namespace fs = std::filesystem;

namespace {

// A CSV table as R or pandas sees it: the header names the columns, a field
// is the text between two commas.
struct Table {
    // Fields are kept as text, so a test can tell an empty field from a zero and check the exact
    // spelling of flags and whole numbers.
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    // The field of the named column; a missing column fails the test.
    const std::string& at(std::size_t row, const std::string& name) const {
        // Static because the function returns a reference, which must outlive the call. The added
        // failure is not fatal, so the comparison in the caller still runs against this text.
        static const std::string kNone = "<no such column>";
        for (std::size_t i = 0; i < header.size(); i++) {
            if (header[i] == name) {
                return rows[row][i];
            }
        }
        ADD_FAILURE() << "no column " << name;
        return kNone;
    }
};

// Quotes have no special meaning here, so the tables must not contain commas inside a field. An
// empty line gives one empty field.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Reads the header and then the rows, checking that each row is as wide as the header, since
// Table::at uses a header position to index into the row.
Table readTable(const fs::path& path) {
    Table table;
    const std::vector<std::string> lines = testtext::lines(readFile(path));
    if (lines.empty()) {
        ADD_FAILURE() << "empty table " << path;
        return table;
    }
    table.header = split(lines[0]);
    for (std::size_t i = 1; i < lines.size(); i++) {
        table.rows.push_back(split(lines[i]));
        EXPECT_EQ(table.rows.back().size(), table.header.size()) << path << " line " << i + 1;
    }
    return table;
}

// A real as the text reads; NaN when the whole field is not a number, so
// that it equals nothing.
double real(const std::string& text) {
    // strtod stops at the first character it cannot use, so end must reach the terminator: 1.5 is
    // accepted, while 1.5x gives NaN. The empty text needs its own check because there end is
    // already at the terminator.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' ? value : std::nan("");
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

// The model's own reader.
void readState(const fs::path& path, GrSimulation& sim) {
    std::ifstream in(path);
    ASSERT_TRUE(sim.deserialize(in)) << path;
}

// What an exported agent must say, from the agent itself.
struct ExpectedAgent {
    std::string kind;
    std::string state;
    const Agent* pAgent;
    const Phagocyte* pPhagocyte;  // null for T cells: no bacteria
    // Empty text stands for a flag that this kind of agent does not have, which is different from
    // "false".
    std::string nfkb, stat1, deactivated;
};

// Lists the agents in the order in which the export must write them: Mac, Mg, Tgam, Tcyt, Treg,
// and within a kind in the order of the model's list. The test compares by position, so a
// reordering on either side fails.
std::vector<ExpectedAgent> expectedAgents(const GrSimulation& sim) {
    // These arrays are indexed by the numeric value of the state, so they depend on the order of
    // the model's enumerators. A state inserted or moved there needs the same change here.
    static const char* const macStates[] = {"dead", "resting", "infected", "chronically infected",
                                            "active"};
    static const char* const mgStates[] = {
        "dead", "ramified", "resting", "infected", "chronically infected", "active"};
    static const char* const effectorStates[] = {"dead", "active", "down-regulated"};
    std::vector<ExpectedAgent> agents;
    for (const Mac& a : sim.getMacList()) {
        agents.push_back({"Mac", macStates[a.getState()], &a, &a, flag(a.getNFkB()),
                          flag(a.getStat1()), flag(a.isDeactivated())});
    }
    for (const Mg& a : sim.getMgList()) {
        agents.push_back({"Mg", mgStates[a.getState()], &a, &a, flag(a.getNFkB()),
                          flag(a.getStat1()), flag(a.isDeactivated())});
    }
    for (const Tgam& a : sim.getTgamList()) {
        // T cells carry a deactivation time instead of a flag, with -1 meaning not deactivated.
        // They have no NF-kB or STAT1 field, hence the two empty texts.
        agents.push_back({"Tgam", effectorStates[a.getState()], &a, nullptr, "", "",
                          flag(a.getDeactivationTime() != -1)});
    }
    for (const Tcyt& a : sim.getTcytList()) {
        agents.push_back({"Tcyt", effectorStates[a.getState()], &a, nullptr, "", "",
                          flag(a.getDeactivationTime() != -1)});
    }
    for (const Treg& a : sim.getTregList()) {
        agents.push_back(
            {"Treg", a.getState() == TREG_RESTING ? "resting" : "dead", &a, nullptr, "", "", ""});
    }
    return agents;
}

// Gives each test a directory named after it, with the input states in a subdirectory, and removes
// both afterwards.
class StateExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        _dir =
            freshDir("export_" +
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        _states = _dir / "states";
        fs::create_directories(_states);
    }
    void TearDown() override { fs::remove_all(_dir); }

    // Exports input into out; the lines written on err.
    std::string exportStates(const fs::path& input, const fs::path& out, bool expected = true) {
        // The success flag is checked here, with the messages shown on a mismatch. Callers compare
        // the returned text, which is empty for a clean single export.
        std::ostringstream err;
        EXPECT_EQ(StateExport::exportStates(input.string(), out.string(), err), expected)
            << err.str();
        return err.str();
    }

    fs::path _dir;
    fs::path _states;
};

// Every field of both tables against the state read back by the model's own
// reader; the cell density also against its definition, counted from the
// tables themselves.
TEST_F(StateExportTest, TablesHoldTheValuesOfTheState) {
    // Step 100 at 10 minutes a step is 1000 minutes, or 16 hours and 40 minutes, which gives the
    // name.
    const fs::path state = _states / "000d16h40m.state";
    ASSERT_EQ(busytissue::writeStates({100}, {state.string()}), "");
    // The directory out does not exist yet, so the export has to create it.
    EXPECT_EQ(exportStates(state, _dir / "out"), "");

    GrSimulation sim;
    readState(state, sim);
    const GrGrid& grid = sim.getGrid();
    const Table cells = readTable(_dir / "out" / "compartments.csv");
    const Table agents = readTable(_dir / "out" / "agents.csv");
    ASSERT_EQ(cells.rows.size(), static_cast<std::size_t>(NROWS * NCOLS));

    // Compartment rows, row by row; positions at the centres, 20 um apart.
    int caseated = 0, killed = 0, withBacteria = 0, sources = 0, meninges = 0;
    // Filled by the agent loop further down and read by the density check at the end, so that
    // check has to come after both loops.
    std::vector<int> agentsAt(NROWS * NCOLS, 0);
    for (int i = 0; i < NROWS * NCOLS; i++) {
        // The table index maps back to the grid row by row: index NCOLS is the first compartment
        // of row 1.
        const int row = i / NCOLS;
        const int col = i % NCOLS;
        const GridCell& cell = grid.getCell(row, col);
        SCOPED_TRACE("compartment (" + std::to_string(row) + "," + std::to_string(col) + ")");
        EXPECT_EQ(cells.at(i, "row"), std::to_string(row));
        EXPECT_EQ(cells.at(i, "col"), std::to_string(col));
        // Columns run along x and rows along y. Column 0 has its centre at 10, column 3 at 20 * 3
        // + 10 = 70.
        EXPECT_EQ(real(cells.at(i, "x_um")), 20.0 * col + 10.0);
        EXPECT_EQ(real(cells.at(i, "y_um")), 20.0 * row + 10.0);
        // The comparison is exact, so the text must carry enough digits to give back the same
        // value; rounding to six digits would fail for most reals.
        EXPECT_EQ(real(cells.at(i, "tnf_molecules")), cell.getTNF(grid));
        EXPECT_EQ(real(cells.at(i, "ccl2_molecules")), cell.getCCL2(grid));
        EXPECT_EQ(real(cells.at(i, "ccl5_molecules")), cell.getCCL5(grid));
        EXPECT_EQ(real(cells.at(i, "cxcl9_molecules")), cell.getCXCL9(grid));
        EXPECT_EQ(real(cells.at(i, "ext_mtb_bacteria")), cell.getExtMtb());
        EXPECT_EQ(cells.at(i, "caseated"), flag(cell.isCaseated()));
        EXPECT_EQ(cells.at(i, "killings"), std::to_string(cell.getNrKillings()));
        EXPECT_EQ(cells.at(i, "source"), flag(cell.isSource()));
        EXPECT_EQ(cells.at(i, "meninges"), flag(cell.isMeninges()));
        // The field is parsed as a double and narrowed before comparing. Ninths have no exact
        // binary form, so comparing at double precision could fail for digits a float never had.
        EXPECT_EQ(static_cast<float>(real(cells.at(i, "cell_density"))), cell.getCellDensity(grid));
        caseated += cell.isCaseated();
        killed += cell.getNrKillings() > 0;
        withBacteria += cell.getExtMtb() > 0.0;
        sources += cell.isSource();
        meninges += cell.isMeninges();
    }
    // The state shows every kind of compartment, so that no column passes
    // for lack of a value.
    EXPECT_GT(caseated, 0);
    // More compartments with killings than caseated ones means that at least one has killings
    // without being caseated, so neither column can stand in for the other.
    EXPECT_GT(killed, caseated);
    EXPECT_GT(withBacteria, 0);
    EXPECT_GT(sources, 0);
    EXPECT_GT(meninges, 0);

    const std::vector<ExpectedAgent> expected = expectedAgents(sim);
    // Fatal, because the loop below indexes both lists with the same position.
    ASSERT_EQ(agents.rows.size(), expected.size());
    std::map<std::string, int> kinds;
    std::map<std::string, int> trueFlags;
    int infected = 0;
    for (std::size_t i = 0; i < expected.size(); i++) {
        const ExpectedAgent& e = expected[i];
        const Agent& agent = *e.pAgent;
        SCOPED_TRACE("agent " + std::to_string(i) + ", " + e.kind);
        EXPECT_EQ(agents.at(i, "kind"), e.kind);
        EXPECT_EQ(agents.at(i, "state"), e.state);
        EXPECT_EQ(agents.at(i, "row"), std::to_string(agent.getRow()));
        EXPECT_EQ(agents.at(i, "col"), std::to_string(agent.getCol()));
        EXPECT_EQ(real(agents.at(i, "x_um")), 20.0 * agent.getCol() + 10.0);
        EXPECT_EQ(real(agents.at(i, "y_um")), 20.0 * agent.getRow() + 10.0);
        if (e.pPhagocyte) {
            EXPECT_EQ(real(agents.at(i, "int_mtb_bacteria")), e.pPhagocyte->getIntMtb());
            infected += e.pPhagocyte->getIntMtb() > 0.0;
        } else {
            // Must be empty rather than 0: a T cell has no bacteria count, while an uninfected
            // phagocyte has one of 0.
            EXPECT_EQ(agents.at(i, "int_mtb_bacteria"), "");
        }
        // The age is not stored but derived from the time of the state: an agent born at step 60
        // is 40 steps old at step 100.
        EXPECT_EQ(agents.at(i, "age_steps"), std::to_string(sim.getTime() - agent.getBirthTime()));
        EXPECT_EQ(agents.at(i, "nfkb"), e.nfkb);
        EXPECT_EQ(agents.at(i, "stat1"), e.stat1);
        EXPECT_EQ(agents.at(i, "deactivated"), e.deactivated);
        kinds[e.kind]++;
        for (const char* name : {"nfkb", "stat1", "deactivated"}) {
            // Keys join kind and flag, such as "Mac nfkb". Empty fields count as not true, so
            // flags a kind lacks stay at 0.
            trueFlags[e.kind + " " + name] += agents.at(i, name) == "true";
        }
        agentsAt[agent.getRow() * NCOLS + agent.getCol()]++;
    }
    for (const char* kind : {"Mac", "Mg", "Tgam", "Tcyt", "Treg"}) {
        EXPECT_GT(kinds[kind], 0) << kind;
    }
    // A flag that was false throughout would also match a column that always says false, so each
    // of these must be true at least once. Treg is left out because it has no flags.
    for (const char* set : {"Mac nfkb", "Mac stat1", "Mac deactivated", "Mg nfkb", "Mg stat1",
                            "Mg deactivated", "Tgam deactivated", "Tcyt deactivated"}) {
        EXPECT_GT(trueFlags[set], 0) << set;
    }
    EXPECT_GT(infected, 0);

    // Cell density: occupied compartments (caseated, holding an agent, or
    // bacteria above 0 in single precision) of the 3 x 3 block, clipped at
    // the edges, over 9.
    auto occupied = [&](int row, int col) {
        const int i = row * NCOLS + col;
        return cells.at(i, "caseated") == "true" || agentsAt[i] > 0 ||
               static_cast<float>(real(cells.at(i, "ext_mtb_bacteria"))) > 0.0f;
    };
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            int count = 0;
            for (int r = row - 1; r <= row + 1; r++) {
                for (int c = col - 1; c <= col + 1; c++) {
                    // The inside test comes first and stops the lookup for positions off the grid,
                    // where the index would point to a wrong compartment or beyond the table.
                    count += GrGrid::isInside(r, c) && occupied(r, c);
                }
            }
            EXPECT_EQ(static_cast<float>(real(cells.at(row * NCOLS + col, "cell_density"))),
                      static_cast<float>(count) / 9.0f)
                << "(" << row << "," << col << ")";
        }
    }
}

// The agents of each kind and state are those the statistics of the state
// count. Its totals by kind also count the cells that died in the step,
// which the state no longer holds.
TEST_F(StateExportTest, AgentCountsAreThoseOfTheStatistics) {
    const fs::path state = _states / "000d16h40m.state";
    ASSERT_EQ(busytissue::writeStates({100}, {state.string()}), "");
    EXPECT_EQ(exportStates(state, _dir / "out"), "");
    GrSimulation sim;
    readState(state, sim);
    const GrStat& s = sim.getStats();

    const Table agents = readTable(_dir / "out" / "agents.csv");
    // Each agent is counted twice, under its kind and under kind plus state. Looking up a key that
    // never occurred gives 0, which suits states without agents.
    std::map<std::string, int> counted;
    for (std::size_t i = 0; i < agents.rows.size(); i++) {
        counted[agents.at(i, "kind")]++;
        counted[agents.at(i, "kind") + " " + agents.at(i, "state")]++;
    }
    struct Count {
        std::string what;
        int expected;
    };
    const std::vector<Count> counts = {
        {"Mac", s.getNrMac() - s.getNrMacDead()},
        {"Mac resting", s.getNrMacResting()},
        {"Mac infected", s.getNrMacInfected()},
        {"Mac chronically infected", s.getNrMacCInfected()},
        {"Mac active", s.getNrMacActive()},
        {"Mac dead", 0},
        {"Mg", s.getNrMg() - s.getNrMgDead()},
        {"Mg ramified", s.getNrMgRamified()},
        {"Mg resting", s.getNrMgResting()},
        {"Mg infected", s.getNrMgInfected()},
        {"Mg chronically infected", s.getNrMgCInfected()},
        {"Mg active", s.getNrMgActive()},
        {"Tgam", s.getNrTgam() - s.getNrTgamDead()},
        {"Tgam active", s.getNrTgamActive()},
        {"Tgam down-regulated", s.getNrTgamDownRegulated()},
        {"Tcyt", s.getNrTcyt() - s.getNrTcytDead()},
        {"Tcyt active", s.getNrTcytActive()},
        {"Tcyt down-regulated", s.getNrTcytDownRegulated()},
        {"Treg", s.getNrTreg() - s.getNrTregDead()},
        {"Treg resting", s.getNrTregResting()},
    };
    int states = 0;
    for (const Count& count : counts) {
        EXPECT_EQ(counted[count.what], count.expected) << count.what;
        // Adds only the entries with a state; adding the totals by kind as well would count each
        // agent twice.
        states += count.what.find(' ') != std::string::npos ? count.expected : 0;
    }
    // The listed states must account for the whole table. An agent in a state not listed here,
    // such as a dead Mg, would make the table longer than this sum.
    EXPECT_EQ(agents.rows.size(), static_cast<std::size_t>(states));
    // Some cells died in the last step, so the totals above differ from the
    // statistics' own.
    EXPECT_GT(s.getNrMacDead() + s.getNrMgDead() + s.getNrTgamDead() + s.getNrTcytDead() +
                  s.getNrTregDead(),
              0);
}

// A directory of states gives one block per state, in the order of their
// time steps (not of their names), each the single export of that state
// after its time column; other files are passed over with one line.
TEST_F(StateExportTest, SeriesHasOneBlockPerStateInTimeOrder) {
    const std::vector<int> steps = {40, 70, 100};
    // The names sort as a, b, c, which would give steps 70, 100, 40. Only ordering by the time
    // inside each state yields 40, 70, 100.
    const std::vector<std::string> names = {"c.state", "a.state", "b.state"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back((_states / name).string());
    }
    ASSERT_EQ(busytissue::writeStates(steps, paths), "");
    std::ofstream(_states / "seed3.csv") << "\"time\"\n";
    std::ofstream(_states / "000d06h40m.png") << "not a state";
    // A directory with the state extension still counts as passed over, so it is the third entry
    // of the message beside the table and the picture.
    fs::create_directories(_states / "old.state");

    EXPECT_EQ(exportStates(_states, _dir / "series"),
              "Passed over 3 entries of '" + _states.string() +
                  "' that are not saved states (*.state).\n");
    const std::string compartments = readFile(_dir / "series" / "compartments.csv");
    const std::string agents = readFile(_dir / "series" / "agents.csv");

    std::string expectedCompartments;
    std::string expectedAgents;
    for (std::size_t i = 0; i < steps.size(); i++) {
        // Single exports go to single0, single1 and single2, outside the input directory. Their
        // lines, each prefixed with the time step, build the expected series.
        const fs::path single = _dir / ("single" + std::to_string(i));
        EXPECT_EQ(exportStates(paths[i], single), "");
        const std::vector<std::string> cellLines =
            testtext::lines(readFile(single / "compartments.csv"));
        const std::vector<std::string> agentLines =
            testtext::lines(readFile(single / "agents.csv"));
        // One header line and 10000 compartments.
        ASSERT_EQ(cellLines.size(), 10001u);
        ASSERT_GT(agentLines.size(), 1u);
        // The header is taken once, from the first state; a repeated header between blocks would
        // make the comparison fail.
        if (i == 0) {
            expectedCompartments = "time," + cellLines[0] + "\n";
            expectedAgents = "time," + agentLines[0] + "\n";
        }
        for (std::size_t line = 1; line < cellLines.size(); line++) {
            expectedCompartments += std::to_string(steps[i]) + "," + cellLines[line] + "\n";
        }
        for (std::size_t line = 1; line < agentLines.size(); line++) {
            expectedAgents += std::to_string(steps[i]) + "," + agentLines[line] + "\n";
        }
    }
    // Compared as a plain bool, so that a mismatch prints a short message instead of two tables of
    // 30001 lines.
    EXPECT_TRUE(compartments == expectedCompartments) << "compartments.csv differs";
    EXPECT_TRUE(agents == expectedAgents) << "agents.csv differs";
}

// Refused input ends the export before any table is written.
TEST_F(StateExportTest, RefusedSeriesWritesNothing) {
    const std::vector<std::string> paths = {(_states / "a.state").string(),
                                            (_states / "b.state").string()};
    ASSERT_EQ(busytissue::writeStates({40, 70}, paths), "");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string err;
    };
    // The order matters. The first two cases need a.state and b.state beside their c.state, and
    // the last one deletes them for good. The preparations run only when the loop calls them,
    // while the expected messages are built here.
    const std::vector<Case> cases = {
        {"a state the reader refuses",
         [&] { std::ofstream(_states / "c.state") << "GrSimulation_Start\n"; },
         "The saved state '" + (_states / "c.state").string() +
             "' is cut short: the file ends before its GrGrid record is complete (was it copied "
             "or written only in part?).\nError deserializing GrGrid. The deserialized header, '' "
             "does not match the expected header of 'GrGrid_Start'\nCheck the GrGrid class to be "
             "sure that required members are serialized and deserialized\nand that each member "
             "which is serialized is deserialized and in the same order as it was serialized.\n"
             "The saved state '" +
             (_states / "c.state").string() + "' could not be loaded.\n"},
        {"two states of one time step", [&] { fs::copy_file(paths[1], _states / "c.state"); },
         "The saved states '" + paths[1] + "' and '" + (_states / "c.state").string() +
             "' are both of time step 70.\n"},
        {"no states",
         [&] {
             fs::remove(paths[0]);
             fs::remove(paths[1]);
         },
         "No saved states (*.state) in '" + _states.string() + "'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind; removing a file that does not exist is not an
        // error.
        fs::remove(_states / "c.state");
        c.prepare();
        ::testing::internal::CaptureStderr();
        // Standard error is captured around this call and dropped; only the text passed through
        // the err stream is compared. The capture has to end before the next round, as GoogleTest
        // allows one at a time.
        const std::string err = exportStates(_states, _dir / "out", false);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.err);
        // Not even the directory may appear. The cases share this path, so output left by one
        // would fail the later ones too.
        EXPECT_FALSE(fs::exists(_dir / "out"));
    }
}

}  // namespace
