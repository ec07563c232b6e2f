/*
 * Checks that a statistics panel shows one grid row per statistic, with the caption in column 0
 * and the value in column 1. The test reaches the labels through the widget tree, by object name
 * and grid position, so it depends on those names and on a statistic's index being its row. One
 * table of rows drives both passes: the first over a fresh record, the second after another record
 * is handed to updateLabels.
 */
#include "gui/statwidget.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include "model/grstat.h"
#include "qtprint.h"

namespace {

// The label in row, column of the panel's grid.
QLabel* labelAt(StatWidget& panel, int row, int column) {
    auto* pGrid = panel.findChild<QGridLayout*>("gridLayoutStat");
    // itemAtPosition gives null for an empty cell, so this check must come before widget() is
    // called on the result.
    if (!pGrid || !pGrid->itemAtPosition(row, column)) {
        return nullptr;
    }
    return qobject_cast<QLabel*>(pGrid->itemAtPosition(row, column)->widget());
}

TEST(StatWidgetTest, ShowsCaptionsAndTheValuesOfANewState) {
    GrStat stats;
    StatWidget panel(stats);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.objectName(), "StatWidgetClass");
    EXPECT_EQ(panel.windowTitle(), "StatWidget");
    ASSERT_NE(panel.findChild<QGroupBox*>("groupBoxStatistics"), nullptr);
    EXPECT_EQ(panel.findChild<QGroupBox*>("groupBoxStatistics")->title(), "Statistics");

    struct Row {
        int index;
        const char* caption;
        const char* before;
        const char* after;
    };
    // A null text means the value is not compared, though caption, tooltip and font still are. Two
    // resting and one active macrophage give "3 - (2,0,0,1,0)": the total, then the count in each
    // state.
    const Row rows[] = {
        {GrStat::STAT_MAC, "Mac", "0 - (0,0,0,0,0)", "3 - (2,0,0,1,0)"},
        {GrStat::STAT_MG, "Mg", "0 - (0,0,0,0,0,0)", "1 - (0,1,0,0,0,0)"},
        {GrStat::STAT_TGAM, "Tgam", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        QLabel* pCaption = labelAt(panel, row.index, 0);
        QLabel* pValue = labelAt(panel, row.index, 1);
        ASSERT_NE(pCaption, nullptr);
        ASSERT_NE(pValue, nullptr);
        EXPECT_TRUE(pCaption->isVisible());
        EXPECT_EQ(pCaption->text(), row.caption);
        // The row's tooltip, on its caption and its value: the description,
        // then every number named.
        const QString tip = QString::fromStdString(stats.getStatDescription(row.index) + "\n" +
                                                   stats.getStatExplanation(row.index));
        EXPECT_EQ(pValue->toolTip(), tip);
        EXPECT_EQ(pCaption->toolTip(), tip);
        // The tooltip comparisons above would also hold for an empty explanation, so its length is
        // checked separately.
        EXPECT_GT(stats.getStatExplanation(row.index).size(), 20u);
        EXPECT_EQ(pValue->font().pointSize(), 8);
        if (row.before) {
            EXPECT_EQ(pValue->text(), row.before);
        }
    }
    EXPECT_EQ(labelAt(panel, GrStat::_STAT_COUNT - 1, 0)->text(),
              QString::fromStdString(stats.getStatCaption(GrStat::_STAT_COUNT - 1)));
    // No row may follow the last statistic.
    EXPECT_EQ(labelAt(panel, GrStat::_STAT_COUNT, 0), nullptr);

    // A new state: the counters change; the value texts follow only when the
    // panel takes the record.
    GrStat next;
    next.updateMacStatistics(MAC_RESTING);
    next.updateMacStatistics(MAC_RESTING);
    next.updateMacStatistics(MAC_ACTIVE);
    next.updateMgStatistics(MG_RESTING);
    panel.updateLabels(next);
    for (const Row& row : rows) {
        if (row.after) {
            EXPECT_EQ(labelAt(panel, row.index, 1)->text(), row.after) << row.caption;
        }
    }
}

}  // namespace
