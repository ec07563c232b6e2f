#include "gui/mainwindow.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <vector>

#include "gui/agentswidget.h"
#include "gui/glwindow.h"
#include "gui/plotwidget.h"
#include "gui/savedfilename.h"
#include "gui/statwidget.h"
#include "model/grsimulation.h"
#include "model/grstat.h"
#include "model/rand.h"
#include "params/modelconstants.h"
#include "run/simulation.h"
#include "run/snapshot.h"
#include "vis/colormap.h"
#include "vis/maininterface.h"
#include "vis/scalardatasetcatalog.h"

MainWindow* MainWindow::_pMainWindow = nullptr;

const QString MainWindow::_COLORMAP_GRAYSCALE = "Grayscale";
const QString MainWindow::_COLORMAP_RAINBOW = "Rainbow";
const QString MainWindow::_COLORMAP_FIRE = "Fire";
const QString MainWindow::_COLORMAP_COOLWARM = "Cool/warm";
const QString MainWindow::_COLORMAP_GREENRED = "Green/Red";
const QString MainWindow::_MAP_METHOD_CLAMP = "Clamping";
const QString MainWindow::_MAP_METHOD_SCALE = "Scaling (real-time)";
const QString MainWindow::_DATASET_TNF = ScalarDatasetCatalog::kTnf;
const QString MainWindow::_DATASET_CCL2 = ScalarDatasetCatalog::kCcl2;
const QString MainWindow::_DATASET_CCL5 = ScalarDatasetCatalog::kCcl5;
const QString MainWindow::_DATASET_CXCL9 = ScalarDatasetCatalog::kCxcl9;
const QString MainWindow::_DATASET_TNF_GRADIENT = "grad TNF";
const QString MainWindow::_DATASET_CCL2_GRADIENT = "grad CCL2";
const QString MainWindow::_DATASET_CCL5_GRADIENT = "grad CCL5";
const QString MainWindow::_DATASET_CXCL9_GRADIENT = "grad CXCL9";
const QString MainWindow::_DATASET_EXTMTB = ScalarDatasetCatalog::kExtMtb;
const QString MainWindow::_DATASET_INTMTB = ScalarDatasetCatalog::kIntMtb;
const QString MainWindow::_DATASET_TNF_ATTR_EXTMTB = ScalarDatasetCatalog::kTnfAttrExtMtb;
const QString MainWindow::_DATASET_CELL_DENSITY = ScalarDatasetCatalog::kCellDensity;
const QString MainWindow::_COLORMAP_SOURCE_SMOKE = "Smoke";
const QString MainWindow::_COLORMAP_SOURCE_GLYPHS = "Glyphs";
const QString MainWindow::_COLORMAP_SOURCE_ISOLINES = "Isolines";
const QString MainWindow::_COLORMAP_SOURCE_HEIGHTPLOT = "Height plot";
const QString MainWindow::_GLYPH_HEDGEHOG = "Hedgehog";
const QString MainWindow::_GLYPH_CONE = "Cone";
const QString MainWindow::_GLYPH_ARROW = "Arrow";
const QString MainWindow::_GLYPH_TEXTURE = "Texture";
const QString MainWindow::_DIFF_FTCS = "Recursive eq";
const QString MainWindow::_DIFF_SOR_CORRECT = "SOR correct";
const QString MainWindow::_DIFF_SOR_WRONG = "SOR wrong";
const QString MainWindow::_DIFF_FTCS_SWAP = "Swap Recursive eq";
const QString MainWindow::_OUTCOME_NONE = "None";
const QString MainWindow::_OUTCOME_AREA = "Area";
const QString MainWindow::_OUTCOME_MTB = "Mtb.";
const QString MainWindow::_OUTCOME_METHOD_1 = "Method 1";
const QString MainWindow::_OUTCOME_METHOD_2 = "Method 2";

namespace {

// The window's timer; every tick that finds a new state does the work of a
// step. It shows the newest step at most 25 times a second while a run goes,
// fewer when frames are dear (see timerEvent); a step due for output does not
// wait for a tick (Simulation::copyHeld).
constexpr int kTickMs = 40;

// The processor time of the whole program in nanoseconds.
std::int64_t processCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}
using ModelConstants::kStepsPerDay;

QString fourDigits(float value) {
    return QString::number(value, 'f', 4);
}

}  // namespace

