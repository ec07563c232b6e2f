/*
 * Checks GrStat from the outside: its counters, its resets, the texts of its 24 panel items and
 * its serialized text record. Most checks go through that record. recordValues turns an object
 * into a list of value strings, recordText frames such a list as input, and loaded reads one back
 * into a new object. The tests share a numbering, a 0-based position after the header line, so a
 * change to the serialized order moves the positions in several tables at once. filledValues
 * supplies one recognisable record from which the getter, reset, panel and round-trip tests derive
 * their expected numbers.
 */
#include "model/grstat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The record has 110 values between its frames: 30 agent-state integers, 9
// reals, 62 integers, the two outcomes, 6 integers and the meningitis flag.
constexpr int kRecordValues = 110;
// Positions follow from the layout above: 30 + 9 + 62 = 101 values precede the first outcome, the
// 6 integers after the outcomes take 103 to 108, and the flag is last at 109. Adding a value to
// the record shifts every constant and table position behind it.
constexpr int kOutcome0 = 101;
constexpr int kOutcome1 = 102;
constexpr int kMeningitis = 109;

// Works on the serialized text rather than on getters, so counters without a getter are covered
// too, and comparisons are made on the exact written form of a number.
std::vector<std::string> recordValues(const GrStat& stat) {
    std::ostringstream out;
    stat.serialize(out);
    std::istringstream in(out.str());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    // The two extra lines are the header and the footer, so a complete record has 112 lines.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kRecordValues + 2));
    EXPECT_EQ(lines.front(), "GrStat_Start");
    EXPECT_EQ(lines.back(), "GrStat_End");
    // Dropping both frame lines makes index 0 the first counter, which is the numbering the
    // position tables use.
    return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
}

// The inverse of recordValues. It checks neither the count nor the content of the values, which
// lets the tests for damaged input build records that are too short, too long or unreadable.
std::string recordText(const std::vector<std::string>& values) {
    std::string text = "GrStat_Start\n";
    for (const std::string& value : values) {
        text += value + "\n";
    }
    return text + "GrStat_End\n";
}

// Every value distinct: value i + 1 at position i, except the outcomes, the
// flag and a few reals that exercise the two-decimal format.
std::vector<std::string> filledValues() {
    // Distinct numbers make a mix-up visible: a getter that reads the neighbouring counter returns
    // a value that is off by one instead of an equal one. None of the values is 0, which the reset
    // test relies on to tell a cleared counter from an untouched one.
    std::vector<std::string> values;
    for (int i = 0; i < kRecordValues; i++) {
        values.push_back(std::to_string(i + 1));
    }
    // The panel must round this to 1234.57 while the getter must still return 1234.567, so the
    // rounding has to stay in the displayed text.
    values[30] = "1234.567";  // Ext. Mtb.
    values[31] = "2.5";       // NonRepl Ext. Mtb.
    values[33] = "34.25";     // Ext. Mtb. (men.)
    // The spelling matters as well as the value: the round-trip test expects serialize to write
    // this same text again, while the panel shows the number in fixed notation with two decimals.
    values[35] = "1e+20";     // TNF
    values[38] = "39.999";    // CXCL9
    // The general rule would put 102 and 103 here, but deserialize accepts only 0 to 6 as an
    // outcome. Two different values also show whether the outcomes are swapped.
    values[kOutcome0] = "3";
    values[kOutcome1] = "4";
    // The flag must be 0 or 1, so the regular value 110 would make the whole record be refused.
    values[kMeningitis] = "1";
    return values;
}

GrStat loaded(const std::vector<std::string>& values) {
    GrStat stat;
    std::istringstream in(recordText(values));
    // A non-fatal check, because GoogleTest's ASSERT macros return without a value and cannot be
    // used in a function that returns an object.
    EXPECT_TRUE(stat.deserialize(in));
    return stat;
}

}  // namespace

