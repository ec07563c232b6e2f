#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QValueAxis>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gui/dialogscript.h"
#include "gui/mainwindowfixture.h"
#include "gui/plotwidget.h"
#include "model/grsimulation.h"
#include "run/snapshot.h"
#include "run/statseries.h"
#include "testtext.h"

namespace {

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The statistics file as rows of named columns.
std::vector<std::map<std::string, std::string>> readCsv(const QString& path) {
    std::ifstream in(path.toStdString());
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = splitFields(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitFields(line);
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < header.size() && i < fields.size(); i++) {
            row[header[i]] = fields[i];
        }
        rows.push_back(row);
    }
    return rows;
}

std::set<QString> filesOf(const QString& dir, const QString& pattern) {
    const QStringList names = QDir(dir).entryList({pattern}, QDir::Files);
    return {names.begin(), names.end()};
}

// The time step of a saved state file.
int savedTime(const QString& path) {
    std::ifstream in(path.toStdString());
    GrSimulation model;
    if (!model.deserialize(in)) {
        return -1;
    }
    return model.getTime();
}

// The statistics file of a run of the model alone, as the window's files hold
// it: from the model's step to `until`, a row every `interval` steps. The
// window runs its model with FTCS on a swapped grid and no recruitment.
std::vector<std::string> modelRows(GrSimulation& model, int until, int interval) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("model.csv");
    {
        Snapshot snapshot(dir.path(), csv);
        while (model.getTime() < until) {
            model.solve();
            if (model.getTime() % interval == 0) {
                snapshot.takeSnapshot(model.getTime(), model.getStats());
            }
        }
    }
    return testtext::lines(testtext::readFile(csv.toStdString()));
}

// The header and the rows of the steps after `step` of a statistics file. The
// row of the step a run starts from is written only when a tick shows that
// step while output is on, which the tests do not control.
std::vector<std::string> rowsAfter(const QString& csv, int step) {
    std::vector<std::string> rows = testtext::lines(testtext::readFile(csv.toStdString()));
    if (rows.size() > 1 && std::stoi(rows[1]) == step) {
        rows.erase(rows.begin() + 1);
    }
    return rows;
}

}  // namespace

class MainWindowOutputTest : public MainWindowTest {
protected:
    // Enables output into the temporary directory through the page's dialog.
    void enableOutput() {
        DialogScript script;
        script.chooseFile(_dir.path());
        ui().checkBoxOutput->setChecked(true);
        ASSERT_TRUE(script.finished());
        ASSERT_NE(_pWindow->_pSnapshot, nullptr);
    }
    QString csvPath() const { return _dir.filePath(QString("seed%1.csv").arg(g_Rand.getSeed())); }

    QTemporaryDir _dir;
};

// Periods 1, 2 and 3 for rows, pictures and states over a run of 20 steps
// that runs far faster than the tick: exactly the steps isTimeForAction asks
// for are written, none missed, each state file holding its own step.
TEST_F(MainWindowOutputTest, PeriodicOutputMissesNoStep) {
    enableOutput();
    EXPECT_TRUE(ui().spinBoxSnapshotCsvInterval->isEnabled());
    EXPECT_EQ(ui().lineEditOutput->text(), _dir.path());
    ui().spinBoxSnapshotCsvInterval->setValue(1);
    ui().spinBoxSnapshotPicInterval->setValue(2);
    ui().spinBoxSnapshotStateInterval->setValue(3);
    // The initial state, taken while stopped: every kind is due.
    _pWindow->timerEvent(nullptr);
    limitRun(20);
    runToEnd();

    std::vector<int> rows;
    for (const auto& row : readCsv(csvPath())) {
        rows.push_back(std::stoi(row.at("time")));
    }
    std::vector<int> everyStep;
    std::set<QString> pictures, states;
    for (int t = 0; t <= 20; t++) {
        everyStep.push_back(t);
        if (t % 2 == 0) pictures.insert(Snapshot::pictureFileName(t, -1, QString()));
        if (t % 3 == 0) states.insert(Snapshot::stateFileName(t));
    }
    EXPECT_EQ(rows, everyStep);
    EXPECT_EQ(filesOf(_dir.path(), "*.png"), pictures);
    EXPECT_EQ(filesOf(_dir.path(), "*.state"), states);
    // A state file holds the step it is named after, not a later one.
    for (int t = 0; t <= 20; t += 3) {
        EXPECT_EQ(savedTime(_dir.filePath(Snapshot::stateFileName(t))), t);
    }
    const QImage picture(_dir.filePath(Snapshot::pictureFileName(20, -1, QString())));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), _pGLWindow->grabFrameBuffer().size());
}

