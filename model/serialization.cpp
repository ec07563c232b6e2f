#include "model/serialization.h"

#include <charconv>
#include <iostream>

const std::string Serialization::_HeaderSuffix = "_Start";
const std::string Serialization::_FooterSuffix = "_End";

void Serialization::writeHeader(std::ostream& out, const std::string& className) {
    out << className << _HeaderSuffix << '\n';
}

void Serialization::writeFooter(std::ostream& out, const std::string& className) {
    out << className << _FooterSuffix << '\n';
}

void Serialization::writeReal(std::ostream& out, double value) {
    // The longest shortest form, "-2.2250738585072014e-308", has 24 characters.
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.write(buffer, result.ptr - buffer);
}

bool Serialization::readHeader(std::istream& in, const std::string& className) {
    return readHeaderFooter(in, className, className + _HeaderSuffix, "header");
}

bool Serialization::readFooter(std::istream& in, const std::string& className) {
    return readHeaderFooter(in, className, className + _FooterSuffix, "footer");
}

bool Serialization::readHeaderFooter(std::istream& in, const std::string& className,
                                     const std::string& expected, const std::string& what) {
    std::string token;
    in >> token;
    if (token == expected) {
        return true;
    }
    std::cerr << "Error deserializing " << className << ". The deserialized " << what << ", '"
              << token << "' does not match the expected " << what << " of '" << expected << "'"
              << std::endl;
    std::cerr << "Check the " << className
              << " class to be sure that required members are serialized and deserialized"
              << std::endl;
    std::cerr << "and that each member which is serialized is deserialized and in the same "
                 "order as it was serialized."
              << std::endl;
    return false;
}