// Both views of a new object are checked: the written counters and the panel texts, which must be
// ready without a call to updateStatValues.
TEST(GrStatTest, NewRecordHasZeroCountersAndNoOutcome) {
    GrStat stat;
    const std::vector<std::string> values = recordValues(stat);
    for (int i = 0; i < kRecordValues; i++) {
        const bool outcome = i == kOutcome0 || i == kOutcome1;
        // An outcome that was never set is written as 6, the number that stands for GR_NONE, so
        // these two positions are the only ones that do not start at 0.
        EXPECT_EQ(values[i], outcome ? "6" : "0") << "position " << i;
    }
    EXPECT_EQ(stat.getOutcome(0), GR_NONE);
    EXPECT_EQ(stat.getOutcome(1), GR_NONE);
    EXPECT_EQ(stat.getStatCount(), 24);
    EXPECT_EQ(stat.getStatValue(GrStat::STAT_MAC), "0 - (0,0,0,0,0)");
    EXPECT_EQ(stat.getStatValue(GrStat::STAT_MTB), "(0.00,0.00)");
    EXPECT_EQ(stat.getStatValue(GrStat::STAT_TNF), "0.00");
    EXPECT_EQ(stat.getStatValue(GrStat::STAT_MENINGITIS), "no");
}

// Each operation changes exactly the record positions given; the positions
// follow the order of the counters in the record (0-based, after the header).
TEST(GrStatTest, OperationsCountIntoTheirRecordPositions) {
    // The changed map lists the expected final text at each affected position, not an increment.
    // Positions left out of it must equal those of a new record, so a stray count elsewhere fails
    // the case.
    struct Case {
        const char* name;
        std::function<void(GrStat&)> apply;
        std::map<int, std::string> changed;
    };
    // The agent blocks start with a total, followed by one counter per state. MAC_DEAD therefore
    // touches 0, the Mac total, and 5, the fifth state. A state outside the enumeration still
    // raises the total but no state counter.
    const Case cases[] = {
        {"mac dead", [](GrStat& s) { s.updateMacStatistics(MAC_DEAD); }, {{0, "1"}, {5, "1"}}},
        {"mac cinfected",
         [](GrStat& s) { s.updateMacStatistics(MAC_CINFECTED); },
         {{0, "1"}, {3, "1"}}},
        {"mac state outside the enumeration",
         [](GrStat& s) { s.updateMacStatistics(static_cast<MacState>(9)); },
         {{0, "1"}}},
        {"meningeal mac resting",
         [](GrStat& s) { s.updateMacMeningealStatistics(MAC_RESTING); },
         {{6, "1"}, {7, "1"}}},
        {"mg ramified twice",
         [](GrStat& s) {
             // Two calls show that the counters accumulate: the total at 12 and the ramified count
             // at 13 both reach 2.
             s.updateMgStatistics(MG_RAMIFIED);
             s.updateMgStatistics(MG_RAMIFIED);
         },
         {{12, "2"}, {13, "2"}}},
        {"mg dead", [](GrStat& s) { s.updateMgStatistics(MG_DEAD); }, {{12, "1"}, {18, "1"}}},
        {"tgam down-regulated",
         [](GrStat& s) { s.updateTgamStatistics(TGAM_DOWN_REGULATED); },
         {{19, "1"}, {21, "1"}}},
        {"tcyt active",
         [](GrStat& s) { s.updateTcytStatistics(TCYT_ACTIVE); },
         {{23, "1"}, {24, "1"}}},
        {"treg dead", [](GrStat& s) { s.updateTregStatistics(TREG_DEAD); }, {{27, "1"}, {29, "1"}}},
        {"ext mtb", [](GrStat& s) { s.addTotExtMtb(2.5); }, {{30, "2.5"}}},
        {"non-replicating mtb", [](GrStat& s) { s.addTotNonRepExtMtb(0.1); }, {{31, "0.1"}}},
        {"int mtb", [](GrStat& s) { s.addTotIntMtb(3); }, {{32, "3"}}},
        {"ext mtb men", [](GrStat& s) { s.addTotExtMtbMen(4); }, {{33, "4"}}},
        {"int mtb men", [](GrStat& s) { s.addTotIntMtbMen(5); }, {{34, "5"}}},
        // 0.1 + 0.2 is the double 0.30000000000000004: written in full.
        {"tnf",
         [](GrStat& s) {
             s.addTotTNF(0.1);
             s.addTotTNF(0.2);
         },
         {{35, "0.30000000000000004"}}},
        {"ccl2", [](GrStat& s) { s.addTotCCL2(7); }, {{36, "7"}}},
        {"ccl5", [](GrStat& s) { s.addTotCCL5(8); }, {{37, "8"}}},
        {"cxcl9", [](GrStat& s) { s.addTotCXCL9(1e-30); }, {{38, "1e-30"}}},
        {"fas/fasl", [](GrStat& s) { s.incApoptosisFasFasL(); }, {{39, "1"}}},
        {"mac apoptosis of a chronically infected cell",
         [](GrStat& s) { s.incMacApoptosisTNF(MAC_CINFECTED); },
         {{40, "1"}, {42, "1"}}},
        {"mac apoptosis of a resting cell",
         [](GrStat& s) { s.incMacApoptosisTNF(MAC_RESTING); },
         {{40, "1"}, {41, "1"}}},
        {"mac apoptosis of an active cell",
         [](GrStat& s) { s.incMacApoptosisTNF(MAC_ACTIVE); },
         {{40, "1"}, {43, "1"}}},
        {"mac apoptosis of a dead cell",
         [](GrStat& s) { s.incMacApoptosisTNF(MAC_DEAD); },
         {{40, "1"}}},
        {"mg apoptosis of a ramified cell",
         [](GrStat& s) { s.incMgApoptosisTNF(MG_RAMIFIED); },
         {{44, "1"}, {48, "1"}}},
        {"mg apoptosis of a resting cell",
         [](GrStat& s) { s.incMgApoptosisTNF(MG_RESTING); },
         {{44, "1"}, {45, "1"}}},
        {"mg apoptosis of an infected cell",
         [](GrStat& s) { s.incMgApoptosisTNF(MG_INFECTED); },
         {{44, "1"}, {46, "1"}}},
        {"mg apoptosis of an active cell",
         [](GrStat& s) { s.incMgApoptosisTNF(MG_ACTIVE); },
         {{44, "1"}, {47, "1"}}},
        {"t cell apoptosis", [](GrStat& s) { s.incTcellApoptosisTNF(); }, {{49, "1"}}},
        {"mr activation", [](GrStat& s) { s.incMrActivationTNF(); }, {{50, "1"}}},
        {"mi activation", [](GrStat& s) { s.incMiActivationTNF(); }, {{51, "1"}}},
        {"mac nfkb active",
         [](GrStat& s) { s.updateMacNFkBStatistics(MAC_ACTIVE); },
         {{52, "1"}, {56, "1"}}},
        {"mgr activation", [](GrStat& s) { s.incMgrActivationTNF(); }, {{58, "1"}}},
        {"mgi activation", [](GrStat& s) { s.incMgiActivationTNF(); }, {{59, "1"}}},
        {"mg nfkb cinfected",
         [](GrStat& s) { s.updateMgNFkBStatistics(MG_CINFECTED); },
         {{60, "1"}, {64, "1"}}},
        {"sources",
         [](GrStat& s) {
             // Tgam is counted twice so that its position holds 2 among neighbours holding 1,
             // which exposes an exchange with one of them.
             s.incNrSourcesMac();
             s.incNrSourcesTgam();
             s.incNrSourcesTgam();
             s.incNrSourcesTcyt();
             s.incNrSourcesTreg();
         },
         {{67, "1"}, {68, "2"}, {69, "1"}, {70, "1"}}},
        {"mac stat1 resting",
         [](GrStat& s) { s.updateMacStat1Statistics(MAC_RESTING); },
         {{71, "1"}, {72, "1"}}},
        {"mac deact dead",
         [](GrStat& s) { s.updateMacDeactStatistics(MAC_DEAD); },
         {{77, "1"}, {82, "1"}}},
        {"mg stat1 active",
         [](GrStat& s) { s.updateMgStat1Statistics(MG_ACTIVE); },
         {{83, "1"}, {88, "1"}}},
        {"mg deact resting",
         [](GrStat& s) { s.updateMgDeactStatistics(MG_RESTING); },
         {{90, "1"}, {92, "1"}}},
        {"areas and caseation",
         [](GrStat& s) {
             s.incArea();
             // The uneven number of calls tells the two area counters apart: 98 must hold 1 and 99
             // must hold 2.
             s.incAreaCellDensity();
             s.incAreaCellDensity();
             s.incNrCaseated();
         },
         {{98, "1"}, {99, "2"}, {100, "1"}}},
        {"outcomes",
         [](GrStat& s) {
             // Different outcomes at the two indexes show that each index writes its own position;
             // the enumerators appear in the record as 2 and 3.
             s.setOutcome(0, GR_CLEARANCE);
             s.setOutcome(1, GR_DISSEMINATION);
         },
         {{kOutcome0, "2"}, {kOutcome1, "3"}}},
        {"proliferation",
         [](GrStat& s) {
             s.incMgProliferationRamified();
             s.incMgProliferationReactivated();
             s.incMgProliferationReactivated();
         },
         {{107, "1"}, {108, "2"}}},
        {"meningitis", [](GrStat& s) { s.setMeningitis(true); }, {{kMeningitis, "1"}}},
    };
    // The baseline comes from a new object, so this test judges only the differences an operation
    // makes. The starting values themselves are checked by the test for new records.
    const std::vector<std::string> fresh = recordValues(GrStat());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case keeps the counts of earlier rows out of the comparison.
        GrStat stat;
        c.apply(stat);
        std::vector<std::string> expected = fresh;
        for (const auto& [position, value] : c.changed) {
            expected[position] = value;
        }
        EXPECT_EQ(recordValues(stat), expected);
    }
}

