/*
 * Checks Rand as two separate random streams, one of integers and one of reals, started from a
 * single seed and saved together as a text record. Most cases run two objects side by side: equal
 * seeds must give equal sequences, so one extra or missing draw in either object shifts its later
 * values and fails the comparison. Drawing changes the object passed in, so the order of the
 * helper calls within a test is part of what it checks.
 */
#include "model/rand.h"

#include <gtest/gtest.h>

#include <boost/random/mersenne_twister.hpp>
#include <cmath>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testtext.h"

using testtext::lines;

namespace {

std::vector<int> ints(Rand& rand, int n) {
    std::vector<int> result;
    for (int i = 0; i < n; i++) {
        // The bounds must differ, because getInt with equal bounds draws nothing and the stream
        // would not advance.
        result.push_back(rand.getInt(0, 1000000));
    }
    return result;
}

std::vector<double> reals(Rand& rand, int n) {
    std::vector<double> result;
    for (int i = 0; i < n; i++) {
        result.push_back(rand.getReal());
    }
    return result;
}

}  // namespace

TEST(RandTest, SeedZeroUsesTheEnginesDefaultSeeds) {
    Rand zero(0);
    // Two reference objects are needed because seed 0 stands for a different default in each
    // engine: 4357 for integers, 19780503 for reals.
    Rand intSeed(4357);
    Rand realSeed(19780503);
    EXPECT_EQ(zero.getSeed(), 0u);
    EXPECT_EQ(ints(zero, 100), ints(intSeed, 100));
    EXPECT_EQ(reals(zero, 100), reals(realSeed, 100));

    // Not the stream of a twister seeded with 0 itself.
    Rand again(0);
    boost::random::mt19937 raw(0u);
    boost::random::uniform_int_distribution<unsigned int> dist(0, 1000000);
    std::vector<int> rawInts;
    for (int i = 0; i < 100; i++) {
        rawInts.push_back(static_cast<int>(dist(raw)));
    }
    EXPECT_NE(ints(again, 100), rawInts);
}

TEST(RandTest, SetSeedRestartsBothStreams) {
    Rand a(7);
    const std::vector<int> firstInts = ints(a, 10);
    const std::vector<double> firstReals = reals(a, 10);
    a.setSeed(7);
    EXPECT_EQ(ints(a, 10), firstInts);
    EXPECT_EQ(reals(a, 10), firstReals);
    Rand b(8);
    // Guards against a generator that ignores its seed, which would pass the equalities above.
    EXPECT_NE(ints(b, 10), firstInts);
}

TEST(RandTest, StreamsAreIndependent) {
    Rand a(11);
    Rand b(11);
    reals(a, 50);  // reals drawn from a only
    EXPECT_EQ(ints(a, 20), ints(b, 20));
    ints(b, 50);
    // At this point a has drawn 50 reals and b none, so b first discards 50 to line up. The 50
    // integers just taken from b must not have moved its reals.
    EXPECT_EQ(reals(a, 20), [&] {
        reals(b, 50);
        return reals(b, 20);
    }());
}

TEST(RandTest, EqualBoundsDrawNothing) {
    Rand a(3);
    Rand b(3);
    EXPECT_EQ(a.getInt(5, 5), 5);
    EXPECT_EQ(a.getInt(-2, -2), -2);
    EXPECT_EQ(ints(a, 20), ints(b, 20));
}

TEST(RandTest, IntegersCoverTheInclusiveRange) {
    Rand rand(5);
    std::set<int> seen;
    // With six possible values, 2000 draws make a missed one practically impossible, and the fixed
    // seed keeps the outcome repeatable.
    for (int i = 0; i < 2000; i++) {
        const int value = rand.getInt(-3, 2);
        ASSERT_GE(value, -3);
        ASSERT_LE(value, 2);
        seen.insert(value);
    }
    EXPECT_EQ(seen, (std::set<int>{-3, -2, -1, 0, 1, 2}));
}

TEST(RandTest, RealsAreMultiplesOfTwoToTheMinus48InUnitInterval) {
    Rand rand(9);
    const double scale = std::ldexp(1.0, 48);
    double sum = 0.0;
    for (int i = 0; i < 10000; i++) {
        const double x = rand.getReal();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        // Multiplying by a power of two is exact in a double, so the product is whole only if x is
        // k / 2^48; 0.5, for example, gives 2^47.
        ASSERT_EQ(std::floor(x * scale), x * scale) << x;
        sum += x;
    }
    // The mean of 10000 uniform draws has a standard error of about 0.003, so 0.02 leaves a wide
    // margin.
    EXPECT_NEAR(sum / 10000, 0.5, 0.02);
}