// Unchecking closes the file; a cancelled directory dialog leaves output off.
TEST_F(MainWindowOutputTest, EnableAndDisableOutput) {
    {
        DialogScript script;
        script.cancelFile();
        ui().checkBoxOutput->setChecked(true);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_FALSE(ui().checkBoxOutput->isChecked());
    EXPECT_FALSE(ui().spinBoxSnapshotPicInterval->isEnabled());
    EXPECT_FALSE(ui().lineEditOutput->isEnabled());
    EXPECT_EQ(_pWindow->_pSnapshot, nullptr);

    ui().spinBoxSeed->setValue(4357);
    enableOutput();
    EXPECT_TRUE(QFile::exists(_dir.filePath("seed4357.csv")));
    ui().checkBoxOutput->setChecked(false);
    EXPECT_EQ(_pWindow->_pSnapshot, nullptr);
    EXPECT_FALSE(ui().spinBoxSnapshotCsvInterval->isEnabled());

    // A directory where the statistics file cannot be created.
    const QString blocked = _dir.filePath("blocked");
    ASSERT_TRUE(QDir().mkpath(blocked + "/seed4357.csv"));
    DialogScript script;
    script.chooseFile(blocked).readMessage();
    ui().checkBoxOutput->setChecked(true);
    EXPECT_TRUE(script.finished());
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].title, "Vize ZIV");
    EXPECT_EQ(script.messages()[0].text, "Failed to open/create file '" + blocked +
                                             QDir::separator() + "seed4357.csv' for writing.");
    EXPECT_FALSE(ui().checkBoxOutput->isChecked());
    EXPECT_EQ(_pWindow->_pSnapshot, nullptr);
}

