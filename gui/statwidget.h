#pragma once

#include <QWidget>
#include <vector>

class QGridLayout;
class QGroupBox;
class QLabel;
class StatItfc;

// The statistics panel: one row per statistic, its caption and its value,
// with the description as the value's tooltip. The rows are made once; after
// every new state only the value texts change.
class StatWidget : public QWidget {
    Q_OBJECT

public:
    explicit StatWidget(const StatItfc& stats, QWidget* pParent = nullptr);

    // Takes the values of stats, which must list the same statistics as the
    // record the panel was made with.
    void updateLabels(const StatItfc& stats);

private:
    QGroupBox* groupBoxStatistics;
    QWidget* layoutWidget1;
    QGridLayout* gridLayoutStat;
    std::vector<QLabel*> _captionLabels;
    std::vector<QLabel*> _valueLabels;
};