MainWindow::MainWindow(MainInterface* pMainInterface, GLWindow* pGLWindow, QWidget* pParamWindow,
                       StatWidget* pStatWidget, QWidget* pAgentsWidget, QWidget* parent)
    : QMainWindow(parent),
      _quitOnStop(false),
      _unattended(false),
      _pSnapshot(nullptr),
      _pMainInterface(pMainInterface),
      _pGLWindow(pGLWindow),
      _pParamWindow(pParamWindow),
      _pStatWidget(pStatWidget),
      _pAgentsWidget(pAgentsWidget),
      _pColorMap(pMainInterface->_pSmokeColorMap),
      _pScalarNormalizer(&pMainInterface->_smokeNormalizer),
      _pScalarGrid(&pMainInterface->_smokeGrid),
      _timerId(0),
      _outputFailureShown(false),
      _initialTissue(true),
      _status(SIM_STOPPED),
      _pPlotWidget(nullptr),
      _pPlotDock(nullptr) {
    _runTime.start();
    _pMainWindow = this;

    _ui.setupUi(this);
    _ui.tabStatistics->layout()->addWidget(_pStatWidget);
    _ui.tabAgents->layout()->addWidget(_pAgentsWidget);

    initSimulationPage();
    initVisualizationPage();
    initOutcomePage();
    initOutputPage();
    initColorMappingPage();
    initSmokePage();
    initGlyphsPage();
    initIsolinesPage();
    initHeightPlotPage();
    initShortcuts();
    initPlots();
    initWheel();
    // The colour bar names its drawing once every page has its data sets.
    showColorMapSource();

    const bool blend = _ui.checkBoxBlend->isChecked();
    _ui.labelTransparency->setEnabled(blend);
    _ui.horizontalSliderAlpha->setEnabled(blend);
    _ui.labelHeightGridTransparency->setEnabled(blend);
    _ui.horizontalSliderHeightAlpha->setEnabled(blend);
    _ui.tabSmoke->setEnabled(_ui.checkBoxDrawSmoke->isChecked());
    _ui.tabGlyphs->setEnabled(_ui.checkBoxDrawGlyphs->isChecked());
    _ui.tabHeightPlot->setEnabled(_ui.checkBoxDrawHeightPlot->isChecked());
    _ui.groupBoxIsoline->setEnabled(_ui.checkBoxDrawIsolines->isChecked());
    _ui.tabAgents->setEnabled(_ui.checkBoxDrawAgents->isChecked());

    // The thread copies the tissue for the ticks that take it and for the
    // steps due for output, not after every step.
    _pMainInterface->_pSimulation->setCopyOnRequest(true);

    connect(_ui.pushButtonAnimation, &QPushButton::clicked, this, &MainWindow::toggleAnimation);
    connect(this, &MainWindow::updateGL, _pGLWindow, &GLWindow::updateWindow);
    auto* pAgents = qobject_cast<AgentsWidget*>(_pAgentsWidget);
    if (pAgents) {
        connect(_pGLWindow, &GLWindow::updateSelection, pAgents, &AgentsWidget::setAgentSelection);
    }
    connect(_pGLWindow, &GLWindow::updateSelection, _pGLWindow, &GLWindow::selectCell);
    connect(this, &MainWindow::updateSelectedCellStats, _pGLWindow,
            &GLWindow::updateSelectedCellStats);
    connect(_pMainInterface->_pSimulation, &Simulation::stopConditionMet, this, &MainWindow::stop);
    // A copy held for its output is taken at once: the thread waits for it.
    connect(_pMainInterface->_pSimulation, &Simulation::copyHeld, this, [this] {
        // Output steps come once a simulated day or more often; they
        // draw a frame only when one is due anyway.
        const bool frameDue = _status != SIM_RUNNING || !_frameClock.isValid() ||
                              _frameClock.elapsed() >= _tickInterval;
        if (takeVisibleCopy(frameDue) && frameDue) {
            paceFrames();
        }
    });
    if (pAgents) {
        connect(pAgents, &AgentsWidget::updateGL, _pGLWindow, &GLWindow::updateWindow);
    }

    emit updateColorMap(_pColorMap);
}

MainWindow::~MainWindow() {
    delete _pSnapshot;
    _pSnapshot = nullptr;
    _pMainWindow = nullptr;
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    if (pSimulation->isRunning()) {
        if (_status == SIM_PAUSED) {
            pSimulation->unlock();
        }
        pSimulation->stop();
        pSimulation->wait();
    }
}

void MainWindow::changeModel(const std::function<void(GrSimulation&)>& change) {
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    pSimulation->lockModel();
    change(pSimulation->getSimulation());
    pSimulation->unlockModel();
    pSimulation->unlock();
}

void MainWindow::showError(const QString& message) {
    if (_unattended) {
        std::cerr << QFile::encodeName(message).constData() << std::endl;
        return;
    }
    QMessageBox::critical(this, "Vize ZIV", message, QMessageBox::Ok);
}

void MainWindow::showErrorLater(const QString& message) {
    QMetaObject::invokeMethod(
        this, [this, message] { showError(message); }, Qt::QueuedConnection);
}

void MainWindow::reportOutputFailure(const QString& message) {
    std::cerr << QFile::encodeName(message).constData() << std::endl;
    if (!_unattended && !_outputFailureShown) {
        _outputFailureShown = true;
        showErrorLater(message);
    }
}

// ---- Data set names ----------------------------------------------------------

void MainWindow::initComboAllScalars(QComboBox* comboBox) {
    for (const char* name : ScalarDatasetCatalog::kNames) {
        comboBox->addItem(name);
    }
}

// ---- Simulation page ---------------------------------------------------------