// Save a state, run on, load it back: the time, the statistics and the plots
// are those of the file. Saving while running pauses the run.
TEST_F(MainWindowOutputTest, SaveAndLoadState) {
    ui().checkBoxStopDays->setChecked(false);
    ui().checkBoxStopClearance->setChecked(false);
    ui().pushButtonAnimation->click();
    ASSERT_TRUE(waitFor([this] { return shownTime() >= 4; }));
    const QString path = _dir.filePath("saved.state");
    {
        DialogScript script;
        script.chooseFile(path);
        ui().pushButtonSaveState->click();
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(_pWindow->getStatus(), SIM_PAUSED);
    EXPECT_EQ(ui().pushButtonAnimation->text(), "Continue simulation");
    const int savedAt = savedTime(path);
    ASSERT_GE(savedAt, 4);
    std::ifstream in(path.toStdString());
    GrSimulation saved;
    ASSERT_TRUE(saved.deserialize(in));

    ui().pushButtonAnimation->click();
    ASSERT_TRUE(waitFor([&] { return shownTime() >= savedAt + 5; }));
    {
        DialogScript script;
        script.chooseFile(path);
        ui().pushButtonLoadState->click();
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(script.unexpected().empty());
    }
    EXPECT_EQ(_pWindow->getStatus(), SIM_PAUSED);
    EXPECT_EQ(shownTime(), savedAt);
    sim().lock();
    const GrStat shown = sim().getStats();
    sim().unlock();
    EXPECT_EQ(shown.getTotExtMtb(), saved.getStats().getTotExtMtb());
    EXPECT_EQ(shown.getNrMac(), saved.getStats().getNrMac());
    EXPECT_EQ(shown.getArea(), saved.getStats().getArea());
    // The plots start again at the loaded step.
    const StatSeries& series = _pWindow->getSeries();
    ASSERT_EQ(series.points(0).size(), 1u);
    EXPECT_EQ(series.points(0)[0].time, savedAt);
    EXPECT_EQ(series.points(StatSeries::indexOf("Ext. Mtb.")).at(0).value,
              saved.getStats().getTotExtMtb());

    // Saving while running pauses, also when the dialog is cancelled.
    ui().pushButtonAnimation->click();
    DialogScript script;
    script.cancelFile();
    ui().pushButtonSaveState->click();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(_pWindow->getStatus(), SIM_PAUSED);
}

// After a load the plots start at the loaded step: its point is drawn at
// once (a marker, as one point is no line) and the time axis begins at its
// day, also once the run goes on.
TEST_F(MainWindowOutputTest, PlotsStartAtTheLoadedDay) {
    ui().checkBoxStopClearance->setChecked(false);
    ui().spinBoxStopTime->setValue(450);
    ui().pushButtonAnimation->click();
    ASSERT_TRUE(waitFor([this] { return _pWindow->getStatus() == SIM_STOPPED; }));
    ASSERT_TRUE(sim().wait(30000));
    const QString path = _dir.filePath("day3.state");
    {
        DialogScript script;
        script.chooseFile(path);
        ui().pushButtonSaveState->click();
        EXPECT_TRUE(script.finished());
    }
    {
        DialogScript script;
        script.chooseFile(path);
        ui().pushButtonLoadState->click();
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(script.unexpected().empty());
    }
    ASSERT_EQ(shownTime(), 450);
    PlotWidget* pPlots = _pWindow->getPlotWidget();
    const auto timeAxis = [](QLineSeries* pLine) {
        for (QAbstractAxis* pAxis : pLine->attachedAxes()) {
            if (pAxis->orientation() == Qt::Horizontal) {
                return static_cast<QValueAxis*>(pAxis);
            }
        }
        return static_cast<QValueAxis*>(nullptr);
    };
    QLineSeries* pLine = pPlots->line("Mr");
    ASSERT_TRUE(waitFor([pLine] { return pLine->count() == 1; }));
    EXPECT_DOUBLE_EQ(pLine->at(0).x(), 450 / 144.0);
    EXPECT_TRUE(pLine->pointsVisible());
    ASSERT_NE(timeAxis(pLine), nullptr);
    EXPECT_EQ(timeAxis(pLine)->min(), 3.0);

    ui().spinBoxStopTime->setValue(600);
    ui().pushButtonAnimation->click();
    ASSERT_TRUE(waitFor([this] { return _pWindow->getStatus() == SIM_STOPPED; }));
    ASSERT_TRUE(sim().wait(30000));
    ASSERT_TRUE(waitFor([pLine] { return pLine->count() > 1; }));
    EXPECT_FALSE(pLine->pointsVisible());
    EXPECT_EQ(timeAxis(pLine)->min(), 3.0);
    EXPECT_GE(timeAxis(pLine)->max(), 600 / 144.0);
}

// A state file that opens but does not parse: the box says so, and the run
// goes on with the model it had.
TEST_F(MainWindowOutputTest, DamagedStateKeepsTheRunningModel) {
    ui().checkBoxStopDays->setChecked(false);
    ui().checkBoxStopClearance->setChecked(false);
    ui().pushButtonAnimation->click();
    ASSERT_TRUE(waitFor([this] { return shownTime() >= 3; }));

    // A real state, cut off in the middle of its grid.
    std::ostringstream whole;
    sim().saveState(whole);
    const QString path = _dir.filePath("damaged.state");
    std::ofstream(path.toStdString()) << whole.str().substr(0, whole.str().size() / 3);

    {
        DialogScript script;
        script.readMessage();
        _pWindow->loadState(path.toStdString());
        EXPECT_TRUE(script.finished());
        ASSERT_EQ(script.messages().size(), 1u);
        EXPECT_EQ(script.messages()[0].title, "Vize ZIV");
        EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(
            script.messages()[0].text.startsWith("Failed to load state file '" + path + "'."))
            << script.messages()[0].text.toStdString();
        EXPECT_TRUE(
            script.messages()[0].text.endsWith("The simulation goes on with its current state."));
    }
    const int pausedAt = shownTime();
    EXPECT_GE(pausedAt, 3);
    EXPECT_LE(modelTime(), pausedAt + 1);

    ui().pushButtonAnimation->click();
    EXPECT_TRUE(waitFor([&] { return shownTime() >= pausedAt + 3; }));

    // A file that cannot be opened at all.
    DialogScript missing;
    missing.readMessage();
    _pWindow->loadState(_dir.filePath("none.state").toStdString());
    ASSERT_EQ(missing.messages().size(), 1u);
    EXPECT_EQ(missing.messages()[0].text,
              "Failed to open file '" + _dir.filePath("none.state") + "'.");
}

// The grid dump writes the five grids; a name that cannot be opened for
// writing (an existing directory, a missing directory) is refused with its
// message.
TEST_F(MainWindowOutputTest, GridDump) {
    const QString path = _dir.filePath("grids.csv");
    {
        DialogScript script;
        script.chooseFile(path);
        ui().pushButtonDumpGrids->click();
        EXPECT_TRUE(script.finished());
    }
    std::ostringstream expected;
    _pMainInterface->serializeGrids(expected, _pWindow->gridNames());
    std::ifstream in(path.toStdString());
    std::ostringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), expected.str());
    EXPECT_GT(written.str().size(), 10000u);
    // Each block names the data set chosen for it on its page.
    std::vector<std::string> titles;
    for (const std::string& line : testtext::lines(written.str())) {
        if (line.find("Grid") != std::string::npos) {
            titles.push_back(line);
        }
    }
    const MainInterface::GridNames names = _pWindow->gridNames();
    EXPECT_EQ(titles,
              (std::vector<std::string>{
                  "Scalar Smoke Grid: " + names.smoke, "Scalar Glyph Grid: " + names.glyphScalar,
                  "Vector Glyph Grid: " + names.glyphVector, "Scalar Height Grid: " + names.height,
                  "Scalar Height Color Grid: " + names.heightColor}));
    EXPECT_EQ(names.smoke, ui().comboBoxSmokeDataset->currentText().toStdString());
    EXPECT_FALSE(names.smoke.empty());

    // Names that cannot be opened for writing: an existing directory, a
    // file below a regular file.
    const QString existingDir = _dir.filePath("taken");
    ASSERT_TRUE(QDir().mkpath(existingDir));
    std::ofstream(_dir.filePath("plain").toStdString()) << "x";
    for (const QString& refused : {existingDir, _dir.filePath("plain/grids.csv")}) {
        DialogScript script;
        script.readMessage();
        EXPECT_FALSE(_pWindow->dumpGridsTo(refused));
        ASSERT_EQ(script.messages().size(), 1u) << refused.toStdString();
        EXPECT_EQ(script.messages()[0].title, "Vize ZIV");
        EXPECT_EQ(script.messages()[0].text,
                  "Failed to open/create file '" + refused +
                      "' for writing.\nPlease provide a non-existing file name.");
    }
}

