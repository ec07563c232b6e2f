// window_screenshots PARAMS STATE OUTDIR
//
// Pictures of the windows for the documentation: the view window over a saved
// state, with one compartment selected, and the parameter window, before and
// after a value is edited in it. Needs an X display (Xvfb will do); writes
// OUTDIR/view-window.png, OUTDIR/parameter-window.png and
// OUTDIR/parameter-window-edited.png.
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <iostream>

#include "gui/agentswidget.h"
#include "gui/glwindow.h"
#include "gui/paramwindow.h"
#include "model/rand.h"
#include "params/params.h"
#include "run/simulation.h"
#include "vis/agentsvisualization.h"
#include "vis/maininterface.h"
#include "vis/scalaragentgrid.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) {
        std::cerr << "usage: window_screenshots PARAMS STATE OUTDIR\n";
        return 1;
    }
    if (!Params::getInstance()->load(argv[1])) {
        return 1;
    }
    g_Rand.setSeed(1);
    ScalarAgentGrid agentGrid;
    AgentsVisualization agents(100, &agentGrid);
    MainInterface composition(&agents, &agentGrid);
    std::ifstream state(argv[2]);
    if (!composition._pSimulation->loadState(state)) {
        std::cerr << "cannot load " << argv[2] << "\n";
        return 1;
    }
    composition.updateGrids();

    GLWindow view(&composition);
    AgentsWidget panel(&agents);
    QObject::connect(&view, &GLWindow::updateSelection, &panel, &AgentsWidget::setAgentSelection);
    QObject::connect(&view, &GLWindow::updateSelection, &view, &GLWindow::selectCell);
    view.setColorMap(composition._pSmokeColorMap);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        return 1;
    }
    // Select the occupied compartment nearest to the centre of the tissue.
    int best = -1, bestRow = 0, bestCol = 0;
    for (int row = 0; row < 100; row++) {
        for (int col = 0; col < 100; col++) {
            const ScalarAgentItem& item = agentGrid.item(row, col);
            const int distance = (row - 50) * (row - 50) + (col - 50) * (col - 50);
            if (item._pAgent[0] && item._pAgent[1] && (best < 0 || distance < best)) {
                best = distance;
                bestRow = row;
                bestCol = col;
            }
        }
    }
    if (best >= 0) {
        emit view.updateSelection(bestRow, bestCol);
    }
    QTest::qWait(500);
    const QString dir = QString::fromLocal8Bit(argv[3]);
    // What the X server shows of the window, overlay and all.
    if (!view.screen()->grabWindow(view.winId()).save(dir + "/view-window.png")) {
        return 1;
    }

    ParamWindow params(composition._pSimulation, Params::getInstance());
    params.resize(1000, 700);
    params.show();
    if (!QTest::qWaitForWindowExposed(&params)) {
        return 1;
    }
    QTest::qWait(300);
    if (!params.screen()->grabWindow(params.winId()).save(dir + "/parameter-window.png")) {
        return 1;
    }
    // A value edited in place: T-cell recruitment, typed into its editor
    // (F2) and shown in bold until the set is saved.
    auto* pTree = params.findChild<QTreeWidget*>("treeWidget");
    const QList<QTreeWidgetItem*> found =
        pTree->findItems("probRec", Qt::MatchExactly | Qt::MatchRecursive);
    for (QTreeWidgetItem* pItem : found) {
        if (pItem->parent() && pItem->parent()->text(0) == "Tcell") {
            pTree->scrollToItem(pItem, QAbstractItemView::PositionAtCenter);
            pTree->setCurrentItem(pItem, 0);
            pTree->setFocus();
            params.activateWindow();
            if (!QTest::qWaitForWindowActive(&params)) {
                std::cerr << "the parameter window did not become active\n";
            }
            QTest::keyClick(pTree, Qt::Key_F2);
            QTest::qWait(100);
            if (auto* pEditor = pTree->viewport()->findChild<QLineEdit*>()) {
                pEditor->selectAll();
                QTest::keyClicks(pEditor, "0.015");
                QTest::keyClick(pEditor, Qt::Key_Return);
            }
            // The row is left unselected, so that the mark shows as it does
            // among the others.
            QTest::qWait(100);
            pTree->clearSelection();
        }
    }
    QTest::qWait(300);
    if (!params.screen()->grabWindow(params.winId()).save(dir + "/parameter-window-edited.png")) {
        return 1;
    }
    return 0;
}