// Expected numbers follow from the position. The Mg block starts at 12 and its dead counter is the
// sixth after the total, at 18, so getNrMgDead must return 19.
TEST(GrStatTest, GettersReadTheCountersOfTheStatisticsFile) {
    // Positions in the filled record give each counter the value position + 1.
    const GrStat stat = loaded(filledValues());
    EXPECT_EQ(stat.getNrMac(), 1);
    EXPECT_EQ(stat.getNrMacDead(), 6);
    EXPECT_EQ(stat.getNrMg(), 13);
    EXPECT_EQ(stat.getNrMgDead(), 19);
    EXPECT_EQ(stat.getNrTgam(), 20);
    EXPECT_EQ(stat.getNrTcytDead(), 27);
    EXPECT_EQ(stat.getNrTregDead(), 30);
    // Exact comparison of reals is intended here: the decimal text in the record and the literal
    // in the test must give the same double.
    EXPECT_EQ(stat.getTotExtMtb(), 1234.567);
    EXPECT_EQ(stat.getTotIntMtb(), 33.0);
    EXPECT_EQ(stat.getTotCXCL9(), 39.999);
    EXPECT_EQ(stat.getNrMacApoptosisTNF(), 41);
    EXPECT_EQ(stat.getNrMaApoptosisTNF(), 44);
    EXPECT_EQ(stat.getNrTcellApoptosisTNF(), 50);
    EXPECT_EQ(stat.getNrMiActivationTNF(), 52);
    EXPECT_EQ(stat.getNrSourcesMac(), 68);
    EXPECT_EQ(stat.getNrSourcesTreg(), 71);
    EXPECT_EQ(stat.getArea(), 99);
    EXPECT_EQ(stat.getAreaCellDensity(), 100);
    EXPECT_EQ(stat.getNrCaseated(), 101);
    // The stored numbers 3 and 4 must come back as these enumerators, so renumbering GrOutcome
    // would change the meaning of existing records.
    EXPECT_EQ(stat.getOutcome(0), GR_DISSEMINATION);
    EXPECT_EQ(stat.getOutcome(1), GR_DISSEMINATION_UNCERTAIN);
    EXPECT_EQ(stat.getNrMgProliferationRamified(), 108);
    EXPECT_EQ(stat.getNrMgProliferationReactivated(), 109);
    EXPECT_TRUE(stat.getMeningitis());
}

