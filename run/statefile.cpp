#include "run/statefile.h"

#include <filesystem>
#include <ostream>
#include <system_error>

bool StateFile::open(const std::string& path, std::ifstream& in, std::ostream& err) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        in.open(path);
    }
    if (!in.is_open() || !in) {
        err << "Failed to open file '" << path << "'." << std::endl;
        return false;
    }
    return true;
}
