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
    // An agent's color too light to be read as text on the panel (a contrast
    // below 3 to 1, as Tgam's pale pink) becomes a swatch beside a label in
    // the panel's own text color.
    void showLightColorsAsSwatches();

    Ui_AgentsWidgetClass _ui;
    AgentsVisualization* _pAgentsVisualization;
};
