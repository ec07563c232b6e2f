#include "gui/glwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/agent.h"
#include "model/macrophage.h"
#include "model/microglia.h"
#include "model/phagocyte.h"
#include "model/tcell.h"
#include "run/simulation.h"
#include "run/snapshot.h"
#include "vis/maininterface.h"
#include "vis/scalaragentgrid.h"
#include "vis/scalaragentitem.h"

namespace {

QString padded(int value, int width) {
    return QString("%1").arg(value, width, 10, QChar('0'));
}

// The flags of a phagocyte's line and its intracellular bacteria.
QString phagocyteFlags(const Phagocyte& phagocyte) {
    QString text;
    if (phagocyte.getNFkB()) {
        text += ", NFkB";
    }
    if (phagocyte.getStat1()) {
        text += ", stat1";
    }
    if (phagocyte.isDeactivated()) {
        text += ", deact";
    }
    return text + QString(", Bi = %1").arg(phagocyte.getIntMtb(), 0, 'f', 2);
}

}  // namespace

const char* const GLWindow::kTimeExplanation =
    "The program's running time (hours h minutes m seconds s) - the simulated time (days d "
    "hours h minutes m)";
const char* const GLWindow::kOutcomeExplanation =
    "Outcome tests 1 and 2: Containment, Clearance or Dissemination ('?': not yet certain), "
    "Unknown, or None before the first verdict";
const char* const GLWindow::kMeningitisExplanation =
    "Bacteria are in the meninges: in a meningeal compartment or inside a phagocyte there";
const char* const GLWindow::kCompartmentExplanation =
    "The selected compartment: pos = (column, row); killings = bacteria killed there, counted "
    "towards caseation ('caseous' once caseated); meninges: a meningeal compartment; source "
    "(M, Tg, Tc, Tr): a vascular source whose chemokines reach the recruitment threshold of "
    "macrophages, Tgam, Tcyt, Treg; Be = its extracellular bacteria; (P R): its signals reach "
    "the microglial proliferation (P) and reactivation (R) thresholds";
const char* const GLWindow::kChemokineExplanation =
    "The selected compartment's TNF, CCL2, CCL5 and CXCL9 (molecules)";
const char* const GLWindow::kAgentExplanation =
    "An agent of the selected compartment: kind and state (Mr, Mi, Mci, Ma: macrophage "
    "resting, infected, chronically infected, active; MGram, MGr, MGi, MGci, MGa: microglial "
    "cell ramified, resting, infected, chronically infected, active; Tg,a and Tg,reg: Tgam "
    "active and down-regulated; Tc and Tc,reg: Tcyt active and down-regulated; Tr: Treg); act "
    "= when it was activated; prol = when it may proliferate next; NFkB, stat1, deact: its "
    "signalling states; Bi = the bacteria inside it; P = its proliferations so far; death = "
    "when it dies (simulated times)";

GLWindow::GLWindow(MainInterface* pMainInterface, QWidget* pParent)
    : QWidget(pParent),
      _outcome{6, 6},
      _printTime(true),
      _printOutcome(false),
      _pMainInterface(pMainInterface),
      _selRow(-1),
      _selCol(-1) {
    _ui.setupUi(this);
    connect(_ui.glWidget, &GLWidget::updateSelection, this, &GLWindow::updateSelection);
    connect(_ui.glWidget, &GLWidget::visualize, this, &GLWindow::visualize);
    connect(_ui.glWidget, &GLWidget::printText, this, &GLWindow::printText);
    connect(this, &GLWindow::set2DView, _ui.glWidget, &GLWidget::set2DView);
    connect(this, &GLWindow::set3DView, _ui.glWidget, &GLWidget::set3DViewHeight);

    // The view sets the window's width: the color bar and its labels take
    // the width the view leaves them, so that a small view stays as small as
    // it was asked to be.
    _ui.glWidget->setMinimumSize(16, 16);
    _ui.colorMapWidget->setMinimumWidth(1);
    for (QLabel* pLabel : {_ui.labelLegend1, _ui.labelLegend2, _ui.labelLegend3, _ui.labelLegend4,
                           _ui.labelLegend5, _ui.labelLegendCaption}) {
        pLabel->setSizePolicy(QSizePolicy::Ignored, pLabel->sizePolicy().verticalPolicy());
    }
    resizeGLWidget(512, 512);
}

