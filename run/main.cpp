// granuloma: the desktop program. Start-up reads the command line and the
// parameter file, then assembles the composition and the windows and runs one
// of three modes: snapshot (one picture of a saved state), scripting (the run
// starts at once with the windows hidden and the program quits when it stops)
// or interactive.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QStringList>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "gui/agentswidget.h"
#include "gui/glwindow.h"
#include "gui/mainwindow.h"
#include "gui/paramwindow.h"
#include "gui/statwidget.h"
#include "model/rand.h"
#include "model/recruitmentprob.h"
#include "params/modelconstants.h"
#include "params/params.h"
#include "run/commandline.h"
#include "run/simulation.h"
#include "run/snapshot.h"
#include "run/statefile.h"
#include "vis/agentsvisualization.h"
#include "vis/maininterface.h"
#include "vis/scalaragentgrid.h"
#include "vis/scalardatasetcatalog.h"

namespace {

// A path from the command line as Qt names it: the file system's bytes,
// unchanged.
QString userPath(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

// The output directory with the platform separator appended.
QString outputDirectory(const std::string& dir) {
    return userPath(dir) + QDir::separator();
}

// Enables output into the directory: statistics file "seed<N>.csv" when
// withCsv, pictures and states by the intervals of the output page.
Snapshot* setupOutput(MainWindow& mainWindow, const std::string& dir, bool withCsv) {
    const QString outputDir = outputDirectory(dir);
    QString csvFileName;
    if (withCsv) {
        // Joined, not filled in: a directory may hold a "%2" of its own.
        csvFileName = userPath(dir) + QDir::separator() + "seed" +
                      QString::number(static_cast<qulonglong>(g_Rand.getSeed())) + ".csv";
    }
    Snapshot* pSnapshot = mainWindow.createSnapshot(outputDir, csvFileName);
    Ui_MainWindowClass& ui = mainWindow.getUi();
    ui.lineEditOutput->setText(userPath(dir));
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

// Loads the saved state, draws it with the composition's initial settings (the
// border on the data set of -g when given) and saves one picture named after
// its time step.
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
    if (!StateFile::read(
            line._statePath, in, [&simulation](std::istream& s) { return simulation.loadState(s); },
            std::cerr)) {
        return 1;
    }
    in.close();
    // The composition's own border unless the command line names a data set.
    if (line._dataSetGiven) {
        delete mainInterface._pGranulomaDataset;
        mainInterface._pGranulomaDataset =
            ScalarDatasetCatalog::create(ScalarDatasetCatalog::kNames[line._dataSetIndex]);
    }
    mainInterface.updateGrids();
    glWindow.updateWindow();

    Snapshot snapshot(outputDirectory(line._outputDir), QString());
    const int time = getTime(simulation);
    // The picture is the mode's whole result: without it the mode failed.
    return snapshot.takePicture(time, glWindow.picture(), -1, QString()) ? 0 : 1;
}

int runWindows(const CommandLine& line, QApplication& app, MainInterface& mainInterface,
               AgentsVisualization& agentsVisualization, GLWindow& glWindow) {
    Simulation& simulation = *mainInterface._pSimulation;
    const bool scripting = line._scriptGiven;
    auto* pAgentsWidget = new AgentsWidget(&agentsVisualization);
    auto* pStatWidget = new StatWidget(simulation.getStats());
    auto* pParamWindow = new ParamWindow(&simulation, Params::getInstance());
    MainWindow mainWindow(&mainInterface, &glWindow, pParamWindow, pStatWidget, pAgentsWidget,
                          nullptr);
    // Nobody answers a box in the scripting mode: its errors go to standard
    // error and end the run with status 1.
    mainWindow._unattended = scripting;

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
    if (line._pastClearance) {
        ui.checkBoxStopClearance->setChecked(false);
    }
    // The thread applies them between two steps, once a step's files are
    // written, as the headless runner does.
    simulation.lock();
    simulation.setInterventions(line.interventionSchedule());
    simulation.unlock();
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
        if (!mainWindow.loadState(line._statePath) && scripting) {
            return 1;
        }
    }

    if (line._outputGiven) {
        const Snapshot* pSnapshot =
            setupOutput(mainWindow, line._outputDir, line._csvInterval != 0);
        // A run whose table cannot be written has no result (the message
        // went to standard error).
        if (pSnapshot->csvFailed() && scripting) {
            return 1;
        }
    }

    // The windows open on the initial (or loaded) state. It is shown here,
    // not output: whether the first tick of the main loop would still find it
    // unshown depends on how fast the first step is, and the files of a run
    // must not depend on timing. Rows and pictures start with the first
    // step, as in the headless runner.
    mainWindow.showVisibleState();

    int status = 0;
    if (scripting) {
        mainWindow._quitOnStop = true;
        setupScriptingMode(mainWindow);
        // 1 when the run failed (a model that went non-finite).
        status = app.exec();
        if (line._outputGiven) {
            // In addition to the periodic files, those of the last step that
            // the run has not written yet.
            mainWindow.writeFinalOutput(line._pngInterval != 0, line._csvInterval != 0,
                                        line._stateInterval != 0);
        }
        if (mainWindow._pSnapshot && mainWindow._pSnapshot->csvFailed()) {
            status = 1;
        }
        // A run that lost a file it was asked for has failed, as in the
        // headless runner.
        if (mainWindow.getSchedule().anyLost()) {
            std::cerr << "Not written: " << mainWindow.getSchedule().lostText()
                      << " (the messages above name them)" << std::endl;
            status = 1;
        }
    } else {
        mainWindow.fitToScreen();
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

// Qt's own options, which QApplication takes out of the command line before
// the program reads it: those with a value, then those without.
const char* const kQtOptionsWithValue[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "qwindowicon",
                                           "qwindowtitle",
                                           "display",
                                           "geometry",
                                           "title",
                                           "name",
                                           "style",
                                           "stylesheet",
                                           "session"};
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "qmljsdebugger"};

// The name of a Qt option in one argument ("-display", "--style=fusion"), or
// an empty string; valueFollows says whether its value is the next argument.
std::string qtOption(const std::string& arg, bool* valueFollows) {
    *valueFollows = false;
    if (arg.size() < 2 || arg[0] != '-') {
        return std::string();
    }
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    const std::string::size_type equals = name.find('=');
    const bool valueAttached = equals != std::string::npos;
    name = name.substr(0, equals);
    for (const char* option : kQtOptionsWithValue) {
        if (name == option) {
            *valueFollows = !valueAttached;
            return name;
        }
    }
    for (const char* flag : kQtFlags) {
        if (name == flag) {
            return name;
        }
    }
    return std::string();
}

// The command line without Qt's options, as the program reads it when Qt
// does not run; whether one of them names a display or platform to use.
std::vector<const char*> withoutQtOptions(int argc, char** argv, bool* displayChosen) {
    std::vector<const char*> args;
    *displayChosen = false;
    for (int i = 0; i < argc; i++) {
        bool valueFollows = false;
        const std::string name = i > 0 ? qtOption(argv[i], &valueFollows) : std::string();
        if (name.empty()) {
            args.push_back(argv[i]);
            continue;
        }
        *displayChosen |= name == "display" || name == "platform";
        if (valueFollows) {
            i++;
        }
    }
    return args;
}

void setDataSets(CommandLine& line) {
    line.setDataSets(ScalarDatasetCatalog::indexOf, ScalarDatasetCatalog::listing());
}

}  // namespace

int main(int argc, char** argv) {
    bool displayChosen = false;
    const std::vector<const char*> ownArgs = withoutQtOptions(argc, argv, &displayChosen);
    if (!hasDisplay() && !displayChosen) {
        // Qt would end the program with a message about its platform
        // plugins. The options are still read and checked (help and version
        // answer); then the program says what it needs.
        CommandLine line(CommandLine::PROGRAM_DESKTOP);
        setDataSets(line);
        line.setInputFileDialog([](std::string*) { return false; });
        const int status =
            line.parse(static_cast<int>(ownArgs.size()), ownArgs.data(), std::cout, std::cerr);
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
    bool fromDialog = false;
    line.setInputFileDialog([&fromDialog](std::string* pChosen) {
        const QString file = QFileDialog::getOpenFileName(nullptr, "Load parameters", "", "*.xml");
        if (file.isNull()) {
            return false;
        }
        *pChosen = QFile::encodeName(file).toStdString();
        fromDialog = true;
        return true;
    });
    QStringList paramLines;
    const Params::Reporter previous = Params::setReporter([&paramLines](const std::string& text) {
        std::cerr << text << std::endl;
        paramLines.append(QString::fromStdString(text));
    });
    const int status = line.parse(argc, argv, std::cout, std::cerr);
    Params::setReporter(previous);
    if (status >= 0) {
        // Started from a desktop menu, the program would vanish with its
        // reasons on a standard error nobody reads: the windows' mode shows
        // them in a box as well.
        const bool unattended = line._scriptGiven || line._snapshotGiven;
        if (line._paramsRefused && !unattended && (fromDialog || !isatty(STDERR_FILENO))) {
            const QString name = QFile::decodeName(line._inputFile.c_str());
            const QString notFound = QFileInfo::exists(name) ? "" : " File not found.";
            QMessageBox::critical(
                nullptr, "Vize ZIV",
                "Failed to open file '" + name + "'." + notFound + "\n" + paramLines.join("\n"));
        }
        return status;
    }

    ScalarAgentGrid agentGrid;
    AgentsVisualization agentsVisualization(ModelConstants::kGridRows, &agentGrid);
    MainInterface mainInterface(&agentsVisualization, &agentGrid);
    GLWindow glWindow(&mainInterface);

    if (line._snapshotGiven) {
        return runSnapshotMode(line, mainInterface, glWindow);
    }
    return runWindows(line, app, mainInterface, agentsVisualization, glWindow);
}
