#include "run/moviewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The caption of a frame: 10-minute steps as the day and the time of day.
TEST(MovieWriterTest, DayTextOfAStep) {
    struct Case {
        int step;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, "Day 0, 00:00"},       {1, "Day 0, 00:10"},
        {36, "Day 0, 06:00"},      {143, "Day 0, 23:50"},
        {144, "Day 1, 00:00"},     {14436, "Day 100, 06:00"},
        {28800, "Day 200, 00:00"}, {67108864, "Day 466033, 18:40"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MovieWriter::dayText(c.step).toStdString(), c.text) << c.step;
    }
}
