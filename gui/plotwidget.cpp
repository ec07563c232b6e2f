#include "gui/plotwidget.h"

#include <QChart>
#include <QChartView>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineSeries>
#include <QList>
#include <QLogValueAxis>
#include <QPixmap>
#include <QPointF>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "params/modelconstants.h"
#include "run/statseries.h"

namespace {

// Sets the axis' range with ticks from 0 at a round interval (1, 2 or 5
// times a power of ten) giving about four of them: 0, 20, 40 for 59 days
// rather than 0, 14.75, 29.5 ... The axis lays out a label for every tick at
// each change: a range that grows a thousandfold under the old interval would
// lay out thousands of them, so the interval that gives fewer ticks is set
// first.
void setRangeWithRoundTicks(QValueAxis* pAxis, double min, double max) {
    const double span = max - min;
    if (!(span > 0.0) || !std::isfinite(span)) {
        pAxis->setRange(min, max);
        return;
    }
    const double rough = span / 4.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10.0 * power;
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    }
    pAxis->setTickType(QValueAxis::TicksDynamic);
    pAxis->setTickAnchor(0.0);
    if (step >= pAxis->tickInterval()) {
        pAxis->setTickInterval(step);
        pAxis->setRange(min, max);
    } else {
        pAxis->setRange(min, max);
        pAxis->setTickInterval(step);
    }
}

constexpr double kStepsPerDay = ModelConstants::kStepsPerDay;

// A line: a column, less another one when `minus` is given, under the
// legend's label (the column's name when none is given).
struct CurveSpec {
    const char* column;
    const char* minus = nullptr;
    const char* label = nullptr;
};

struct ChartSpec {
    const char* title;
    const char* unit;
    bool logScale;
    std::vector<CurveSpec> curves;
};

const std::vector<ChartSpec>& chartSpecs() {
    static const std::vector<ChartSpec> specs = {
        // Bacteria held in caseum count as extracellular, but they neither
        // grow nor are taken up: they get a line of their own.
        {"Bacteria",
         "Mtb",
         true,
         {{"Ext. Mtb.", "NonRepl Ext. Mtb.", "extracellular, living"},
          {"Int. Mtb.", nullptr, "intracellular"},
          {"NonRepl Ext. Mtb.", nullptr, "in caseum"}}},
        {"Macrophages", "cells", false, {{"Mr"}, {"Mi"}, {"Mci"}, {"Ma"}}},
        {"Microglia", "cells", false, {{"Mg,ram"}, {"Mg,r"}, {"Mg,i"}, {"Mg,ci"}, {"Mg,a"}}},
        {"T cells", "cells", false, {{"Tgam"}, {"Tcyt"}, {"Treg"}}},
        {"Granuloma", "compartments", false, {{"AreaTNF"}, {"NrCaseated"}}},
    };
    return specs;
}

}  // namespace

PlotWidget::PlotWidget(QWidget* parent)
    : QWidget(parent), _lines(StatSeries::names().size(), nullptr) {
    _pCharts = new QWidget(this);
    auto* grid = new QGridLayout(_pCharts);
    grid->setContentsMargins(0, 0, 0, 0);
    // The charts' own text size. Qt Charts keeps a text item alive until the
    // process exits; sharing the view overlay's font would let it release,
    // after the application object is gone, a glyph cache that belongs to the
    // OpenGL context of the view, which crashes the exit.
    QFont font = this->font();
    font.setPointSizeF(7.5);
    int position = 0;
    for (const ChartSpec& chartSpec : chartSpecs()) {
        Chart chart{};
        chart.chart = new QChart();
        chart.chart->setTitle(chartSpec.title);
        chart.chart->setTitleFont(font);
        // The chart's own legend lays its labels out in one row and cuts
        // them short for want of width ("extracellul..."): a label of its
        // own below the chart wraps between them instead.
        chart.chart->legend()->setVisible(false);
        // Hidden, it still lays out its labels: in the charts' own font (see
        // above), never the view's.
        chart.chart->legend()->setFont(font);
        chart.chart->setMargins(QMargins(2, 2, 2, 2));
        chart.timeAxis = new QValueAxis();
        chart.timeAxis->setTitleText("days");
        chart.timeAxis->setLabelFormat("%g");
        chart.logScale = chartSpec.logScale;
        if (chartSpec.logScale) {
            auto* axis = new QLogValueAxis();
            axis->setBase(10);
            axis->setLabelFormat("%g");
            chart.valueAxis = axis;
        } else {
            auto* axis = new QValueAxis();
            axis->setLabelFormat("%g");
            chart.valueAxis = axis;
        }
        chart.valueAxis->setTitleText(chartSpec.unit);
        for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(chart.timeAxis), chart.valueAxis}) {
            axis->setLabelsFont(font);
            axis->setTitleFont(font);
        }
        chart.chart->addAxis(chart.timeAxis, Qt::AlignBottom);
        chart.chart->addAxis(chart.valueAxis, Qt::AlignLeft);
        for (const CurveSpec& curve : chartSpec.curves) {
            const int index = StatSeries::indexOf(curve.column);
            auto* line = new QLineSeries();
            line->setName(curve.label ? curve.label : curve.column);
            chart.chart->addSeries(line);
            line->attachAxis(chart.timeAxis);
            line->attachAxis(chart.valueAxis);
            _lines[index] = line;
            chart.curves.push_back(
                {index, curve.minus ? StatSeries::indexOf(curve.minus) : -1, line->name()});
        }
        auto* pCell = new QWidget(_pCharts);
        auto* pCellLayout = new QVBoxLayout(pCell);
        pCellLayout->setContentsMargins(0, 0, 0, 0);
        pCellLayout->setSpacing(0);
        chart.view = new QChartView(chart.chart, pCell);
        chart.view->setRenderHint(QPainter::Antialiasing);
        chart.view->setMinimumSize(280, 200);
        chart.legend = new QLabel(pCell);
        chart.legend->setObjectName(QString("legend") + chartSpec.title);
        chart.legend->setFont(font);
        chart.legend->setWordWrap(true);
        chart.legend->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        chart.legend->setTextFormat(Qt::RichText);
        pCellLayout->addWidget(chart.view, 1);
        pCellLayout->addWidget(chart.legend, 0);
        grid->addWidget(pCell, position / 2, position % 2);
        showLegend(chart);
        _charts.push_back(chart);
        position++;
    }
    _pSaveButton = new QPushButton("Save plots", this);
    _pSaveButton->setObjectName("pushButtonSavePlots");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_pCharts, 1);
    layout->addWidget(_pSaveButton, 0, Qt::AlignRight);
    connect(_pSaveButton, &QPushButton::clicked, this, &PlotWidget::saveRequested);
}

