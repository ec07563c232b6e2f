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

    // Writes a real so that reading it back gives the same double: the fewest
    // significant digits, at least 6 and at most 17, in the stream's default
    // (%g) notation. Values with up to 6 significant digits therefore look as
    // a plain stream writes them. No separator is written.
    static void writeReal(std::ostream& out, double value);

    // Reports a value of a record outside its range on one line of standard
    // error: "Error deserializing <className>: <member> is <value>, expected <expected>".
    static void reportBadValue(const std::string& className, const std::string& member,
                               long long value, const std::string& expected);

    static const std::string _HeaderSuffix;
    static const std::string _FooterSuffix;

private:
    static bool readHeaderFooter(std::istream& in, const std::string& className,
                                 const std::string& expected, const std::string& what);
};