// reset clears the counters of one step, resetAgentStats the agent blocks;
// run-long counters and the outcomes survive both.
TEST(GrStatTest, ResetsClearExactlyTheirCounters) {
    // AGENT marks positions cleared by resetAgentStats, STEP those cleared by reset, and RUN those
    // that neither call may touch.
    enum Kind { AGENT, STEP, RUN };
    // Consecutive runs of record positions and who clears them.
    const std::pair<int, Kind> runs[] = {
        {30, AGENT},  // Mac, meningeal Mac, Mg, Tgam, Tcyt, Treg blocks
        {9, STEP},    // bacteria and chemical totals
        {13, RUN},    // Fas/FasL, apoptoses, Mac activations
        {6, AGENT},   // Mac NFkB
        {2, RUN},     // Mg activations
        {7, AGENT},   // Mg NFkB
        {4, STEP},    // sources
        {26, AGENT},  // Mac and Mg STAT1 and deactivation
        {1, RUN},     // the integer nothing sets
        {3, STEP},    // areas, caseated compartments
        {2, RUN},     // outcomes
        {7, STEP},    // four integers nothing sets, proliferations, meningitis
    };
    std::vector<Kind> kinds;
    for (const auto& [count, kind] : runs) {
        // Expands the runs into one kind per position, so the check below can look up position i
        // directly.
        kinds.insert(kinds.end(), count, kind);
    }
    // Has to be fatal, since the loop below indexes kinds up to position 109 and a table with too
    // few entries would be read past its end.
    ASSERT_EQ(kinds.size(), static_cast<std::size_t>(kRecordValues));

    const std::vector<std::string> filled = filledValues();
    // RUN has no pass of its own: its positions are compared with the filled values in both
    // passes, as are those belonging to the other reset.
    for (Kind cleared : {STEP, AGENT}) {
        SCOPED_TRACE(cleared == STEP ? "reset" : "resetAgentStats");
        // Loaded again for each pass, because the first reset has already cleared part of the
        // previous object.
        GrStat stat = loaded(filled);
        if (cleared == STEP) {
            stat.reset();
        } else {
            stat.resetAgentStats();
        }
        const std::vector<std::string> values = recordValues(stat);
        for (int i = 0; i < kRecordValues; i++) {
            // Since no filled value is "0", a zero here can only come from the reset, and a
            // counter cleared by the wrong call fails as clearly as one that was missed.
            EXPECT_EQ(values[i], kinds[i] == cleared ? "0" : filled[i]) << "position " << i;
        }
    }
}

