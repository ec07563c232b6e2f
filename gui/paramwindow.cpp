#include "gui/paramwindow.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>
#include <iostream>
#include <memory>

#include "gui/savedfilename.h"
#include "params/paramitfc.h"
#include "params/paramnodeitem.h"
#include "params/params.h"
#include "params/paramvalueitem.h"
#include "run/simulation.h"

ParamWindow::ParamWindow(Simulation* pSimulation, ParamItfc* pParamItfc, QWidget* pParent)
    : QWidget(pParent), _pSimulation(pSimulation), _pParamItfc(pParamItfc) {
    _ui.setupUi(this);
    _ui.treeWidget->setColumnWidth(0, 200);
    _ui.treeWidget->setColumnWidth(1, 50);
    _ui.treeWidget->setColumnWidth(2, 100);
    update();
    connect(_ui.pushButtonLoad, &QPushButton::clicked, this, &ParamWindow::loadParams);
    connect(_ui.pushButtonSave, &QPushButton::clicked, this, &ParamWindow::saveParams);
}

void ParamWindow::update() {
    _ui.treeWidget->clear();
    auto* pRootItem = new QTreeWidgetItem();
    _ui.treeWidget->insertTopLevelItem(0, pRootItem);
    processItem(pRootItem, _pParamItfc->getRoot());
    // Names, values and units are shown whole ("1.1e-05", not "1.1e-...").
    const int widths[] = {200, 50, 100};
    for (int column = 0; column < 3; column++) {
        _ui.treeWidget->resizeColumnToContents(column);
        _ui.treeWidget->setColumnWidth(
            column, std::max(widths[column], _ui.treeWidget->columnWidth(column) + 8));
    }
}

void ParamWindow::processItem(QTreeWidgetItem* pTreeItem, const ParamNodeItem* pNode) {
    pTreeItem->setExpanded(true);
    pTreeItem->setText(0, QString::fromLatin1(pNode->getName()));
    pTreeItem->setText(3, QString::fromLatin1(pNode->getDescription()));
    for (const ParamItem* pChild : pNode->getChildren()) {
        auto* pChildItem = new QTreeWidgetItem(pTreeItem);
        if (pChild->isValueItem()) {
            processItem(pChildItem, static_cast<const ParamValueItem*>(pChild));
        } else {
            processItem(pChildItem, static_cast<const ParamNodeItem*>(pChild));
        }
    }
}

void ParamWindow::processItem(QTreeWidgetItem* pTreeItem, const ParamValueItem* pValue) {
    pTreeItem->setText(0, QString::fromLatin1(pValue->getName()));
    pTreeItem->setText(1, valueText(pValue));
    pTreeItem->setText(2, QString::fromLatin1(pValue->getUnit()));
    pTreeItem->setText(3, QString::fromLatin1(pValue->getDescription()));
}

QString ParamWindow::valueText(const ParamValueItem* pValue) const {
    const int index = pValue->getIndex();
    switch (pValue->getType()) {
        case ParamValueItem::PARAM_DOUBLE:
            return QString::number(_pParamItfc->getParam(static_cast<ParamDoubleType>(index)), 'g',
                                   6);
        case ParamValueItem::PARAM_INT:
            return QString::number(_pParamItfc->getParam(static_cast<ParamIntType>(index)));
        case ParamValueItem::PARAM_POS_SEQUENCE: {
            QStringList pairs;
            for (const ParamPosition& pos :
                 _pParamItfc->getParam(static_cast<ParamPosSequenceType>(index))) {
                pairs << QString("(%1,%2)").arg(pos.first).arg(pos.second);
            }
            return "{" + pairs.join(", ") + "}";
        }
    }
    return QString();
}

void ParamWindow::loadParams() {
    const QString fileName =
        QFileDialog::getOpenFileName(this, "Load parameters", QString(), "*.xml");
    if (!fileName.isEmpty()) {
        loadParamsFrom(fileName);
    }
}

bool ParamWindow::loadParamsFrom(const QString& fileName) {
    // The file is read into a set of its own: a refused file must not leave
    // the model stepping on a mix of old values and the file's first part.
    std::unique_ptr<ParamItfc> pLoaded = _pParamItfc->createFresh();
    // The reader's lines (why a file is refused, warnings) go to standard
    // error and into the window's box.
    QStringList lines;
    const Params::Reporter previous = Params::setReporter([&lines](const std::string& line) {
        std::cerr << line << std::endl;
        lines.append(QString::fromStdString(line));
    });
    const bool loaded = pLoaded->load(QFile::encodeName(fileName).constData());
    Params::setReporter(previous);
    if (!loaded) {
        const QString notFound = QFileInfo::exists(fileName) ? "" : " File not found.";
        QMessageBox::critical(this, "Vize ZIV",
                              "Failed to open file '" + fileName + "'." + notFound +
                                  (lines.isEmpty() ? "" : "\n" + lines.join("\n")),
                              QMessageBox::Ok);
        return false;
    }
    if (!lines.isEmpty()) {
        QMessageBox::warning(this, "Vize ZIV", lines.join("\n"), QMessageBox::Ok);
    }
    // The simulation thread reads parameters during its steps: holding the
    // visible-copy lock keeps it from its next copy, the model lock out of a
    // step, so the new set takes effect between two steps.
    _pSimulation->lock();
    _pSimulation->lockModel();
    _pParamItfc->assign(*pLoaded);
    _pSimulation->unlockModel();
    _pSimulation->unlock();
    update();
    return true;
}

void ParamWindow::saveParams() {
    const QString chosen =
        QFileDialog::getSaveFileName(this, "Save parameters", QString(), "*.xml");
    if (chosen.isEmpty()) {
        return;
    }
    // The name reaches the file system as typed, in its own encoding.
    const QString fileName = savedFileName(chosen, "xml");
    if (!_pParamItfc->save(QFile::encodeName(fileName).constData())) {
        QMessageBox::critical(this, "Vize ZIV", "Failed to save file '" + fileName + "'.",
                              QMessageBox::Ok);
    }
}
