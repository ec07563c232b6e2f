#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "params/params.h"
#include "testtext.h"

// Helpers shared by the parameter tests: the complete fixture file, temporary
// files and a snapshot of every value for comparisons.
namespace paramtest {

using testtext::lines;
using testtext::readFile;

inline std::string completePath() {
    return std::string(GR_TEST_DATA_DIR) + "/complete.xml";
}

// A file in the temporary directory, removed when the object goes.
class TempFile {
public:
    explicit TempFile(const std::string& text, const std::string& suffix = ".xml") {
        static int counter = 0;
        _path = ::testing::TempDir() + "grparams_" + std::to_string(::getpid()) + "_" +
                std::to_string(counter++) + suffix;
        std::ofstream(_path) << text;
    }
    ~TempFile() { std::remove(_path.c_str()); }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// The complete fixture with some pieces of text replaced.
inline std::string completeWith(const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = readFile(completePath());
    for (const auto& [from, to] : edits) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << "fixture has no '" << from << "'";
        if (at != std::string::npos) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

struct Values {
    std::vector<double> reals;
    std::vector<int> ints;
    std::vector<ParamPosSequence> positions;

    static Values of(const Params& params) {
        Values v;
        for (int i = 0; i < PARAM_DOUBLE_COUNT; i++) {
            v.reals.push_back(params.getParam(static_cast<ParamDoubleType>(i)));
        }
        for (int i = 0; i < PARAM_INT_COUNT; i++) {
            v.ints.push_back(params.getParam(static_cast<ParamIntType>(i)));
        }
        for (int i = 0; i < PARAM_POS_SEQUENCE_COUNT; i++) {
            v.positions.push_back(params.getParam(static_cast<ParamPosSequenceType>(i)));
        }
        return v;
    }
    bool operator==(const Values&) const = default;
};

// Loads a file, returning the result and the lines written on standard error.
inline bool loadCapturing(const std::string& path, std::vector<std::string>* pErrors) {
    ::testing::internal::CaptureStderr();
    const bool ok = Params::getInstance()->load(path.c_str());
    *pErrors = lines(::testing::internal::GetCapturedStderr());
    return ok;
}

}  // namespace paramtest
