// The page "Output" of the main window: periodic output through Snapshot,
// the grid dump, saving and loading the simulation state, and pictures.

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QSignalBlocker>
#include <fstream>
#include <iostream>
#include <sstream>

#include "gui/glwindow.h"
#include "gui/mainwindow.h"
#include "gui/savedfilename.h"
#include "model/grsimulation.h"
#include "model/rand.h"
#include "params/modelconstants.h"
#include "run/simulation.h"
#include "run/snapshot.h"
#include "run/statefile.h"
#include "vis/maininterface.h"

namespace {

// A file name as the file system takes it: the user's own bytes, unchanged.
std::string fileSystemName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

}  // namespace

void MainWindow::initOutputPage() {
    _ui.spinBoxSnapshotCsvInterval->setValue(1);
    _ui.spinBoxSnapshotPicInterval->setValue(ModelConstants::kStepsPerDay);
    connect(_ui.pushButtonDumpGrids, &QPushButton::clicked, this, &MainWindow::dumpGrids);
    connect(_ui.checkBoxOutput, &QCheckBox::toggled, this, &MainWindow::setEnableOutput);
    connect(_ui.pushButtonLoadState, &QPushButton::clicked, this,
            qOverload<>(&MainWindow::loadState));
    connect(_ui.pushButtonSaveState, &QPushButton::clicked, this, &MainWindow::saveState);
    connect(_ui.pushButtonTakeSnapshot, &QPushButton::clicked, this,
            &MainWindow::takePictureSnapshot);
    for (QSpinBox* box : {_ui.spinBoxSnapshotPicInterval, _ui.spinBoxSnapshotCsvInterval,
                          _ui.spinBoxSnapshotStateInterval}) {
        connect(box, &QSpinBox::valueChanged, this, &MainWindow::updateOutputHold);
    }
    // The schedule takes the periods the boxes show.
    updateOutputHold();
}

// While output is on, the thread waits after every step that is due for a
// file until the tick has written it, so no due step is missed however slow
// the tick is, and a state file holds the step it is named after.
void MainWindow::updateOutputHold() {
    _schedule.setPeriod(OutputSchedule::PICTURE, _ui.spinBoxSnapshotPicInterval->value());
    _schedule.setPeriod(OutputSchedule::ROW, _ui.spinBoxSnapshotCsvInterval->value());
    _schedule.setPeriod(OutputSchedule::STATE, _ui.spinBoxSnapshotStateInterval->value());
    std::vector<int> periods;
    if (_pSnapshot) {
        periods = _schedule.holdPeriods();
    }
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    pSimulation->setHoldPeriods(periods);
    if (periods.empty()) {
        pSimulation->releaseCopy();
    }
    pSimulation->unlock();
}

void MainWindow::setEnableOutput(bool on) {
    for (QWidget* w :
         std::vector<QWidget*>{_ui.labelSnapshotPicInterval, _ui.labelSnapshotCsvInterval,
                               _ui.labelSnapshotStateInterval, _ui.spinBoxSnapshotPicInterval,
                               _ui.spinBoxSnapshotCsvInterval, _ui.spinBoxSnapshotStateInterval,
                               _ui.lineEditOutput}) {
        w->setEnabled(on);
    }
    if (!on) {
        delete _pSnapshot;
        _pSnapshot = nullptr;
        updateOutputHold();
        return;
    }
    if (!_pSnapshot) {
        const QString dir = QFileDialog::getExistingDirectory(this, "Browse directory", QString(),
                                                              QFileDialog::ShowDirsOnly);
        if (dir.isEmpty()) {
            _ui.checkBoxOutput->setChecked(false);
            return;
        }
        _ui.lineEditOutput->setText(dir);
        // Joined, not filled in: a directory may hold a "%1" of its own.
        const QString csvFileName =
            dir + QDir::separator() + "seed" + QString::number(g_Rand.getSeed()) + ".csv";
        // A file that cannot be created is shown in a box (by createSnapshot).
        createSnapshot(dir, csvFileName);
        if (!_pSnapshot->isCsvGood()) {
            delete _pSnapshot;
            _pSnapshot = nullptr;
            _ui.checkBoxOutput->setChecked(false);
            return;
        }
    }
    updateOutputHold();
}

Snapshot* MainWindow::createSnapshot(const QString& outputDir, const QString& csvFileName) {
    // The old snapshot goes after the new one is made: the arguments may be
    // its own.
    QString failure;
    Snapshot* pSnapshot = new Snapshot(outputDir, csvFileName,
                                       [&failure](const QString& message) { failure = message; });
    delete _pSnapshot;
    _pSnapshot = pSnapshot;
    // Output that starts anew shows its first failure again; a statistics
    // file that cannot be created is shown at once, where the user chose it.
    _outputFailureShown = false;
    if (!failure.isEmpty()) {
        std::cerr << QFile::encodeName(failure).constData() << std::endl;
        _outputFailureShown = true;
        if (!_unattended) {
            showError(failure);
        }
    }
    _pSnapshot->setReporter([this](const QString& message) { reportOutputFailure(message); });
    return _pSnapshot;
}

