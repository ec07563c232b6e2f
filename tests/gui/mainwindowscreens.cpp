// mainwindow-screens PARAMS DIR DAYS [SEED]
//
// Runs the desktop windows on a parameter file for the given days, as the
// program assembles them, and saves pictures of the main window on each page
// of both tool boxes, of the live plots and of the view into DIR. Needs an X
// server (xvfb-run on a machine without a display).

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QScrollArea>
#include <QTimer>
#include <fstream>
#include <iostream>
#include <string>

#include "gui/agentswidget.h"
#include "gui/glwindow.h"
#include "gui/mainwindow.h"
#include "gui/paramwindow.h"
#include "gui/plotwidget.h"
#include "gui/statwidget.h"
#include "model/rand.h"
#include "model/recruitmentprob.h"
#include "params/modelconstants.h"
#include "params/params.h"
#include "run/simulation.h"
#include "vis/agentsvisualization.h"
#include "vis/maininterface.h"
#include "vis/scalaragentgrid.h"

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    if (argc < 4) {
        std::cerr << "usage: " << argv[0] << " PARAMS DIR DAYS [SEED]" << std::endl;
        return 2;
    }
    const QString dir = argv[2];
    const int days = std::stoi(argv[3]);
    g_Rand.setSeed(argc > 4 ? std::stoul(argv[4]) : 1);
    if (!Params::getInstance()->load(argv[1])) {
        return 1;
    }
    QDir().mkpath(dir);

    ScalarAgentGrid agentGrid(ModelConstants::kGridRows);
    AgentsVisualization agentsVisualization(ModelConstants::kGridRows, &agentGrid);
    MainInterface mainInterface(&agentsVisualization, &agentGrid);
    GLWindow glWindow(&mainInterface, nullptr);
    auto* pAgents = new AgentsWidget(&agentsVisualization, nullptr);
    auto* pStats = new StatWidget(mainInterface._pSimulation->getStats(), nullptr);
    ParamWindow paramWindow(mainInterface._pSimulation, Params::getInstance(), nullptr);
    MainWindow window(&mainInterface, &glWindow, &paramWindow, pStats, pAgents);
    RecruitmentProb recruitment;
    mainInterface._pSimulation->getSimulation().setRecruitment(&recruitment);
    glWindow.resizeGLWidget(512, 512);

    Ui_MainWindowClass& ui = window.getUi();
    ui.spinBoxStopTime->setValue(days * ModelConstants::kStepsPerDay);
    ui.checkBoxStopClearance->setChecked(false);
    // An outcome test on bacteria, as `make run` uses.
    ui.comboBoxOutcomeNumber->setCurrentIndex(0);
    ui.comboBoxOutcomeMethod->setCurrentText(MainWindow::_OUTCOME_MTB);
    window.show();
    glWindow.show();
    window._quitOnStop = true;
    QTimer::singleShot(100, ui.pushButtonAnimation, &QPushButton::click);
    QApplication::exec();
    window._quitOnStop = false;
    window.timerEvent(nullptr);

    auto save = [&](QWidget* pWidget, const QString& name) {
        QApplication::processEvents();
        const QString path = dir + "/" + name + ".png";
        if (!pWidget->grab().save(path)) {
            std::cerr << "could not write " << path.toStdString() << std::endl;
        }
    };
    // The plots on their own, then the main window without them.
    auto* pDock = window.findChild<QDockWidget*>("dockWidgetPlots");
    pDock->setFloating(true);
    pDock->resize(900, 800);
    pDock->show();
    save(window.getPlotWidget(), "plots");
    pDock->hide();
    window.adjustSize();
    for (int i = 0; i < ui.toolBox->count(); i++) {
        ui.toolBox->setCurrentIndex(i);
        save(&window, QString("mainwindow-upper-%1").arg(i));
    }
    ui.toolBox->setCurrentIndex(1);
    ui.checkBoxDrawSmoke->setChecked(true);
    for (int i = 0; i < ui.toolBoxVisualization->count(); i++) {
        ui.toolBoxVisualization->setCurrentIndex(i);
        save(&window, QString("mainwindow-lower-%1").arg(i));
    }
    glWindow.updateWindow();
    glWindow.grabFrameBuffer().save(dir + "/view.png");

    // A diffusion method that cannot run, chosen on the Simulation page of
    // the stopped run: the box that refuses it, then the page with the method
    // in use.
    for (int i = 0; i < ui.toolBox->count(); i++) {
        if (ui.toolBox->widget(i)->isAncestorOf(ui.comboBoxDiffusion)) {
            ui.toolBox->setCurrentIndex(i);
        }
    }
    for (QWidget* pParent = ui.comboBoxDiffusion; pParent; pParent = pParent->parentWidget()) {
        if (auto* pArea = qobject_cast<QScrollArea*>(pParent)) {
            pArea->ensureWidgetVisible(ui.comboBoxDiffusion);
            break;
        }
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* pBox = QApplication::activeModalWidget()) {
            poll.stop();
            save(pBox, "diffusion-refused-box");
            pBox->close();
            QApplication::quit();
        }
    });
    poll.start(20);
    ui.comboBoxDiffusion->setCurrentText(MainWindow::_DIFF_SOR_CORRECT);
    QApplication::exec();
    save(&window, "diffusion-refused-page");

    // The run's last state loaded and run on for half as many days again:
    // the plots start at the loaded day. Then the same plots in a narrow
    // dock, where the legends wrap.
    const std::string state = (dir + "/end.state").toStdString();
    {
        std::ofstream out(state);
        mainInterface._pSimulation->saveState(out);
    }
    if (!window.loadState(state)) {
        std::cerr << "could not load " << state << std::endl;
        return 1;
    }
    ui.spinBoxStopTime->setValue((days + days / 2) * ModelConstants::kStepsPerDay);
    window._quitOnStop = true;
    QTimer::singleShot(100, ui.pushButtonAnimation, &QPushButton::click);
    QApplication::exec();
    window._quitOnStop = false;
    window.timerEvent(nullptr);
    pDock->setFloating(true);
    pDock->resize(900, 800);
    pDock->show();
    save(window.getPlotWidget(), "plots-after-load");
    pDock->resize(pDock->minimumSizeHint().width(), 800);
    save(window.getPlotWidget(), "plots-narrow");
    return 0;
}
