#include "gui/plotwidget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <algorithm>
#include <set>

#include "model/grstat.h"
#include "run/statseries.h"

namespace {

// Statistics of step t: t squared extracellular bacteria (none at step 0),
// of which t held in caseum, t mod 4 active macrophages.
GrStat statsAt(int t) {
    GrStat stats;
    stats.addTotExtMtb(double(t) * t);
    stats.addTotNonRepExtMtb(t);
    for (int i = 0; i < t % 4; i++) {
        stats.updateMacStatistics(MAC_ACTIVE);
    }
    return stats;
}

}  // namespace

// The chart is a view of the series: every line holds the points of its
// series over days, except zeros on the logarithmic bacteria axis.
TEST(PlotWidgetTest, LinesShowTheSeries) {
    StatSeries series(50);
    for (int t = 0; t <= 300; t += 3) {
        series.append(t, statsAt(t));
    }
    PlotWidget plots;
    plots.showSeries(series);
    for (std::size_t s = 0; s < series.count(); s++) {
        const std::string& name = StatSeries::names()[s];
        const QLineSeries* pLine = plots.line(name);
        ASSERT_NE(pLine, nullptr) << name;
        const bool logScale =
            name == "Ext. Mtb." || name == "Int. Mtb." || name == "NonRepl Ext. Mtb.";
        QList<QPointF> expected;
        for (const StatSeries::Point& p : series.points(s)) {
            // The extracellular line shows the living ones: t * t - t.
            const double value = name == "Ext. Mtb." ? p.value - p.time : p.value;
            if (!logScale || value > 0) {
                expected.append(QPointF(p.time / 144.0, value));
            }
        }
        EXPECT_EQ(pLine->points(), expected) << name;
    }
    EXPECT_EQ(plots.line("Ext. Mtb.")->name(), "extracellular, living");
    EXPECT_EQ(plots.line("Int. Mtb.")->name(), "intracellular");
    EXPECT_EQ(plots.line("NonRepl Ext. Mtb.")->name(), "in caseum");
    EXPECT_EQ(plots.line("Md"), nullptr);

    // A new run: the lines follow the cleared series.
    series.clear();
    series.append(0, statsAt(5));
    plots.showSeries(series);
    EXPECT_EQ(plots.line("Ma")->points(), QList<QPointF>{QPointF(0, 1)});
}

TEST(PlotWidgetTest, SavesThePlotsAsPng) {
    StatSeries series;
    for (int t = 0; t < 1000; t++) {
        series.append(t, statsAt(t));
    }
    PlotWidget plots;
    plots.resize(900, 800);
    plots.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plots));
    plots.showSeries(series);
    QTemporaryDir dir;
    const QString path = dir.filePath("plots.png");
    ASSERT_TRUE(plots.savePng(path));
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 500);
    std::set<QRgb> colors;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colors.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colors.size(), 20u) << "a blank picture";
    EXPECT_FALSE(plots.savePng(dir.filePath("missing/plots.png")));
}

// Every change of an axis keeps its ticks few, also while the range grows
// from one cell to thousands and over hundreds of days, and shrinks again for
// a new run: an axis lays out a label for every tick, and a range changed
// before its interval would have asked for thousands of them.
TEST(PlotWidgetTest, AxesKeepFewTicksWhileTheirRangeChanges) {
    PlotWidget plots;
    QList<QValueAxis*> axes;
    for (QAbstractAxis* pAxis : plots.line("Ma")->attachedAxes()) {
        axes.append(qobject_cast<QValueAxis*>(pAxis));
    }
    ASSERT_EQ(axes.size(), 2);
    double mostTicks = 0.0;
    for (QValueAxis* pAxis : axes) {
        const auto count = [pAxis, &mostTicks] {
            if (pAxis->tickType() == QValueAxis::TicksDynamic && pAxis->tickInterval() > 0.0) {
                mostTicks =
                    std::max(mostTicks, (pAxis->max() - pAxis->min()) / pAxis->tickInterval());
            }
        };
        QObject::connect(pAxis, &QValueAxis::rangeChanged, count);
        QObject::connect(pAxis, &QValueAxis::tickIntervalChanged, count);
    }
    const auto activeMacrophages = [](int count) {
        GrStat stats;
        for (int i = 0; i < count; i++) {
            stats.updateMacStatistics(MAC_ACTIVE);
        }
        return stats;
    };
    StatSeries series(100);
    series.append(0, activeMacrophages(1));
    plots.showSeries(series);
    series.append(300 * 144, activeMacrophages(5000));
    plots.showSeries(series);
    EXPECT_DOUBLE_EQ(axes[0]->max() * axes[1]->max(), 300.0 * 5250.0);
    series.clear();
    series.append(0, activeMacrophages(2));
    plots.showSeries(series);
    EXPECT_LE(mostTicks, 10.0);
}

