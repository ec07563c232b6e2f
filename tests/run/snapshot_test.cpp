/*
 * Runs the snapshot writer against a temporary directory and checks what lands on disk: the
 * statistics table, the pictures and the saved states. Each test builds a Snapshot from an output
 * directory, a table path and, in some tests, a reporter callback, then calls its take functions
 * and reads the files back with small text helpers. The fixture loads the model parameters and
 * seeds the global random generator before each body, since the simulations built there rely on
 * that shared state. The last two tests turn to files that cannot be opened or written, and follow
 * both the return values and the reported messages.
 */
#include "run/snapshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/grstat.h"
#include "model/modeltest.h"
#include "model/rand.h"
#include "run/simulation.h"

using namespace modeltest;

namespace {

// A file that cannot be opened gives an empty string rather than an error, so it shows up later as
// a failed comparison or line count.
std::string readFile(const QString& path) {
    std::ifstream in(path.toStdString());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fields of one line; a separator between double quotes belongs to the
// field.
std::vector<std::string> fields(const std::string& line) {
    // Starts with one empty field, so an empty line gives one field and a trailing comma gives a
    // last empty one. The text 7,,"a,b" splits into three fields: 7, nothing, and "a,b".
    std::vector<std::string> result(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            // The quote only toggles the state and is still appended below, so expected values
            // must include their quotes, as in "\"Containment?\"".
            quoted = !quoted;
        }
        if (c == ',' && !quoted) {
            result.emplace_back();
        } else {
            result.back() += c;
        }
    }
    return result;
}

template <typename F>
void repeat(int n, F f) {
    for (int i = 0; i < n; i++) {
        f();
    }
}

// A small picture with a different color in every pixel.
QImage smallImage() {
    // The factors keep the channels within 0 to 255: red reaches 60 * 3 = 180 and green 80 * 2 =
    // 160. Swapped or shifted pixels therefore change the picture and cannot pass for the
    // original.
    QImage image(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); y++) {
        for (int x = 0; x < image.width(); x++) {
            image.setPixel(x, y, qRgb(60 * x, 80 * y, 200));
        }
    }
    return image;
}

// Directories are listed too, so a stray one fails a comparison just as a stray file does. The
// result is sorted by name, so expected lists have to be sorted as well.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives each test its own temporary directory, which QTemporaryDir deletes with its contents when
// the fixture is destroyed. Snapshots are locals of the test bodies, so they are gone by then.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test writes into a
        // directory that was not created.
        ASSERT_TRUE(_dir.isValid());
        // An empty string means that the parameters were accepted; otherwise the text appears in
        // the failure.
        ASSERT_EQ(loadParams({{"Mg", "initNumber", "20"}}), "");
        g_Rand.setSeed(3);
    }

    QString path(const QString& name) const { return _dir.path() + "/" + name; }

    QTemporaryDir _dir;
};

}  // namespace