// The live plots after a run with a row per step: each series holds the
// values of the statistics file, the chart lines hold the series, and the
// picture is written.
TEST_F(MainWindowOutputTest, LivePlotsEqualTheStatisticsFile) {
    enableOutput();
    ui().spinBoxSnapshotCsvInterval->setValue(1);
    ui().spinBoxSnapshotPicInterval->setValue(0);
    ui().spinBoxSnapshotStateInterval->setValue(0);
    limitRun(30);
    runToEnd();

    const auto rows = readCsv(csvPath());
    const StatSeries& series = _pWindow->getSeries();
    ASSERT_EQ(series.points(0).size(), rows.size());
    for (std::size_t s = 0; s < series.count(); s++) {
        const std::string& name = StatSeries::names()[s];
        const std::vector<StatSeries::Point>& points = series.points(s);
        for (std::size_t i = 0; i < rows.size(); i++) {
            EXPECT_EQ(points[i].time, std::stoi(rows[i].at("time"))) << name;
            // The file writes six significant digits.
            const double value = std::stod(rows[i].at(name));
            EXPECT_NEAR(points[i].value, value, 1e-5 * std::abs(value)) << name << " row " << i;
        }
        const QLineSeries* pLine = _pWindow->getPlotWidget()->line(name);
        ASSERT_NE(pLine, nullptr) << name;
        // Bacteria on the log scale: living extracellular ones (those held
        // in caseum taken off), intracellular ones, those in caseum.
        const bool logScale =
            name == "Ext. Mtb." || name == "Int. Mtb." || name == "NonRepl Ext. Mtb.";
        const std::vector<StatSeries::Point>& inCaseum =
            series.points(StatSeries::indexOf("NonRepl Ext. Mtb."));
        std::size_t shown = 0;
        for (std::size_t i = 0; i < points.size(); i++) {
            const double value = points[i].value - (name == "Ext. Mtb." ? inCaseum[i].value : 0.0);
            if (logScale && value <= 0) {
                continue;
            }
            ASSERT_LT(shown, std::size_t(pLine->count())) << name;
            EXPECT_DOUBLE_EQ(pLine->at(int(shown)).x(), points[i].time / 144.0) << name;
            EXPECT_DOUBLE_EQ(pLine->at(int(shown)).y(), value) << name;
            shown++;
        }
        EXPECT_EQ(shown, std::size_t(pLine->count())) << name;
    }

    const QString png = _dir.filePath("plots.png");
    DialogScript script;
    script.chooseFile(png);
    _pWindow->getPlotWidget()->saveButton()->click();
    EXPECT_TRUE(script.finished());
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 400);
    // Not a blank picture: the lines and labels have many colors.
    std::set<QRgb> colors;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colors.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colors.size(), 10u);
}