TEST(RandTest, ShuffleSwapsEachElementWithADrawnEarlierOne) {
    Rand rand(21);
    Rand expectedDraws(21);
    std::vector<int> values(10);
    std::iota(values.begin(), values.end(), 0);
    std::vector<int> expected = values;
    for (int i = 1; i < 10; i++) {
        // The range includes i itself, so an element may stay in place. The first draw is from 0
        // to 1, the last from 0 to 9.
        std::swap(expected[i], expected[expectedDraws.getInt(0, i)]);
    }
    rand.shuffle(values.begin(), values.end());
    EXPECT_EQ(values, expected);
    // Both consumed exactly nine draws.
    EXPECT_EQ(rand.getInt(0, 1000), expectedDraws.getInt(0, 1000));

    // An empty or one-element sequence draws nothing (getInt(0, 0) does not advance either).
    Rand a(4);
    Rand b(4);
    std::vector<int> empty;
    std::vector<int> one{1};
    a.shuffle(empty.begin(), empty.end());
    a.shuffle(one.begin(), one.end());
    EXPECT_EQ(ints(a, 5), ints(b, 5));
}

TEST(RandTest, SavedStateContinuesBothStreams) {
    // The twister regenerates its state every 624 words, so these counts save before, at and after
    // that boundary.
    for (int k : {0, 1, 623, 624, 700, 5000}) {
        SCOPED_TRACE(k);
        Rand original(12345);
        ints(original, k);
        reals(original, k / 3 + 5);  // leaves the real engine mid-cycle
        std::ostringstream out;
        original.serialize(out);

        // A seed other than 12345 ensures that any agreement below comes from the record.
        Rand restored(1);
        std::istringstream in(out.str());
        ASSERT_TRUE(restored.deserialize(in));
        EXPECT_EQ(restored.getSeed(), 12345u);
        EXPECT_EQ(ints(restored, 2000), ints(original, 2000));
        EXPECT_EQ(reals(restored, 100), reals(original, 100));

        // Written again after the load, the record is the same text.
        Rand reloaded(1);
        // Both earlier objects have advanced by now, so a fresh one is loaded and compared with
        // the saved text.
        std::istringstream again(out.str());
        ASSERT_TRUE(reloaded.deserialize(again));
        std::ostringstream rewritten;
        reloaded.serialize(rewritten);
        EXPECT_EQ(rewritten.str(), out.str());
    }
}

TEST(RandTest, RecordLayout) {
    Rand rand(77);
    rand.getReal();
    std::ostringstream out;
    // An unusual precision shows both that the record ignores it and that serialize puts it back.
    out.precision(3);
    rand.serialize(out);
    const std::vector<std::string> text = lines(out.str());
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(text[0], "Rand_Start");
    EXPECT_EQ(text[1], "77");

    // 624 words, each followed by one space.
    std::istringstream words(text[2]);
    std::string word;
    int count = 0;
    while (words >> word) {
        count++;
    }
    EXPECT_EQ(count, 624);
    EXPECT_EQ(text[2].back(), ' ');

    // 24 lagged values and the carry, fixed with 6 decimals, no trailing space.
    std::istringstream values(text[3]);
    std::vector<std::string> fields;
    while (values >> word) {
        fields.push_back(word);
    }
    ASSERT_EQ(fields.size(), 25u);
    for (const std::string& field : fields) {
        // The shortest valid field is one digit plus ".000000"; a shorter one could make the
        // subtraction below wrap around.
        ASSERT_GE(field.size(), 8u);
        EXPECT_EQ(field.substr(field.size() - 7), ".000000") << field;
        EXPECT_LT(std::stod(field), std::ldexp(1.0, 48));
    }
    EXPECT_TRUE(fields.back() == "0.000000" || fields.back() == "1.000000");
    EXPECT_NE(text[3].back(), ' ');
    EXPECT_EQ(text[4], "Rand_End");

    // The caller's stream settings are left as they were.
    out << 0.123456;
    EXPECT_EQ(out.str().substr(out.str().size() - 5), "0.123");
}

TEST(RandTest, DamagedRecordIsRefusedAndLeavesTheSourceAlone) {
    Rand source(99);
    std::ostringstream out;
    source.serialize(out);
    const std::string good = out.str();
    const std::string lagged = lines(good)[3];

    std::string outOfRange = good;
    // Overwrites only the first lagged value, whose length is the position of the line's first
    // space. The new value is 2^48, just past the largest allowed.
    outOfRange.replace(outOfRange.find(lagged), lagged.find(' '), "281474976710656.000000");
    std::string truncated = good.substr(0, good.size() / 2);
    std::string wrongHeader = "Rnd_Start" + good.substr(std::string("Rand_Start").size());

    for (const std::string& text : {outOfRange, truncated, wrongHeader}) {
        Rand target(5);
        Rand untouched(5);
        std::istringstream in(text);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(target.deserialize(in));
        // Fetching the text also ends the capture, which must happen before the next pass starts
        // another.
        EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(target.getSeed(), 5u);
        // The twin with the same seed shows that a refused record moved neither stream, even if
        // reading failed partway.
        EXPECT_EQ(ints(target, 10), ints(untouched, 10));
        EXPECT_EQ(reals(target, 10), reals(untouched, 10));
    }
}
