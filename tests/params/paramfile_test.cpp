/*
 * Checks how parameter files are loaded, refused and saved by editing the text of one complete,
 * valid file and loading the result. The tests share the one working set behind
 * Params::getInstance(), so the fixture loads the complete file before each test and keeps a
 * snapshot of its values. A test then builds an edited temporary file, loads it, and compares the
 * result flag, the exact messages and the values held. A refused file must leave the previous
 * values in place, which is why the table-driven checks load the complete file again after each
 * case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "paramfixture.h"
#include "params/params.h"

using namespace paramtest;

namespace {

// One attribute of the complete file given another text, and the one
// message that its load gives (empty: the file is accepted).
struct AttributeText {
    // The attribute as it stands in the complete file, quotes included. Its value also selects the
    // element: maxAge="14400" is the one of Mac, "43200" that of Mg and "4320" that of Tcell.
    // Changing a value in the complete file therefore means changing the entries that look for it.
    const char* from;
    const char* text;
    // An empty string, not a null pointer, marks an accepted text: the pointer is dereferenced to
    // tell the two cases apart.
    const char* message;
};

// Gives each test the same starting point in the shared parameter set, so that no test depends on
// what an earlier one loaded.
class ParamFileTest : public ::testing::Test {
protected:
    // Loads the complete file with each attribute text in turn; a refused
    // file must leave the complete file's values.
    void expectAttributeTexts(const std::vector<AttributeText>& cases) {
        // The helper keeps the text up to and including the first quote and appends the new value
        // and a closing quote: maxAge="14400" with the text 1e4 becomes maxAge="1e4". This needs a
        // single attribute with a quote in it; anything after the first value would be dropped.
        for (const AttributeText& c : cases) {
            std::string replaced = c.from;
            replaced = replaced.substr(0, replaced.find('"') + 1) + c.text + "\"";
            SCOPED_TRACE(replaced);
            TempFile file(completeWith({{c.from, replaced}}));
            std::vector<std::string> errors;
            const bool accepted = loadCapturing(file.path(), &errors);
            if (*c.message == '\0') {
                EXPECT_TRUE(accepted);
                EXPECT_TRUE(errors.empty()) << errors.front();
            } else {
                // The whole list is compared, so a second message, or a warning beside the
                // expected one, fails the case as well.
                EXPECT_FALSE(accepted);
                EXPECT_EQ(errors, std::vector<std::string>{c.message});
                EXPECT_TRUE(Values::of(*Params::getInstance()) == _complete);
            }
            // Restores the snapshot's values, since an accepted text has just changed them and the
            // next refused case is compared with _complete. A failed ASSERT leaves the helper at
            // once but not the test that called it.
            ASSERT_TRUE(loadCapturing(completePath(), &errors));
        }
    }

    // The complete file has to load without even a warning, or the messages expected of the edited
    // files would be mixed with its own. A fatal failure here keeps the test body from running.
    void SetUp() override {
        std::vector<std::string> errors;
        ASSERT_TRUE(loadCapturing(completePath(), &errors));
        ASSERT_TRUE(errors.empty());
        _complete = Values::of(*Params::getInstance());
    }
    // Values of the complete file, taken in SetUp, against which a refused load is compared.
    Values _complete;
};

// One edited file and what loading it must give. The edits are pairs of old and new text, and the
// messages are the full list in the order reported. Acceptance has a field of its own because
// messages do not decide it: a file with an unknown name gives a warning and is still accepted.
struct FileCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    std::vector<std::string> messages;
    bool accepted;
};

// Must equal the element in the complete file character for character, line break and indentation
// included, since it is searched for there. It is also the text put back under GR in the
// misplaced-element case. It has to stay above kFileCases, whose initializer uses it: objects in
// one source file are initialized in the order of their definitions.
const std::string kTgam =
    R"(<Tgam dTNF="2" probApoptosisFasFasL="0.1" thresholdRec="40" probRec="0.5"
              maxTimeReg="60"/>)";

// Limits are tried from both sides where they matter: a probability of 1 loads and 1.0001 does
// not, a bonus factor of 1 loads and 0.5 does not. Row 100 and column 100 are both refused, as
// rows and columns start at 0 and end at 99. The misplaced Tgam shows that a warning and an error
// can come from the same mistake: the element is unknown under GR and missing under Tcell.
const std::vector<FileCase> kFileCases = {
    {"complete file", {}, {}, true},
    {"root element not GR",
     {{"<GR ", "<Lung "}, {"</GR>", "</Lung>"}},
     {"Expected root element with name 'GR'."},
     false},
    {"Tgam under GR instead of Tcell",
     {{kTgam, ""}, {"<Mtb ", kTgam + "<Mtb "}},
     {"Warning: unknown element 'GR/Tgam' is ignored; the closest known name is 'Mac'.",
      "Expected element with name 'Tgam' as a child of 'Tcell'."},
     false},
    {"required group missing",
     {{R"(<Mtb growthRateIntMtb="0.0015" growthRateExtMtb="0.003" growthExtMtbBound="200"/>)", ""}},
     {"Expected element with name 'Mtb' as a child of 'GR'."},
     false},
    {"required real missing",
     {{R"(degRateTNF="0.9994" )", ""}},
     {"Expected attribute 'GR/@degRateTNF'"},
     false},
    {"required integer missing",
     {{R"(maxProliferations="3")", ""}},
     {"Expected attribute 'Mg/@maxProliferations'"},
     false},
    {"real not a number",
     {{R"(KD1="1.9e-11")", R"(KD1="strong")"}},
     {"Value of attribute 'GR/@KD1' must be a double"},
     false},
    {"probability above 1",
     {{R"(probMoveToMac="0.01")", R"(probMoveToMac="1.0001")"}},
     {"Value of attribute 'Tcell/@probMoveToMac' must be in the range [0,1]"},
     false},
    {"probability below 0",
     {{R"(probKill="0.12")", R"(probKill="-0.1")"}},
     {"Value of attribute 'Tcyt/@probKill' must be in the range [0,1]"},
     false},
    {"probability not a number",
     {{R"(probRec="0.2"/>)", R"(probRec="nan"/>)"}},
     {"Value of attribute 'Treg/@probRec' must be a double"},
     false},
    // Names the parameter set does not know: the file is read, each such
    // name is warned of once, with the known name closest to it.
    {"unknown attribute beside a known one",
     {{R"(<Tcell probRec="0.1")", R"(<Tcell probrec="0.5" probRec="0.1")"}},
     {"Warning: unknown attribute 'Tcell/@probrec' is ignored; the closest known name is "
      "'probRec'."},
     true},
    {"unknown element, twice",
     {{"<Mtb ", "<Tcel/><Tcel/><Mtb "}},
     {"Warning: unknown element 'GR/Tcel' is ignored; the closest known name is 'Tcell'."},
     true},
    {"probability exactly 1", {{R"(probMoveToMac="0.01")", R"(probMoveToMac="1")"}}, {}, true},
    {"probability exactly 0", {{R"(probMoveToMac="0.01")", R"(probMoveToMac="0")"}}, {}, true},
    {"unchecked probability of 2",
     {{R"(probKillExtMtbRest="0.02")", R"(probKillExtMtbRest="2")"}},
     {},
     true},
    {"integer not an integer",
     {{R"(maxAge="14400")", R"(maxAge="old")"}},
     {"Value of attribute 'Mac/@maxAge' must be an integer"},
     false},
    {"negative integer",
     {{R"(maxAge="14400")", R"(maxAge="-1")"}},
     {"Value of attribute 'Mac/@maxAge' must be a positive integer"},
     false},
    {"integer 0", {{R"(maxTimeReg="36")", R"(maxTimeReg="0")"}}, {}, true},
    {"bonus factor below 1",
     {{R"(movementBonusFactor="3")", R"(movementBonusFactor="0.5")"}},
     {"The macrophage movement bonus factor of 0.5 is < 1.0."},
     false},
    {"bonus factor exactly 1",
     {{R"(movementBonusFactor="3")", R"(movementBonusFactor="1")"}},
     {},
     true},
    {"position row out of range",
     {{R"(<Mac row="50" col="50"/>)", R"(<Mac row="100" col="0"/>)"}},
     {"Position (100,0) is out of range"},
     false},
    {"position negative column",
     {{R"(<Mtb row="51" col="52"/>)", R"(<Mtb row="5" col="-1"/>)"}},
     {"Position (5,-1) is out of range"},
     false},
    {"position without col",
     {{R"(<Mg row="48" col="49"/>)", R"(<Mg row="48"/>)"}},
     {"Expected attribute 'Mg/@col'"},
     false},
    {"position row not an integer",
     {{R"(<Mg row="48" col="49"/>)", R"(<Mg row="x" col="49"/>)"}},
     {"Value of attribute 'Mg/@row' must be an integer"},
     false},
    // Groups are read before the attributes of their parent; the checks come last.
    {"several faults, all reported in reading order",
     {{R"(KD1="1.9e-11")", R"(KD1="strong")"},
      {R"(maxAge="14400")", R"(maxAge="-1")"},
      {R"(movementBonusFactor="2")", R"(movementBonusFactor="0.25")"},
      {R"(<Mtb row="51" col="52"/>)", R"(<Mtb row="99" col="100"/>)"}},
     {"Value of attribute 'Mac/@maxAge' must be a positive integer",
      "Position (99,100) is out of range", "Value of attribute 'GR/@KD1' must be a double",
      "The microglial cell movement bonus factor of 0.25 is < 1.0."},
     false},
};

}  // namespace

// Runs the table above. Messages are compared as a whole list, so their order and number count:
// the element that appears twice must give one warning, and the file with four faults must report
// all four instead of stopping at the first.
TEST_F(ParamFileTest, MessagesAndResultPerFile) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        TempFile file(completeWith(c.edits));
        std::vector<std::string> errors;
        const bool accepted = loadCapturing(file.path(), &errors);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(errors, c.messages);
        // Loading is all or nothing. A file with one bad attribute also holds many good ones, and
        // none of those may reach the working set.
        if (!accepted) {
            EXPECT_TRUE(Values::of(*Params::getInstance()) == _complete)
                << "a refused file changed values";
        }
        // Back to the complete file for the next case.
        ASSERT_TRUE(loadCapturing(completePath(), &errors));
    }
}

// Loads nothing itself: it reads what SetUp has just loaded. Several groups have an attribute of
// the same name, such as dTNF in Mac, Mg and Tgam, so these checks also show that each value
// reaches the parameter of its own group.
TEST_F(ParamFileTest, AcceptedValuesAreTheFilesValues) {
    Params* p = Params::getInstance();
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_KD1), 1.9e-11);
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_MAC_D_TNF), 2.0);
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_MG_D_TNF), 1.0);
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_TGAM_D_TNF), 2.0);
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_MTB_GROWTH_EXT_MTB_BOUND), 200.0);
    EXPECT_EQ(p->getParam(PARAM_MG_MAX_PROLIFERATIONS), 3);
    EXPECT_EQ(p->getParam(PARAM_TCYT_MAX_TIME_REG), 60);
    // Position children of one name form their list in document order.
    EXPECT_EQ(p->getParam(PARAM_INIT_MAC), (ParamPosSequence{{50, 50}, {49, 51}}));
    EXPECT_EQ(p->getParam(PARAM_INIT_MG), (ParamPosSequence{{48, 49}}));
    EXPECT_EQ(p->getParam(PARAM_INIT_MTB), (ParamPosSequence{{51, 52}}));
    // The complete file must name every real parameter. A newly added one has to be written into
    // that file too, or this loop fails. The cast relies on the enumerators running from 0 to
    // PARAM_DOUBLE_COUNT without gaps.
    for (int i = 0; i < PARAM_DOUBLE_COUNT; i++) {
        EXPECT_TRUE(p->isGiven(static_cast<ParamDoubleType>(i))) << i;
    }
}

// The wording in front of the path is left open; the checks ask for a single message that ends in
// the quoted path, and for unchanged values.
TEST_F(ParamFileTest, MissingOrMalformedFileIsRefusedNamingTheFile) {
    const std::string missing = ::testing::TempDir() + "no_such_parameter_file.xml";
    // Mac is opened but GR is closed, so the tags do not match.
    TempFile malformed("<GR diffusivityTNF=\"1\">\n<Mac>\n</GR>\n");
    for (const std::string& path : {missing, malformed.path()}) {
        SCOPED_TRACE(path);
        std::vector<std::string> errors;
        EXPECT_FALSE(loadCapturing(path, &errors));
        // Fatal, because errors[0] is read next and does not exist in an empty list.
        ASSERT_EQ(errors.size(), 1u);
        const std::string suffix = " '" + path + "'";
        // Keeps the subtraction below from wrapping around, which would make substr throw. The
        // strict comparison also demands some words before the path.
        ASSERT_GT(errors[0].size(), suffix.size());
        EXPECT_EQ(errors[0].substr(errors[0].size() - suffix.size()), suffix);
        EXPECT_TRUE(Values::of(*Params::getInstance()) == _complete);
    }
}

// The parser's words come after a plain sentence naming the line of the fault.
TEST_F(ParamFileTest, MalformedFileNamesTheLineInPlainWords) {
    struct Case {
        const char* text;
        const char* sentence;
    };
    const Case cases[] = {
        {"<GR a=\"1\">\n<Mac b=\"2\">\n</GR>\n",
         "The file is not well-formed XML: on line 2 an element is not closed"},
        {"<GR a=\"1\">\n<Mac\n  b= 2\" c=\"3\"/>\n</GR>\n",
         "The file is not well-formed XML: on line 3 an attribute cannot be read"},
        {"", "The file is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempFile file(c.text);
        std::vector<std::string> errors;
        EXPECT_FALSE(loadCapturing(file.path(), &errors));
        ASSERT_EQ(errors.size(), 1u);
        // A search that may match only at position 0 is a test for the beginning of the message;
        // the parser's own text is then looked for anywhere in it.
        EXPECT_EQ(errors[0].rfind(c.sentence, 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find("Error=XML_ERROR"), std::string::npos) << errors[0];
    }
}

// Follows the same parameters through files that give them and files that do not. The pointer is
// taken once and read after each load, so a load has to change the set in place.
TEST_F(ParamFileTest, RecruitmentWeightsDerivedOnlyWhenNotGiven) {
    Params* p = Params::getInstance();
    std::vector<std::string> errors;
    // Given: the file's values stand whatever the secretion rates.
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CCL2), 0.125);
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CCL5), 0.75);
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CXCL9), 0.4);

    // Not given: Mac.dTNF over the macrophage's secretion rate of the chemokine.
    TempFile derived(completeWith({{R"(effectRecTNF="1" )", ""},
                                   {R"(effectRecCCL2="0.125" )", ""},
                                   {R"(effectRecCCL5="0.75" )", ""},
                                   {R"(effectRecCXCL9="0.4")", ""},
                                   {R"(movementBonusFactor="3")", ""},
                                   {R"(movementBonusFactor="2")", ""},
                                   {R"(movementBonusFactor="2")", ""}}));
    // The weights in the complete file differ from the derived ones, so a stale value would show:
    // CCL2 goes from 0.125 to 2/32 = 0.0625, CCL5 from 0.75 to 2/4 = 0.5 and CXCL9 from 0.4 to 2/8
    // = 0.25. TNF is 1 either way. The edit for a bonus factor of 2 is listed twice because both
    // Mg and Tcell hold that text.
    ASSERT_TRUE(loadCapturing(derived.path(), &errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_TNF), 1.0);
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CCL2), 2.0 / 32.0);
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CCL5), 2.0 / 4.0);
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CXCL9), 2.0 / 8.0);
    for (ParamDoubleType bonus : {PARAM_MAC_MOVEMENT_BONUS_FACTOR, PARAM_MG_MOVEMENT_BONUS_FACTOR,
                                  PARAM_TCELL_MOVEMENT_BONUS_FACTOR}) {
        // The previous load had set these factors to 3, 2 and 2. An attribute that is absent must
        // fall back to 1 and not keep the value of the file before.
        EXPECT_DOUBLE_EQ(p->getParam(bonus), 1.0);
        EXPECT_FALSE(p->isGiven(bonus));
    }
    EXPECT_FALSE(p->isGiven(PARAM_GR_EFFECT_REC_CCL2));

    // A save writes none of the seven attributes that were not given.
    std::ostringstream saved;
    // Saving goes by what was given, not by what has a value. Writing a derived weight would turn
    // it into a given one at the next load, and it would no longer follow the secretion rates.
    p->save(saved);
    for (const char* name : {"effectRecTNF", "effectRecCCL2", "effectRecCCL5", "effectRecCXCL9",
                             "movementBonusFactor"}) {
        EXPECT_EQ(saved.str().find(name), std::string::npos) << name;
    }

    // A macrophage that secretes no CCL2 would give an infinite weight, and
    // an infinite weight times a zero signal is NaN: refused, naming both.
    TempFile zero(
        completeWith({{R"(effectRecCCL2="0.125" )", ""}, {R"(dCCL2="32")", R"(dCCL2="0")"}}));
    EXPECT_FALSE(loadCapturing(zero.path(), &errors));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Value of attribute 'GR/@effectRecCCL2', derived as Mac/@dTNF / "
                          "Mac/@dCCL2 = 2 / 0, is not finite: give it in the file"}));
    // Given, the weight stands whatever the secretion rate.
    TempFile given(completeWith({{R"(dCCL2="32")", R"(dCCL2="0")"}}));
    EXPECT_TRUE(loadCapturing(given.path(), &errors));
    // With dCCL2 = 0 the derivation would divide by zero, but a given weight skips it.
    EXPECT_DOUBLE_EQ(p->getParam(PARAM_GR_EFFECT_REC_CCL2), 0.125);
}

// A number is the attribute's whole text, blanks around it aside. Whatever
// else reads as another value is refused with the wrong-type message.
TEST_F(ParamFileTest, NumbersAreReadWhole) {
    const char* const kInt = "Value of attribute 'Mac/@maxAge' must be an integer";
    const char* const kInit = "Value of attribute 'Mac/@initNumber' must be an integer";
    const char* const kSources = "Value of attribute 'GR/@nrSources' must be an integer";
    const char* const kDouble = "Value of attribute 'Mac/@dTNF' must be a double";
    const char* const kBonus = "Value of attribute 'Mac/@movementBonusFactor' must be a double";
    // Each refused text is one that a lenient reader would turn into a number: "40.9" into 40,
    // "0x10" into 16, "2,5" into 2. 2147483648 is one more than the largest 32-bit int, and 1e400
    // overflows a double. 1e-320 is the opposite case: strtod may report a range error for a
    // subnormal result, yet the value is finite and must be accepted.
    const std::vector<AttributeText> cases = {
        {R"(maxAge="14400")", "14400abc", kInt},
        {R"(maxAge="14400")", "1e4", kInt},
        {R"(initNumber="40")", "40.9", kInit},
        {R"(maxAge="14400")", "99999999999", kInt},
        {R"(maxAge="14400")", "2147483648", kInt},
        {R"(maxAge="14400")", "0x10", kInt},
        {R"(nrSources="50")", "50 60", kSources},
        {R"(maxAge="14400")", "", kInt},
        {R"(maxAge="14400")", "   ", kInt},
        {R"(maxAge="14400")", "+", kInt},
        {R"(maxAge="14400")", "+-5", kInt},
        {R"(maxAge="14400")", " 14400\t", ""},
        {R"(maxAge="14400")", "+14400", ""},
        {R"(dTNF="2")", "2,5", kDouble},
        {R"(dTNF="2")", "2.5.1", kDouble},
        {R"(dTNF="2")", "0x10", kDouble},
        {R"(dTNF="2")", "inf", kDouble},
        {R"(dTNF="2")", "-infinity", kDouble},
        {R"(dTNF="2")", "1e400", kDouble},
        {R"(dTNF="2")", "2 molecules", kDouble},
        {R"(movementBonusFactor="3")", "nan", kBonus},
        {R"(dTNF="2")", " 2.5 ", ""},
        {R"(dTNF="2")", "+2.5e0", ""},
        {R"(dTNF="2")", ".5", ""},
        {R"(dTNF="2")", "1e-320", ""},  // subnormal, finite
    };
    expectAttributeTexts(cases);

    // Positions are integers read the same way.
    TempFile position(
        completeWith({{R"(<Mg row="48" col="49"/>)", R"(<Mg row="48.5" col="49"/>)"}}));
    std::vector<std::string> errors;
    EXPECT_FALSE(loadCapturing(position.path(), &errors));
    EXPECT_EQ(errors, std::vector<std::string>{"Value of attribute 'Mg/@row' must be an integer"});
}

// Values of the right type that the arithmetic cannot take are refused, one
// line naming the parameter, the value and the accepted range; the limits of
// each range load.
TEST_F(ParamFileTest, ValuesTheArithmeticCannotTakeAreRefused) {
    // The upper limits keep later arithmetic finite. For KD1 it is the largest double divided by
    // 4.816e12, about 3.73275e+295. For a diffusivity it is the largest double times 4e-6 / 6,
    // about 1.19846e+302. For times and ages it is 2080374783, which lies 67108864 below the
    // largest int, so that much can be added without overflow. A round bracket excludes the limit:
    // KD1 = 0 is refused, while a diffusivity of 0 loads.
    const std::vector<AttributeText> cases = {
        {R"(KD1="1.9e-11")", "0",
         "Value of attribute 'GR/@KD1' is 0, outside the accepted range "
         "(0, 3.73275e+295]"},
        {R"(KD1="1.9e-11")", "-1e-11",
         "Value of attribute 'GR/@KD1' is -1e-11, outside the "
         "accepted range (0, 3.73275e+295]"},
        {R"(KD1="1.9e-11")", "1e296",
         "Value of attribute 'GR/@KD1' is 1e+296, outside the "
         "accepted range (0, 3.73275e+295]"},
        // kInt1 at most KD1 * 4.816e12 / 3840: 0.0238292 for KD1 = 1.9e-11.
        {R"(kInt1="0.0004")", "0.0239",
         "Value of attribute 'GR/@kInt1' is 0.0239, outside the "
         "accepted range [0, 0.0238292]"},
        {R"(kInt1="0.0004")", "0.023829", ""},
        {R"(kInt1="0.0004")", "-0.0001",
         "Value of attribute 'GR/@kInt1' is -0.0001, outside "
         "the accepted range [0, 0.0238292]"},
        {R"(diffusivityTNF="1e-07")", "-1e-07",
         "Value of attribute 'GR/@diffusivityTNF' is "
         "-1e-07, outside the accepted range [0, "
         "1.19846e+302]"},
        {R"(diffusivityTNF="1e-07")", "0", ""},
        {R"(degRateTNF="0.9994")", "1.0001",
         "Value of attribute 'GR/@degRateTNF' is 1.0001, "
         "outside the accepted range [0, 1]"},
        {R"(degRateTNF="0.9994")", "-0.5",
         "Value of attribute 'GR/@degRateTNF' is -0.5, "
         "outside the accepted range [0, 1]"},
        {R"(degRateTNF="0.9994")", "1", ""},
        {R"(dTNF="2")", "-1",
         "Value of attribute 'Mac/@dTNF' is -1, outside the accepted range "
         "[0, 1.79769e+308]"},
        {R"(nrExtMtbUptakeAct="10")", "-10",
         "Value of attribute 'Mac/@nrExtMtbUptakeAct' is -10, "
         "outside the accepted range [0, 1.79769e+308]"},
        {R"(growthExtMtbBound="200")", "0",
         "Value of attribute 'Mtb/@growthExtMtbBound' is 0, "
         "outside the accepted range (0, 1.79769e+308]"},
        {R"(growthRateExtMtb="0.003")", "10",
         "Value of attribute 'Mtb/@growthRateExtMtb' is 10, "
         "outside the accepted range [0, 4]"},
        {R"(growthRateExtMtb="0.003")", "-0.1",
         "Value of attribute 'Mtb/@growthRateExtMtb' is "
         "-0.1, outside the accepted range [0, 4]"},
        {R"(growthRateExtMtb="0.003")", "4", ""},
        {R"(growthRateIntMtb="0.0015")", "-1",
         "Value of attribute 'Mtb/@growthRateIntMtb' is -1, "
         "outside the accepted range [0, 1.79769e+308]"},
        // Birth times are drawn from [-maxAge, -2]: maxAge 1 leaves none.
        {R"(maxAge="14400")", "1",
         "Value of attribute 'Mac/@maxAge' is 1, outside the accepted "
         "range [2, 2080374783]"},
        {R"(maxAge="14400")", "0",
         "Value of attribute 'Mac/@maxAge' is 0, outside the accepted "
         "range [2, 2080374783]"},
        {R"(maxAge="14400")", "2", ""},
        {R"(maxAge="43200")", "2147483647",
         "Value of attribute 'Mg/@maxAge' is 2147483647, "
         "outside the accepted range [2, 2080374783]"},
        {R"(maxAge="4320")", "1",
         "Value of attribute 'Tcell/@maxAge' is 1, outside the accepted "
         "range [2, 2080374783]"},
        {R"(maxAge="43200")", "2080374783", ""},
        {R"(maxTimeReg="36")", "2147483647",
         "Value of attribute 'Mac/@maxTimeReg' is 2147483647, "
         "outside the accepted range [0, 2080374783]"},
        {R"(maxTimeNonProliferating="144")", "2147483647",
         "Value of attribute 'Mg/@maxTimeNonProliferating' is 2147483647, outside the accepted "
         "range [0, 2080374783]"},
        {R"(maxAgeAct="1440")", "2080374784",
         "Value of attribute 'Mac/@maxAgeAct' is 2080374784, "
         "outside the accepted range [0, 2080374783]"},
        {R"(maxTimeReg="60")", "2080374784",
         "Value of attribute 'Tgam/@maxTimeReg' is "
         "2080374784, outside the accepted range [0, "
         "2080374783]"},
    };
    // These cases pass the type check first. That is why maxAge = 0 gets the range message here,
    // while -1 is already stopped as not being a positive integer.
    expectAttributeTexts(cases);
}

// Cuts the whole Init element out of the text instead of emptying it, since the defaults apply
// when the element is absent.
TEST_F(ParamFileTest, MissingInitKeepsDefaultPositionsAndSavesTheLongForm) {
    const std::string text = readFile(completePath());
    const auto begin = text.find("<Init>");
    // The end lies just past the closing tag. Both searches need the tags written exactly this way
    // in the complete file; an attribute or a blank in the opening tag would make the first one
    // fail.
    const auto end = text.find("</Init>") + std::string("</Init>").size();
    TempFile noInit(text.substr(0, begin) + text.substr(end));

    Params* p = Params::getInstance();
    std::vector<std::string> errors;
    ASSERT_TRUE(loadCapturing(noInit.path(), &errors));
    EXPECT_TRUE(errors.empty());
    // The complete file, loaded just before, had two Mac positions and one each for Mg and Mtb.
    // The default must replace those lists, not add to them.
    EXPECT_EQ(p->getParam(PARAM_INIT_MAC), (ParamPosSequence{{50, 50}}));
    EXPECT_TRUE(p->getParam(PARAM_INIT_MG).empty());
    EXPECT_TRUE(p->getParam(PARAM_INIT_MTB).empty());
    EXPECT_FALSE(p->isGiven(PARAM_INIT_MAC));

    std::ostringstream saved;
    p->save(saved);
    // The default Mac position is in use but was not given, so it is not written. Init itself
    // still appears, with a separate closing tag although it has no children.
    EXPECT_NE(saved.str().find("\t<Init\n\t\t>\n\t</Init>\n</GR>\n"), std::string::npos)
        << saved.str();
}

// Compares the saved text in three places: its beginning, the passage from GR's own attributes to
// its first child, and its end from Tcell on. Whitespace is part of the comparison.
TEST_F(ParamFileTest, SavedTextHasTheFileLayout) {
    std::ostringstream saved;
    Params::getInstance()->save(saved);
    const std::string text = saved.str();

    EXPECT_EQ(
        text.rfind("<GR\n\tdiffusivityTNF = \"1e-07\"\n\tdiffusivityChemokines = \"1e-07\"\n", 0),
        0u)
        << text;
    // GR's integers follow its reals, then its children in group order.
    EXPECT_NE(text.find("\teffectRecCXCL9 = \"0.4\"\n\tnrSources = \"50\"\n"
                        "\tnrKillingsCaseation = \"10\"\n\t>\n\t<Mac\n\t\tdCCL2 = \"32\"\n"),
              std::string::npos);
    // Shows the layout rules at each depth. Attributes are indented one tab deeper than their
    // element. A group with children ends its attributes with a lone > and has a closing tag; one
    // without children ends with />. The exceptions are the position elements in Init, which take
    // one line each.
    const std::string tcell =
        "\t<Tcell\n"
        "\t\tprobRec = \"0.1\"\n"
        "\t\tprobMoveToMac = \"0.01\"\n"
        "\t\tprobMoveToMg = \"0.01\"\n"
        "\t\tprobMoveToTcell = \"0.1\"\n"
        "\t\tmovementBonusFactor = \"2\"\n"
        "\t\tmaxAge = \"4320\"\n"
        "\t\ttimeRecEnabled = \"2000\"\n"
        "\t\t>\n"
        "\t\t<Tgam\n"
        "\t\t\tdTNF = \"2\"\n"
        "\t\t\tprobApoptosisFasFasL = \"0.1\"\n"
        "\t\t\tthresholdRec = \"40\"\n"
        "\t\t\tprobRec = \"0.5\"\n"
        "\t\t\tmaxTimeReg = \"60\"\n"
        "\t\t\t/>\n"
        "\t\t<Tcyt\n"
        "\t\t\tdTNF = \"2\"\n"
        "\t\t\tthresholdRec = \"40\"\n"
        "\t\t\tprobRec = \"0.3\"\n"
        "\t\t\tprobKill = \"0.12\"\n"
        "\t\t\tprobKillCleanly = \"0.75\"\n"
        "\t\t\tmaxTimeReg = \"60\"\n"
        "\t\t\t/>\n"
        "\t\t<Treg\n"
        "\t\t\tthresholdRec = \"40\"\n"
        "\t\t\tprobRec = \"0.2\"\n"
        "\t\t\t/>\n"
        "\t</Tcell>\n"
        "\t<Mtb\n"
        "\t\tgrowthRateIntMtb = \"0.0015\"\n"
        "\t\tgrowthRateExtMtb = \"0.003\"\n"
        "\t\tgrowthExtMtbBound = \"200\"\n"
        "\t\t/>\n"
        "\t<Init\n"
        "\t\t>\n"
        "\t\t<Mac row = \"50\" col = \"50\"/>\n"
        "\t\t<Mac row = \"49\" col = \"51\"/>\n"
        "\t\t<Mg row = \"48\" col = \"49\"/>\n"
        "\t\t<Mtb row = \"51\" col = \"52\"/>\n"
        "\t</Init>\n"
        "</GR>\n";
    // Without this check a shorter text would wrap the subtraction around and make substr throw.
    ASSERT_GE(text.size(), tcell.size());
    EXPECT_EQ(text.substr(text.size() - tcell.size()), tcell);
}

// A round trip through a file that leaves out a derived weight and the Mg positions, so that both
// the values and the record of what was given are put to the test.
TEST_F(ParamFileTest, SaveThenLoadGivesSameValuesAndGivenBits) {
    Params* p = Params::getInstance();
    std::vector<std::string> errors;
    TempFile partial(completeWith({{R"(KD1="1.9e-11")", R"(KD1="1.23456789")"},
                                   {R"(effectRecCCL5="0.75" )", ""},
                                   {R"(<Mg row="48" col="49"/>)", ""}}));
    ASSERT_TRUE(loadCapturing(partial.path(), &errors));
    const Values before = Values::of(*p);
    // Reals first, then position lists; the second vector further down has to be filled in the
    // same order for the two to be comparable.
    std::vector<bool> givenBefore;
    for (int i = 0; i < PARAM_DOUBLE_COUNT; i++) {
        givenBefore.push_back(p->isGiven(static_cast<ParamDoubleType>(i)));
    }
    for (int i = 0; i < PARAM_POS_SEQUENCE_COUNT; i++) {
        givenBefore.push_back(p->isGiven(static_cast<ParamPosSequenceType>(i)));
    }

    // Created empty just to have a path that save can write to.
    TempFile saved("");
    ASSERT_TRUE(p->save(saved.path().c_str()));
    // Reals are written with six significant digits, so 1.23456789 comes back as 1.23457.
    EXPECT_NE(readFile(saved.path()).find("\tKD1 = \"1.23457\"\n"), std::string::npos);

    ASSERT_TRUE(loadCapturing(saved.path(), &errors));
    EXPECT_TRUE(errors.empty());
    const Values after = Values::of(*p);
    EXPECT_DOUBLE_EQ(after.reals[PARAM_GR_KD1], 1.23457);
    for (int i = 0; i < PARAM_DOUBLE_COUNT; i++) {
        // Rounding to six significant digits changes a value by at most 5e-6 of its size, which
        // the factor 1e-5 covers. For a parameter that is 0 the tolerance is 0 as well, so it must
        // come back exactly.
        EXPECT_NEAR(after.reals[i], before.reals[i], 1e-5 * std::abs(before.reals[i])) << i;
    }
    // Integers and positions lose nothing in the text and are compared exactly.
    EXPECT_EQ(after.ints, before.ints);
    EXPECT_EQ(after.positions, before.positions);
    std::vector<bool> givenAfter;
    for (int i = 0; i < PARAM_DOUBLE_COUNT; i++) {
        givenAfter.push_back(p->isGiven(static_cast<ParamDoubleType>(i)));
    }
    for (int i = 0; i < PARAM_POS_SEQUENCE_COUNT; i++) {
        givenAfter.push_back(p->isGiven(static_cast<ParamPosSequenceType>(i)));
    }
    EXPECT_EQ(givenAfter, givenBefore);
    EXPECT_FALSE(p->isGiven(PARAM_INIT_MG));
}

// A file read into a fresh set touches nothing of the working set; assign
// then takes over every value and which values the file gave.
TEST_F(ParamFileTest, FreshSetLoadsApartAndAssignTakesItWhole) {
    Params* p = Params::getInstance();
    // The fresh set is a separate object owned by this test, and creating it must not change which
    // set getInstance returns.
    std::unique_ptr<ParamItfc> fresh = p->createFresh();
    ASSERT_NE(fresh.get(), p);
    EXPECT_EQ(Params::getInstance(), p);

    TempFile partial(completeWith({{R"(KD1="1.9e-11")", R"(KD1="3e-11")"},
                                   {R"(effectRecCCL5="0.75" )", ""},
                                   {R"(<Mg row="48" col="49"/>)", ""}}));
    ::testing::internal::CaptureStderr();
    // Loaded through the object itself, because loadCapturing takes just a path and its results
    // are read from the working set.
    ASSERT_TRUE(fresh->load(partial.path().c_str()));
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Values::of(*p) == _complete) << "loading the fresh set changed the working set";
    EXPECT_TRUE(p->isGiven(PARAM_GR_EFFECT_REC_CCL5));
    EXPECT_TRUE(p->isGiven(PARAM_INIT_MG));

    p->assign(*fresh);
    const Values taken = Values::of(*p);
    EXPECT_DOUBLE_EQ(taken.reals[PARAM_GR_KD1], 3e-11);
    // The cast is unchecked and relies on createFresh returning a Params behind the interface.
    EXPECT_TRUE(taken == Values::of(static_cast<const Params&>(*fresh)));
    // Both were given in the working set before. The record has to be replaced, not merged, or
    // these two would still count as given.
    EXPECT_FALSE(p->isGiven(PARAM_GR_EFFECT_REC_CCL5));
    EXPECT_FALSE(p->isGiven(PARAM_INIT_MG));
    EXPECT_TRUE(p->isGiven(PARAM_GR_KD1));
}

// The directory does not exist, so the file cannot be opened; save reports this by returning
// false.
TEST_F(ParamFileTest, SaveToUnwritablePathFails) {
    EXPECT_FALSE(Params::getInstance()->save("/nonexistent-directory/params.xml"));
}

// A diffusivity beyond the explicit scheme's limit (D * 6 s / 4e-6 cm^2 <= 1/4,
// D <= 1.667e-7 cm^2/s) is accepted but warned about, one line per field.
TEST_F(ParamFileTest, UnstableDiffusivityIsAcceptedWithAWarning) {
    struct Case {
        const char* tnf;
        const char* chemokines;
        std::vector<std::string> warned;  // the attribute paths named, in order
    };
    // The second case lies on the limit, 4e-6 / (4 * 6) = 1.6667e-7, and must give no warning.
    // Just above it, 1.7e-7 * 6 / 4e-6 = 0.255 exceeds 1/4. The last case has both fields above
    // the limit and expects TNF first.
    const Case cases[] = {
        {"1e-07", "1e-07", {}},
        {"1.6666666666666667e-07", "1.6666666666666667e-07", {}},
        {"1.7e-07", "1e-07", {"GR/@diffusivityTNF = 1.7e-07"}},
        {"1e-07", "6e-07", {"GR/@diffusivityChemokines = 6e-07"}},
        {"2.5e-07", "4e-07", {"GR/@diffusivityTNF = 2.5e-07", "GR/@diffusivityChemokines = 4e-07"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tnf) + " / " + c.chemokines);
        TempFile file(completeWith(
            {{R"(diffusivityTNF="1e-07")", std::string("diffusivityTNF=\"") + c.tnf + "\""},
             {R"(diffusivityChemokines="1e-07")",
              std::string("diffusivityChemokines=\"") + c.chemokines + "\""}}));
        std::vector<std::string> errors;
        ASSERT_TRUE(loadCapturing(file.path(), &errors));
        // The value is kept as written and not lowered to the limit. Exact equality is right here,
        // since both sides are read from the same text.
        EXPECT_EQ(Params::getInstance()->getParam(PARAM_GR_DIFFUSIVITY_TNF), std::stod(c.tnf));
        EXPECT_EQ(Params::getInstance()->getParam(PARAM_GR_DIFFUSIVITY_CHEMOKINES),
                  std::stod(c.chemokines));
        // Fatal, because the loop indexes both lists together. For the cases without a warning it
        // also checks that nothing was reported.
        ASSERT_EQ(errors.size(), c.warned.size());
        for (std::size_t i = 0; i < errors.size(); i++) {
            EXPECT_EQ(errors[i].rfind("Warning: " + c.warned[i] +
                                          " cm^2/s is above 1.66667e-07 "
                                          "cm^2/s",
                                      0),
                      0u)
                << errors[i];
            EXPECT_NE(errors[i].find("oscillate"), std::string::npos) << errors[i];
        }
    }
}