void MainWindow::initSimulationPage() {
    _ui.comboBoxDiffusion->addItems(
        {_DIFF_FTCS, _DIFF_SOR_CORRECT, _DIFF_SOR_WRONG, _DIFF_FTCS_SWAP});
    _ui.spinBoxSeed->setValue(int(g_Rand.getSeed()));
    connect(_ui.comboBoxDiffusion, &QComboBox::currentTextChanged, this,
            &MainWindow::updateDiffusionMethod);
    connect(_ui.spinBoxDelay, &QSpinBox::valueChanged, this, &MainWindow::updateDelay);
    connect(_ui.spinBoxSeed, &QSpinBox::valueChanged, this, &MainWindow::updateSeed);
    connect(_ui.pushButtonShowParams, &QPushButton::clicked, this, &MainWindow::showParams);
    connect(_ui.checkBoxStopDays, &QCheckBox::toggled, this, &MainWindow::updateStopCriteria);
    connect(_ui.checkBoxStopClearance, &QCheckBox::toggled, this, &MainWindow::updateStopCriteria);
    connect(_ui.spinBoxStopDays, &QSpinBox::valueChanged, this, &MainWindow::updateTimeBox);
    connect(_ui.spinBoxStopTime, &QSpinBox::valueChanged, this, &MainWindow::updateStopCriteria);
    _ui.comboBoxDiffusion->setCurrentIndex(3);
}

void MainWindow::updateDelay(int delay) {
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    pSimulation->setDelay(delay);
    pSimulation->unlock();
}

// The seed box is enabled only while no run is under way. Before the first
// step the run becomes the new seed's run from its start: the initial tissue
// is drawn again, as a run started with that seed draws it.
void MainWindow::updateSeed(int seed) {
    g_Rand.setSeed(seed);
    if (!_initialTissue) {
        return;
    }
    _pMainInterface->_pSimulation->restart();
    _series.clear();
    _plotsBehind = true;
    _schedule.reset();
    // The statistics file is named after the seed and holds no row yet.
    if (_pSnapshot && !_pSnapshot->csvFileName().isEmpty()) {
        const QString oldName = _pSnapshot->csvFileName();
        const QString name = QFileInfo(oldName).path() + QDir::separator() + "seed" +
                             QString::number(g_Rand.getSeed()) + ".csv";
        if (QFileInfo(name) != QFileInfo(oldName)) {
            createSnapshot(_pSnapshot->outputDir(), name);
            QFile::remove(oldName);
        }
    }
    showVisibleState();
}

void MainWindow::updateDiffusionMethod(const QString& name) {
    DiffusionMethod method;
    if (name == _DIFF_FTCS) {
        method = DIFF_FTCS;
    } else if (name == _DIFF_SOR_CORRECT) {
        method = DIFF_SOR_CORRECT;
    } else if (name == _DIFF_SOR_WRONG) {
        method = DIFF_SOR_WRONG;
    } else if (name == _DIFF_FTCS_SWAP) {
        method = DIFF_FTCS_SWAP;
    } else {
        return;
    }
    // A method that cannot run is refused as the command line refuses it:
    // the box says why, and the combo shows the method in use again.
    if (const char* refusal = GrDiffusion::unsupportedText(method)) {
        Simulation* pSimulation = _pMainInterface->_pSimulation;
        pSimulation->lock();
        pSimulation->lockModel();
        const DiffusionMethod inUse = pSimulation->getSimulation().getDiffusionMethod();
        pSimulation->unlockModel();
        pSimulation->unlock();
        const QSignalBlocker blocker(_ui.comboBoxDiffusion);
        _ui.comboBoxDiffusion->setCurrentIndex(int(inUse));
        showErrorLater(refusal);
        return;
    }
    changeModel([method](GrSimulation& sim) { sim.setDiffusionMethod(method); });
}

void MainWindow::updateStopCriteria() {
    const int timeLimit = _ui.checkBoxStopDays->isChecked() ? _ui.spinBoxStopTime->value() : -1;
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    pSimulation->setTimeLimit(timeLimit);
    pSimulation->unlock();
    pSimulation->lock();
    pSimulation->setMtbClearance(_ui.checkBoxStopClearance->isChecked());
    pSimulation->unlock();
    // The days box shows whole days of the time box without sending them back.
    disconnect(_ui.spinBoxStopDays, &QSpinBox::valueChanged, this, &MainWindow::updateTimeBox);
    _ui.spinBoxStopDays->setValue(_ui.spinBoxStopTime->value() / kStepsPerDay);
    connect(_ui.spinBoxStopDays, &QSpinBox::valueChanged, this, &MainWindow::updateTimeBox);
    showTimeLimitStatus();
}

void MainWindow::showTimeLimitStatus() {
    if (_status != SIM_STOPPED) {
        return;
    }
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    const int time = pSimulation->getTime();
    pSimulation->unlock();
    const bool atLimit =
        _ui.checkBoxStopDays->isChecked() && time > 0 && time >= _ui.spinBoxStopTime->value();
    if (atLimit) {
        // The title fits the view window's width; the button says what to
        // change to go on.
        _pGLWindow->setWindowTitle("Visualization (stopped at the time limit)");
        _ui.pushButtonAnimation->setText("Continue simulation (raise the time limit first)");
        _ui.pushButtonAnimation->setToolTip(
            "Raise \"Days to simulate\" on the Simulation page, then continue");
        _atTimeLimit = true;
    } else if (_atTimeLimit) {
        _pGLWindow->setWindowTitle("Visualization (stopped)");
        _ui.pushButtonAnimation->setText("Continue simulation");
        _ui.pushButtonAnimation->setToolTip(QString());
        _atTimeLimit = false;
    }
}

void MainWindow::updateTimeBox(int days) {
    _ui.spinBoxStopTime->setValue(days * kStepsPerDay);
}

