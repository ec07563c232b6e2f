#include "run/summaryfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "model/grstat.h"
#include "run/writeall.h"

namespace {

std::string quoted(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '"') {
            result += '"';
        }
        result += c;
    }
    return result + "\"";
}

}  // namespace

SummaryFile::~SummaryFile() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

bool SummaryFile::open(const std::string& path) {
    _fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return _fd >= 0;
}

bool SummaryFile::append(const std::string& row) {
    if (_fd < 0) {
        return false;
    }
    int locked;
    while ((locked = ::flock(_fd, LOCK_EX)) < 0 && errno == EINTR) {
    }
    if (locked < 0) {
        return false;
    }
    // Under the lock the size tells whether another run has written the header.
    struct stat status {};
    const bool empty = ::fstat(_fd, &status) == 0 && status.st_size == 0;
    const std::string text = empty ? header() + row : row;
    const bool written = writeAll(_fd, text.data(), text.size());
    ::flock(_fd, LOCK_UN);
    return written;
}

std::string SummaryFile::header() {
    return "\"parameter file\",\"set\",\"seed\",\"stop reason\",\"final step\",\"Ext. Mtb.\","
           "\"Int. Mtb.\",\"Mac\",\"Mg\",\"Tgam\",\"Tcyt\",\"Treg\",\"AreaTNF\",\"NrCaseated\","
           "\"Outcome (1)\",\"Outcome (2)\"\n";
}

std::string SummaryFile::row(const std::string& parameterFile, const std::vector<std::string>& sets,
                             uint64_t seed, const std::string& stopReason, int finalStep,
                             const GrStat& stat) {
    std::string joined;
    for (const std::string& set : sets) {
        joined += (joined.empty() ? "" : ";") + set;
    }
    std::ostringstream out;
    out << quoted(parameterFile) << "," << quoted(joined) << "," << seed << ","
        << quoted(stopReason) << "," << finalStep << "," << stat.getTotExtMtb() << ","
        << stat.getTotIntMtb() << "," << stat.getNrMac() << "," << stat.getNrMg() << ","
        << stat.getNrTgam() << "," << stat.getNrTcyt() << "," << stat.getNrTreg() << ","
        << stat.getArea() << "," << stat.getNrCaseated() << ","
        << quoted(GrStat::getOutcomeText(stat.getOutcome(0))) << ","
        << quoted(GrStat::getOutcomeText(stat.getOutcome(1))) << "\n";
    return out.str();
}