TEST(GrStatTest, PanelItemsShowTheirCounters) {
    struct Case {
        GrStat::StatEnum item;
        const char* caption;
        const char* description;
        const char* value;  // from filledValues(): position p holds p + 1
    };
    // Rows do not always follow record order. The caseated item joins position 100 with the
    // non-replicating bacteria at 31, giving (101,2.50), and the apoptosis item shows position 40
    // before 39, giving (41,40). Reals are rounded to two decimals, so 39.999 appears as 40.00.
    const Case cases[] = {
        {GrStat::STAT_MAC, "Mac", "Mac (Resting, Infected, Chronically Infected, Active, Dead)",
         "1 - (2,3,4,5,6)"},
        {GrStat::STAT_MAC_MENINGEAL, "Mac (men.)",
         "Meningeal mac (Resting, Infected, Chronically Infected, Active, Dead)",
         "7 - (8,9,10,11,12)"},
        {GrStat::STAT_MAC_NFKB, "Mac (NFkB)",
         "NFkB: Mac (Resting, Infected, Chronically Infected, Active, Dead)",
         "53 - (54,55,56,57,58)"},
        {GrStat::STAT_MAC_STAT1, "Mac (stat1)",
         "stat1: Mac (Resting, Infected, Chronically Infected, Active, Dead)",
         "72 - (73,74,75,76,77)"},
        {GrStat::STAT_MAC_DEACT, "Mac (deact)",
         "deact: Mac (Resting, Infected, Chronically Infected, Active, Dead)",
         "78 - (79,80,81,82,83)"},
        {GrStat::STAT_MG, "Mg",
         "Mg (Ramified, Resting, Infected, Chronically Infected, Active, Dead)",
         "13 - (14,15,16,17,18,19)"},
        {GrStat::STAT_MG_NFKB, "Mg (NFkB)",
         "NFkB: Mg (Ramified, Resting, Infected, Chronically Infected, Active, Dead)",
         "61 - (62,63,64,65,66,67)"},
        {GrStat::STAT_MG_STAT1, "Mg (stat1)",
         "stat1: Mg (Ramified, Resting, Infected, Chronically Infected, Active, Dead)",
         "84 - (85,86,87,88,89,90)"},
        {GrStat::STAT_MG_DEACT, "Mg (deact)",
         "deact: Mg (Ramified, Resting, Infected, Chronically Infected, Active, Dead)",
         "91 - (92,93,94,95,96,97)"},
        {GrStat::STAT_MG_PROLIFERATION, "Mg proliferation", "(Ramified, Reactivated)", "(108,109)"},
        {GrStat::STAT_TGAM, "Tgam", "Tgam (Active, Regulated, Dead)", "20 - (21,22,23)"},
        {GrStat::STAT_TCYT, "Tcyt", "Tcyt (Resting, Regulated, Dead)", "24 - (25,26,27)"},
        {GrStat::STAT_TREG, "Treg", "Treg (Resting, Dead)", "28 - (29,30)"},
        {GrStat::STAT_MTB, "Mtb.", "(Ext. Mtb, Int. Mtb.)", "(1234.57,33.00)"},
        {GrStat::STAT_MTB_MENINGEAL, "Mtb. (men.)", "(Ext. Mtb, Int. Mtb.)", "(34.25,35.00)"},
        {GrStat::STAT_CASEATED, "Caseated", "(Caseated compartments, Non-replicating Mtb.)",
         "(101,2.50)"},
        {GrStat::STAT_SOURCES, "Sources (thold)",
         "Active (threshold) sources (Mac, Tgam, Tcyt, Treg)", "(68,69,70,71)"},
        {GrStat::STAT_APOPTOSIS, "Apopt", "Apoptosis (TNF, Fas/FasL)", "(41,40)"},
        {GrStat::STAT_TNF, "TNF", "Total TNF", "100000000000000000000.00"},
        {GrStat::STAT_CCL2, "CCL2", "Total CCL2", "37.00"},
        {GrStat::STAT_CCL5, "CCL5", "Total CCL5", "38.00"},
        {GrStat::STAT_CXCL9, "CXCL9", "Total CXCL9", "40.00"},
        {GrStat::STAT_AREA, "Gr area", "Granuloma area", "99"},
        {GrStat::STAT_MENINGITIS, "Menigitis", "Menigitis", "yes"},
    };
    // Ties the table to the number of items, so that a row dropped from it does not go unnoticed.
    ASSERT_EQ(std::size(cases), 24u);

    // Loading alone must bring the panel texts up to date, since updateStatValues is not called
    // before they are read.
    const GrStat stat = loaded(filledValues());
    // Fatal, because the list is indexed by item in the loop below.
    ASSERT_EQ(stat.getStatLabels().size(), 24u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(stat.getStatCaption(c.item), c.caption);
        EXPECT_EQ(stat.getStatDescription(c.item), c.description);
        EXPECT_EQ(stat.getStatValue(c.item), c.value);
        EXPECT_EQ(stat.getStat(c.item)._value, c.value);
        // Indexing by the enumerator also fixes the order of the list: an item has to stand at the
        // index equal to its StatEnum value.
        EXPECT_EQ(stat.getStatLabels()[c.item]._caption, c.caption);
    }
}

