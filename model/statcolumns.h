#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class GrStat;

// The columns of the statistics file, in their order: one table of names and
// accessors that the file's header and rows, the live plots, the run summary
// and the scripts (by name) all read. Adding a column is one row of the table
// in statcolumns.cpp. The file's first column, "time", is the step and not a
// statistic; writeHeader and writeRow put it first.
class StatColumns {
public:
    enum Kind {
        NUMBER,  // a count or an amount, written as the statistics hold it
        LABEL,   // an outcome label: quoted, or nothing while there is none
        FLAG,    // yes or no
    };

    struct Column {
        const char* name;
        Kind kind;
        // The value as a number (a flag is 1 or 0, a label NaN).
        double (*value)(const GrStat&);
        // The text of a label column (empty while there is none).
        std::string (*text)(const GrStat&);
        // Writes the value as the statistics file holds it.
        void (*write)(std::ostream&, const GrStat&);
    };

    // Every statistics column after "time", in file order.
    static const std::vector<Column>& all();
    // The column of that name, or null.
    static const Column* find(const std::string& name);
    // The header line, names quoted, ending in a line feed.
    static void writeHeader(std::ostream& out);
    // One row of the file, ending in a line feed.
    static void writeRow(std::ostream& out, int time, const GrStat& stats);

    static const char* const _TIME;
};
