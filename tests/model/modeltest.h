#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/rand.h"
#include "params/params.h"
#include "testtext.h"

// Helpers of the model tests: parameters from the complete fixture file with
// some attributes changed, and checks of the random draws made.
namespace modeltest {

using testtext::lines;

struct ParamChange {
    std::string element;  // "GR", "Mac", "Mg", "Tcell", ...
    std::string attribute;
    std::string value;
};

// Loads tests/data/complete.xml with the given attribute values replaced and,
// before that, the given pieces of text (such as position elements) replaced.
// Returns an empty string on success, else what went wrong.
inline std::string loadParams(
    const std::vector<ParamChange>& changes = {},
    const std::vector<std::pair<std::string, std::string>>& replacements = {}) {
    std::ifstream in(std::string(GR_TEST_DATA_DIR) + "/complete.xml");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    for (const auto& [from, to] : replacements) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) {
            return "no text " + from;
        }
        text.replace(at, from.size(), to);
    }
    for (const ParamChange& change : changes) {
        const std::size_t tag = text.find("<" + change.element + " ");
        if (tag == std::string::npos) {
            return "no element " + change.element;
        }
        const std::size_t tagEnd = text.find('>', tag);
        std::size_t at = tag;
        const std::string key = change.attribute + "=\"";
        do {
            at = text.find(key, at + 1);
        } while (at != std::string::npos && at < tagEnd && !std::isspace(text[at - 1]));
        if (at == std::string::npos || at > tagEnd) {
            return "no attribute " + change.element + "." + change.attribute;
        }
        const std::size_t valueStart = at + key.size();
        const std::size_t valueEnd = text.find('"', valueStart);
        text.replace(valueStart, valueEnd - valueStart, change.value);
    }
    const std::string path =
        ::testing::TempDir() + "grmodel_params_" + std::to_string(::getpid()) + ".xml";
    std::ofstream(path) << text;
    ::testing::internal::CaptureStderr();
    const bool ok = Params::getInstance()->load(path.c_str());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    std::remove(path.c_str());
    return ok ? std::string() : "load failed: " + errors;
}

// The three lines that report a frame that does not match: what is "header"
// or "footer".
inline std::vector<std::string> frameError(const std::string& className, const std::string& what,
                                           const std::string& token, const std::string& expected) {
    return {"Error deserializing " + className + ". The deserialized " + what + ", '" + token +
                "' does not match the expected " + what + " of '" + expected + "'",
            "Check the " + className +
                " class to be sure that required members are serialized and deserialized",
            "and that each member which is serialized is deserialized and in the same order as it "
            "was serialized."};
}

// Whether g_Rand, seeded with the reference's seed, has made exactly the draws
// that the reference has made: the next integer and the next real of both
// must agree. Consumes one draw of each kind from both.
inline ::testing::AssertionResult sameNextDraws(Rand& reference) {
    const int expectedInt = reference.getInt(0, 1000000000);
    const int actualInt = g_Rand.getInt(0, 1000000000);
    const double expectedReal = reference.getReal();
    const double actualReal = g_Rand.getReal();
    if (expectedInt != actualInt) {
        return ::testing::AssertionFailure() << "the integer stream is at another position";
    }
    if (expectedReal != actualReal) {
        return ::testing::AssertionFailure() << "the real stream is at another position";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace modeltest
