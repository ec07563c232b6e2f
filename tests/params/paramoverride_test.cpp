// Params::setParam: one value from the command line, checked as the file
// checks it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "paramfixture.h"
#include "params/params.h"

using namespace paramtest;

namespace {

// The fixture without the CCL2 weight, so that the weight is derived.
const std::vector<std::pair<std::string, std::string>> kDerivedCCL2 = {
    {R"(effectRecCCL2="0.125" )", ""}};

// The whole state of the singleton as text. Values holds no record of which parameters were given,
// so the tests compare this text next to it.
std::string savedText() {
    std::ostringstream out;
    Params::getInstance()->save(out);
    return out.str();
}

// Sets one value through the singleton and collects what it prints. The name is written
// "Group.attribute". The vector is overwritten, not appended to, so a test can pass the same one
// to several calls and see only the lines of the last.
bool setCapturing(const std::string& name, const std::string& value,
                  std::vector<std::string>* pErrors) {
    ::testing::internal::CaptureStderr();
    // Keep the result in a local: the capture must be ended before returning. GoogleTest allows
    // one stderr capturer at a time, so one left open would abort the next call.
    const bool ok = Params::getInstance()->setParam(name, value);
    *pErrors = lines(::testing::internal::GetCapturedStderr());
    return ok;
}

// Params is one instance for the whole program, so values set by a test outlast it. Reloading the
// file before each test gives them a common start, whatever ran before.
class ParamOverrideTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The file is deleted when SetUp returns, so it has to be loaded within this scope.
        TempFile file(completeWith(kDerivedCCL2));
        std::vector<std::string> errors;
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-prepared instance.
        ASSERT_TRUE(loadCapturing(file.path(), &errors));
        ASSERT_TRUE(errors.empty());
    }
};

}  // namespace

// Runs the cases in order on one instance, without reloading between them, so accepted values pile
// up. After 0.02, 1 and 0 are accepted for Tcell.probRec, the rejected 1.0001 must leave it at 0.
TEST_F(ParamOverrideTest, ChecksMessagesAndValues) {
    struct Case {
        const char* name;
        std::string value;
        // The complete lines expected on standard error, in order; empty when nothing may be
        // printed.
        std::vector<std::string> messages;
        bool accepted;
        double expected;  // the value read back when accepted
    };
    // Starts with the quote that closes the attribute name, so the text put before it must leave
    // that quote open.
    const std::string range = "' must be in the range [0,1]";
    // Overrides are named with a dot, but value messages use the 'Group/@attribute' form. Exactly
    // one group is expected before the dot: both "probRec" and "GR.Tcell.probRec" are unknown.
    // Integers meet several checks with their own messages: for Mac.maxAge, -1 fails on its sign
    // and 0 on the accepted range.
    const std::vector<Case> cases = {
        {"Tcell.probRec", "0.02", {}, true, 0.02},
        {"Tcell.probRec", "1", {}, true, 1.0},
        {"Tcell.probRec", "0", {}, true, 0.0},
        {"Tcell.probRec", "1.0001", {"Value of attribute 'Tcell/@probRec" + range}, false, 0},
        {"Tcell.probRec", "-0.5", {"Value of attribute 'Tcell/@probRec" + range}, false, 0},
        {"Tcell.probRec",
         "nan",
         {"Value of attribute 'Tcell/@probRec' must be a double"},
         false,
         0},
        {"Tcell.probRec",
         "0.02x",
         {"Value of attribute 'Tcell/@probRec' must be a double"},
         false,
         0},
        {"Tcell.probRec",
         "abc",
         {"Value of attribute 'Tcell/@probRec' must be a double"},
         false,
         0},
        {"Tcell.probRec", "", {"Value of attribute 'Tcell/@probRec' must be a double"}, false, 0},
        // Same attribute name, another group: another parameter, nested groups too.
        {"Tgam.probRec", "0.25", {}, true, 0.25},
        {"Mac.probKillExtMtbRest", "2", {}, true, 2.0},  // no range check on this one
        {"Mac.maxAge", "7200", {}, true, 7200},
        {"Mac.maxAge", "2", {}, true, 2},
        {"Mac.maxAge",
         "0",
         {"Value of attribute 'Mac/@maxAge' is 0, outside the accepted range [2, 2080374783]"},
         false,
         0},
        {"Mac.maxAge", "1.5", {"Value of attribute 'Mac/@maxAge' must be an integer"}, false, 0},
        {"Mac.maxAge",
         "-1",
         {"Value of attribute 'Mac/@maxAge' must be a positive integer"},
         false,
         0},
        {"Mac.maxAge", "many", {"Value of attribute 'Mac/@maxAge' must be an integer"}, false, 0},
        {"Mac.movementBonusFactor",
         "0.5",
         {"The macrophage movement bonus factor of 0.5 is < 1.0."},
         false,
         0},
        {"Tcell.movementBonusFactor", "1", {}, true, 1.0},
        {"Tcell.probRecc", "0.1", {"Unknown parameter 'Tcell.probRecc'"}, false, 0},
        {"GR.probRec", "0.1", {"Unknown parameter 'GR.probRec'"}, false, 0},
        {"Tcel.probRec", "0.1", {"Unknown parameter 'Tcel.probRec'"}, false, 0},
        {"probRec", "0.1", {"Unknown parameter 'probRec'"}, false, 0},
        {"GR.Tcell.probRec", "0.1", {"Unknown parameter 'GR.Tcell.probRec'"}, false, 0},
        {"Init.Mac",
         "50",
         {"The positions 'Init.Mac' can only be given in a parameter file."},
         false,
         0},
    };
    Params* p = Params::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // Taken anew for each case, since earlier accepted cases have already changed the
        // instance.
        const Values before = Values::of(*p);
        const std::string textBefore = savedText();
        std::vector<std::string> errors;
        EXPECT_EQ(setCapturing(c.name, c.value, &errors), c.accepted);
        EXPECT_EQ(errors, c.messages);
        if (!c.accepted) {
            // Every value and every given-bit as before.
            EXPECT_TRUE(Values::of(*p) == before);
            EXPECT_EQ(savedText(), textBefore);
            continue;
        }
        const std::string text = savedText();
        // The saved line carries the attribute without its group: "Mac.maxAge" is looked up as
        // "maxAge".
        const std::string attribute = std::string(c.name).substr(std::string(c.name).find('.') + 1);
        std::ostringstream expectedLine;
        // Default stream formatting drops a trailing ".0", so the double 7200 gives maxAge =
        // "7200" and one field serves real and integer parameters. The tab matches the last one of
        // the line's indentation, whatever the depth.
        expectedLine << "\t" << attribute << " = \"" << c.expected << "\"";
        EXPECT_NE(text.find(expectedLine.str()), std::string::npos) << text;
    }
}

