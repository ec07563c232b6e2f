/*
 * Builds a two-column grid of captions and values from a statistics record, then rewrites only the
 * value texts for later records. The constructor makes row i from statistic i, and updateLabels
 * relies on that same index, so the order of statistics must not change between calls. Qt's parent
 * tree owns the widgets; the vectors only point to them.
 */
#include "gui/statwidget.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "model/statitfc.h"

StatWidget::StatWidget(const StatItfc& stats, QWidget* pParent) : QWidget(pParent) {
    if (objectName().isEmpty()) {
        setObjectName("StatWidgetClass");
    }
    setWindowTitle("StatWidget");

    groupBoxStatistics = new QGroupBox("Statistics", this);
    groupBoxStatistics->setObjectName("groupBoxStatistics");
    auto* pPanelLayout = new QVBoxLayout(this);
    pPanelLayout->addWidget(groupBoxStatistics);

    layoutWidget1 = new QWidget(groupBoxStatistics);
    layoutWidget1->setObjectName("layoutWidget1");
    auto* pBoxLayout = new QVBoxLayout(groupBoxStatistics);
    pBoxLayout->addWidget(layoutWidget1);
    // The stretch takes the spare height, so the rows stay together at the top of the box.
    pBoxLayout->addStretch();

    gridLayoutStat = new QGridLayout(layoutWidget1);
    gridLayoutStat->setObjectName("gridLayoutStat");
    gridLayoutStat->setSpacing(6);
    gridLayoutStat->setContentsMargins(0, 0, 0, 0);

    QFont font;
    font.setPointSize(8);
    for (int i = 0; i < stats.getStatCount(); i++) {
        // The row's tooltip: its description, then every number named.
        QString tip = QString::fromLatin1(stats.getStatDescription(i));
        // The explanation is decoded as UTF-8, while caption, value and description are decoded as
        // Latin-1.
        const std::string explanation = stats.getStatExplanation(i);
        if (!explanation.empty()) {
            tip += "\n" + QString::fromStdString(explanation);
        }
        auto* pCaption = new QLabel(QString::fromLatin1(stats.getStatCaption(i)), layoutWidget1);
        pCaption->setFont(font);
        pCaption->setToolTip(tip);
        gridLayoutStat->addWidget(pCaption, i, 0);
        _captionLabels.push_back(pCaption);

        auto* pValue = new QLabel(QString::fromLatin1(stats.getStatValue(i)), layoutWidget1);
        pValue->setFont(font);
        pValue->setToolTip(tip);
        gridLayoutStat->addWidget(pValue, i, 1);
        _valueLabels.push_back(pValue);
    }
}

void StatWidget::updateLabels(const StatItfc& stats) {
    stats.updateStatValues();
    // A record with more statistics than the panel has rows shows only those.
    const int count = std::min(stats.getStatCount(), static_cast<int>(_valueLabels.size()));
    // Runs after updateStatValues, so the texts are read from the refreshed record. If the record
    // lists fewer statistics than there are rows, the remaining rows keep their old text.
    for (int i = 0; i < count; i++) {
        _valueLabels[i]->setText(QString::fromLatin1(stats.getStatValue(i)));
    }
}
