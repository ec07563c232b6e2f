#include "gui/paramwindow.h"

#include <QApplication>
#include <QBrush>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPalette>
#include <QShortcut>
#include <QStringList>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

#include "gui/savedfilename.h"
#include "params/paramitfc.h"
#include "params/paramnodeitem.h"
#include "params/params.h"
#include "params/paramvalueitem.h"
#include "run/simulation.h"

namespace {

// Where a value item keeps what it shows: its parameter and its file name.
constexpr int kValueRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

const ParamValueItem* valueItemOf(const QTreeWidgetItem* pItem) {
    return reinterpret_cast<const ParamValueItem*>(pItem->data(1, kValueRole).value<quintptr>());
}

// Runs read with the parameter reader's lines (why a value or a file is
// refused, warnings) going into lines as well as to standard error; its
// result.
bool readCollecting(const std::function<bool()>& read, QStringList* pLines) {
    const Params::Reporter previous = Params::setReporter([pLines](const std::string& line) {
        std::cerr << line << std::endl;
        pLines->append(QString::fromStdString(line));
    });
    const bool result = read();
    Params::setReporter(previous);
    return result;
}

}  // namespace

ParamWindow::ParamWindow(Simulation* pSimulation, ParamItfc* pParamItfc, QWidget* pParent)
    : QWidget(pParent), _pSimulation(pSimulation), _pParamItfc(pParamItfc) {
    _ui.setupUi(this);
    _ui.treeWidget->setColumnWidth(0, 200);
    _ui.treeWidget->setColumnWidth(1, 50);
    _ui.treeWidget->setColumnWidth(2, 100);
    // Only the Value column is edited, and only on purpose: a double-click
    // or F2 anywhere on a row opens the value's editor.
    _ui.treeWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setBaseline();
    update();
    connect(_ui.pushButtonLoad, &QPushButton::clicked, this, &ParamWindow::loadParams);
    connect(_ui.pushButtonSave, &QPushButton::clicked, this, &ParamWindow::saveParams);
    connect(_ui.treeWidget, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* pItem) { editValueOf(pItem); });
    auto* pEdit = new QShortcut(QKeySequence(Qt::Key_F2), _ui.treeWidget);
    pEdit->setContext(Qt::WidgetShortcut);
    connect(pEdit, &QShortcut::activated, this,
            [this] { editValueOf(_ui.treeWidget->currentItem()); });
    // Queued: the edit is taken, or refused in a box, once its editor has
    // closed.
    connect(_ui.treeWidget, &QTreeWidget::itemChanged, this, &ParamWindow::onItemChanged,
            Qt::QueuedConnection);
}

ParamWindow::~ParamWindow() = default;

void ParamWindow::update() {
    _showing = true;
    _ui.treeWidget->clear();
    auto* pRootItem = new QTreeWidgetItem();
    _ui.treeWidget->insertTopLevelItem(0, pRootItem);
    processItem(pRootItem, _pParamItfc->getRoot());
    _showing = false;
    showValues();
}

void ParamWindow::showValues() {
    _showing = true;
    for (QTreeWidgetItemIterator it(_ui.treeWidget); *it; ++it) {
        const ParamValueItem* pValue = valueItemOf(*it);
        if (!pValue) {
            continue;
        }
        const QString value = valueText(*_pParamItfc, pValue);
        const QString before = valueText(*_pBaseline, pValue);
        (*it)->setText(1, value);
        QFont font = (*it)->font(1);
        font.setBold(value != before);
        (*it)->setFont(0, font);
        (*it)->setFont(1, font);
        // Bold and in the link colour of the palette, which reads on light
        // and dark themes alike.
        const QBrush brush =
            value != before ? palette().brush(QPalette::Link) : palette().brush(QPalette::Text);
        (*it)->setForeground(0, brush);
        (*it)->setForeground(1, brush);
        (*it)->setToolTip(1, value != before
                                 ? "Changed; the last file loaded or saved has " + before
                                 : QString());
    }
    _showing = false;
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
    pTreeItem->setText(2, QString::fromLatin1(pValue->getUnit()));
    pTreeItem->setText(3, QString::fromLatin1(pValue->getDescription()));
    pTreeItem->setData(1, kValueRole, QVariant::fromValue(reinterpret_cast<quintptr>(pValue)));
    pTreeItem->setData(
        1, kNameRole,
        QString::fromLatin1(pValue->getParent()->getName() + "." + pValue->getName()));
    // Position lists are written in the file only.
    if (pValue->getType() != ParamValueItem::PARAM_POS_SEQUENCE) {
        pTreeItem->setFlags(pTreeItem->flags() | Qt::ItemIsEditable);
    }
}

