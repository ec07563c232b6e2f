// granuloma: the desktop program. Start-up reads the command line and the
// parameter file, then assembles the composition and the windows and runs one
// of three modes: snapshot (one picture of a saved state), scripting (the run
// starts at once with the windows hidden and the program quits when it stops)
// or interactive.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "gui/agentswidget.h"
#include "gui/glwindow.h"
#include "gui/mainwindow.h"
#include "gui/paramwindow.h"
#include "gui/statwidget.h"
#include "model/rand.h"
#include "model/recruitmentprob.h"
#include "params/params.h"
#include "run/commandline.h"
#include "run/simulation.h"
#include "run/snapshot.h"
#include "run/statefile.h"
#include "vis/agentsvisualization.h"
#include "vis/maininterface.h"
#include "vis/scalaragentgrid.h"

namespace {

// The output directory with the platform separator appended.
QString outputDirectory(const std::string& dir) {
    return QString::fromLatin1(dir.c_str()) + QDir::separator();
}

// Enables output into the directory: statistics file "seed<N>.csv" when
// withCsv, pictures and states by the intervals of the output page.
Snapshot* setupOutput(MainWindow& mainWindow, const std::string& dir, bool withCsv) {
    const QString outputDir = outputDirectory(dir);
    QString csvFileName;
    if (withCsv) {
        csvFileName = QString("%1%2seed%3.csv")
                          .arg(QString::fromLatin1(dir.c_str()))
                          .arg(QDir::separator())
                          .arg(static_cast<qulonglong>(g_Rand.getSeed()));
    }
    Snapshot* pSnapshot = new Snapshot(outputDir, csvFileName);
    delete mainWindow._pSnapshot;
    mainWindow._pSnapshot = pSnapshot;
    Ui_MainWindowClass& ui = mainWindow.getUi();
    ui.lineEditOutput->setText(QString::fromLatin1(dir.c_str()));
    // The check box's slot finds the Snapshot and only enables the controls.
    ui.checkBoxOutput->setChecked(true);
    return pSnapshot;
}

void setupScriptingMode(MainWindow& mainWindow) {
    Ui_MainWindowClass& ui = mainWindow.getUi();
    ui.pushButtonAnimation->click();
    ui.checkBoxDrawSmoke->setChecked(false);
    ui.groupBoxOutput->setEnabled(false);
    ui.groupBoxStoppingCriteria->setEnabled(false);
    ui.checkBoxDrawGranulomaBorder->setChecked(true);
    ui.horizontalSliderGranulomaBorderThreshold->setEnabled(false);
    mainWindow.hide();
}

int getTime(Simulation& simulation) {
    simulation.lock();
    const int time = simulation.getTime();
    simulation.unlock();
    return time;
}

// Loads the saved state, draws it with the composition's initial settings and
// saves one picture named after its time step.
int runSnapshotMode(const CommandLine& line, MainInterface& mainInterface, GLWindow& glWindow) {
    if (!line._outputGiven) {
        std::cerr << "No output directory has been specified. Please specify one using the  -o "
                     "option."
                  << std::endl;
        return 1;
    }
    std::ifstream in;
    if (!StateFile::open(line._statePath, in, std::cerr)) {
        return 1;
    }
    Simulation& simulation = *mainInterface._pSimulation;
    if (!simulation.loadState(in)) {
        std::cerr << "The saved state '" << line._statePath << "' could not be loaded."
                  << std::endl;
        return 1;
    }
    in.close();
    mainInterface.updateGrids();
    glWindow.updateWindow();

    Snapshot snapshot(outputDirectory(line._outputDir), QString());
    const int time = getTime(simulation);
    snapshot.takePicture(time, glWindow.grabFrameBuffer(), -1, QString());
    return 0;
}

void writeFinalFiles(const CommandLine& line, MainWindow& mainWindow, Simulation& simulation,
                     GLWindow& glWindow) {
    Snapshot* pSnapshot = mainWindow._pSnapshot;
    if (!pSnapshot) {
        return;
    }
    const int time = getTime(simulation);
    if (line._pngInterval != 0) {
        glWindow.updateWindow();
        pSnapshot->takePicture(time, glWindow.grabFrameBuffer(), -1, QString());
    }
    if (line._csvInterval != 0) {
        simulation.lock();
        pSnapshot->takeSnapshot(time, simulation.getStats());
        simulation.unlock();
    }
    if (line._stateInterval != 0) {
        pSnapshot->takeStateSnapshot(time, simulation);
    }
}

int runWindows(const CommandLine& line, QApplication& app, MainInterface& mainInterface,
               AgentsVisualization& agentsVisualization, GLWindow& glWindow) {
    Simulation& simulation = *mainInterface._pSimulation;
    auto* pAgentsWidget = new AgentsWidget(&agentsVisualization);
    auto* pStatWidget = new StatWidget(simulation.getStats());
    auto* pParamWindow = new ParamWindow(&simulation, Params::getInstance());
    MainWindow mainWindow(&mainInterface, &glWindow, pParamWindow, pStatWidget, pAgentsWidget,
                          nullptr);

    // Lives as long as the process: the working model keeps a pointer to it.
    static RecruitmentProb recruitment;
    simulation.getSimulation().setRecruitment(&recruitment);

    glWindow.resizeGLWidget(line._width, line._height);

    Ui_MainWindowClass& ui = mainWindow.getUi();
    ui.comboBoxDiffusion->setCurrentIndex(line._diffusion);
    // One higher first, so that the slot runs even when the box already
    // shows the limit.
    ui.spinBoxStopTime->setValue(line._timeSteps + 1);
    ui.spinBoxStopTime->setValue(line._timeSteps);
    ui.spinBoxSnapshotCsvInterval->setValue(line._csvInterval);
    ui.spinBoxSnapshotPicInterval->setValue(line._pngInterval);
    ui.spinBoxSnapshotStateInterval->setValue(line._stateInterval);

    if (line._dataSetGiven) {
        ui.checkBoxDrawGranulomaBorder->setChecked(true);
        ui.comboBoxGranulomaDataset->setCurrentIndex(line._dataSetIndex);
    }

    for (int i = 0; i < 2; i++) {
        const CommandLine::OutcomeTest& test = line._outcomeTest[i];
        simulation.lock();
        simulation.getSimulation().setOutcomeMethod(i, test._method, 0.05, test._testPeriod,
                                                    test._samplePeriod);
        simulation.unlock();
        mainWindow.updateOutcomeParameters();
    }

    if (!line._statePath.empty()) {
        if (line._seedGiven) {
            std::cerr << "Loading a saved state, seed " << line._seed << " ignored." << std::endl;
        }
        mainWindow.loadState(line._statePath);
    }

    if (line._outputGiven) {
        setupOutput(mainWindow, line._outputDir, line._csvInterval != 0);
    }

    // The windows open on the initial (or loaded) state. It is shown here,
    // not output: whether the first tick of the main loop would still find it
    // unshown depends on how fast the first step is, and the files of a run
    // must not depend on timing. Rows and pictures start with the first
    // step, as in the headless runner.
    mainWindow.showVisibleState();

    int status = 0;
    if (line._scriptGiven) {
        mainWindow._quitOnStop = true;
        setupScriptingMode(mainWindow);
        status = app.exec();
        if (line._outputGiven) {
            writeFinalFiles(line, mainWindow, simulation, glWindow);
        }
    } else {
        mainWindow.show();
        glWindow.show();
        status = app.exec();
    }
    // The main window goes first: it stops the simulation thread and waits for
    // it, and closes the statistics file.
    return status;
}

// Whether Qt has a display to open windows on: an X or Wayland display, or a
// platform chosen by the user.
bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

void setDataSets(CommandLine& line) {
    std::string dataSetNames;
    MainWindow::getScalarDataSetNames(dataSetNames);
    line.setDataSets(
        [](const std::string& name) { return MainWindow::getScalarDataSetIndex(name); },
        dataSetNames);
}

}  // namespace