// Every row names its numbers in order: as many items in its explanation
// ("all of them" for the number before the dash, then those in its last
// parentheses, split at ";" where it has one, else at ",") as the value
// holds numbers.
TEST(GrStatTest, ExplanationsNameEveryNumberOfTheirRow) {
    const GrStat stat = loaded(filledValues());
    // Matches whole numbers and decimals, so "(1234.57,33.00)" counts as two. In "1 - (2,3,4,5,6)"
    // the dash is followed by a space and is not taken as a sign, which gives six numbers.
    const std::regex number(R"(-?\d+(\.\d+)?)");
    // Runs over getStatCount rather than a fixed table, so an item added to the panel is checked
    // without a change here.
    for (int i = 0; i < stat.getStatCount(); i++) {
        const std::string value = stat.getStatValue(i);
        const std::string explanation = stat.getStatExplanation(i);
        SCOPED_TRACE(stat.getStatCaption(i) + ": " + value + " / " + explanation);
        ASSERT_FALSE(explanation.empty());
        const auto numbers = std::distance(std::sregex_iterator(value.begin(), value.end(), number),
                                           std::sregex_iterator());
        // The total in front of the dash has no entry in the parentheses, so the phrase for it
        // adds one item. For the Mac row this gives 1 + 5 = 6, matching its six numbers.
        std::ptrdiff_t items = explanation.find("all of them") != std::string::npos ? 1 : 0;
        // Searches from the end, because an explanation may use parentheses earlier in its text
        // for something other than the list.
        const std::size_t open = explanation.rfind('(');
        if (open == std::string::npos) {
            // Without parentheses the whole explanation describes a single number.
            items += 1;
        } else {
            const std::string inside =
                explanation.substr(open + 1, explanation.find(')', open) - open - 1);
            // A semicolon takes precedence so that an item may contain commas of its own without
            // being counted twice.
            const char separator = inside.find(';') != std::string::npos ? ';' : ',';
            // One separator lies between two items, hence the added 1.
            items += std::count(inside.begin(), inside.end(), separator) + 1;
        }
        // A row showing "yes" or "no" holds no digits but still needs one explained item, so the
        // expected count never drops below 1.
        EXPECT_EQ(items, std::max<std::ptrdiff_t>(numbers, 1));
    }
}