void MainWindow::dumpGrids() {
    const QString chosen = QFileDialog::getSaveFileName(this, "Save Grids", QString(), "*.csv");
    if (chosen.isEmpty()) {
        return;
    }
    dumpGridsTo(savedFileName(chosen, "csv"));
}

MainInterface::GridNames MainWindow::gridNames() const {
    const auto name = [](const QComboBox* pBox) { return pBox->currentText().toStdString(); };
    return {name(_ui.comboBoxSmokeDataset), name(_ui.comboBoxGlyphScalarDataset),
            name(_ui.comboBoxGlyphVectorDataset), name(_ui.comboBoxHeightDataset),
            name(_ui.comboBoxHeightColorDataset)};
}

bool MainWindow::dumpGridsTo(const QString& fileName) {
    std::cout << fileSystemName(fileName) << std::endl;
    std::ofstream out(fileSystemName(fileName), std::ios::out | std::ios::trunc);
    if (!out) {
        showError("Failed to open/create file '" + fileName +
                  "' for writing.\nPlease provide a non-existing file name.");
        return false;
    }
    _pMainInterface->serializeGrids(out, gridNames());
    out.flush();
    out.close();
    return true;
}

void MainWindow::saveState() {
    if (_status == SIM_RUNNING) {
        switchStatus(SIM_PAUSED);
    }
    const QString fileName = QFileDialog::getSaveFileName(this, "Save state", QString(), "*");
    if (fileName.isEmpty()) {
        return;
    }
    std::ofstream out(fileSystemName(fileName), std::ios::out | std::ios::trunc);
    if (!out.good()) {
        showError("Failed to save file '" + fileName + "'.");
        return;
    }
    _pMainInterface->_pSimulation->saveState(out);
    out.flush();
    out.close();
}

void MainWindow::loadState() {
    const QString fileName = QFileDialog::getOpenFileName(this, "Load state", QString(), "*");
    if (!fileName.isEmpty()) {
        loadState(fileSystemName(fileName));
    }
}

bool MainWindow::loadState(const std::string& path) {
    if (_status == SIM_RUNNING) {
        switchStatus(SIM_PAUSED);
    }
    const QString name = QFile::decodeName(path.c_str());
    std::ifstream in(path);
    if (!in.good()) {
        showError("Failed to open file '" + name + "'.");
        return false;
    }
    // The reader reports what it refuses on standard error; the box repeats it.
    std::ostringstream messages;
    std::streambuf* pStderr = std::cerr.rdbuf(messages.rdbuf());
    const bool loaded = _pMainInterface->_pSimulation->loadState(in);
    std::cerr.rdbuf(pStderr);
    std::cerr << messages.str();
    const bool endOfFile = in.eof();
    in.close();
    if (!loaded) {
        // The hardened reader leaves the running model as it was. Unattended,
        // the reader's messages have gone to standard error already, and the
        // run ends.
        if (_unattended) {
            showError("Failed to load state file '" + name + "'.");
            return false;
        }
        showError("Failed to load state file '" + name + "'.\n" +
                  QString::fromStdString(StateFile::damagedText(path, messages.str(), endOfFile)) +
                  "\n" + QString::fromStdString(messages.str()) +
                  "The simulation goes on with its current state.");
        return false;
    }

    // The box shows the seed of the loaded run; the generator goes on from
    // the state the file restored, so showing it must not seed it again.
    _initialTissue = false;
    {
        const QSignalBlocker blockSeed(_ui.spinBoxSeed);
        _ui.spinBoxSeed->setValue(int(g_Rand.getSeed()));
    }
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    const int method = pSimulation->getSimulation().getDiffusionMethod();
    pSimulation->unlock();
    _ui.comboBoxDiffusion->setCurrentIndex(method);
    // The plots start again with the loaded step.
    _series.clear();
    _plotsBehind = true;
    // A loaded state is output even at the step written last.
    _schedule.reset();
    timerEvent(nullptr);
    return true;
}

void MainWindow::takePictureSnapshot() {
    const QString chosen = QFileDialog::getSaveFileName(this, "Save picture", QString(), "*.png");
    if (chosen.isEmpty()) {
        return;
    }
    const QString fileName = savedFileName(chosen, "png");
    if (!_pGLWindow->grabFrameBuffer().save(fileName, "png")) {
        showError("Failed to save file '" + fileName + "'.");
    }
}
