#include "model/serialization.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

TEST(SerializationTest, FramesAreWrittenOnTheirOwnLines) {
    std::ostringstream out;
    Serialization::writeHeader(out, "GrStat");
    out << 5 << '\n';
    Serialization::writeFooter(out, "GrStat");
    EXPECT_EQ(out.str(), "GrStat_Start\n5\nGrStat_End\n");

    std::istringstream in(out.str());
    int value = 0;
    EXPECT_TRUE(Serialization::readHeader(in, "GrStat"));
    in >> value;
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(Serialization::readFooter(in, "GrStat"));
}

TEST(SerializationTest, MismatchNamesClassTokenAndExpectation) {
    struct Case {
        const char* input;
        bool header;
        std::string firstLine;
    };
    const Case cases[] = {
        {"GrStats_Start\n", true,
         "Error deserializing GrStat. The deserialized header, 'GrStats_Start' does not match "
         "the expected header of 'GrStat_Start'"},
        {"GrStat_Start\n", false,
         "Error deserializing GrStat. The deserialized footer, 'GrStat_Start' does not match "
         "the expected footer of 'GrStat_End'"},
        // A truncated stream yields no token at all.
        {"", true,
         "Error deserializing GrStat. The deserialized header, '' does not match the expected "
         "header of 'GrStat_Start'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        ::testing::internal::CaptureStderr();
        const bool ok = c.header ? Serialization::readHeader(in, "GrStat")
                                 : Serialization::readFooter(in, "GrStat");
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        EXPECT_EQ(errors, c.firstLine +
                              "\nCheck the GrStat class to be sure that required members are "
                              "serialized and deserialized\nand that each member which is "
                              "serialized is deserialized and in the same order as it was "
                              "serialized.\n");
    }
}

TEST(SerializationTest, RealsAreWrittenShortestAndReadBackExactly) {
    // Expected texts: the fewest digits that identify the double, in the
    // shorter of positional and scientific form.
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1234567.8, "1234567.8"},  // six digits would give 1.23457e+06
        {-2.5e-7, "-2.5e-07"},
        {1e20, "1e+20"},
        {123456.0, "123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        Serialization::writeReal(out, c.value);
        EXPECT_EQ(out.str(), c.text);
    }

    // Extremes of the double range, subnormals included, survive a write and
    // an ordinary stream extraction bit for bit.
    const double extremes[] = {std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::epsilon(),
                               2.220446049250313e-15,
                               6.02214076e23 / 7.0};
    for (double value : extremes) {
        std::ostringstream out;
        Serialization::writeReal(out, value);
        SCOPED_TRACE(out.str());
        EXPECT_LE(out.str().size(), 24u);
        std::istringstream in(out.str());
        double back = 0.0;
        in >> back;
        EXPECT_FALSE(in.fail());
        EXPECT_EQ(back, value);
    }
}