// Every statistic has its own count, so a column out of place shows.
TEST_F(SnapshotTest, StatisticsRowHoldsEveryColumnUnderItsName) {
    // The totals expected below are sums of these counts: Mac 1+2+3+4+5 = 15, Mg 6+...+11 = 51,
    // Tgam 12+13+14 = 39, Tcyt 16+17+19 = 52 and Treg 20+21 = 41. Changing a repeat count means
    // changing both its own column and the total.
    GrStat s;
    repeat(1, [&] { s.updateMacStatistics(MAC_RESTING); });
    repeat(2, [&] { s.updateMacStatistics(MAC_INFECTED); });
    repeat(3, [&] { s.updateMacStatistics(MAC_CINFECTED); });
    repeat(4, [&] { s.updateMacStatistics(MAC_ACTIVE); });
    repeat(5, [&] { s.updateMacStatistics(MAC_DEAD); });
    repeat(6, [&] { s.updateMgStatistics(MG_RAMIFIED); });
    repeat(7, [&] { s.updateMgStatistics(MG_RESTING); });
    repeat(8, [&] { s.updateMgStatistics(MG_INFECTED); });
    repeat(9, [&] { s.updateMgStatistics(MG_CINFECTED); });
    repeat(10, [&] { s.updateMgStatistics(MG_ACTIVE); });
    repeat(11, [&] { s.updateMgStatistics(MG_DEAD); });
    repeat(12, [&] { s.updateTgamStatistics(TGAM_ACTIVE); });
    repeat(13, [&] { s.updateTgamStatistics(TGAM_DOWN_REGULATED); });
    repeat(14, [&] { s.updateTgamStatistics(TGAM_DEAD); });
    repeat(16, [&] { s.updateTcytStatistics(TCYT_ACTIVE); });
    repeat(17, [&] { s.updateTcytStatistics(TCYT_DOWN_REGULATED); });
    repeat(19, [&] { s.updateTcytStatistics(TCYT_DEAD); });
    repeat(20, [&] { s.updateTregStatistics(TREG_RESTING); });
    repeat(21, [&] { s.updateTregStatistics(TREG_DEAD); });
    // The reals are chosen to show the number format, six significant digits with an exponent
    // where needed: 1234.5678 becomes 1234.57, 1.5e-7 becomes 1.5e-07 and 123456789 becomes
    // 1.23457e+08.
    s.addTotIntMtb(1234.5678);
    s.addTotExtMtb(1.5e-7);
    s.addTotIntMtbMen(0.125);
    s.addTotExtMtbMen(2.0);
    s.addTotTNF(1e-10);
    s.addTotCCL2(123456789.0);
    s.addTotCCL5(1.0 / 3.0);
    s.addTotCXCL9(42.0);
    repeat(22, [&] { s.incArea(); });
    repeat(23, [&] { s.incAreaCellDensity(); });
    // Not one of the seven verdicts: the field stays empty.
    s.setOutcome(0, static_cast<GrOutcome>(7));
    s.setOutcome(1, GR_CONTAINMENT_UNCERTAIN);
    repeat(24, [&] { s.incNrSourcesMac(); });
    repeat(25, [&] { s.incNrSourcesTgam(); });
    repeat(26, [&] { s.incNrSourcesTcyt(); });
    repeat(27, [&] { s.incNrSourcesTreg(); });
    repeat(28, [&] { s.incNrCaseated(); });
    s.addTotNonRepExtMtb(7.25);
    // The total is 3+2+2+5+1 = 13. Infected and chronically infected share one column, 2+2 = 4,
    // and the count for MAC_DEAD appears in the total alone.
    repeat(3, [&] { s.incMacApoptosisTNF(MAC_RESTING); });
    repeat(2, [&] { s.incMacApoptosisTNF(MAC_INFECTED); });
    repeat(2, [&] { s.incMacApoptosisTNF(MAC_CINFECTED); });
    repeat(5, [&] { s.incMacApoptosisTNF(MAC_ACTIVE); });
    repeat(1, [&] { s.incMacApoptosisTNF(MAC_DEAD); });
    repeat(29, [&] { s.incTcellApoptosisTNF(); });
    repeat(30, [&] { s.incMrActivationTNF(); });
    repeat(31, [&] { s.incMiActivationTNF(); });
    repeat(32, [&] { s.incMgProliferationRamified(); });
    repeat(33, [&] { s.incMgProliferationReactivated(); });
    s.setMeningitis(true);

    struct Column {
        const char* name;
        const char* value;
    };
    const std::vector<Column> columns = {
        {"time", "1000"},
        {"Mac", "15"},
        {"Mr", "1"},
        {"Mi", "2"},
        {"Mci", "3"},
        {"Ma", "4"},
        {"Md", "5"},
        {"Mg", "51"},
        {"Mg,ram", "6"},
        {"Mg,r", "7"},
        {"Mg,i", "8"},
        {"Mg,ci", "9"},
        {"Mg,a", "10"},
        {"Mg,d", "11"},
        {"Tgam", "39"},
        {"Tgam a", "12"},
        {"Tgam reg", "13"},
        {"Tgam d", "14"},
        {"Tcyt", "52"},
        {"Tcyt a", "16"},
        {"Tcyt reg", "17"},
        {"Tcyt d", "19"},
        {"Treg", "41"},
        {"Treg r", "20"},
        {"Treg d", "21"},
        {"Int. Mtb.", "1234.57"},
        {"Ext. Mtb.", "1.5e-07"},
        {"Int. Mtb. (men.)", "0.125"},
        {"Ext. Mtb. (men.)", "2"},
        {"TNF", "1e-10"},
        {"CCL2", "1.23457e+08"},
        {"CCL5", "0.333333"},
        {"CXCL9", "42"},
        {"AreaTNF", "22"},
        {"AreaCellDensity", "23"},
        {"Outcome (1)", ""},
        {"Outcome (2)", "\"Containment?\""},
        {"NrSourcesMac", "24"},
        {"NrSourcesTgam", "25"},
        {"NrSourcesTcyt", "26"},
        {"NrSourcesTreg", "27"},
        {"NrCaseated", "28"},
        {"NonRepl Ext. Mtb.", "7.25"},
        {"MacApoptosisTNF", "13"},
        {"MrApoptTNF", "3"},
        {"Mi&MciApoptTNF", "4"},
        {"MaApoptTNF", "5"},
        {"TcellApoptTNF", "29"},
        {"MrActivationTNF", "30"},
        {"MiActivationTNF", "31"},
        {"Proliferation Mg,ram", "32"},
        {"Proliferation Mg,react", "33"},
        {"Meningitis", "yes"},
    };
    // Guards the list itself: the outcome test addresses columns by number and relies on the same
    // width of 53.
    ASSERT_EQ(columns.size(), 53u);

    const QString csv = path("seed3.csv");
    Snapshot snapshot(_dir.path(), csv);
    ASSERT_TRUE(snapshot.isCsvGood());
    snapshot.takeSnapshot(1000, s);

    // Read while the writer is still open: every row is flushed.
    const std::vector<std::string> text = lines(readFile(csv));
    // One header line and one row. The assertion must be fatal because text[0] and text[1] are
    // read next.
    ASSERT_EQ(text.size(), 2u);
    std::string header;
    for (const Column& column : columns) {
        // Names are quoted because some, such as Mg,ram, contain the separator. The header is
        // compared as a whole line, which fixes order and quoting at once.
        header += (header.empty() ? "\"" : ",\"") + std::string(column.name) + "\"";
    }
    EXPECT_EQ(text[0], header);
    const std::vector<std::string> row = fields(text[1]);
    ASSERT_EQ(row.size(), columns.size()) << text[1];
    for (std::size_t i = 0; i < columns.size(); i++) {
        EXPECT_EQ(row[i], columns[i].value) << "column " << i + 1 << " " << columns[i].name;
    }
    // The row must end its line even while the writer is open, or a reader following the table
    // could take a partial row for a whole one.
    EXPECT_EQ(readFile(csv).back(), '\n');
}

