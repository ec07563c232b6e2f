/*
 * Checks the grid of compartments with its two chemical fields: the layout of sources and
 * meninges, copying, and the text record. The random layouts are tested by replay: the shared
 * generator and a local one get the same seed, the test repeats the expected draws on the local
 * one, and sameNextDraws then confirms that both have consumed equally many. The record tests
 * write a filled grid, load it into another and compare, then alter single lines to provoke each
 * error message. Parameters must be loaded before a grid is laid out, so the fixture does that
 * first and some tests load again with a changed value.
 */
#include "model/grgrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/modeltest.h"
#include "model/rand.h"

namespace {

using modeltest::lines;

// Keeps the order of the list, because the source test matches entries to blocks by index.
std::vector<std::pair<int, int>> positions(const std::vector<GridCell*>& cells) {
    std::vector<std::pair<int, int>> result;
    for (const GridCell* pCell : cells) {
        result.emplace_back(pCell->getRow(), pCell->getCol());
    }
    return result;
}

class GrGridTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(modeltest::loadParams(), ""); }
};

}  // namespace

TEST_F(GrGridTest, NewGridIsEmptyAndAddressed) {
    GrGrid grid;
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            ASSERT_EQ(grid.getCell(row, col).getRow(), row);
            ASSERT_EQ(grid.getCell(row, col).getCol(), col);
        }
    }
    EXPECT_TRUE(grid.getSources().empty());
    EXPECT_TRUE(grid.getCaseated().empty());
    EXPECT_EQ(std::count(grid.tnfData(), grid.tnfData() + GrGrid::FIELD_SIZE, 0.0),
              GrGrid::FIELD_SIZE);
    EXPECT_EQ(std::count(grid.ccl2Data(), grid.ccl2Data() + GrGrid::FIELD_SIZE, 0.0),
              GrGrid::FIELD_SIZE);
    // Element access and raw data address the same row-major layout.
    grid.tnf(3, 5) = 1.5;
    // A field row has 102 elements, the 100 compartments plus a border element at each end.
    // Compartment (row, col) therefore lies at field position (row + 1, col + 1).
    EXPECT_EQ(grid.tnfData()[3 * 102 + 5], 1.5);
}

// 50 sources: k = 7 blocks of side 14 per direction, one source per block in
// block-row order, then one more anywhere that is not yet a source.
TEST_F(GrGridTest, SourcesFillBlocksThenRandomPlaces) {
    ASSERT_EQ(modeltest::loadParams({{"GR", "nrSources", "50"}}), "");
    g_Rand.setSeed(31);
    Rand reference(31);
    GrGrid grid;
    grid.initSources();

    const auto sources = positions(grid.getSources());
    ASSERT_EQ(sources.size(), 50u);
    // Block 9, for example, is block row 1 and block column 2, so its source lies in rows 14 to 27
    // and columns 28 to 41. The row is drawn before the column; the other order would use the same
    // draws for swapped coordinates.
    for (int b = 0; b < 49; b++) {
        const int blockRow = b / 7;
        const int blockCol = b % 7;
        const int row = blockRow * 14 + reference.getInt(0, 13);
        const int col = blockCol * 14 + reference.getInt(0, 13);
        EXPECT_EQ(sources[b], std::make_pair(row, col)) << "block " << b;
    }
    std::set<std::pair<int, int>> distinct(sources.begin(), sources.end());
    EXPECT_EQ(distinct.size(), 50u);
    // The last one is drawn over the whole grid, redrawn while it hits a source.
    std::set<std::pair<int, int>> blockSources(sources.begin(), sources.begin() + 49);
    std::pair<int, int> last;
    // Both coordinates are drawn anew after a hit, so each attempt costs two draws.
    do {
        last.first = reference.getInt(0, 99);
        last.second = reference.getInt(0, 99);
    } while (blockSources.count(last) != 0);
    EXPECT_EQ(sources[49], last);
    // Fails if the layout made an extra or a missing draw, even when all the positions are right.
    EXPECT_TRUE(modeltest::sameNextDraws(reference));

    int flagged = 0;
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            flagged += grid.getCell(row, col).isSource();
        }
    }
    EXPECT_EQ(flagged, 50);
    // Seven blocks of 14 cover 98 rows and columns, so the largest block position is 6 * 14 + 13 =
    // 97. Rows and columns 98 and 99 can be reached only by the source drawn over the whole grid.
    for (int b = 0; b < 49; b++) {
        EXPECT_LE(sources[b].first, 97);
        EXPECT_LE(sources[b].second, 97);
    }
}

TEST_F(GrGridTest, NoSourcesDrawNothing) {
    ASSERT_EQ(modeltest::loadParams({{"GR", "nrSources", "0"}}), "");
    g_Rand.setSeed(5);
    Rand reference(5);
    GrGrid grid;
    grid.initSources();
    EXPECT_TRUE(grid.getSources().empty());
    EXPECT_TRUE(modeltest::sameNextDraws(reference));
}