QLineSeries* PlotWidget::line(const std::string& name) const {
    const int index = StatSeries::indexOf(name);
    return index < 0 ? nullptr : _lines[index];
}

void PlotWidget::showSeries(const StatSeries& series) {
    for (Chart& chart : _charts) {
        // The time axis spans the days of the series: from the day a loaded
        // state was taken, not from day 0.
        double firstDay = -1.0;
        double lastDay = 1.0;
        double low = chart.logScale ? 1.0 : 0.0;
        double high = 1.0;
        bool anyPositive = false;
        // On the log axis, the day a curve that had been above 0 fell to 0
        // and stayed there (-1: it did not).
        std::vector<double> zeroFrom(chart.curves.size(), -1.0);
        std::vector<QList<QPointF>> lines(chart.curves.size());
        for (std::size_t c = 0; c < chart.curves.size(); c++) {
            const Chart::Curve& curve = chart.curves[c];
            const int index = curve.index;
            const std::vector<StatSeries::Point>& values = series.points(index);
            QList<QPointF> points;
            points.reserve(int(values.size()));
            for (std::size_t i = 0; i < values.size(); i++) {
                // Every series holds the same steps.
                const double value =
                    values[i].value - (curve.minus < 0 ? 0.0 : series.points(curve.minus)[i].value);
                // A log axis cannot show zero: a count of 0 leaves a gap.
                if (chart.logScale && value <= 0) {
                    if (!points.isEmpty() && zeroFrom[c] < 0) {
                        zeroFrom[c] = values[i].time / kStepsPerDay;
                    }
                    continue;
                }
                zeroFrom[c] = -1.0;
                points.append(QPointF(values[i].time / kStepsPerDay, value));
                high = std::max(high, value);
                if (chart.logScale) {
                    low = anyPositive ? std::min(low, value) : value;
                    anyPositive = true;
                }
            }
            if (!series.points(index).empty()) {
                lastDay = std::max(lastDay, series.points(index).back().time / kStepsPerDay);
                const double day = std::floor(series.points(index).front().time / kStepsPerDay);
                firstDay = firstDay < 0 ? day : std::min(firstDay, day);
            }
            lines[c] = points;
        }
        firstDay = std::max(firstDay, 0.0);
        setRangeWithRoundTicks(chart.timeAxis, firstDay,
                               std::max(std::ceil(lastDay), firstDay + 1));
        double bottom = 0.0;
        if (chart.logScale) {
            bottom = std::pow(10.0, std::floor(std::log10(std::min(low, high))));
            const double top = std::pow(10.0, std::ceil(std::log10(high * 1.01)));
            chart.valueAxis->setRange(bottom, std::max(top, bottom * 10));
        } else {
            setRangeWithRoundTicks(static_cast<QValueAxis*>(chart.valueAxis), 0.0, high * 1.05);
        }
        for (std::size_t c = 0; c < chart.curves.size(); c++) {
            const Chart::Curve& curve = chart.curves[c];
            QList<QPointF>& points = lines[c];
            QString label = curve.label;
            // A curve that fell to 0 does not vanish: it drops to the axis
            // floor and runs along it, and its legend says since when.
            if (zeroFrom[c] >= 0) {
                const double end = series.points(curve.index).back().time / kStepsPerDay;
                points.append(QPointF(zeroFrom[c], bottom));
                points.append(QPointF(end, bottom));
                label += QString(", 0 from day %1").arg(int(std::floor(zeroFrom[c])));
            }
            QLineSeries* pLine = _lines[curve.index];
            pLine->replace(points);
            pLine->setName(label);
            // A single point (a loaded state before its run goes on) is no
            // line: it is drawn as a marker.
            pLine->setPointsVisible(points.size() == 1);
        }
        showLegend(chart);
    }
}

void PlotWidget::showLegend(const Chart& chart) {
    // Each entry a square in its line's colour and the line's name, kept on
    // one line; the label wraps between entries.
    QStringList entries;
    for (const Chart::Curve& curve : chart.curves) {
        const QLineSeries* pLine = _lines[curve.index];
        entries << QString("<span style=\"color:%1\">&#9632;</span>&nbsp;%2")
                       .arg(pLine->color().name(),
                            pLine->name().toHtmlEscaped().replace(" ", "&nbsp;"));
    }
    chart.legend->setText(entries.join(" &nbsp; "));
}

QString PlotWidget::legendText(const std::string& title) const {
    for (const Chart& chart : _charts) {
        if (chart.chart->title().toStdString() == title) {
            return chart.legend->text();
        }
    }
    return QString();
}

bool PlotWidget::savePng(const QString& fileName) {
    return _pCharts->grab().save(fileName, "png");
}