QString ParamWindow::valueText(const ParamItfc& params, const ParamValueItem* pValue) {
    const int index = pValue->getIndex();
    switch (pValue->getType()) {
        case ParamValueItem::PARAM_DOUBLE:
            return QString::number(params.getParam(static_cast<ParamDoubleType>(index)), 'g', 6);
        case ParamValueItem::PARAM_INT:
            return QString::number(params.getParam(static_cast<ParamIntType>(index)));
        case ParamValueItem::PARAM_POS_SEQUENCE: {
            QStringList pairs;
            for (const ParamPosition& pos :
                 params.getParam(static_cast<ParamPosSequenceType>(index))) {
                pairs << QString("(%1,%2)").arg(pos.first).arg(pos.second);
            }
            return "{" + pairs.join(", ") + "}";
        }
    }
    return QString();
}

void ParamWindow::editValueOf(QTreeWidgetItem* pItem) {
    if (pItem && (pItem->flags() & Qt::ItemIsEditable)) {
        _ui.treeWidget->setCurrentItem(pItem, 1);
        _ui.treeWidget->editItem(pItem, 1);
    }
}

void ParamWindow::onItemChanged(QTreeWidgetItem* pItem, int column) {
    if (_showing || column != 1 || !valueItemOf(pItem)) {
        return;
    }
    const QString text = pItem->text(1);
    if (text == valueText(*_pParamItfc, valueItemOf(pItem))) {
        return;
    }
    editParam(pItem->data(1, kNameRole).toString(), text);
}

bool ParamWindow::editParam(const QString& name, const QString& text) {
    // The edit is made on a copy of the running set, so that a refused value
    // leaves the running set whole.
    std::unique_ptr<ParamItfc> pCandidate = _pParamItfc->copy();
    QStringList lines;
    const bool read = readCollecting(
        [&] { return pCandidate->setParam(name.toStdString(), text.trimmed().toStdString()); },
        &lines);
    const bool taken =
        offer(*pCandidate, read, "Failed to set " + name + " to '" + text + "'.", lines);
    showValues();
    return taken;
}

bool ParamWindow::offer(const ParamItfc& candidate, bool read, const QString& what,
                        const QStringList& lines) {
    if (!read) {
        QMessageBox::critical(this, "Vize ZIV",
                              what + (lines.isEmpty() ? "" : "\n" + lines.join("\n")),
                              QMessageBox::Ok);
        return false;
    }
    if (!takeOver(candidate, what)) {
        return false;
    }
    if (!lines.isEmpty()) {
        QMessageBox::warning(this, "Vize ZIV", lines.join("\n"), QMessageBox::Ok);
    }
    return true;
}

bool ParamWindow::takeOver(const ParamItfc& candidate, const QString& what) {
    // The simulation thread reads parameters during its steps: holding the
    // visible-copy lock keeps it from its next copy, the model lock out of a
    // step, so the new set takes effect between two steps.
    _pSimulation->lock();
    _pSimulation->lockModel();
    const std::string refused = _pSimulation->refusesParams(candidate);
    if (refused.empty()) {
        _pParamItfc->assign(candidate);
    }
    _pSimulation->unlockModel();
    _pSimulation->unlock();
    if (!refused.empty()) {
        std::cerr << refused << std::endl;
        QMessageBox::critical(this, "Vize ZIV", what + "\n" + QString::fromStdString(refused),
                              QMessageBox::Ok);
        return false;
    }
    return true;
}

void ParamWindow::setBaseline() {
    _pBaseline = _pParamItfc->copy();
}

bool ParamWindow::event(QEvent* pEvent) {
    if (pEvent->type() == QEvent::ShortcutOverride) {
        const QWidget* pFocus = QApplication::focusWidget();
        if (pFocus && pFocus != _ui.treeWidget && _ui.treeWidget->isAncestorOf(pFocus)) {
            pEvent->accept();
            return true;
        }
    }
    return QWidget::event(pEvent);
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
    QStringList lines;
    const bool read = readCollecting(
        [&] { return pLoaded->load(QFile::encodeName(fileName).constData()); }, &lines);
    const QString notFound = read || QFileInfo::exists(fileName) ? "" : " File not found.";
    if (!offer(*pLoaded, read, "Failed to open file '" + fileName + "'." + notFound, lines)) {
        return false;
    }
    setBaseline();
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
        return;
    }
    setBaseline();
    showValues();
}
