#pragma once

#include <QWidget>

#include "ui_agentswidget.h"

class AgentsVisualization;

// The agents panel: which agents, agent states and environment features the
// agents drawing method draws, and the settings of its grid.
class AgentsWidget : public QWidget {
    Q_OBJECT

public:
    // Does not apply the form's values: the drawing keeps its own until a
    // control changes.
    AgentsWidget(AgentsVisualization* pAgentsVisualization, QWidget* pParent = nullptr);

signals:
    void updateGL();

public slots:
    // Copies every control into the drawing method.
    void updateAgentsSettings();
    // Selects (row, col), or clears the selection when it is the selected
    // compartment already, as the view's overlay does.
    void setAgentSelection(int row, int col);

private:
    Ui_AgentsWidgetClass _ui;
    AgentsVisualization* _pAgentsVisualization;
};