TEST_F(SnapshotTest, OutcomeFieldsCarryTheirQuotedLabel) {
    struct Case {
        int outcome;
        const char* field;
    };
    // The last value lies outside the named outcomes and must give an empty field without shifting
    // the columns after it.
    const std::vector<Case> cases = {
        {GR_CONTAINMENT, "\"Containment\""},
        {GR_CONTAINMENT_UNCERTAIN, "\"Containment?\""},
        {GR_CLEARANCE, "\"Clearance\""},
        {GR_DISSEMINATION, "\"Dissemination\""},
        {GR_DISSEMINATION_UNCERTAIN, "\"Dissemination?\""},
        {GR_UNKNOWN, "\"Unknown\""},
        {GR_NONE, "\"None\""},
        {7, ""},
    };
    const QString csv = path("outcomes.csv");
    {
        // The inner block destroys the writer before the table is read.
        Snapshot snapshot(_dir.path(), csv);
        for (const Case& c : cases) {
            GrStat s;
            s.setOutcome(0, static_cast<GrOutcome>(c.outcome));
            s.setOutcome(1, static_cast<GrOutcome>(c.outcome));
            // The outcome doubles as the time, so the first field of a row tells which case wrote
            // it.
            snapshot.takeSnapshot(c.outcome, s);
        }
    }
    const std::vector<std::string> text = lines(readFile(csv));
    ASSERT_EQ(text.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); i++) {
        const std::vector<std::string> row = fields(text[i + 1]);
        SCOPED_TRACE(text[i + 1]);
        ASSERT_EQ(row.size(), 53u);
        // Counted from 0, 35 and 36 are the two outcome columns, 52 is Meningitis and 25 is Int.
        // Mtb. The last two show what an untouched GrStat writes.
        EXPECT_EQ(row[35], cases[i].field);
        EXPECT_EQ(row[36], cases[i].field);
        EXPECT_EQ(row[52], "no");
        EXPECT_EQ(row[25], "0");
    }
}