// The shortcuts that open dialogs: each opens its own.
TEST_F(MainWindowOutputTest, DialogShortcuts) {
    _pWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_pWindow.get()));
    struct Case {
        const char* key;
        const char* title;
    };
    for (const Case& c : std::vector<Case>{{"d", "Save Grids"},
                                           {"Ctrl+s", "Save state"},
                                           {"Ctrl+l", "Load state"},
                                           {"F10", "Save picture"}}) {
        QString seen;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                seen = pDialog->windowTitle();
                pDialog->reject();
            }
        });
        answer.start(5);
        QTest::keySequence(_pWindow.get(), QKeySequence(c.key));
        EXPECT_EQ(seen, c.title) << c.key;
    }
    // F10 with a name writes the view.
    const QString png = _dir.filePath("view.png");
    {
        DialogScript script;
        script.chooseFile(png);
        QTest::keySequence(_pWindow.get(), QKeySequence("F10"));
    }
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), _pGLWindow->grabFrameBuffer().size());

    // A name without an extension gets ".png", for the view and the plots
    // alike; a name with one keeps it.
    struct Named {
        std::function<void()> save;
        const char* chosen;
        const char* written;
    };
    const std::vector<Named> names = {
        {[&] {
             _pWindow->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(_pWindow.get()));
             QTest::keySequence(_pWindow.get(), QKeySequence("F10"));
         },
         "view2", "view2.png"},
        {[&] { _pWindow->getPlotWidget()->saveButton()->click(); }, "plots", "plots.png"},
        {[&] { _pWindow->getPlotWidget()->saveButton()->click(); }, "plots.pic", "plots.pic"},
    };
    for (const Named& n : names) {
        DialogScript named;
        named.chooseFile(_dir.filePath(n.chosen));
        n.save();
        EXPECT_TRUE(named.finished()) << n.chosen;
        EXPECT_FALSE(QImage(_dir.filePath(n.written)).isNull()) << n.chosen;
        if (std::string(n.chosen) != n.written) {
            EXPECT_FALSE(QFile::exists(_dir.filePath(n.chosen))) << n.chosen;
        }
    }
}

// Ctrl+L while a run of another seed goes on: the loaded run continues where
// the saved one stopped. The seed box shows the loaded seed without seeding
// the generator again, so the rows written through the Output page are those
// of the saved run, byte for byte.
TEST_F(MainWindowOutputTest, CtrlLContinuesTheSavedRun) {
    g_Rand.setSeed(23);
    GrSimulation model;
    model.setDiffusionMethod(DIFF_FTCS_SWAP);
    model.init();
    while (model.getTime() < 30) {
        model.solve();
    }
    const QString state = _dir.filePath("saved.state");
    {
        std::ofstream out(state.toStdString());
        model.serialize(out);
    }
    const std::vector<std::string> expected = modelRows(model, 70, 10);
    ASSERT_EQ(expected.size(), 5u);  // header, 40, 50, 60, 70
    g_Rand.setSeed(17);

    // The window's own run, slowed down and without a limit near, so that
    // it is still going when the state is loaded.
    ui().spinBoxDelay->setValue(20);
    limitRun(100000);
    ui().pushButtonAnimation->click();
    ASSERT_TRUE(waitFor([this] { return shownTime() >= 2; }));
    _pWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_pWindow.get()));
    ASSERT_EQ(_pWindow->getStatus(), SIM_RUNNING);
    {
        DialogScript script;
        script.chooseFile(state);
        QTest::keySequence(_pWindow.get(), QKeySequence("Ctrl+l"));
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(script.unexpected().empty());
    }
    EXPECT_EQ(_pWindow->getStatus(), SIM_PAUSED);
    EXPECT_EQ(shownTime(), 30);
    EXPECT_EQ(ui().spinBoxSeed->value(), 23);
    EXPECT_EQ(g_Rand.getSeed(), 23u);

    enableOutput();
    ui().spinBoxSnapshotCsvInterval->setValue(10);
    ui().spinBoxSnapshotPicInterval->setValue(0);
    ui().spinBoxDelay->setValue(0);
    limitRun(70);
    ui().pushButtonAnimation->click();
    ASSERT_TRUE(waitFor([this] { return _pWindow->getStatus() == SIM_STOPPED; }));
    ASSERT_TRUE(sim().wait(30000));
    EXPECT_EQ(rowsAfter(_dir.filePath("seed23.csv"), 30), expected);
}

