/*
 * Holds the text format shared by the records of a saved state: their frames, their real numbers
 * and the checks on values read back. A writer puts its members between writeHeader and
 * writeFooter, and a reader must take them in the same order between readHeader and readFooter.
 * The checks return false after a message on standard error, and the caller has to pass the
 * failure on. The class keeps no state between calls beyond its constants, so the position in the
 * stream is all that links one call to the next.
 */
#include "model/serialization.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <system_error>

// Writing and reading share these suffixes, so changing one makes states saved earlier unreadable.
// As strings built at program start, they must not be used by the initializers of globals in other
// source files.
const std::string Serialization::_HeaderSuffix = "_Start";
const std::string Serialization::_FooterSuffix = "_End";

void Serialization::writeHeader(std::ostream& out, const std::string& className) {
    out << className << _HeaderSuffix << '\n';
}

void Serialization::writeFooter(std::ostream& out, const std::string& className) {
    out << className << _FooterSuffix << '\n';
}

bool Serialization::readHeader(std::istream& in, const std::string& className) {
    return readHeaderFooter(in, className, className + _HeaderSuffix, "header");
}

bool Serialization::readFooter(std::istream& in, const std::string& className) {
    return readHeaderFooter(in, className, className + _FooterSuffix, "footer");
}

// The token is consumed even when it does not match, so a caller cannot try another class name on
// the same stream position. The expected text must hold no white space and at most _MAX_TOKEN
// characters, or it could never match.
bool Serialization::readHeaderFooter(std::istream& in, const std::string& className,
                                     const std::string& expected, const std::string& what) {
    const std::string token = readToken(in);
    if (token == expected) {
        return true;
    }
    std::cerr << "Error deserializing " << className << ". The deserialized " << what << ", '"
              << excerpt(token) << "' does not match the expected " << what << " of '" << expected
              << "'" << std::endl;
    std::cerr << "Check the " << className
              << " class to be sure that required members are serialized and deserialized"
              << std::endl;
    std::cerr << "and that each member which is serialized is deserialized and in the same "
                 "order as it was serialized."
              << std::endl;
    return false;
}

namespace {

// Tries growing precisions until the text reads back as the same value. As a double, 0.1 stops at
// 6 digits as "0.1", while 1.0 / 3 goes on to 16 digits.
template <typename Real>
void writeShortest(std::ostream& out, Real value) {
    // The longest text, a negative double with 17 digits and a three-digit exponent, takes 24
    // characters. The buffer cannot run out, so the error code of to_chars is not looked at.
    char buffer[64];
    constexpr int kMinDigits = 6;
    constexpr int kMaxDigits = std::numeric_limits<Real>::max_digits10;
    for (int digits = kMinDigits; digits <= kMaxDigits; digits++) {
        const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), value,
                                                           std::chars_format::general, digits);
        Real readBack = 0;
        const std::from_chars_result read = std::from_chars(buffer, written.ptr, readBack);
        // max_digits10 digits always read back exactly; infinities and NaN
        // have no digits to add. A rounded text beyond the largest value
        // reads back out of range: more digits are needed.
        const bool exact = read.ec == std::errc() && readBack == value;
        if (exact || digits == kMaxDigits || !std::isfinite(value)) {
            // Unformatted output: the stream's precision, width and locale do not alter the
            // digits.
            out.write(buffer, written.ptr - buffer);
            return;
        }
    }
}

}  // namespace

void Serialization::writeReal(std::ostream& out, double value) {
    writeShortest(out, value);
}

// Needs its own overload: widened to double, 0.1f would be written as 0.10000000149011612 instead
// of 0.1.
void Serialization::writeReal(std::ostream& out, float value) {
    writeShortest(out, value);
}

void Serialization::reportBadValue(const std::string& className, const std::string& member,
                                   long long value, const std::string& expected) {
    std::cerr << "Error deserializing " << className << ": " << member << " is " << value
              << ", expected " << expected << std::endl;
}

// Both bounds are included. Taking long long lets callers pass an int or a wider count without
// narrowing it before the comparison.
bool Serialization::checkRange(const std::string& className, const std::string& member,
                               long long value, long long low, long long high) {
    if (value >= low && value <= high) {
        return true;
    }
    reportBadValue(className, member, value, std::to_string(low) + " to " + std::to_string(high));
    return false;
}

bool Serialization::checkAmount(const std::string& className, const std::string& member,
                                double value) {
    // NaN fails both comparisons in isAmount and infinity exceeds the limit, so neither needs a
    // test of its own.
    if (isAmount(value)) {
        return true;
    }
    std::cerr << "Error deserializing " << className << ": " << member << " is " << value
              << ", expected a finite amount from 0 to " << _MAX_AMOUNT << std::endl;
    return false;
}

// The delimiter is only peeked at and stays in the stream. A token of 300 characters comes back as
// 256, and the next call returns the other 44.
std::string Serialization::readToken(std::istream& in) {
    std::string token;
    in >> std::ws;
    while (token.size() < _MAX_TOKEN) {
        // peek gives the character as a non-negative int or end of file, which is the range
        // std::isspace requires; a plain char could be negative.
        const int c = in.peek();
        if (c == std::char_traits<char>::eof() || std::isspace(c)) {
            break;
        }
        token.push_back(static_cast<char>(in.get()));
    }
    if (token.empty()) {
        // As extraction of a string: nothing read is a failed read.
        in.setstate(std::ios::failbit);
    }
    return token;
}

// A token of 40 characters is returned whole; one of 41 becomes its first 40 and the dots.
std::string Serialization::excerpt(const std::string& token) {
    if (token.size() <= _MAX_EXCERPT) {
        return token;
    }
    return token.substr(0, _MAX_EXCERPT) + "...";
}
