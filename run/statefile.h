#pragma once

#include <fstream>
#include <functional>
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

    // Reads an opened state with deserialize, holding the reader's own
    // messages (standard error) back. On failure err gets, in this order,
    // which record could not be read and that the file is cut short or
    // damaged or no state of this program (damagedText), the reader's own
    // words, and "The saved state '<path>' could not be loaded."
    static bool read(const std::string& path, std::istream& in,
                     const std::function<bool(std::istream&)>& deserialize, std::ostream& err);

    // The first line of a refused state: "The saved state '<path>' is damaged
    // or not a state of this program: its <record> record could not be
    // read." (the record named by the reader's "Error deserializing
    // <record>"; "cut short" when the reader met the end of the file).
    static std::string damagedText(const std::string& path, const std::string& readerWords,
                                   bool endOfFile);
};
