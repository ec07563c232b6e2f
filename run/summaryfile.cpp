/*
 * Appends one CSV row per run to a file that several processes may share. The caller opens the
 * file, builds the line with row() and passes it to append(), which takes the lock, decides
 * whether the header is due and writes both together. header() and row() walk the same column
 * list, so their fields line up.
 */
#include "run/summaryfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "model/grstat.h"
#include "model/statcolumns.h"
#include "run/writeall.h"

namespace {

std::string quoted(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        // An inner quote is doubled: a"b becomes "a""b".
        if (c == '"') {
            result += '"';
        }
        result += c;
    }
    return result + "\"";
}

// The statistics of a run's last step that its summary row holds, by their
// columns of the statistics file.
const char* const kColumns[] = {"Ext. Mtb.",  "Int. Mtb.",   "Mac",        "Mg",
                                "Tgam",       "Tcyt",        "Treg",       "AreaTNF",
                                "NrCaseated", "Outcome (1)", "Outcome (2)"};

}  // namespace

SummaryFile::~SummaryFile() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

bool SummaryFile::open(const std::string& path) {
    // O_APPEND puts each write at the current end, even when other runs have lengthened the file
    // since it was opened.
    _fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return _fd >= 0;
}

bool SummaryFile::append(const std::string& row) {
    if (_fd < 0) {
        return false;
    }
    int locked;
    // A signal may interrupt the wait for the lock; only that case is tried again.
    while ((locked = ::flock(_fd, LOCK_EX)) < 0 && errno == EINTR) {
    }
    if (locked < 0) {
        return false;
    }
    // Under the lock the size tells whether another run has written the header.
    struct stat status {};
    // If fstat fails the file counts as not empty, so the row goes out without a header.
    const bool empty = ::fstat(_fd, &status) == 0 && status.st_size == 0;
    const std::string text = empty ? header() + row : row;
    const bool written = writeAll(_fd, text.data(), text.size());
    ::flock(_fd, LOCK_UN);
    return written;
}

std::string SummaryFile::header() {
    // These five names must keep the order in which row() writes its fixed fields.
    std::string text = "\"parameter file\",\"set\",\"seed\",\"stop reason\",\"final step\"";
    for (const char* name : kColumns) {
        text += ",";
        text += quoted(name);
    }
    return text + "\n";
}

std::string SummaryFile::row(const std::string& parameterFile, const std::vector<std::string>& sets,
                             uint64_t seed, const std::string& stopReason, int finalStep,
                             const GrStat& stat) {
    std::string joined;
    for (const std::string& set : sets) {
        // The overrides a=1 and b=2 become a=1;b=2 in a single quoted field.
        joined += (joined.empty() ? "" : ";") + set;
    }
    std::ostringstream out;
    out << quoted(parameterFile) << "," << quoted(joined) << "," << seed << ","
        << quoted(stopReason) << "," << finalStep;
    // Numbers as in the statistics file; labels always quoted.
    for (const char* name : kColumns) {
        // The result is dereferenced directly, so every name in kColumns must be one that
        // StatColumns knows.
        const StatColumns::Column& column = *StatColumns::find(name);
        out << ",";
        if (column.kind == StatColumns::LABEL) {
            out << quoted(column.text(stat));
        } else {
            column.write(out, stat);
        }
    }
    out << "\n";
    return out.str();
}
