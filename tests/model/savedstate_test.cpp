// Saved states that have the right shape but not a meaning the model can run
// from: each is refused with one line naming the record and the value, and
// the working model stays as it was. None may hang or overflow later; the
// test program runs under a CTest deadline.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/grsimulation.h"
#include "model/modeltest.h"
#include "model/rand.h"
#include "model/recruitmentprob.h"

using namespace modeltest;

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The index of the first line equal to marker at or after from.
std::size_t lineOf(const std::vector<std::string>& lines, const std::string& marker,
                   std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); i++) {
        if (lines[i] == marker) {
            return i;
        }
    }
    ADD_FAILURE() << "no line " << marker;
    return 0;
}

class SavedStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(loadParams(), "");
        g_Rand.setSeed(5);
        // A state a run writes, with infected macrophages and outcome
        // windows that hold samples.
        GrSimulation sim;
        sim.setDiffusionMethod(DIFF_FTCS_SWAP);
        sim.setRecruitment(&_recruitment);
        sim.setOutcomeMethod(0, OUTCOME_MTB, 0.05, 100000, 1);
        sim.init();
        for (int i = 0; i < 8; i++) {
            sim.solve();
        }
        std::ostringstream out;
        sim.serialize(out);
        _lines = splitLines(out.str());
    }

    // Loads text into a working model that has run two steps; returns the
    // result and the lines on standard error, and checks that a refused
    // file left the working model as it was.
    bool load(const std::string& text, std::vector<std::string>* pErrors) {
        GrSimulation working;
        working.setDiffusionMethod(DIFF_FTCS_SWAP);
        working.setRecruitment(&_recruitment);
        working.setOutcomeMethod(0, OUTCOME_MTB, 0.05, 100000, 1);
        working.init();
        working.solve();
        working.solve();
        std::ostringstream before;
        working.serialize(before);

        std::istringstream in(text);
        ::testing::internal::CaptureStderr();
        const bool loaded = working.deserialize(in);
        *pErrors = lines(::testing::internal::GetCapturedStderr());
        if (!loaded) {
            std::ostringstream after;
            working.serialize(after);
            EXPECT_EQ(after.str(), before.str()) << "a refused file changed the working model";
        }
        return loaded;
    }

    RecruitmentProb _recruitment;
    std::vector<std::string> _lines;
};

// The line of a member in the first record of a class: offset counts from
// the record's start line.
struct Edit {
    const char* name;
    std::function<void(std::vector<std::string>&)> apply;
    std::string message;  // the first line on standard error, or its start
    bool prefixOnly;
};

std::function<void(std::vector<std::string>&)> setLine(const std::string& record, int offset,
                                                       const std::string& value) {
    return [=](std::vector<std::string>& lines) { lines[lineOf(lines, record) + offset] = value; };
}

std::string realEngineLine(const std::string& value, const std::string& carry) {
    std::string line;
    for (int i = 0; i < 24; i++) {
        line += value + " ";
    }
    return line + carry;
}

}  // namespace

TEST_F(SavedStateTest, UnmodifiedStateLoadsAndSteps) {
    std::vector<std::string> errors;
    GrSimulation sim;
    sim.setRecruitment(&_recruitment);
    std::istringstream in(joinLines(_lines));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(sim.deserialize(in));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sim.getTime(), 8);
    // Through the next multiple of 6, where the agent order draws.
    for (int i = 0; i < 5; i++) {
        sim.solve();
    }
    EXPECT_EQ(sim.getTime(), 13);
}

