#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "ui_paramwindow.h"

class ParamItfc;
class ParamNodeItem;
class ParamValueItem;
class QTreeWidgetItem;
class Simulation;

// The parameter window: the whole parameter set as a tree (name, value, unit,
// description), two buttons that load it from an XML file and save it, and
// values edited in place (double-click or F2 on a real or integer value). A
// value that differs from the last file loaded or saved shows in bold, in the
// palette's link colour.
class ParamWindow : public QWidget {
    Q_OBJECT

public:
    ParamWindow(Simulation* pSimulation, ParamItfc* pParamItfc, QWidget* pParent = nullptr);
    ~ParamWindow() override;

    // Rebuilds the tree from the parameter set.
    void update();

    // Loads the parameter file into the running set, or shows in a box why
    // it was refused (the reader's lines below the box's own message);
    // whether it was loaded.
    bool loadParamsFrom(const QString& fileName);

    // Sets the value named "GROUP.attribute" from its text, as an edit in the
    // tree does: checked as a loaded file is, a refusal shown in a box;
    // whether the running set took it.
    bool editParam(const QString& name, const QString& text);

public slots:
    void loadParams();
    void saveParams();

protected:
    // While an editor is open, every key goes to it, never to the main
    // window's application-wide shortcuts.
    bool event(QEvent* pEvent) override;

private:
    void processItem(QTreeWidgetItem* pTreeItem, const ParamNodeItem* pNode);
    void processItem(QTreeWidgetItem* pTreeItem, const ParamValueItem* pValue);
    static QString valueText(const ParamItfc& params, const ParamValueItem* pValue);
    // Shows the running set's values and marks those the baseline lacks.
    void showValues();
    void onItemChanged(QTreeWidgetItem* pItem, int column);
    void editValueOf(QTreeWidgetItem* pItem);
    // A set read from a file or an edit (read: whether the reader took it,
    // lines: what it said): refused in a box that says what failed and why,
    // or taken into the running set, with the reader's warnings in a box;
    // whether it was taken.
    bool offer(const ParamItfc& candidate, bool read, const QString& what,
               const QStringList& lines);
    // Takes candidate into the running set between two steps, unless the
    // running model refuses it (shown in a box); whether it took it.
    bool takeOver(const ParamItfc& candidate, const QString& what);
    // The last file loaded or saved becomes what values are compared with.
    void setBaseline();

    Ui_ParamWindowClass _ui;
    Simulation* _pSimulation;
    ParamItfc* _pParamItfc;
    std::unique_ptr<ParamItfc> _pBaseline;
    bool _showing = false;
};