QString GLWindow::outcomeText(int outcome) {
    static const char* const texts[] = {"Containment",   "Containment?",   "Clearance",
                                        "Dissemination", "Dissemination?", "Unknown",
                                        "None"};
    return outcome >= 0 && outcome < 7 ? QString(texts[outcome]) : QString();
}

QString GLWindow::stepTimeText(int steps) {
    const QString text = Snapshot::timeText(std::abs(steps));
    return steps < 0 ? "-" + text : text;
}

void GLWindow::setColorMap(ColorMap* pColorMap) {
    _ui.colorMapWidget->_pColorMap = pColorMap;
    _ui.colorMapWidget->update();
}

void GLWindow::updateWindow() {
    _ui.glWidget->updateWindow();
}

void GLWindow::updateColorMapLabels(float min, float max) {
    const double range = double(max) - double(min);
    auto text = [](double value) { return QString::number(float(value), 'f', 5); };
    _ui.labelLegend1->setText(text(max));
    _ui.labelLegend2->setText(text(min + 0.75 * range));
    _ui.labelLegend3->setText(text(min + 0.5 * range));
    _ui.labelLegend4->setText(text(min + 0.25 * range));
    _ui.labelLegend5->setText(text(min));
}

void GLWindow::setColorMapCaption(const QString& caption) {
    _ui.labelLegendCaption->setText(caption);
}

void GLWindow::setLegendVisible(bool visible) {
    for (QWidget* pWidget :
         {static_cast<QWidget*>(_ui.colorMapWidget), static_cast<QWidget*>(_ui.labelLegend1),
          static_cast<QWidget*>(_ui.labelLegend2), static_cast<QWidget*>(_ui.labelLegend3),
          static_cast<QWidget*>(_ui.labelLegend4), static_cast<QWidget*>(_ui.labelLegend5),
          static_cast<QWidget*>(_ui.labelLegendCaption)}) {
        pWidget->setVisible(visible);
    }
}

void GLWindow::toggleFullScreen() {
    if (isFullScreen()) {
        setLegendVisible(true);
        showNormal();
    } else {
        setLegendVisible(false);
        showFullScreen();
    }
}

void GLWindow::toggleColorBar() {
    setLegendVisible(!_ui.colorMapWidget->isVisibleTo(this));
}

void GLWindow::selectCell(int row, int col) {
    if (row == _selRow && col == _selCol) {
        _selRow = _selCol = -1;
    } else {
        _selRow = row;
        _selCol = col;
    }
    updateSelectedCellStats();
    _ui.glWidget->updateWindow();
}

void GLWindow::moveSelectionLeft() {
    if (_selRow != -1) {
        emit updateSelection(_selRow, (_selCol + NCOLS - 1) % NCOLS);
    }
}

void GLWindow::moveSelectionRight() {
    if (_selRow != -1) {
        emit updateSelection(_selRow, (_selCol + 1) % NCOLS);
    }
}

void GLWindow::moveSelectionUp() {
    if (_selRow != -1) {
        emit updateSelection((_selRow + 1) % NROWS, _selCol);
    }
}

void GLWindow::moveSelectionDown() {
    if (_selRow != -1) {
        emit updateSelection((_selRow + NROWS - 1) % NROWS, _selCol);
    }
}

void GLWindow::visualize() {
    _pMainInterface->visualize();
}

void GLWindow::setPrintTime(bool on) {
    _printTime = on;
    updateWindow();
}

void GLWindow::setPrintOutcome(bool on) {
    _printOutcome = on;
    updateWindow();
}