// Panel texts are stored, not computed on reading. Code that changes counters has to call
// updateStatValues before it shows them.
TEST(GrStatTest, ValueTextsFollowTheCountersOnlyWhenRebuilt) {
    GrStat stat;
    stat.updateMacStatistics(MAC_ACTIVE);
    stat.setMeningitis(true);
    // The Mac total is already 1 at this point, yet the text still shows the state from
    // construction.
    EXPECT_EQ(stat.getStatValue(GrStat::STAT_MAC), "0 - (0,0,0,0,0)");
    stat.updateStatValues();
    // The 1 in the fourth place of the parentheses is the active state, the same order as in the
    // record.
    EXPECT_EQ(stat.getStatValue(GrStat::STAT_MAC), "1 - (0,0,0,1,0)");
    EXPECT_EQ(stat.getStatValue(GrStat::STAT_MENINGITIS), "yes");

    // Index 24 is no item: nothing changes.
    const std::vector<StatItfc::StatItem> before = stat.getStatLabels();
    // Valid indexes run from 0 to 23, so this is the first one past the end. The list saved
    // beforehand is a copy and cannot follow a change made by this call.
    stat.initStatCaptionDescription(static_cast<GrStat::StatEnum>(24));
    const std::vector<StatItfc::StatItem> after = stat.getStatLabels();
    // Fatal, because the loop reads both lists with the same index.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); i++) {
        EXPECT_EQ(after[i]._caption, before[i]._caption);
        EXPECT_EQ(after[i]._description, before[i]._description);
    }
}

TEST(GrStatTest, OutcomeTexts) {
    // Covers the seven outcomes that a record can hold, 0 to 6. The uncertain variants differ from
    // the plain ones only by the question mark.
    const std::pair<GrOutcome, const char*> cases[] = {
        {GR_CONTAINMENT, "Containment"},
        {GR_CONTAINMENT_UNCERTAIN, "Containment?"},
        {GR_CLEARANCE, "Clearance"},
        {GR_DISSEMINATION, "Dissemination"},
        {GR_DISSEMINATION_UNCERTAIN, "Dissemination?"},
        {GR_UNKNOWN, "Unknown"},
        {GR_NONE, "None"},
    };
    for (const auto& [outcome, text] : cases) {
        EXPECT_EQ(GrStat::getOutcomeText(outcome), text);
    }
}

// Tests the round trip from both ends: first from a known text through an object and back, then
// from an object through text into a second object.
TEST(GrStatTest, WriteReadWriteGivesTheSameText) {
    const std::string text = recordText(filledValues());
    GrStat stat;
    std::istringstream in(text);
    ASSERT_TRUE(stat.deserialize(in));
    std::ostringstream out;
    stat.serialize(out);
    // Holds only while the filled values are spelled exactly as serialize writes them, for example
    // "2.5" and not "2.50".
    EXPECT_EQ(out.str(), text);

    // A record of a step in progress, with reals that six digits would round.
    GrStat original;
    // One third has no finite binary or decimal form, so it survives only if enough digits are
    // written; 17 significant digits suffice for any double.
    original.addTotExtMtb(1.0 / 3.0);
    original.addTotTNF(6.02214076e23 / 7.0);
    original.updateMgStatistics(MG_INFECTED);
    original.incMacApoptosisTNF(MAC_INFECTED);
    // Only the second outcome is set, so the first travels through the record as GR_NONE.
    original.setOutcome(1, GR_CONTAINMENT_UNCERTAIN);
    std::ostringstream first;
    original.serialize(first);
    GrStat copy;
    std::istringstream firstIn(first.str());
    ASSERT_TRUE(copy.deserialize(firstIn));
    // Comparing the two texts would not be enough: a value cut to 0.333333 on the first write
    // would be read and written again unchanged. The getters show that the double itself was kept.
    EXPECT_EQ(copy.getTotExtMtb(), 1.0 / 3.0);
    EXPECT_EQ(copy.getTotTNF(), 6.02214076e23 / 7.0);
    std::ostringstream second;
    copy.serialize(second);
    EXPECT_EQ(second.str(), first.str());
}

