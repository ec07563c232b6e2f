#pragma once

#include <QWidget>

#include "ui_paramwindow.h"

class ParamItfc;
class ParamNodeItem;
class ParamValueItem;
class QTreeWidgetItem;
class Simulation;

// The parameter window: the whole parameter set as a tree (name, value, unit,
// description) and two buttons that load it from an XML file and save it.
class ParamWindow : public QWidget {
    Q_OBJECT

public:
    ParamWindow(Simulation* pSimulation, ParamItfc* pParamItfc, QWidget* pParent = nullptr);

    // Rebuilds the tree from the parameter set.
    void update();

    // Loads the parameter file into the running set, or shows in a box why
    // it was refused (the reader's lines below the box's own message);
    // whether it was loaded.
    bool loadParamsFrom(const QString& fileName);

public slots:
    void loadParams();
    void saveParams();

private:
    void processItem(QTreeWidgetItem* pTreeItem, const ParamNodeItem* pNode);
    void processItem(QTreeWidgetItem* pTreeItem, const ParamValueItem* pValue);
    QString valueText(const ParamValueItem* pValue) const;

    Ui_ParamWindowClass _ui;
    Simulation* _pSimulation;
    ParamItfc* _pParamItfc;
};
