#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GrStat;

// The summary table of many runs: one CSV row per run, appended to a file that
// the runs of a sweep share. Each row goes out in one write under an exclusive
// advisory lock, so rows of concurrent runs never interleave and exactly one
// run writes the header of a new file.
class SummaryFile {
public:
    SummaryFile() = default;
    SummaryFile(const SummaryFile&) = delete;
    SummaryFile& operator=(const SummaryFile&) = delete;
    ~SummaryFile();

    // Opens (creates) the file for appending; false when that fails.
    bool open(const std::string& path);
    // Appends the row, preceded by the header when the file is still empty;
    // false when the file could not be locked or written.
    bool append(const std::string& row);

    // The header line and one row, each ending in a line feed. Texts are
    // quoted (inner quotes doubled); numbers are written as in the statistics
    // file. The overrides are joined by ";".
    static std::string header();
    static std::string row(const std::string& parameterFile, const std::vector<std::string>& sets,
                           uint64_t seed, const std::string& stopReason, int finalStep,
                           const GrStat& stat);

private:
    int _fd = -1;
};