TEST(GrStatTest, ChangedHeaderIsReportedWithTheFrameMessage) {
    std::string text = recordText(filledValues());
    // Only the first line is altered and the values stay valid, so the refusal must come from the
    // header check.
    text.replace(0, std::string("GrStat_Start").size(), "GrStat_Begin");
    GrStat stat;
    std::istringstream in(text);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(stat.deserialize(in));
    // Compares the complete output with its line breaks, whereas the test for damaged records
    // looks at the first line only.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error deserializing GrStat. The deserialized header, 'GrStat_Begin' does not "
              "match the expected header of 'GrStat_Start'\n"
              "Check the GrStat class to be sure that required members are serialized and "
              "deserialized\n"
              "and that each member which is serialized is deserialized and in the same order "
              "as it was serialized.\n");
}

// A refused record leaves the counters as they were.
TEST(GrStatTest, DamagedRecordsAreRefused) {
    // The quoted footer is empty because a failed extraction leaves the stream in a failed state,
    // and the later read of the footer then yields nothing.
    const std::string footerMessage =
        "Error deserializing GrStat. The deserialized footer, '' does not match the expected "
        "footer of 'GrStat_End'";
    struct Case {
        const char* name;
        int position;       // the value replaced
        std::string value;  // its replacement; empty: the value is left out
        std::string error;  // the first line on standard error
    };
    // In the row that drops position 60, the later values move up by one: the first outcome
    // receives 4, which is valid, and the second receives 104, which is reported. With position
    // 107 dropped, the flag is read from the footer line instead, which fails to parse. The
    // surplus line is met where the footer is expected and is quoted as '1'.
    const Case cases[] = {
        {"outcome above the range", kOutcome0, "7",
         "Error deserializing GrStat: the outcome value 7 is not an outcome (0 to 6)."},
        {"negative outcome", kOutcome1, "-1",
         "Error deserializing GrStat: the outcome value -1 is not an outcome (0 to 6)."},
        {"meningitis 2", kMeningitis, "2",
         "Error deserializing GrStat: the meningitis value 2 is neither 0 nor 1."},
        // A value that does not parse stops the stream; the footer check names it.
        {"counter that is no number", 50, "many", footerMessage},
        {"counter beyond 32 bits", 20, "4294967296", footerMessage},
        {"one value missing", 107, "", footerMessage},
        // The values after a lost one shift; here 104 falls into the second outcome.
        {"one value missing before the outcomes", 60, "",
         "Error deserializing GrStat: the outcome value 104 is not an outcome (0 to 6)."},
        {"one value too many", kMeningitis, "0\n1",
         "Error deserializing GrStat. The deserialized footer, '1' does not match the expected "
         "footer of 'GrStat_End'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrStat stat;
        // Gives the object counts that differ from both a new record and the filled one, so the
        // final comparison detects a partial load as well as a reset to the starting values.
        stat.incApoptosisFasFasL();
        stat.setOutcome(0, GR_CLEARANCE);
        const std::vector<std::string> before = recordValues(stat);

        std::vector<std::string> values = filledValues();
        if (c.value.empty()) {
            values.erase(values.begin() + c.position);
        } else {
            // A replacement may contain a line break: "0\n1" is one element here but becomes two
            // lines, which makes the record one value too long.
            values[c.position] = c.value;
        }
        std::istringstream in(recordText(values));
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(stat.deserialize(in));
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // Only the first line is compared. If the output has no line break, find returns npos and
        // substr keeps the whole text.
        EXPECT_EQ(errors.substr(0, errors.find('\n')), c.error);
        // Values read before the damage was found must not show up here, so deserialize may change
        // the counters only once the whole record has been accepted.
        EXPECT_EQ(recordValues(stat), before);
    }
}