// A bacteria curve that falls to 0 does not vanish from the log axis: it
// drops to the axis floor at the first zero of its last run of zeros, runs
// along the floor to the last step, and its legend says since which day.
// Rising again takes the note away.
TEST(PlotWidgetTest, ACurveThatReachesZeroEndsOnTheFloor) {
    const auto intracellular = [](double amount) {
        GrStat stats;
        stats.addTotIntMtb(amount);
        stats.addTotExtMtb(500.0);
        return stats;
    };
    StatSeries series(100);
    const double amounts[] = {0, 40, 0, 12, 3, 0, 0, 0};
    for (int day = 0; day < 8; day++) {
        series.append(day * 144, intracellular(amounts[day]));
    }
    PlotWidget plots;
    plots.showSeries(series);
    QLineSeries* pLine = plots.line("Int. Mtb.");
    const auto* pAxis = qobject_cast<const QLogValueAxis*>(pLine->attachedAxes().back());
    ASSERT_NE(pAxis, nullptr);
    const QList<QPointF> expected = {
        {1, 40}, {3, 12}, {4, 3}, {5, pAxis->min()}, {7, pAxis->min()}};
    EXPECT_EQ(pLine->points(), expected);
    EXPECT_EQ(pLine->name(), "intracellular, 0 from day 5");
    EXPECT_EQ(plots.line("Ext. Mtb.")->name(), "extracellular, living");

    // At the narrowest the window allows, the legend shows every name
    // whole, in its line's colour, on as many rows as it needs.
    plots.resize(plots.minimumSizeHint().width(), 700);
    plots.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plots));
    auto* pLegend = plots.findChild<QLabel*>("legendBacteria");
    ASSERT_NE(pLegend, nullptr);
    EXPECT_EQ(pLegend->text(), plots.legendText("Bacteria"));
    for (const char* column : {"Ext. Mtb.", "Int. Mtb.", "NonRepl Ext. Mtb."}) {
        const QLineSeries* pOne = plots.line(column);
        EXPECT_TRUE(pLegend->text().contains(QString(pOne->name()).replace(" ", "&nbsp;")))
            << column;
        EXPECT_TRUE(pLegend->text().contains(pOne->color().name())) << column;
    }
    const int rows = pLegend->heightForWidth(pLegend->width()) / pLegend->fontMetrics().height();
    EXPECT_GE(rows, 2) << "the three names fit in one row of " << pLegend->width() << " pixels";
    EXPECT_GE(pLegend->height(), pLegend->heightForWidth(pLegend->width()))
        << "the legend is cut off at the bottom";
    // The squares are drawn: the label's pixels hold each line's colour.
    const QImage picture = pLegend->grab().toImage();
    for (const char* column : {"Ext. Mtb.", "Int. Mtb.", "NonRepl Ext. Mtb."}) {
        const QRgb colour = plots.line(column)->color().rgb();
        bool found = false;
        for (int y = 0; y < picture.height() && !found; y++) {
            for (int x = 0; x < picture.width() && !found; x++) {
                found = picture.pixel(x, y) == colour;
            }
        }
        EXPECT_TRUE(found) << column;
    }

    series.append(8 * 144, intracellular(7));
    plots.showSeries(series);
    EXPECT_EQ(pLine->name(), "intracellular");
    EXPECT_EQ(pLine->points().back(), QPointF(8, 7));
    EXPECT_FALSE(plots.legendText("Bacteria").contains("from&nbsp;day"));
}