void GLWindow::printText() {
    updateSelectedCellStats();
    GLWidget* pView = _ui.glWidget;
    const int w = pView->width();
    // The lines at the right go below the selected compartment's lines
    // where they would overlap them.
    const auto freeLine = [pView](int x, int y, const QString& text) {
        QRect box = pView->fontMetrics().boundingRect(text).translated(x, y);
        for (bool moved = true; moved;) {
            moved = false;
            for (const GLWidget::OverlayText& overlay : pView->getOverlayTexts()) {
                if (overlay.box.intersects(box)) {
                    box.translate(0, 20);
                    y += 20;
                    moved = true;
                }
            }
        }
        return y;
    };
    if (_printTime) {
        const int ms = _pMainInterface->_elapsedTime;
        Simulation* pSimulation = _pMainInterface->_pSimulation;
        pSimulation->lock();
        const int t = pSimulation->getTime();
        pSimulation->unlock();
        const QString text = QString("%1h%2m%3s - ")
                                 .arg(padded(ms / 3600000, 2), padded((ms % 3600000) / 60000, 2),
                                      padded((ms % 60000) / 1000, 2)) +
                             stepTimeText(t);
        pView->renderText(w - 200, freeLine(w - 200, 20, text), text, kTimeExplanation);
    }
    const auto* pAgentGrid = dynamic_cast<const ScalarAgentGrid*>(_pMainInterface->_pAgentGrid);
    if (pAgentGrid && pAgentGrid->_meningitis) {
        pView->renderText(w - 160, freeLine(w - 160, 40, "Meningitis"), "Meningitis",
                          kMeningitisExplanation);
    } else if (_printOutcome) {
        const QString outcomes = outcomeText(_outcome[0]) + ", " + outcomeText(_outcome[1]);
        pView->renderText(w - 200, freeLine(w - 200, 40, outcomes), outcomes, kOutcomeExplanation);
    }
}

void GLWindow::updateSelectedCellStats() {
    const auto* pAgentGrid = dynamic_cast<const ScalarAgentGrid*>(_pMainInterface->_pAgentGrid);
    if (_selRow == -1 || !pAgentGrid) {
        return;
    }
    const ScalarAgentItem& item = pAgentGrid->item(_selRow, _selCol);
    QString line1 = QString("pos = (%1,%2)").arg(_selCol).arg(_selRow);
    if (item.hasBit(ScalarAgentItem::BIT_CASEATED)) {
        line1 += ", caseous";
    } else {
        line1 += QString(", killings = %1").arg(item._nrKillings);
    }
    if (item.hasBit(ScalarAgentItem::BIT_MENINGES)) {
        line1 += ", meninges";
    }
    if (item.hasBit(ScalarAgentItem::BIT_SOURCE)) {
        QStringList kinds;
        const std::pair<int, const char*> sourceSignals[] = {
            {ScalarAgentItem::BIT_SOURCE_MAC, "M"},
            {ScalarAgentItem::BIT_SOURCE_TGAM, "Tg"},
            {ScalarAgentItem::BIT_SOURCE_TCYT, "Tc"},
            {ScalarAgentItem::BIT_SOURCE_TREG, "Tr"}};
        for (const auto& [bit, letters] : sourceSignals) {
            if (item.hasBit(bit)) {
                kinds << letters;
            }
        }
        line1 += ", source (" + kinds.join(",") + ")";
    }
    line1 += QString(", Be = %1").arg(item._extMtb, 0, 'f', 2);
    const bool proliferation = item.hasBit(ScalarAgentItem::BIT_MG_PROLIFERATION);
    const bool reactivation = item.hasBit(ScalarAgentItem::BIT_MG_REACTIVATION);
    if (proliferation || reactivation) {
        line1 += QString(" (") + (proliferation ? "P" : "") +
                 (reactivation ? (proliferation ? " R" : "R") : "") + ")";
    }
    // The four chemokine readings, named after the numbers.
    const QString line2 = QString("(%1, %2, %3, %4) = (TNF, CCL2, CCL5, CXCL9)")
                              .arg(item._tnf, 0, 'f', 2)
                              .arg(item._ccl2, 0, 'f', 2)
                              .arg(item._ccl5, 0, 'f', 2)
                              .arg(item._cxcl9, 0, 'f', 2);
    GLWidget* pView = _ui.glWidget;
    const int h = pView->height();
    pView->renderText(10, 20, line1, kCompartmentExplanation);
    pView->renderText(10, 40, line2, kChemokineExplanation);
    pView->renderText(10, h - 10, getAgentStr(item._pAgent[0]), kAgentExplanation);
    pView->renderText(10, h - 30, getAgentStr(item._pAgent[1]), kAgentExplanation);
}