void MainWindow::showParams() {
    if (!_pParamWindow) {
        return;
    }
    // Opened the first time at a size that shows the names, values, units
    // and most of the descriptions, within the screen.
    if (!_paramWindowSized && _pParamWindow->screen()) {
        const QRect available = _pParamWindow->screen()->availableGeometry();
        _pParamWindow->resize(std::min(1000, available.width() - 40),
                              std::min(680, available.height() - 60));
        _paramWindowSized = true;
    }
    _pParamWindow->show();
}

// ---- Run control -------------------------------------------------------------

void MainWindow::switchStatus(SimStatus status) {
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    auto start = [this] {
        _timerId = startTimer(kTickMs);
        _tickInterval = kTickMs;
        _runTime.restart();
        // The time between runs is not the window's cost.
        _frameProcessTime = -1;
    };
    auto kill = [this] {
        if (_timerId != 0) {
            killTimer(_timerId);
            _timerId = 0;
        }
    };
    auto freeze = [this](bool frozen) {
        _ui.spinBoxSeed->setEnabled(!frozen);
        _ui.comboBoxDiffusion->setEnabled(!frozen);
    };
    auto show = [this](const QString& title, const QString& button) {
        _pGLWindow->setWindowTitle(title);
        _ui.pushButtonAnimation->setText(button);
    };
    const QString pauseText = "Pause simulation";
    const QString continueText = "Continue simulation";

    if (_status == SIM_STOPPED && status != SIM_STOPPED) {
        _initialTissue = false;
    }
    if (_status == SIM_STOPPED && status == SIM_RUNNING) {
        show("Visualization (running)", pauseText);
        start();
        freeze(true);
        pSimulation->start(QThread::InheritPriority);
    } else if (_status == SIM_STOPPED && status == SIM_PAUSED) {
        show("Visualization (paused)", continueText);
        freeze(true);
        pSimulation->start(QThread::InheritPriority);
        pSimulation->lock();
    } else if (_status == SIM_RUNNING && status == SIM_PAUSED) {
        pSimulation->lock();
        show("Visualization (paused)", continueText);
        kill();
        // The paused window shows the step that a save would write, also
        // when the thread copied it after the last tick. (A copy held for
        // its output is taken by its own signal, which releases it.)
        pSimulation->catchUp();
        if (pSimulation->getModified() && !pSimulation->isAwaitingRelease()) {
            showVisibleState();
        }
    } else if (_status == SIM_RUNNING && status == SIM_STOPPED) {
        show("Visualization (stopped)", continueText);
        kill();
        freeze(false);
    } else if (_status == SIM_PAUSED && status == SIM_RUNNING) {
        pSimulation->unlock();
        show("Visualization (running)", pauseText);
        start();
    } else if (_status == SIM_PAUSED && status == SIM_STOPPED) {
        pSimulation->unlock();
        show("Visualization (stopped)", continueText);
        kill();
        freeze(false);
    }
    _status = status;
    if (status != SIM_RUNNING) {
        refreshPlots(true);
    }
}

void MainWindow::toggleAnimation() {
    switchStatus(_status == SIM_RUNNING ? SIM_PAUSED : SIM_RUNNING);
}

bool MainWindow::isTimeForAction(int period, int time) const {
    return period > 0 && (OutputSchedule::isTimeForAction(period, time) || _status == SIM_STOPPED);
}

bool MainWindow::isOutputDue(OutputSchedule::Output output, int time) const {
    // A stopped run writes the files of its last step that it lacks.
    return _pSnapshot && isTimeForAction(_schedule.period(output), time) &&
           !_schedule.isWritten(output, time);
}

void MainWindow::timerEvent(QTimerEvent*) {
    // A tick that found no new step drew nothing.
    if (takeVisibleCopy()) {
        paceFrames();
    }
}

// A frame of software GL costs tens of milliseconds of processor time, in
// this thread, in the renderer's own threads and in composing the windows;
// on a machine of two cores the simulation thread loses that time. The
// window's share is what the program took besides the steps since the last
// frame; the interval is set so that this share stays near a tenth of the
// time while the steps keep a core busy, between 40 ms (25 frames a second,
// where drawing is cheap) and a second. A run that sleeps between steps (a
// delay) leaves the window the time it does not use.
void MainWindow::paceFrames() {
    constexpr double kWindowShare = 0.1;
    const std::int64_t process = processCpuTime();
    const std::int64_t steps = _pMainInterface->_pSimulation->getCpuTime();
    const std::int64_t wall = _frameClock.isValid() ? _frameClock.nsecsElapsed() : 0;
    _frameClock.restart();
    if (_frameProcessTime >= 0 && wall > 0) {
        const double windowNs = double((process - _frameProcessTime) - (steps - _frameStepTime));
        const double stepShare = double(steps - _frameStepTime) / double(wall);
        const double share = std::max(kWindowShare, 0.9 - stepShare);
        // The first frames compile the drawing code: a frame counts as 400 ms
        // of processor time at most.
        const double sample = std::clamp(windowNs / 1e6, 0.0, 400.0) / share;
        _frameInterval = _frameInterval < 0 ? sample : 0.7 * _frameInterval + 0.3 * sample;
        const int interval = std::clamp(int(_frameInterval), kTickMs, 1000);
        if (_timerId != 0 && std::abs(interval - _tickInterval) > _tickInterval / 8) {
            killTimer(_timerId);
            _timerId = startTimer(interval);
            _tickInterval = interval;
        }
    }
    _frameProcessTime = process;
    _frameStepTime = steps;
}

