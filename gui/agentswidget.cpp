/*
 * Copies the state of the panel's controls into the drawing object passed to the constructor,
 * which must outlive the panel. Each change of a check box, the slider or the spin box runs the
 * same slot, which rewrites all settings and then emits updateGL. The selected compartment takes a
 * separate path, written straight to the drawing object. Check box colors are adjusted once, at
 * construction, from contrast ratios computed here.
 */
#include "gui/agentswidget.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <utility>

#include "vis/agentsvisualization.h"

namespace {

// The relative luminance of a color (WCAG 2).
double luminance(const QColor& color) {
    // Undoes the sRGB gamma so that the weighted sum works on linear light: a channel of 0.5
    // becomes about 0.21.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The order of the arguments does not matter. The result runs from 1 for equal luminance to 21 for
// black on white, and the 0.05 keeps the divisor above zero.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

AgentsWidget::AgentsWidget(AgentsVisualization* pAgentsVisualization, QWidget* pParent)
    : QWidget(pParent), _pAgentsVisualization(pAgentsVisualization) {
    _ui.setupUi(this);
    showLightColorsAsSwatches();
    // Finds the boxes setupUi has just created, so a box added to the form is connected without
    // further code, but it changes the drawing only once it has a row in the table of
    // updateAgentsSettings.
    for (QCheckBox* pCheckBox : findChildren<QCheckBox*>()) {
        connect(pCheckBox, &QCheckBox::toggled, this, &AgentsWidget::updateAgentsSettings);
    }
    connect(_ui.horizontalSliderAgentsAlpha, &QSlider::valueChanged, this,
            &AgentsWidget::updateAgentsSettings);
    connect(_ui.doubleSpinBoxAgentsGridHeight, &QDoubleSpinBox::valueChanged, this,
            &AgentsWidget::updateAgentsSettings);
}

void AgentsWidget::showLightColorsAsSwatches() {
    const QColor text = palette().color(QPalette::Active, QPalette::WindowText);
    for (QCheckBox* pBox : findChildren<QCheckBox*>()) {
        QPalette boxPalette = pBox->palette();
        const QColor color = boxPalette.color(QPalette::Active, QPalette::WindowText);
        if (color == text || contrast(color, boxPalette.color(QPalette::Window)) >= 3.0) {
            continue;
        }
        QPixmap swatch(12, 12);
        swatch.fill(color);
        QPainter painter(&swatch);
        // A one-pixel pen draws one pixel beyond the given size, so 11 puts the frame on the
        // outermost pixels of the 12-pixel swatch.
        painter.setPen(QColor(60, 60, 60));
        painter.drawRect(0, 0, 11, 11);
        painter.end();
        pBox->setIcon(QIcon(swatch));
        // The disabled group keeps its color, so a disabled box can still look disabled.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            boxPalette.setColor(group, QPalette::WindowText, text);
        }
        pBox->setPalette(boxPalette);
    }
}

void AgentsWidget::updateAgentsSettings() {
    AgentsVisualization& vis = *_pAgentsVisualization;
    const std::pair<const QCheckBox*, bool AgentsVisualization::*> switches[] = {
        {_ui.checkBoxAgentDrawGrid, &AgentsVisualization::_drawGrid},
        {_ui.checkBoxDrawAgentSources, &AgentsVisualization::_drawSources},
        {_ui.checkBoxDrawAgentSourcesMac, &AgentsVisualization::_drawSourcesMac},
        {_ui.checkBoxDrawAgentSourcesTgam, &AgentsVisualization::_drawSourcesTgam},
        {_ui.checkBoxDrawAgentSourcesTcyt, &AgentsVisualization::_drawSourcesTcyt},
        {_ui.checkBoxDrawAgentSourcesTreg, &AgentsVisualization::_drawSourcesTreg},
        {_ui.checkBoxDrawAgentMr, &AgentsVisualization::_drawMr},
        {_ui.checkBoxDrawAgentMi, &AgentsVisualization::_drawMi},
        {_ui.checkBoxDrawAgentMa, &AgentsVisualization::_drawMa},
        {_ui.checkBoxDrawAgentMci, &AgentsVisualization::_drawMci},
        {_ui.checkBoxDrawAgentTgam, &AgentsVisualization::_drawTgam},
        {_ui.checkBoxDrawAgentTcyt, &AgentsVisualization::_drawTcyt},
        {_ui.checkBoxDrawAgentTreg, &AgentsVisualization::_drawTreg},
        {_ui.checkBoxDrawAgentMgRamified, &AgentsVisualization::_drawMgRamified},
        {_ui.checkBoxDrawAgentMgResting, &AgentsVisualization::_drawMgResting},
        {_ui.checkBoxDrawAgentMgInfected, &AgentsVisualization::_drawMgInfected},
        {_ui.checkBoxDrawAgentMgCInfected, &AgentsVisualization::_drawMgCInfected},
        {_ui.checkBoxDrawAgentMgActivated, &AgentsVisualization::_drawMgActive},
        {_ui.checkBoxDrawAgentCaseation, &AgentsVisualization::_drawCaseation},
        {_ui.checkBoxDrawAgentExtMtb, &AgentsVisualization::_drawExtMtb},
        {_ui.checkBoxDrawAgentMeninges, &AgentsVisualization::_drawMeninges},
    };
    for (const auto& [pCheckBox, flag] : switches) {
        vis.*flag = pCheckBox->isChecked();
    }
    // Float division keeps the fraction: a slider value of 10 gives 0.5.
    vis._alpha = _ui.horizontalSliderAgentsAlpha->value() / 20.0f;
    vis._gridHeight = float(_ui.doubleSpinBoxAgentsGridHeight->value());
    // Emitted last, so that a directly connected receiver finds every setting already copied.
    emit updateGL();
}

void AgentsWidget::setAgentSelection(int row, int col) {
    AgentsVisualization& vis = *_pAgentsVisualization;
    if (vis._selRow == row && vis._selCol == col) {
        // Row and column are set to -1 together to mean no selection. No signal is emitted here,
        // so redrawing is up to the caller.
        vis._selRow = vis._selCol = -1;
    } else {
        vis._selRow = row;
        vis._selCol = col;
    }
}
