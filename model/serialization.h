#pragma once

#include <cstddef>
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
    // The same for a single-precision value: the fewest digits, at least 6 and
    // at most 9, that read back (as a float) to the same float.
    static void writeReal(std::ostream& out, float value);

    // Reports a value of a record outside its range on one line of standard
    // error: "Error deserializing <className>: <member> is <value>, expected <expected>".
    static void reportBadValue(const std::string& className, const std::string& member,
                               long long value, const std::string& expected);

    // A value of a record within [low, high]; otherwise reported as above,
    // the expected text being "<low> to <high>".
    static bool checkRange(const std::string& className, const std::string& member, long long value,
                           long long low, long long high);
    // An amount of bacteria or molecules: finite, not negative, and small
    // enough that sums over every compartment and agent stay finite.
    static bool checkAmount(const std::string& className, const std::string& member, double value);
    static bool isAmount(double value) { return value >= 0.0 && value <= _MAX_AMOUNT; }

    // One white-space delimited token, cut after _MAX_TOKEN characters: the
    // rest of a longer token stays in the stream, so that a file of one huge
    // token is neither read whole nor echoed whole.
    static std::string readToken(std::istream& in);
    // A token as messages quote it: at most _MAX_EXCERPT characters, then "...".
    static std::string excerpt(const std::string& token);

    // A counter that grows by at most 16 a step, as every counter of a state
    // does, stays below INT_MAX through the 2^26 steps a run can have.
    static constexpr int _MAX_COUNTER = (1 << 30) - 1;
    // Largest amount in one compartment or agent: 2^20 such values still
    // sum to a finite double.
    static constexpr double _MAX_AMOUNT = 1.7976931348623157e308 / 1048576.0;
    static constexpr std::size_t _MAX_TOKEN = 256;
    static constexpr std::size_t _MAX_EXCERPT = 40;

    static const std::string _HeaderSuffix;
    static const std::string _FooterSuffix;

private:
    static bool readHeaderFooter(std::istream& in, const std::string& className,
                                 const std::string& expected, const std::string& what);
};