// A seed chosen before the first step makes the run that seed's run from its
// start: the initial tissue is drawn again, and the statistics file, already
// open, takes the new seed's name.
TEST_F(MainWindowOutputTest, SeedBeforeTheFirstStepIsThatSeedsRun) {
    enableOutput();
    ASSERT_TRUE(QFile::exists(_dir.filePath("seed17.csv")));
    ui().spinBoxSnapshotCsvInterval->setValue(10);
    ui().spinBoxSnapshotPicInterval->setValue(0);
    ui().spinBoxSeed->setValue(23);
    EXPECT_FALSE(QFile::exists(_dir.filePath("seed17.csv")));
    limitRun(40);
    runToEnd();

    g_Rand.setSeed(23);
    GrSimulation model;
    model.setDiffusionMethod(DIFF_FTCS_SWAP);
    model.init();
    EXPECT_EQ(rowsAfter(_dir.filePath("seed23.csv"), 0), modelRows(model, 40, 10));
}

// Files that cannot be written during a run: each named once on standard
// error, one box for all of them, and the run goes on to its end.
TEST_F(MainWindowOutputTest, UnwritableFilesShowOneBox) {
    const QString missing = _dir.filePath("missing");
    _pWindow->createSnapshot(missing, QString());
    ui().checkBoxOutput->setChecked(true);
    ui().spinBoxSnapshotPicInterval->setValue(2);
    ui().spinBoxSnapshotStateInterval->setValue(0);
    DialogScript script;
    script.readMessage();
    testing::internal::CaptureStderr();
    limitRun(6);
    runToEnd();
    QTest::qWait(50);  // the box follows the tick that failed
    std::vector<std::string> err = testtext::lines(testing::internal::GetCapturedStderr());
    const auto failure = [&missing](int step) {
        return "Failed to save picture '" +
               (missing + "/" + Snapshot::pictureFileName(step, -1, QString())).toStdString() +
               "'.";
    };
    // The initial picture is due too, when a tick shows the initial state
    // after output was turned on, which the test does not control.
    ASSERT_FALSE(err.empty());
    const std::string first = err.front();
    if (first == failure(0)) {
        err.erase(err.begin());
    }
    EXPECT_EQ(err, (std::vector<std::string>{failure(2), failure(4), failure(6)}));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].title, "Vize ZIV");
    EXPECT_EQ(script.messages()[0].text.toStdString(), first);
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_EQ(shownTime(), 6);
}

// A step that leaves a field non-finite stops the run as a stop condition
// does, and the box says why, in the runner's words.
TEST_F(MainWindowOutputTest, NonFiniteRunStopsWithItsMessage) {
    ASSERT_TRUE(Params::getInstance()->setParam("GR.diffusivityTNF", "1e-3"));
    limitRun(300);
    DialogScript script;
    script.readMessage();
    ui().pushButtonAnimation->click();
    ASSERT_TRUE(waitFor([this] { return _pWindow->getStatus() == SIM_STOPPED; }));
    ASSERT_TRUE(sim().wait(30000));
    ASSERT_TRUE(waitFor([&] { return !script.messages().empty(); }));
    EXPECT_EQ(script.messages()[0].title, "Vize ZIV");
    EXPECT_TRUE(
        script.messages()[0].text.startsWith("Stopped at step 1: the total of the TNF field is "))
        << script.messages()[0].text.toStdString();
    EXPECT_EQ(shownTime(), 1);
    EXPECT_EQ(_pGLWindow->windowTitle(), "Visualization (stopped)");
}