// Drawing the charts costs more than a frame of the view (their axes and
// labels are laid out anew), and their days change slowly: during a run they
// are drawn once a second. Closed or hidden plots are drawn again when they
// are shown.
void MainWindow::refreshPlots(bool now) {
    constexpr int kPlotRefreshMs = 1000;
    if (!_plotsBehind || !_pPlotDock->isVisible()) {
        return;
    }
    if (!now && _plotClock.isValid() && _plotClock.elapsed() < kPlotRefreshMs) {
        return;
    }
    _pPlotWidget->showSeries(_series);
    _plotsBehind = false;
    _plotClock.restart();
}

bool MainWindow::takeVisibleCopy(bool frame) {
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    const bool modified = pSimulation->getModified();
    pSimulation->unlock();
    if (!modified) {
        return false;
    }

    pSimulation->lock();
    const int time = pSimulation->getTime();
    // The derived grids feed the view and its pictures: a hidden view (the
    // scripting mode) refreshes them only for a picture.
    const bool pictureDue = isOutputDue(OutputSchedule::PICTURE, time);
    const bool viewShown = frame && _pGLWindow->isVisible();
    if (viewShown || pictureDue) {
        _pMainInterface->updateGrids();
    }
    const GrStat stats = pSimulation->getStats();
    pSimulation->lock();
    // Taken: the thread copies its next step for the next tick.
    pSimulation->setModified(false);
    // A thread held for its output waits with this very copy: the step and
    // the hold are set together. A copy taken just before a held step must
    // not release that step, or its output would be lost.
    const bool heldCopy = pSimulation->isAwaitingRelease();
    pSimulation->unlock();
    pSimulation->unlock();

    _pMainInterface->_elapsedTime += int(_runTime.restart());
    updateWindowStatus();
    _pStatWidget->updateLabels(stats);
    emit updateSelectedCellStats();

    if (viewShown) {
        showScalingRanges();
    }
    if (viewShown) {
        emit updateGL();
    }

    // The end of a run shows its last step again (with the final outcome
    // test): its files are not written a second time, whether or not that
    // tick comes before the window learns that the run has stopped.
    if (_pSnapshot) {
        // Drawing the picture reads the visible copy under Simulation::lock,
        // so that lock comes first, as everywhere both are held; the other
        // order deadlocks with the thread's final outcome test at the end.
        pSimulation->lock();
        pSimulation->lockModel();
        writeDueOutput(time, stats, isOutputDue(OutputSchedule::PICTURE, time),
                       isOutputDue(OutputSchedule::ROW, time),
                       isOutputDue(OutputSchedule::STATE, time));
        pSimulation->unlockModel();
        pSimulation->unlock();
    }

    // The live plots take one point per new step.
    if (_series.append(time, stats)) {
        _plotsBehind = true;
    }
    refreshPlots(_status != SIM_RUNNING);

    // The copy is taken and its output written: a thread held for it goes on.
    if (heldCopy) {
        pSimulation->lock();
        pSimulation->releaseCopy();
        pSimulation->unlock();
    }
    return true;
}

void MainWindow::updateWindowStatus() {
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    const GrStat stats = pSimulation->getStats();
    pSimulation->unlock();
    _pGLWindow->_outcome[0] = stats.getOutcome(0);
    _pGLWindow->_outcome[1] = stats.getOutcome(1);
}

void MainWindow::stop() {
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    const std::string fault = pSimulation->getFault();
    pSimulation->unlock();
    // The last step, which no tick may have taken.
    showVisibleState();
    switchStatus(SIM_STOPPED);
    showTimeLimitStatus();
    _pMainInterface->_elapsedTime += int(_runTime.restart());
    updateWindowStatus();
    emit updateGL();
    // A model that went non-finite: the run has failed, and says why.
    if (!fault.empty()) {
        if (_unattended) {
            std::cerr << fault << std::endl;
        } else {
            showErrorLater(QString::fromStdString(fault));
        }
    }
    if (_quitOnStop) {
        QApplication::exit(fault.empty() ? 0 : 1);
    }
}

void MainWindow::writeFinalOutput(bool picture, bool row, bool state) {
    if (!_pSnapshot) {
        return;
    }
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    const int time = pSimulation->getTime();
    const GrStat stats = pSimulation->getStats();
    pSimulation->unlock();
    picture = picture && !_schedule.isWritten(OutputSchedule::PICTURE, time);
    if (picture) {
        _pGLWindow->updateWindow();
    }
    writeDueOutput(time, stats, picture, row && !_schedule.isWritten(OutputSchedule::ROW, time),
                   state && !_schedule.isWritten(OutputSchedule::STATE, time));
}