TEST_F(SnapshotTest, FileNamesTellDaysHoursAndMinutes) {
    struct Case {
        int time;
        const char* name;
    };
    // A time step is 10 minutes, so a day has 144 steps. Step 1000 is 6 days (864 steps) plus 136
    // steps, which is 22 hours (132) and 4 steps of 10 minutes: 006d22h40m. Three digits are a
    // minimum for the days, as 1000d shows.
    const std::vector<Case> cases = {
        {0, "000d00h00m"},    {143, "000d23h50m"},     {144, "001d00h00m"},
        {1000, "006d22h40m"}, {144000, "1000d00h00m"},
    };
    Simulation sim;
    const QImage image = smallImage();
    Snapshot snapshot(_dir.path(), path("seed3.csv"));
    // The table is expected although no row is taken: constructing the writer already creates it.
    QStringList expected = {"seed3.csv"};
    for (const Case& c : cases) {
        const QString name = c.name;
        EXPECT_EQ(Snapshot::stateFileName(c.time), name + ".state");
        EXPECT_EQ(Snapshot::pictureFileName(c.time, -1, ""), name + ".png");
        snapshot.takePicture(c.time, image, "");
        snapshot.takeStateSnapshot(c.time, sim);
        expected << name + ".png" << name + ".state";
    }
    // Sorting puts the table after the pictures and states, matching the name order of the
    // directory listing.
    expected.sort();
    EXPECT_EQ(entries(_dir.path()), expected);
}

TEST_F(SnapshotTest, SlicedPicturesCarryAThreeDigitSliceNumber) {
    struct Case {
        int slice;
        const char* name;
    };
    // The slice is padded to three digits but not cut, so 1234 keeps all four. A slice of -1 means
    // an unsliced picture and drops the suffix.
    const std::vector<Case> cases = {
        {0, "view006d22h40m-slice000.png"},
        {7, "view006d22h40m-slice007.png"},
        {1234, "view006d22h40m-slice1234.png"},
        {-1, "view006d22h40m.png"},
    };
    Snapshot snapshot(_dir.path(), "");
    QStringList expected;
    for (const Case& c : cases) {
        EXPECT_EQ(Snapshot::pictureFileName(1000, c.slice, "view"), c.name);
        snapshot.takePicture(1000, smallImage(), c.slice, "view");
        expected << c.name;
    }
    expected.sort();
    EXPECT_EQ(entries(_dir.path()), expected);
}

