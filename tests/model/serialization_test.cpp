/*
 * Pins down the text layout that saved model records rely on: a start and an end line framing a
 * class's members, and numbers written so that reading restores them exactly. The frame tests send
 * text through the header and footer functions, first matching and then not, and the failing calls
 * must both return false and explain themselves on stderr. The number tests write a value, compare
 * the text, then read that text back and require equality without tolerance.
 */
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

    // Reading has to follow the order of writing. Extracting the 5 leaves its newline in the
    // stream, so readFooter must cope with leading whitespace before its token.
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
    // The first token begins with the right class name but has one letter more, so comparing only
    // a prefix would accept it. The second is a valid header met where a footer is due.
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
        // This also ends the capture, which must happen in every pass because gtest allows one
        // stderr capture at a time.
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        EXPECT_EQ(errors, c.firstLine +
                              "\nCheck the GrStat class to be sure that required members are "
                              "serialized and deserialized\nand that each member which is "
                              "serialized is deserialized and in the same order as it was "
                              "serialized.\n");
    }
}

// Reals are written with the fewest digits (at least 6) that read back to the
// same double; up to 6 digits they look as a plain stream writes them.
TEST(SerializationTest, RealsAreWrittenExactly) {
    struct Case {
        double value;
        const char* text;
    };
    // Six digits would turn 1234567.8 into 1.23457e+06, so it gets eight; 0.1 + 0.2 needs all 17
    // to stay distinct from 0.3.
    const Case cases[] = {
        {0.5, "0.5"},
        {0.25, "0.25"},
        {100000.0, "100000"},
        {1e6, "1e+06"},
        {1234567.8, "1234567.8"},
        {1e-5, "1e-05"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {2.220446049250313e-16, "2.220446049250313e-16"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        Serialization::writeReal(out, c.value);
        EXPECT_EQ(out.str(), c.text);
        std::istringstream in(out.str());
        // No case equals -1, so an empty text, which leaves the variable untouched, cannot pass as
        // the 0.0 case.
        double back = -1.0;
        in >> back;
        EXPECT_EQ(back, c.value);
    }
}

// A single-precision value reads back to the same float from the fewest
// digits, not from the many digits of its exact value as a double.
TEST(SerializationTest, FloatsAreWrittenExactly) {
    struct Case {
        float value;
        const char* text;
    };
    // 16777217 is 2^24 + 1, which a float cannot hold; the literal itself rounds to 16777216
    // before anything is written.
    const Case cases[] = {
        {0.5f, "0.5"},
        {0.1f, "0.1"},
        {1.0f / 9.0f, "0.11111111"},
        {3.0f / 9.0f, "0.33333334"},
        {1e-5f, "1e-05"},
        {16777217.0f, "16777216"},
        {3.4028235e38f, "3.4028235e+38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        // The argument must stay a float: widened to double, 0.1f would need 0.10000000149011612.
        Serialization::writeReal(out, c.value);
        EXPECT_EQ(out.str(), c.text);
        std::istringstream in(out.str());
        float back = -1.0f;
        in >> back;
        EXPECT_EQ(back, c.value);
    }
}
