#include "model/serialization.h"

#include <gtest/gtest.h>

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
