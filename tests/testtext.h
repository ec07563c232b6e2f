#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Text helpers shared by the tests.
namespace testtext {

// Splits text (captured output, a record, a file) into its lines.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        result.push_back(line);
    }
    return result;
}

// The whole content of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testtext
