// Every input that ever made a fuzz target fail, replayed through the same
// code as the targets. A file's name says what must happen to it now:
// "taken-..." is read (and, for a state, stepped), "refused-..." is refused.
// A crash, a sanitizer report or a hang (the CTest deadline) fails the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzzinputs.h"
#include "testtext.h"

namespace fs = std::filesystem;

namespace {

void replay(const std::string& folder, bool (*target)(const uint8_t* data, std::size_t size)) {
    const fs::path dir = fs::path(GR_TEST_DATA_DIR) / "fuzz" / folder;
    int replayed = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const bool taken = name.rfind("taken-", 0) == 0;
        ASSERT_TRUE(taken || name.rfind("refused-", 0) == 0) << "name says neither outcome";
        const std::string data = testtext::readFile(entry.path().string());
        EXPECT_EQ(target(reinterpret_cast<const uint8_t*>(data.data()), data.size()), taken);
        replayed++;
    }
    EXPECT_GT(replayed, 0) << "no inputs in " << dir;
}

}  // namespace

TEST(FuzzReplayTest, StateInputs) {
    fuzzinputs::loadDefaultParameters();
    replay("state", fuzzinputs::readStateAndStep);
}

TEST(FuzzReplayTest, ParameterInputs) {
    replay("params", fuzzinputs::readParameters);
}