// An override and a file with that value written in it give the same values,
// derived ones included, and the same given-bits (the saved text).
TEST_F(ParamOverrideTest, SameAsTheFileWithThatValue) {
    struct Case {
        const char* name;
        const char* value;
        // The same change as an edit of the fixture's text. Only the first match is replaced, so
        // an attribute that occurs in several groups needs enough of its neighbours here to pick
        // the right one.
        std::string from;
        std::string to;
    };
    const std::vector<Case> cases = {
        {"Tcell.probRec", "0.02", R"(<Tcell probRec="0.1")", R"(<Tcell probRec="0.02")"},
        {"Mac.maxAge", "7200", R"(maxAge="14400")", R"(maxAge="7200")"},
        // The derived CCL2 weight follows the new secretion rate.
        {"Mac.dCCL2", "16", R"(dCCL2="32")", R"(dCCL2="16")"},
        {"Mac.dTNF", "4", R"(dCCL2="32" dCCL5="4" dCXCL9="8" dTNF="2")",
         R"(dCCL2="32" dCCL5="4" dCXCL9="8" dTNF="4")"},
    };
    Params* p = Params::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files drop the CCL2 weight; were it given in one of them, it would not follow the
        // secretion rates.
        std::vector<std::pair<std::string, std::string>> edits = kDerivedCCL2;
        edits.emplace_back(c.from, c.to);
        TempFile edited(completeWith(edits));
        TempFile base(completeWith(kDerivedCCL2));
        std::vector<std::string> errors;

        ASSERT_TRUE(loadCapturing(edited.path(), &errors));
        // Copy the results now, because the next load overwrites the instance they come from.
        const Values fromFile = Values::of(*p);
        const std::string fileText = savedText();

        ASSERT_TRUE(loadCapturing(base.path(), &errors));
        // Without a difference here, the comparison after the override would pass even if setParam
        // did nothing.
        ASSERT_FALSE(Values::of(*p) == fromFile) << "the edit changes nothing";
        ASSERT_TRUE(setCapturing(c.name, c.value, &errors));
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(Values::of(*p) == fromFile);
        EXPECT_EQ(savedText(), fileText);
    }
}

TEST_F(ParamOverrideTest, DerivedWeightFollowsUnlessGiven) {
    Params* p = Params::getInstance();
    std::vector<std::string> errors;
    // The weight is dTNF / dCCL2: 2 / 32 = 0.0625 from the file, then 4 / 32 = 0.125 once dTNF is
    // 4.
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CCL2), 2.0 / 32.0);
    ASSERT_TRUE(setCapturing("Mac.dTNF", "4", &errors));
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CCL2), 4.0 / 32.0);
    // Given weights stand: the fixture's CCL5 weight, and a CCL2 weight set here.
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CCL5), 0.75);
    // Setting the weight marks it as given, which ends the derivation. With dTNF at 8 the ratio
    // would be 0.25, yet the weight stays 3.
    ASSERT_TRUE(setCapturing("GR.effectRecCCL2", "3", &errors));
    ASSERT_TRUE(setCapturing("Mac.dTNF", "8", &errors));
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CCL2), 3.0);
    EXPECT_TRUE(p->isGiven(PARAM_GR_EFFECT_REC_CCL2));
}

TEST_F(ParamOverrideTest, UnstableDiffusivityIsAcceptedWithTheFilesWarning) {
    std::vector<std::string> errors;
    ASSERT_TRUE(setCapturing("GR.diffusivityTNF", "1e-06", &errors));
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(errors[0].rfind("Warning: GR/@diffusivityTNF = 1e-06 cm^2/s is above", 0), 0u)
        << errors[0];
    // Unlike a range error, the warning does not stop the value from being stored.
    EXPECT_DOUBLE_EQ(Params::getInstance()->getParam(PARAM_GR_DIFFUSIVITY_TNF), 1e-6);
    // Another value leaves the diffusivity alone and warns no more.
    ASSERT_TRUE(setCapturing("Tcell.probRec", "0.5", &errors));
    EXPECT_TRUE(errors.empty());
}