QString GLWindow::getAgentStr(const Agent* pAgent) const {
    if (!pAgent) {
        return QString();
    }
    QString text;
    switch (pAgent->getAgentType()) {
        case MAC: {
            const auto& mac = static_cast<const Mac&>(*pAgent);
            switch (mac.getState()) {
                case MAC_DEAD:
                    return QString();
                case MAC_RESTING:
                    text = "Mr";
                    break;
                case MAC_INFECTED:
                    text = "Mi";
                    break;
                case MAC_CINFECTED:
                    text = "Mci";
                    break;
                case MAC_ACTIVE:
                    text = "Ma, act = " + stepTimeText(mac.getActivationTime());
                    break;
            }
            text += phagocyteFlags(mac);
            break;
        }
        case MG: {
            const auto& mg = static_cast<const Mg&>(*pAgent);
            switch (mg.getState()) {
                case MG_DEAD:
                    return QString();
                case MG_RAMIFIED:
                    text = "MGram";
                    break;
                case MG_RESTING:
                    text = "MGr";
                    break;
                case MG_INFECTED:
                    text = "MGi";
                    break;
                case MG_CINFECTED:
                    text = "MGci";
                    break;
                case MG_ACTIVE:
                    text = "MGa, act = " + stepTimeText(mg.getActivationTime());
                    break;
            }
            text += ", prol = " + stepTimeText(mg.getNextProliferationTime());
            text += phagocyteFlags(mg);
            text += QString(", P = %1").arg(mg.getNrProliferations());
            break;
        }
        case TGAM:
        case TCYT:
        case TREG: {
            static const char* const texts[3][3] = {
                {nullptr, "Tg,a", "Tg,reg"}, {nullptr, "Tc", "Tc,reg"}, {nullptr, "Tr", nullptr}};
            const int state = static_cast<const Tcell&>(*pAgent).getTcellState();
            if (state == 0) {
                return QString();
            }
            if (state > 0 && state < 3) {
                const char* stateText = texts[pAgent->getAgentType() - TGAM][state];
                text = stateText ? stateText : "";
            }
            break;
        }
    }
    if (!text.isEmpty()) {
        text += ", death = " + stepTimeText(pAgent->getDeathTime());
    }
    return text;
}

QImage GLWindow::grabFrameBuffer() {
    return _ui.glWidget->grabFramebuffer();
}

QImage GLWindow::picture() {
    if (_ui.glWidget->size() == _pictureSize) {
        return grabFrameBuffer();
    }
    return _ui.glWidget->pictureAt(_pictureSize.width(), _pictureSize.height());
}

void GLWindow::resizeGLWidget(int askedWidth, int askedHeight) {
    _pictureSize = QSize(askedWidth, askedHeight);
    // The window fits the screen, its frame, colour bar and labels
    // included: the view is scaled, its shape kept.
    layout()->activate();
    const int besideView = std::max(0, height() - _ui.glWidget->height());
    const QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect available = pScreen ? pScreen->availableGeometry() : QRect(0, 0, 4096, 4096);
    const double roomWidth = std::max(kLeastView, available.width() - 40);
    const double roomHeight = std::max(kLeastView, available.height() - besideView - 60);
    double scale = std::min({1.0, roomWidth / askedWidth, roomHeight / askedHeight});
    scale = std::max(scale, double(kLeastView) / std::min(askedWidth, askedHeight));
    const int width = std::max(1, int(std::lround(askedWidth * scale)));
    const int height = std::max(1, int(std::lround(askedHeight * scale)));
    // The layout gives the view what the color bar leaves: place it, then
    // make up the difference. A window not yet shown is placed too, so that
    // the pictures of the scripting mode have the asked size.
    for (int attempt = 0; attempt < 3; attempt++) {
        layout()->activate();
        layout()->setGeometry(rect());
        const QSize view = _ui.glWidget->size();
        if (view == QSize(width, height)) {
            return;
        }
        resize(size() + QSize(width - view.width(), height - view.height()));
    }
}

void GLWindow::closeEvent(QCloseEvent* pEvent) {
    pEvent->accept();
    QApplication::quit();
}
