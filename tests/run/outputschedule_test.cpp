#include "run/outputschedule.h"

#include <gtest/gtest.h>

#include <vector>

// Periodic files fall on the multiples of their period and are written once
// for a step; the end of a run adds those of its last step that the periods
// missed, and a period of 0 asks for nothing at all.
TEST(OutputScheduleTest, DueAtMultiplesAndOnceAtTheEnd) {
    OutputSchedule schedule;
    schedule.setPeriod(OutputSchedule::ROW, 100);
    schedule.setPeriod(OutputSchedule::STATE, 0);
    schedule.setPeriod(OutputSchedule::PICTURE, 30);
    struct Case {
        const char* name;
        OutputSchedule::Output output;
        int time;
        bool due;
        bool dueAtEnd;
    };
    const std::vector<Case> cases = {
        {"row at a multiple", OutputSchedule::ROW, 200, true, true},
        {"row between multiples", OutputSchedule::ROW, 250, false, true},
        {"row at step 0", OutputSchedule::ROW, 0, true, true},
        {"state without a period", OutputSchedule::STATE, 200, false, false},
        {"picture at a multiple", OutputSchedule::PICTURE, 90, true, true},
        {"frame never asked for", OutputSchedule::FRAME, 90, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(schedule.isDue(c.output, c.time), c.due);
        EXPECT_EQ(schedule.isDueAtEnd(c.output, c.time), c.dueAtEnd);
    }

    // A row written at step 300 is not due there again, neither while the
    // run goes on nor at its end; the next multiple is.
    schedule.markWritten(OutputSchedule::ROW, 300);
    EXPECT_FALSE(schedule.isDue(OutputSchedule::ROW, 300));
    EXPECT_FALSE(schedule.isDueAtEnd(OutputSchedule::ROW, 300));
    EXPECT_TRUE(schedule.isDue(OutputSchedule::ROW, 400));
    // Other kinds of file keep their own account.
    EXPECT_TRUE(schedule.isDue(OutputSchedule::PICTURE, 300));

    // A loaded state's step is written again.
    schedule.reset();
    EXPECT_TRUE(schedule.isDue(OutputSchedule::ROW, 300));
}

// The simulation thread waits after the steps of the files' periods, not
// after those of the movie, and never for a period of 0.
TEST(OutputScheduleTest, HoldPeriodsAreThoseOfTheFiles) {
    OutputSchedule schedule;
    EXPECT_TRUE(schedule.holdPeriods().empty());
    schedule.setPeriod(OutputSchedule::ROW, 144);
    schedule.setPeriod(OutputSchedule::PICTURE, 0);
    schedule.setPeriod(OutputSchedule::STATE, 1440);
    schedule.setPeriod(OutputSchedule::FRAME, 36);
    EXPECT_EQ(schedule.holdPeriods(), (std::vector<int>{144, 1440}));
}
