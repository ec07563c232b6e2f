/*
 * Ties each column name of the statistics file to the functions that read it from a GrStat. The
 * small templates build one Column per statistic, all() keeps them in a single ordered table, and
 * the header, the rows and the lookup by name walk that table. Header and rows therefore agree in
 * number and order without further checks. Nothing here holds statistics: each accessor is handed
 * the GrStat to read.
 */
#include "model/statcolumns.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "model/grstat.h"

// Not part of the table, so find returns null for this name and a caller that accepts it must
// handle it separately.
const char* const StatColumns::_TIME = "time";

namespace {

using Column = StatColumns::Column;

// Fills the text accessor of number and flag columns, so that it can be called on a column of any
// kind without a null test.
std::string noText(const GrStat&) {
    return std::string();
}

// A count or an amount from a getter of the statistics, written in the
// getter's own type (integers in full, reals in default stream format).
template <auto Getter>
Column number(const char* name) {
    // The getter is a template argument, not a captured variable, because only lambdas without
    // captures convert to the plain function pointers of Column. The double serves readers that
    // need a number; the write function skips that conversion, so a large integer keeps all its
    // digits in the file.
    return {name, StatColumns::NUMBER,
            [](const GrStat& s) { return static_cast<double>((s.*Getter)()); }, noText,
            [](std::ostream& out, const GrStat& s) { out << (s.*Getter)(); }};
}

// The label of outcome test `slot`, quoted, or nothing while it has none.
template <int slot>
Column outcome(const char* name) {
    // The slot is a template argument for the same reason as the getter above. NaN marks the
    // column as having no numeric value; it compares unequal to everything, itself included, so
    // test it with std::isnan.
    return {name, StatColumns::LABEL,
            [](const GrStat&) { return std::numeric_limits<double>::quiet_NaN(); },
            [](const GrStat& s) { return GrStat::getOutcomeText(s.getOutcome(slot)); },
            [](std::ostream& out, const GrStat& s) {
                const std::string& label = GrStat::getOutcomeText(s.getOutcome(slot));
                // Without a label nothing is written, not even quotes, and the field stays empty
                // between its commas.
                if (!label.empty()) {
                    out << '"' << label << '"';
                }
            }};
}

// The same flag has two forms: 1 or 0 for readers of numbers, yes or no without quotes in the
// file.
Column meningitis(const char* name) {
    return {name, StatColumns::FLAG, [](const GrStat& s) { return s.getMeningitis() ? 1.0 : 0.0; },
            noText,
            [](std::ostream& out, const GrStat& s) { out << (s.getMeningitis() ? "yes" : "no"); }};
}

}  // namespace

// Built on the first call and kept until the program ends, so references and pointers to its
// columns stay valid. The order of the rows is the order in the file: a row put in the middle
// shifts the position of every later column, which matters to whoever reads the file by position.
const std::vector<Column>& StatColumns::all() {
    static const std::vector<Column> columns = {
        number<&GrStat::getNrMac>("Mac"),
        number<&GrStat::getNrMacResting>("Mr"),
        number<&GrStat::getNrMacInfected>("Mi"),
        number<&GrStat::getNrMacCInfected>("Mci"),
        number<&GrStat::getNrMacActive>("Ma"),
        number<&GrStat::getNrMacDead>("Md"),
        number<&GrStat::getNrMg>("Mg"),
        number<&GrStat::getNrMgRamified>("Mg,ram"),
        number<&GrStat::getNrMgResting>("Mg,r"),
        number<&GrStat::getNrMgInfected>("Mg,i"),
        number<&GrStat::getNrMgCInfected>("Mg,ci"),
        number<&GrStat::getNrMgActive>("Mg,a"),
        number<&GrStat::getNrMgDead>("Mg,d"),
        number<&GrStat::getNrTgam>("Tgam"),
        number<&GrStat::getNrTgamActive>("Tgam a"),
        number<&GrStat::getNrTgamDownRegulated>("Tgam reg"),
        number<&GrStat::getNrTgamDead>("Tgam d"),
        number<&GrStat::getNrTcyt>("Tcyt"),
        number<&GrStat::getNrTcytActive>("Tcyt a"),
        number<&GrStat::getNrTcytDownRegulated>("Tcyt reg"),
        number<&GrStat::getNrTcytDead>("Tcyt d"),
        number<&GrStat::getNrTreg>("Treg"),
        number<&GrStat::getNrTregResting>("Treg r"),
        number<&GrStat::getNrTregDead>("Treg d"),
        number<&GrStat::getTotIntMtb>("Int. Mtb."),
        number<&GrStat::getTotExtMtb>("Ext. Mtb."),
        number<&GrStat::getTotIntMtbMen>("Int. Mtb. (men.)"),
        number<&GrStat::getTotExtMtbMen>("Ext. Mtb. (men.)"),
        number<&GrStat::getTotTNF>("TNF"),
        number<&GrStat::getTotCCL2>("CCL2"),
        number<&GrStat::getTotCCL5>("CCL5"),
        number<&GrStat::getTotCXCL9>("CXCL9"),
        number<&GrStat::getArea>("AreaTNF"),
        number<&GrStat::getAreaCellDensity>("AreaCellDensity"),
        outcome<0>("Outcome (1)"),
        outcome<1>("Outcome (2)"),
        number<&GrStat::getNrSourcesMac>("NrSourcesMac"),
        number<&GrStat::getNrSourcesTgam>("NrSourcesTgam"),
        number<&GrStat::getNrSourcesTcyt>("NrSourcesTcyt"),
        number<&GrStat::getNrSourcesTreg>("NrSourcesTreg"),
        number<&GrStat::getNrCaseated>("NrCaseated"),
        number<&GrStat::getTotNonRepExtMtb>("NonRepl Ext. Mtb."),
        number<&GrStat::getNrMacApoptosisTNF>("MacApoptosisTNF"),
        number<&GrStat::getNrMrApoptosisTNF>("MrApoptTNF"),
        number<&GrStat::getNrMiMciApoptosisTNF>("Mi&MciApoptTNF"),
        number<&GrStat::getNrMaApoptosisTNF>("MaApoptTNF"),
        number<&GrStat::getNrTcellApoptosisTNF>("TcellApoptTNF"),
        number<&GrStat::getNrMrActivationTNF>("MrActivationTNF"),
        number<&GrStat::getNrMiActivationTNF>("MiActivationTNF"),
        number<&GrStat::getNrMgProliferationRamified>("Proliferation Mg,ram"),
        number<&GrStat::getNrMgProliferationReactivated>("Proliferation Mg,react"),
        meningitis("Meningitis"),
    };
    return columns;
}

// Compares the whole name, case included: "Mg" finds the total and not "Mg,ram". The first match
// wins, so a second row with the same name could not be reached from here.
const Column* StatColumns::find(const std::string& name) {
    for (const Column& column : all()) {
        if (name == column.name) {
            return &column;
        }
    }
    return nullptr;
}

void StatColumns::writeHeader(std::ostream& out) {
    out << '"' << _TIME << '"';
    for (const Column& column : all()) {
        // The quotes are needed because some names contain a comma: "Mg,ram" would otherwise read
        // as two columns.
        out << ",\"" << column.name << '"';
    }
    out << '\n';
}

// Reals take the precision set on the stream, so the caller controls their digits.
void StatColumns::writeRow(std::ostream& out, int time, const GrStat& stats) {
    out << time;
    for (const Column& column : all()) {
        // The comma goes before each value, as time always comes first. It is written even if the
        // column then writes nothing, which keeps later values under their names.
        out << ',';
        column.write(out, stats);
    }
    out << '\n';
}