int main(int argc, char** argv) {
    if (!hasDisplay()) {
        // Qt would end the program with a message about its platform
        // plugins. The options are still read and checked (help and version
        // answer); then the program says what it needs.
        CommandLine line(CommandLine::PROGRAM_DESKTOP);
        setDataSets(line);
        line.setInputFileDialog([](std::string*) { return false; });
        const int status = line.parse(argc, argv, std::cout, std::cerr);
        if (status >= 0) {
            return status;
        }
        std::cerr << "No display found (DISPLAY is not set).\n"
                  << CommandLine::_DISPLAY_NOTE << std::endl;
        return 1;
    }

    QApplication app(argc, argv);

    CommandLine line(CommandLine::PROGRAM_DESKTOP);
    setDataSets(line);
    line.setInputFileDialog([](std::string* pChosen) {
        const QString file = QFileDialog::getOpenFileName(nullptr, "Load parameters", "", "*.xml");
        if (file.isNull()) {
            return false;
        }
        *pChosen = file.toLatin1().toStdString();
        return true;
    });
    const int status = line.parse(argc, argv, std::cout, std::cerr);
    if (status >= 0) {
        return status;
    }

    ScalarAgentGrid agentGrid;
    AgentsVisualization agentsVisualization(100, &agentGrid);
    MainInterface mainInterface(&agentsVisualization, &agentGrid);
    GLWindow glWindow(&mainInterface);

    if (line._snapshotGiven) {
        return runSnapshotMode(line, mainInterface, glWindow);
    }
    return runWindows(line, app, mainInterface, agentsVisualization, glWindow);
}
