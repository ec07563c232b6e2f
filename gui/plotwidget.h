#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;
class QAbstractAxis;
class StatSeries;

// The live plots of a run: bacteria (log scale: living extracellular,
// intracellular and held in caseum), macrophages and microglia by state, T
// cells by kind, the granuloma area and the caseated compartments, over the
// days of the run. A view only: it shows the points of a StatSeries.
class PlotWidget : public QWidget {
    Q_OBJECT

public:
    explicit PlotWidget(QWidget* parent = nullptr);

    // Every line takes the points of its series; the axes follow the data.
    void showSeries(const StatSeries& series);
    // The line of a statistics column, or null. The line of "Ext. Mtb." shows
    // the living ones: that column less "NonRepl Ext. Mtb." (in caseum).
    QLineSeries* line(const std::string& name) const;
    // The legend of the chart with that title, as rich text; empty for no
    // such chart.
    QString legendText(const std::string& title) const;
    // The charts as one picture; whether it was written.
    bool savePng(const QString& fileName);

    QPushButton* saveButton() const { return _pSaveButton; }

signals:
    void saveRequested();

private:
    struct Chart {
        QChart* chart;
        QChartView* view;
        QLabel* legend;  // below the view: every line's colour and name
        QValueAxis* timeAxis;
        QAbstractAxis* valueAxis;
        bool logScale;
        struct Curve {
            int index;      // into StatSeries
            int minus;      // the series subtracted from it, or -1
            QString label;  // the legend's label
        };
        std::vector<Curve> curves;
    };

    void showLegend(const Chart& chart);

    std::vector<Chart> _charts;
    std::vector<QLineSeries*> _lines;  // by StatSeries index
    QWidget* _pCharts;
    QPushButton* _pSaveButton;
};