// More sources than compartments: every compartment becomes one, one line on
// standard error, and the layout ends.
TEST_F(GrGridTest, TooManySourcesFillTheGridAndStop) {
    ASSERT_EQ(modeltest::loadParams({{"GR", "nrSources", "20000"}}), "");
    GrGrid grid;
    ::testing::internal::CaptureStderr();
    grid.initSources();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // Each compartment is listed once: 100 * 100 sources and not the 20000 asked for.
    EXPECT_EQ(grid.getSources().size(), 10000u);
    EXPECT_EQ(errors,
              "GR.nrSources of 20000 exceeds the 10000 compartments; 10000 sources placed\n");
}

TEST_F(GrGridTest, ShuffleSourcesPermutesWithTheSharedShuffle) {
    ASSERT_EQ(modeltest::loadParams({{"GR", "nrSources", "12"}}), "");
    g_Rand.setSeed(9);
    GrGrid grid;
    grid.initSources();
    const std::vector<GridCell*> before = grid.getSources();

    Rand reference(9);
    // Laying out the sources has consumed draws, so the shared generator is seeded again to start
    // level with the reference.
    g_Rand.setSeed(9);
    grid.shuffleSources();
    std::vector<GridCell*> expected = before;
    reference.shuffle(expected.begin(), expected.end());
    EXPECT_EQ(grid.getSources(), expected);
    // Guards against a shuffle that leaves the order as it was, which would make the comparison
    // above meaningless.
    EXPECT_NE(grid.getSources(), before);
    EXPECT_TRUE(modeltest::sameNextDraws(reference));
}

TEST_F(GrGridTest, MeningesFormARightHandBand) {
    g_Rand.setSeed(77);
    Rand reference(77);
    GrGrid grid;
    grid.initMeninges();
    std::set<int> widths;
    for (int row = 0; row < NROWS; row++) {
        // One draw per row. A width of 10 marks columns 90 to 99 and a width of 19 marks columns
        // 81 to 99, so column 99 always belongs to the band and column 80 never does.
        const int width = reference.getInt(10, 19);
        widths.insert(width);
        for (int col = 0; col < NCOLS; col++) {
            EXPECT_EQ(grid.getCell(row, col).isMeninges(), col >= 100 - width)
                << "(" << row << "," << col << ")";
        }
        EXPECT_TRUE(grid.getCell(row, 99).isMeninges());
        EXPECT_FALSE(grid.getCell(row, 80).isMeninges());
    }
    EXPECT_GT(widths.size(), 5u);  // widths vary from row to row
    EXPECT_GE(*widths.begin(), 10);
    EXPECT_LE(*widths.rbegin(), 19);
    EXPECT_TRUE(modeltest::sameNextDraws(reference));
}

TEST_F(GrGridTest, CopyKeepsListPointersOfTheOriginal) {
    ASSERT_EQ(modeltest::loadParams({{"GR", "nrSources", "4"}}), "");
    GrGrid grid;
    grid.initSources();
    grid.addCaseated(&grid.getCell(3, 4));
    grid.tnf(10, 11) = 2.5;
    grid.getCell(60, 61).setExtMtb(7.0);

    GrGrid copy(grid);
    // The lists are copied as pointers and still name cells of the first grid. They may be
    // followed only while that grid lives, and changes made through them do not reach the copy's
    // own cells.
    EXPECT_EQ(copy.getSources(), grid.getSources());
    EXPECT_EQ(copy.getCaseated()[0], &grid.getCell(3, 4));
    EXPECT_EQ(copy.tnf(10, 11), 2.5);
    EXPECT_EQ(copy.getCell(60, 61).getExtMtb(), 7.0);

    GrGrid assigned;
    assigned = grid;
    EXPECT_EQ(assigned.getSources(), grid.getSources());
    EXPECT_EQ(assigned.getCell(60, 61).getExtMtb(), 7.0);
    // The assigned cell still carries its own position, which the record check on loading depends
    // on.
    EXPECT_EQ(assigned.getCell(60, 61).getRow(), 60);
}

namespace {

// A grid with something in every kind of member.
GrGrid filledGrid() {
    GrGrid grid;
    grid.getCell(0, 5).setSource(true);
    grid.getCell(99, 2).setSource(true);
    grid.getCell(50, 98).setMeninges(true);
    for (int i = 0; i < 10; i++) {  // complete.xml: caseated at 10 killings
        grid.getCell(20, 30).incNrKillings();
    }
    // A single killing stays below the caseation limit, so this cell must not appear in the
    // rebuilt list.
    grid.getCell(20, 31).incNrKillings();
    grid.getCell(4, 4).incNrRecruitments();
    // This value and the next need more than six significant digits, so any rounding in the record
    // would be noticed.
    grid.getCell(5, 5).setExtMtb(1234567.8);
    grid.getCell(6, 6).setExtMtb(1.0 / 3.0);
    grid.tnf(1, 1) = 0.1 + 0.2;
    grid.ccl2(1, 1) = 64.0;
    grid.ccl2(100, 100) = 1e-7;
    return grid;
}

}  // namespace

