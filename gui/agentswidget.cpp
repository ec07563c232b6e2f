#include "gui/agentswidget.h"

#include <utility>

#include "vis/agentsvisualization.h"

AgentsWidget::AgentsWidget(AgentsVisualization* pAgentsVisualization, QWidget* pParent)
    : QWidget(pParent), _pAgentsVisualization(pAgentsVisualization) {
    _ui.setupUi(this);
    for (QCheckBox* pCheckBox : findChildren<QCheckBox*>()) {
        connect(pCheckBox, &QCheckBox::toggled, this, &AgentsWidget::updateAgentsSettings);
    }
    connect(_ui.horizontalSliderAgentsAlpha, &QSlider::valueChanged, this,
            &AgentsWidget::updateAgentsSettings);
    connect(_ui.doubleSpinBoxAgentsGridHeight, &QDoubleSpinBox::valueChanged, this,
            &AgentsWidget::updateAgentsSettings);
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
    vis._alpha = _ui.horizontalSliderAgentsAlpha->value() / 20.0f;
    vis._gridHeight = float(_ui.doubleSpinBoxAgentsGridHeight->value());
    emit updateGL();
}

void AgentsWidget::setAgentSelection(int row, int col) {
    AgentsVisualization& vis = *_pAgentsVisualization;
    if (vis._selRow == row && vis._selCol == col) {
        vis._selRow = vis._selCol = -1;
    } else {
        vis._selRow = row;
        vis._selCol = col;
    }
}
