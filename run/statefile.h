#pragma once

#include <fstream>
#include <iosfwd>
#include <string>

// Opening a saved state named on the command line. Only a regular file that
// can be read is opened: a directory, a device such as /dev/zero or a pipe is
// refused before anything is read from it.
class StateFile {
public:
    // Opens the file into in; otherwise writes "Failed to open file '<path>'."
    // to err and returns false.
    static bool open(const std::string& path, std::ifstream& in, std::ostream& err);
};
