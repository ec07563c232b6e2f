/*
 * Opens saved state files and turns a failed load into a readable report. A caller first gets a
 * stream from open(), then hands it to read(), which runs the caller's deserializer with std::cerr
 * captured. On failure the captured words and the stream's end-of-file flag go to damagedText() to
 * build the first line.
 */
#include "run/statefile.h"

#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <system_error>

bool StateFile::open(const std::string& path, std::ifstream& in, std::ostream& err) {
    std::error_code error;
    // With an error code passed, a missing path yields false instead of an exception; the stream
    // then stays closed and fails the check below.
    if (std::filesystem::is_regular_file(path, error)) {
        in.open(path);
    }
    if (!in.is_open() || !in) {
        err << "Failed to open file '" << path << "'." << std::endl;
        return false;
    }
    return true;
}

bool StateFile::read(const std::string& path, std::istream& in,
                     const std::function<bool(std::istream&)>& deserialize, std::ostream& err) {
    std::ostringstream words;
    // The buffer is swapped for the whole process, so every way out, a throw included, must put it
    // back before words is destroyed.
    std::streambuf* pStderr = std::cerr.rdbuf(words.rdbuf());
    bool loaded = false;
    try {
        loaded = deserialize(in);
    } catch (...) {
        std::cerr.rdbuf(pStderr);
        throw;
    }
    std::cerr.rdbuf(pStderr);
    if (loaded) {
        std::cerr << words.str();
        return true;
    }
    err << damagedText(path, words.str(), in.eof()) << '\n'
        << words.str() << "The saved state '" << path << "' could not be loaded." << std::endl;
    return false;
}

std::string StateFile::damagedText(const std::string& path, const std::string& readerWords,
                                   bool endOfFile) {
    // Only the first match counts: "Error deserializing Mac" gives "its Mac record", no match
    // gives "a record".
    static const std::regex record(R"(Error deserializing ([A-Za-z_][A-Za-z0-9_]*))");
    std::smatch match;
    const std::string which = std::regex_search(readerWords, match, record)
                                  ? "its " + match[1].str() + " record"
                                  : "a record";
    const std::string state = "The saved state '" + path + "' ";
    if (endOfFile) {
        return state + "is cut short: the file ends before " + which +
               " is complete (was it copied or written only in part?).";
    }
    return state + "is damaged or not a state of this program: " + which + " could not be read.";
}