TEST_F(SavedStateTest, StatesWithoutAMeaningAreRefusedWithTheirLine) {
    const std::string amount = ", expected a finite amount from 0 to 1.71441e+302";
    const std::vector<Edit> edits = {
        // Times a run cannot reach, or from which it overflows.
        {"time -3", setLine("GrSimulation_Start", 2, "-3"),
         "Error deserializing GrSimulation: _time is -3, expected 0 to 67108864", false},
        {"time INT_MIN", setLine("GrSimulation_Start", 2, "-2147483648"),
         "Error deserializing GrSimulation: _time is -2147483648, expected 0 to 67108864", false},
        {"time near INT_MAX", setLine("GrSimulation_Start", 2, "2147483600"),
         "Error deserializing GrSimulation: _time is 2147483600, expected 0 to 67108864", false},
        // Diffusion methods that no step can run, and one that does not exist.
        {"implicit diffusion method", setLine("GrSimulation_Start", 5, "1"),
         "Error deserializing GrSimulation: diffusion method 1 cannot run: The BTCS diffusion "
         "method is not supported in 3D granuloma code.",
         false},
        {"faulty implicit diffusion method", setLine("GrSimulation_Start", 5, "2"),
         "Error deserializing GrSimulation: diffusion method 2 cannot run: The BTCS Wrong "
         "diffusion method is not supported in 3D granuloma code.",
         false},
        {"unknown diffusion method", setLine("GrSimulation_Start", 5, "4"),
         "Error deserializing GrSimulation: unknown diffusion method 4.", false},
        {"birth after the last step", setLine("Agent_Start", 1, "2147483647"),
         "Error deserializing Agent: _birthTime is 2147483647, expected -2080374783 to 67108864",
         false},
        {"deactivation at INT_MAX", setLine("Phagocyte_Start", 11, "2147483647"),
         "Error deserializing Phagocyte: _deactivationTime is 2147483647, expected -1 to 67108864",
         false},
        {"activation below -1", setLine("Phagocyte_Start", 10, "-5"),
         "Error deserializing Phagocyte: _activationTime is -5, expected -1 to 67108864", false},
        // Counters that would overflow in the rest of a run.
        {"recruitments at INT_MAX", setLine("GridCell_Start", 6, "2147483647"),
         "Error deserializing GridCell: _nrRecruitments is 2147483647, expected 0 to 1073741823",
         false},
        {"statistics counter at INT_MAX", setLine("GrStat_Start", 40, "2147483647"),
         "Error deserializing GrStat: value 40 is 2147483647, expected 0 to 1073741823", false},
        {"outcome window of INT_MAX samples",
         [](std::vector<std::string>& lines) {
             std::string& window = lines[lineOf(lines, "GrResume_End") - 2];
             std::istringstream in(window);
             std::string method, n;
             in >> method >> n;
             window = method + " 2147483647" + window.substr(method.size() + 1 + n.size());
         },
         "Error deserializing GrSimulation: the outcome test windows of the resume record are "
         "damaged.",
         false},
        // Amounts that are negative or too large to sum.
        {"negative extracellular bacteria", setLine("GridCell_Start", 8, "-1.03258"),
         "Error deserializing GridCell: _extMtb is -1.03258" + amount, false},
        {"extracellular bacteria 1e308", setLine("GridCell_Start", 8, "1e308"),
         "Error deserializing GridCell: _extMtb is 1e+308" + amount, false},
        {"negative TNF", setLine("GridCell_End", 1, "-5"),
         "Error deserializing GrGrid: the TNF at (0,0) is -5" + amount, false},
        {"CCL2 -1e308", setLine("GridCell_End", 2, "-1e308"),
         "Error deserializing GrGrid: the CCL2 at (0,0) is -1e+308" + amount, false},
        {"negative intracellular bacteria", setLine("Phagocyte_Start", 7, "-1"),
         "Error deserializing Phagocyte: _intMtb is -1" + amount, false},
        {"negative statistics total", setLine("GrStat_Start", 31, "-1"),
         "Error deserializing GrStat: value 31 is -1" + amount, false},
        // Random engines in states no seed leads to.
        {"real engine at its fixed point 1 - 2^-48",
         [](std::vector<std::string>& lines) {
             lines[lineOf(lines, "Rand_Start") + 3] =
                 realEngineLine("281474976710655.000000", "1.000000");
         },
         "Error deserializing Rand: the real engine's state gives no draw below one half in 1000 "
         "draws, not a state a seed leads to.",
         false},
        {"real engine all zero",
         [](std::vector<std::string>& lines) {
             lines[lineOf(lines, "Rand_Start") + 3] = realEngineLine("0.000000", "0.000000");
         },
         "Error deserializing Rand: the real engine's state gives no draw at or above one half in "
         "1000 draws, not a state a seed leads to.",
         false},
        {"twister all zero",
         [](std::vector<std::string>& lines) {
             std::string zeros;
             for (int i = 0; i < 624; i++) {
                 zeros += "0 ";
             }
             lines[lineOf(lines, "Rand_Start") + 2] = zeros;
         },
         "Error deserializing Rand: the integer engine's state is a fixed point (every draw 0), "
         "not a state a seed leads to.",
         false},
        // Statistics that contradict the agents and grid of the file.
        {"bacteria totals of 0",
         [](std::vector<std::string>& lines) {
             setLine("GrStat_Start", 31, "0")(lines);  // extracellular
             setLine("GrStat_Start", 33, "0")(lines);  // intracellular
         },
         "Error deserializing GrSimulation: the statistics give 0 as the total of extracellular "
         "bacteria, the file holds ",
         true},
        {"intracellular total alone", setLine("GrStat_Start", 33, "0"),
         "Error deserializing GrSimulation: the statistics give 0 as the total of intracellular "
         "bacteria, the file holds ",
         true},
        {"TNF total of 0", setLine("GrStat_Start", 36, "0"),
         "Error deserializing GrSimulation: the statistics give 0 as the total of TNF, the file "
         "holds ",
         true},
        {"one resting macrophage more",
         [](std::vector<std::string>& lines) {
             std::string& resting = lines[lineOf(lines, "GrStat_Start") + 2];
             resting = std::to_string(std::stoi(resting) + 1);
         },
         "Error deserializing GrSimulation: the statistics count ", true},
        // Nothing may follow the last record.
        {"text after the last record",
         [](std::vector<std::string>& lines) { lines.push_back("garbage"); },
         "Error deserializing GrSimulation: text after the last record, 'garbage'.", false},
        {"a long token after the last record",
         [](std::vector<std::string>& lines) { lines.push_back(std::string(100000, 'y')); },
         "Error deserializing GrSimulation: text after the last record, '" + std::string(40, 'y') +
             "...'.",
         false},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        std::vector<std::string> lines = _lines;
        edit.apply(lines);
        std::vector<std::string> errors;
        EXPECT_FALSE(load(joinLines(lines), &errors));
        ASSERT_FALSE(errors.empty());
        if (edit.prefixOnly) {
            EXPECT_EQ(errors[0].substr(0, edit.message.size()), edit.message) << errors[0];
        } else {
            EXPECT_EQ(errors[0], edit.message);
        }
        EXPECT_EQ(errors.size(), 1u) << errors.back();
    }
}