void MainWindow::writeDueOutput(int time, const GrStat& stats, bool picture, bool row, bool state) {
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    // A file that cannot be written has been reported; the run counts it.
    if (picture) {
        if (!_pSnapshot->takePicture(time, _pGLWindow->picture(), -1, QString())) {
            _schedule.markLost(OutputSchedule::PICTURE);
        }
        _schedule.markWritten(OutputSchedule::PICTURE, time);
    }
    if (row) {
        if (!_pSnapshot->takeSnapshot(time, stats)) {
            _schedule.markLost(OutputSchedule::ROW);
        }
        _schedule.markWritten(OutputSchedule::ROW, time);
    }
    if (state) {
        if (!_pSnapshot->takeStateSnapshot(time, *pSimulation)) {
            _schedule.markLost(OutputSchedule::STATE);
        }
        _schedule.markWritten(OutputSchedule::STATE, time);
    }
}

// The ranges that "Scaling (real-time)" follows, in the boxes and labels of
// the pages.
void MainWindow::showScalingRanges() {
    // Both ends are read before the first box is set: setting a box writes
    // the boxes back into the normalizer.
    if (!_pScalarNormalizer->_clamp) {
        const float min = _pScalarNormalizer->_min;
        const float max = _pScalarNormalizer->_max;
        _ui.doubleSpinBoxMin->setValue(min);
        _ui.doubleSpinBoxMax->setValue(max);
    }
    if (_pMainInterface->_drawHeightPlot && !_pMainInterface->_heightNormalizer._clamp) {
        const float min = _pMainInterface->_heightNormalizer._min;
        const float max = _pMainInterface->_heightNormalizer._max;
        _ui.doubleSpinBoxHeightMin->setValue(min);
        _ui.doubleSpinBoxHeightMax->setValue(max);
    }
    if (_pMainInterface->_drawIsolines && !_pMainInterface->_isolinesNormalizer._clamp) {
        const ScalarNormalizer& normalizer = _pMainInterface->_isolinesNormalizer;
        _ui.labelIsolinesMin->setText(
            fourDigits(normalizer.denormalize(_ui.horizontalSliderIsolinesMin->value() / 20.0f)));
        _ui.labelIsolinesMax->setText(
            fourDigits(normalizer.denormalize(_ui.horizontalSliderIsolinesMax->value() / 20.0f)));
    }
}

void MainWindow::showVisibleState() {
    Simulation* pSimulation = _pMainInterface->_pSimulation;
    pSimulation->lock();
    _pMainInterface->updateGrids();
    const GrStat stats = pSimulation->getStats();
    const int time = pSimulation->getTime();
    pSimulation->setModified(false);
    pSimulation->unlock();
    _pStatWidget->updateLabels(stats);
    showScalingRanges();
    // The plots reach the step shown (drawn when the run is not running).
    if (_series.append(time, stats)) {
        _plotsBehind = true;
        refreshPlots(_status != SIM_RUNNING);
    }
    updateWindowStatus();
    emit updateSelectedCellStats();
    emit updateGL();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (_pGLWindow->isWindow()) {
        _pGLWindow->close();
    }
    event->accept();
}

// ---- Outcome page ------------------------------------------------------------

void MainWindow::initOutcomePage() {
    _ui.spinBoxOutcomeTestPeriod->setValue(kStepsPerDay);
    _ui.spinBoxOutcomeSamplePeriod->setValue(1);
    _ui.doubleSpinBoxOutcomeAlpha->setValue(0.05);
    _ui.comboBoxOutcomeMethod->addItems({_OUTCOME_NONE, _OUTCOME_AREA, _OUTCOME_MTB});
    _ui.comboBoxOutcomeNumber->addItems({_OUTCOME_METHOD_1, _OUTCOME_METHOD_2});
    connect(_ui.comboBoxOutcomeMethod, &QComboBox::currentTextChanged, this,
            &MainWindow::updateOutcomeSettings);
    connect(_ui.comboBoxOutcomeNumber, &QComboBox::currentTextChanged, this,
            &MainWindow::updateOutcomeParameters);
    connect(_ui.spinBoxOutcomeSamplePeriod, &QSpinBox::valueChanged, this,
            &MainWindow::updateOutcomeSettings);
    connect(_ui.spinBoxOutcomeTestPeriod, &QSpinBox::valueChanged, this,
            &MainWindow::updateOutcomeSettings);
    connect(_ui.doubleSpinBoxOutcomeAlpha, &QDoubleSpinBox::valueChanged, this,
            &MainWindow::updateOutcomeSettings);
}

namespace {

int selectedTest(const Ui_MainWindowClass& ui) {
    return ui.comboBoxOutcomeNumber->currentText() == MainWindow::_OUTCOME_METHOD_2 ? 1 : 0;
}

void enableOutcomeFields(Ui_MainWindowClass& ui, bool on) {
    for (QWidget* w : std::vector<QWidget*>{
             ui.labelOutcomeSamplePeriod, ui.spinBoxOutcomeSamplePeriod, ui.labelOutcomeTestPeriod,
             ui.spinBoxOutcomeTestPeriod, ui.labelOutcomeAlpha, ui.doubleSpinBoxOutcomeAlpha}) {
        w->setEnabled(on);
    }
}

}  // namespace