// Without a statistics file name the pictures and states are still written,
// and written whole.
TEST_F(SnapshotTest, EmptyStatisticsNameWritesPicturesAndStatesOnly) {
    Simulation sim;
    const QImage image = smallImage();
    {
        Snapshot snapshot(_dir.path(), "");
        EXPECT_FALSE(snapshot.isCsvGood());
        snapshot.takeSnapshot(6, sim.getStats());
        snapshot.takePicture(6, image, "");
        // Here the caller holds the model lock while the state is written; other tests write
        // without it, so the call has to work both ways.
        sim.lockModel();
        snapshot.takeStateSnapshot(6, sim);
        sim.unlockModel();
    }
    EXPECT_EQ(entries(_dir.path()), QStringList({"000d01h00m.png", "000d01h00m.state"}));

    QImage saved(path("000d01h00m.png"));
    ASSERT_FALSE(saved.isNull());
    // A PNG may load in another pixel format than it was saved from, and QImage comparison takes
    // the format into account, so the loaded picture is converted first.
    EXPECT_EQ(saved.convertToFormat(image.format()), image);
    // The simulation has not advanced since the snapshot, so saving it again must give the same
    // text, byte for byte.
    std::ostringstream state;
    sim.saveState(state);
    EXPECT_EQ(readFile(path("000d01h00m.state")), state.str());
}

// Files that cannot be written are reported to the reporter, each once
// however often it fails, and the writer says which calls wrote; the
// statistics go on.
TEST_F(SnapshotTest, UnwritableFilesAreReportedOnceEach) {
    Simulation sim;
    // This directory is never created, so opening a file in it fails, while the table beside it
    // can be written.
    const QString missing = path("missing");
    const QString csv = path("seed3.csv");
    QStringList reported;
    const auto record = [&reported](const QString& message) { reported << message; };
    {
        Snapshot snapshot(missing, csv, record);
        EXPECT_FALSE(snapshot.csvFailed());
        // The second pass repeats the three failures. Their return values stay false, but the list
        // below holds one message for each file name.
        for (int i = 0; i < 2; i++) {
            EXPECT_FALSE(snapshot.takePicture(1, smallImage(), ""));
            EXPECT_FALSE(snapshot.takePicture(1, smallImage(), 2, ""));
            EXPECT_FALSE(snapshot.takeStateSnapshot(1, sim));
        }
        // Another time step means another file name, so this failure is reported although a
        // picture failed before.
        EXPECT_FALSE(snapshot.takePicture(2, smallImage(), ""));
        EXPECT_TRUE(snapshot.takeSnapshot(1, sim.getStats()));
        EXPECT_FALSE(snapshot.csvFailed());
    }
    EXPECT_EQ(reported,
              QStringList({
                  "Failed to save picture '" + missing + "/000d00h10m.png'.",
                  "Failed to save picture '" + missing + "/000d00h10m-slice002.png'.",
                  "Failed to open/create file '" + missing + "/000d00h10m.state' for writing.",
                  "Failed to save picture '" + missing + "/000d00h20m.png'.",
              }));
    // The writer must not create the output directory by itself; only the table exists, with its
    // header and one row.
    EXPECT_EQ(entries(_dir.path()), QStringList({"seed3.csv"}));
    EXPECT_EQ(lines(readFile(csv)).size(), 2u);

    // A statistics file that cannot be created is reported at once and marks
    // the table as lost; its rows write nothing. Without a reporter the
    // message goes to standard error.
    testing::internal::CaptureStderr();
    Snapshot failed(_dir.path(), path("missing/seed3.csv"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open/create file '" +
                                                          path("missing/seed3.csv").toStdString() +
                                                          "' for writing.\n");
    EXPECT_FALSE(failed.isCsvGood());
    EXPECT_TRUE(failed.csvFailed());
    EXPECT_FALSE(failed.takeSnapshot(1, sim.getStats()));
    EXPECT_EQ(entries(_dir.path()), QStringList({"seed3.csv"}));
}

// A row that cannot be written (a full disk) is reported once and marks the
// table as lost.
TEST_F(SnapshotTest, RowsThatCannotBeWrittenAreReported) {
    Simulation sim;
    QStringList reported;
    // On Linux this device opens like a file but refuses writes with a no-space error, so the loss
    // appears only once text is flushed to it.
    Snapshot full(_dir.path(), "/dev/full", [&reported](const QString& m) { reported << m; });
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(full.takeSnapshot(i, sim.getStats()));
    }
    EXPECT_TRUE(full.csvFailed());
    // Three failed rows leave one message. The check is fatal because reported[0] is read next.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains("/dev/full")) << reported[0].toStdString();
}