TEST_F(GrGridTest, RecordRoundTripIsExact) {
    const GrGrid grid = filledGrid();
    std::ostringstream out;
    grid.serialize(out);
    // The count is 3 + 140000 + 1 = 140004 lines; the tests for bad records rely on the same
    // arithmetic to find the line they alter.
    const std::vector<std::string> written = lines(out.str());
    // Header, 2 size lines, 10000 x (10 record lines + 4 values), footer.
    ASSERT_EQ(written.size(), 3u + 10000u * 14u + 1u);
    EXPECT_EQ(written[0], "GrGrid_Start");
    EXPECT_EQ(written[1], "100");
    EXPECT_EQ(written[2], "100");
    // Compartment (0, 0): TNF 0.1 + 0.2 at full precision; chemokine 64, CCL5
    // and CXCL9 at Mac.dCCL5 / Mac.dCCL2 = 4 / 32 and 8 / 32 of it.
    EXPECT_EQ(written[13], "0.30000000000000004");
    EXPECT_EQ(written[14], "64");
    EXPECT_EQ(written[15], "8");
    EXPECT_EQ(written[16], "16");
    EXPECT_EQ(written.back(), "GrGrid_End");

    GrGrid loaded;
    loaded.addCaseated(&loaded.getCell(1, 1));  // replaced by the record's list
    std::istringstream in(out.str());
    ASSERT_TRUE(loaded.deserialize(in));
    // Writing the loaded grid again and comparing the texts covers every member in the record,
    // including those not checked singly below.
    std::ostringstream again;
    loaded.serialize(again);
    EXPECT_EQ(again.str(), out.str());

    EXPECT_EQ(loaded.tnf(1, 1), 0.1 + 0.2);
    EXPECT_EQ(loaded.getCell(6, 6).getExtMtb(), 1.0 / 3.0);
    // Lists rebuilt in row-major order, pointing into the loaded grid.
    ASSERT_EQ(loaded.getSources().size(), 2u);
    // Unlike after a copy, the addresses must be those of the loaded grid's own cells.
    EXPECT_EQ(loaded.getSources()[0], &loaded.getCell(0, 5));
    EXPECT_EQ(loaded.getSources()[1], &loaded.getCell(99, 2));
    ASSERT_EQ(loaded.getCaseated().size(), 1u);
    EXPECT_EQ(loaded.getCaseated()[0], &loaded.getCell(20, 30));
}

// A file written with six significant digits still loads.
TEST_F(GrGridTest, SixDigitRecordsLoad) {
    const GrGrid grid = filledGrid();
    std::ostringstream out;
    grid.serialize(out);
    std::string text = out.str();
    const std::string full = "\n0.3333333333333333\n";
    // The line breaks on both sides make sure that a complete line is matched. Sixteen digits are
    // enough here to read 1/3 back exactly, while 0.1 + 0.2 takes seventeen.
    const std::size_t at = text.find(full);
    // Without a match, the replace below would be given npos and throw.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, full.size(), "\n0.333333\n");

    GrGrid loaded;
    std::istringstream in(text);
    ASSERT_TRUE(loaded.deserialize(in));
    EXPECT_EQ(loaded.getCell(6, 6).getExtMtb(), 0.333333);
}

TEST_F(GrGridTest, BadGridRecordsAreRefused) {
    std::ostringstream out;
    filledGrid().serialize(out);
    const std::string good = out.str();

    // Replaces the n-th line (0-based) of the good record.
    auto withLine = [&good](std::size_t n, const std::string& text) {
        // Works on a fresh list of lines each time, so one case does not carry over into the next.
        std::vector<std::string> all = lines(good);
        all[n] = text;
        std::string result;
        for (const std::string& line : all) {
            result += line + "\n";
        }
        return result;
    };
    struct Case {
        const char* name;
        std::string record;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"50 rows",
         withLine(1, "50"),
         {"Error deserializing GrGrid:",
          "The number of rows and cols in the saved grid, (50,100), does not match the current "
          "grid (100,100)."}},
        {"row 250 in the first compartment",
         withLine(4, "250"),
         {"Error deserializing GridCell: _row is 250, expected 0 to 99"}},
        {"a compartment naming another position",
         withLine(3 + 14 + 2, "0"),
         {"Error deserializing GrGrid: the record of compartment (0,1) names compartment (0,0)"}},
        {"altered compartment header", withLine(3 + 14, "GridCel_Start"),
         modeltest::frameError("GridCell", "header", "GridCel_Start", "GridCell_Start")},
        {"altered grid footer", withLine(3 + 10000 * 14, "GrGrid_Ende"),
         modeltest::frameError("GrGrid", "footer", "GrGrid_Ende", "GrGrid_End")},
        {"truncated inside the fields", good.substr(0, good.find("GridCell_End\n", 5000) + 13),
         modeltest::frameError("GrGrid", "footer", "", "GrGrid_End")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrGrid grid;
        std::istringstream in(c.record);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(grid.deserialize(in));
        // Compares the complete output, so an additional message after the first error would fail
        // too.
        EXPECT_EQ(lines(::testing::internal::GetCapturedStderr()), c.errors);
    }
}