void MainWindow::updateOutcomeSettings() {
    const QString text = _ui.comboBoxOutcomeMethod->currentText();
    OutcomeMethod method = OUTCOME_NONE;
    if (text == _OUTCOME_MTB) {
        method = OUTCOME_MTB;
    } else if (text == _OUTCOME_AREA) {
        method = OUTCOME_AREA;
    }
    enableOutcomeFields(_ui, method != OUTCOME_NONE);
    const int samplePeriod = _ui.spinBoxOutcomeSamplePeriod->value();
    const int testPeriod = _ui.spinBoxOutcomeTestPeriod->value();
    const double alpha = _ui.doubleSpinBoxOutcomeAlpha->value();
    const int index = selectedTest(_ui);
    changeModel([&](GrSimulation& sim) {
        sim.setOutcomeMethod(index, method, alpha, testPeriod, samplePeriod);
    });
}

// Shows the settings of the test chosen in the number box. Showing changes
// nothing: the boxes' own slots would write each value, and the method of
// the test shown before, into the test shown now.
void MainWindow::updateOutcomeParameters() {
    const int index = selectedTest(_ui);
    int method = OUTCOME_NONE;
    double alpha = 0.05;
    int testPeriod = 2;
    int samplePeriod = 1;
    changeModel([&](GrSimulation& sim) {
        const TTest* pTest = sim.getTTest(index);
        if (pTest) {
            method = pTest->getMethod();
            alpha = pTest->getAlpha();
            testPeriod = pTest->getTestPeriod();
            samplePeriod = pTest->getSamplePeriod();
        }
    });
    const QSignalBlocker blockSample(_ui.spinBoxOutcomeSamplePeriod);
    const QSignalBlocker blockTest(_ui.spinBoxOutcomeTestPeriod);
    const QSignalBlocker blockAlpha(_ui.doubleSpinBoxOutcomeAlpha);
    const QSignalBlocker blockMethod(_ui.comboBoxOutcomeMethod);
    _ui.spinBoxOutcomeSamplePeriod->setValue(samplePeriod);
    _ui.spinBoxOutcomeTestPeriod->setValue(testPeriod);
    _ui.doubleSpinBoxOutcomeAlpha->setValue(alpha);
    enableOutcomeFields(_ui, method != OUTCOME_NONE);
    _ui.comboBoxOutcomeMethod->setCurrentIndex(method == OUTCOME_MTB    ? 2
                                               : method == OUTCOME_NONE ? 0
                                                                        : 1);
}

// ---- Shortcuts ---------------------------------------------------------------

void MainWindow::initShortcuts() {
    auto add = [this](const char* key, auto target) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, target);
    };
    auto click = [](QAbstractButton* button) { return [button] { button->click(); }; };
    add("space", click(_ui.pushButtonAnimation));
    add("a", click(_ui.checkBoxDrawAgents));
    add("s", click(_ui.checkBoxDrawSmoke));
    add("g", click(_ui.checkBoxDrawGlyphs));
    add("i", click(_ui.checkBoxDrawIsolines));
    add("h", click(_ui.checkBoxDrawHeightPlot));
    add("b", click(_ui.checkBoxDrawGranulomaBorder));
    add("Ctrl+Shift+s", [this] { selectSmokeColorMap(); });
    add("Ctrl+Shift+g", [this] { selectGlyphsColorMap(); });
    add("Ctrl+Shift+i", [this] { selectIsolinesColorMap(); });
    add("Ctrl+Shift+h", [this] { selectHeightPlotColorMap(); });
    add("1", [this] { selectColorMap0(); });
    add("2", [this] { selectColorMap1(); });
    add("3", [this] { selectColorMap2(); });
    add("4", [this] { selectColorMap3(); });
    add("5", [this] { selectColorMap4(); });
    add("d", click(_ui.pushButtonDumpGrids));
    add("r", click(_ui.checkBoxReverseColorMap));
    add("q", [] { QApplication::closeAllWindows(); });
    add("F1", [this] { emit _pGLWindow->set2DView(); });
    add("F3", [this] { emit _pGLWindow->set3DView(); });
    add("Ctrl+b", click(_ui.checkBoxBlend));
    add("left", [this] { _pGLWindow->moveSelectionLeft(); });
    add("right", [this] { _pGLWindow->moveSelectionRight(); });
    add("up", [this] { _pGLWindow->moveSelectionUp(); });
    add("down", [this] { _pGLWindow->moveSelectionDown(); });
    add("F11", [this] { _pGLWindow->toggleFullScreen(); });
    // Esc leaves full screen; it belongs to the view window alone, so that
    // dialogs and editors keep their own Esc.
    auto* pEscape = new QShortcut(QKeySequence(Qt::Key_Escape), _pGLWindow);
    pEscape->setContext(Qt::WindowShortcut);
    connect(pEscape, &QShortcut::activated, this, [this] {
        if (_pGLWindow->isFullScreen()) {
            _pGLWindow->toggleFullScreen();
        }
    });
    add("c", [this] { _pGLWindow->toggleColorBar(); });
    add("Ctrl+p", [this] { showParams(); });
    add("Ctrl+l", [this] { loadState(); });
    add("Ctrl+s", [this] { saveState(); });
    add("F10", [this] { takePictureSnapshot(); });
    add("p", [this] { _pPlotDock->toggleViewAction()->trigger(); });
}

