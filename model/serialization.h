#pragma once

#include <iosfwd>
#include <string>

// Frames of the records of a saved state: every record starts with a line
// "<ClassName>_Start" and ends with "<ClassName>_End". A mismatch is reported
// on standard error and the read fails; ending the process is the caller's
// decision.
class Serialization {
  public:
    static void writeHeader(std::ostream& out, const std::string& className);
    static void writeFooter(std::ostream& out, const std::string& className);
    static bool readHeader(std::istream& in, const std::string& className);
    static bool readFooter(std::istream& in, const std::string& className);

    // Writes a real as the shortest text that reads back to the same double
    // (at most max_digits10 significant digits), so that a loaded state
    // continues exactly where the saved one stopped. Stream extraction reads
    // this as well as the six-digit default format.
    static void writeReal(std::ostream& out, double value);

    static const std::string _HeaderSuffix;
    static const std::string _FooterSuffix;

  private:
    static bool readHeaderFooter(std::istream& in, const std::string& className,
                                 const std::string& expected, const std::string& what);
};