// A wheel turned over a page scrolls the page: a spin box, slider or combo
// box takes it only once it has the focus (a click or Tab), so that
// scrolling past one never changes its value.
void MainWindow::initWheel() {
    for (QWidget* pWidget : findChildren<QWidget*>()) {
        // Scroll bars are sliders too, and they are what scrolls the page.
        const bool slider =
            qobject_cast<QAbstractSlider*>(pWidget) && !qobject_cast<QScrollBar*>(pWidget);
        if (qobject_cast<QAbstractSpinBox*>(pWidget) || slider ||
            qobject_cast<QComboBox*>(pWidget)) {
            pWidget->setFocusPolicy(Qt::StrongFocus);
            pWidget->installEventFilter(this);
        }
    }
}

bool MainWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
    auto* pWidget = qobject_cast<QWidget*>(pWatched);
    if (pEvent->type() != QEvent::Wheel || !pWidget || pWidget->hasFocus()) {
        return QMainWindow::eventFilter(pWatched, pEvent);
    }
    // The scroll area of the page takes the turn instead.
    for (QWidget* pParent = pWidget->parentWidget(); pParent; pParent = pParent->parentWidget()) {
        if (auto* pArea = qobject_cast<QAbstractScrollArea*>(pParent)) {
            QCoreApplication::sendEvent(pArea->viewport(), pEvent);
            break;
        }
    }
    return true;
}

// ---- Live plots --------------------------------------------------------------

void MainWindow::initPlots() {
    _pPlotWidget = new PlotWidget();
    _pPlotDock = new QDockWidget("Plots", this);
    _pPlotDock->setObjectName("dockWidgetPlots");
    _pPlotDock->setWidget(_pPlotWidget);
    addDockWidget(Qt::RightDockWidgetArea, _pPlotDock);
    // A closed dock comes back through the window's context menu (right
    // click on a page's background) or the key p.
    _pPlotDock->toggleViewAction()->setText("Show plots");
    connect(_pPlotDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible) {
            _plotsBehind = true;
            refreshPlots(true);
        }
    });
    addAction(_pPlotDock->toggleViewAction());
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(_pPlotWidget, &PlotWidget::saveRequested, this, &MainWindow::savePlots);
    // The plots take the room they are given; the pages of settings keep the
    // width they need, so that no label or box of theirs is cut off. A tool
    // box shows each page in a scroll area, whose own hint does not grow
    // with the page.
    // A combo box is as wide as its longest entry ("Swap Recursive eq").
    for (QComboBox* pBox : centralWidget()->findChildren<QComboBox*>()) {
        pBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        pBox->setMinimumWidth(pBox->sizeHint().width());
    }
    int pageWidth = 0;
    for (const QScrollArea* pArea : centralWidget()->findChildren<QScrollArea*>()) {
        if (pArea->widget()) {
            pageWidth = std::max(pageWidth, pArea->widget()->sizeHint().width() +
                                                pArea->verticalScrollBar()->sizeHint().width() +
                                                2 * pArea->frameWidth());
        }
    }
    const QMargins margins =
        centralWidget()->layout() ? centralWidget()->layout()->contentsMargins() : QMargins();
    centralWidget()->setMinimumWidth(std::max(centralWidget()->sizeHint().width(),
                                              pageWidth + margins.left() + margins.right()));
}

void MainWindow::fitToScreen() {
    const QScreen* pScreen = screen();
    if (!pScreen) {
        return;
    }
    // The settings with the plots beside them, as tall as the screen allows:
    // on a 1366 x 768 screen a page shows most of its rows. The view window
    // keeps its size and goes to the right of this one.
    const QRect available = pScreen->availableGeometry();
    const int frame = 40;  // room for a window manager's title bar
    const int height = std::max(minimumSizeHint().height(), available.height() - frame);
    const int width = std::min(std::max(sizeHint().width(), 760), available.width() / 2 + 120);
    resize(width, height);
    move(available.topLeft());
    const QSize view = _pGLWindow->frameGeometry().size();
    _pGLWindow->move(std::min(available.left() + width + 10, available.right() - view.width()),
                     available.top());
    // A window manager may place a window that was made before it was shown
    // by its inside, its title bar above the screen; the frames are known
    // only once it has framed the windows.
    QTimer::singleShot(100, this, [this] { keepFramesOnScreen(20); });
}

void MainWindow::keepFramesOnScreen(int triesLeft) {
    bool framed = true;
    for (QWidget* pWindow : {static_cast<QWidget*>(this), static_cast<QWidget*>(_pGLWindow)}) {
        if (!pWindow->isVisible() || !pWindow->screen()) {
            continue;
        }
        const QRect frame = pWindow->frameGeometry();
        if (frame == pWindow->geometry()) {
            framed = false;
            continue;
        }
        const QRect available = pWindow->screen()->availableGeometry();
        if (frame.top() < available.top() || frame.left() < available.left()) {
            pWindow->move(std::max(frame.left(), available.left()),
                          std::max(frame.top(), available.top()));
        }
    }
    // Without a window manager no frame ever comes: two seconds at most.
    if (!framed && triesLeft > 1) {
        QTimer::singleShot(100, this, [this, triesLeft] { keepFramesOnScreen(triesLeft - 1); });
    }
}

void MainWindow::savePlots() {
    const QString chosen = QFileDialog::getSaveFileName(this, "Save plots", QString(), "*.png");
    if (chosen.isEmpty()) {
        return;
    }
    const QString fileName = savedFileName(chosen, "png");
    if (!_pPlotWidget->savePng(fileName)) {
        showError("Failed to save file '" + fileName + "'.");
    }
}
