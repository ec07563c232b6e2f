/*
 * Turns one saved state, or a directory of them, into two CSV tables, one of grid compartments and
 * one of agents. A single GrSimulation serves for all files: each is first loaded to check it and
 * learn its time step, the list is sorted by that step, and then each state is loaded again where
 * needed and its rows appended to both tables. Only a directory gives the tables a leading time
 * column, and the same flag must reach the headers and the rows or the columns shift. Problems go
 * to err as text and end the export with false.
 */
#include "run/stateexport.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <system_error>
#include <utility>
#include <vector>

#include "model/grsimulation.h"
#include "model/serialization.h"
#include "params/params.h"
#include "run/statefile.h"

const char* const StateExport::_COMPARTMENTS_FILE = "compartments.csv";
const char* const StateExport::_AGENTS_FILE = "agents.csv";
const char* const StateExport::_STATE_EXTENSION = ".state";

namespace {

namespace fs = std::filesystem;

// The states of each kind by the value of its enumeration.
const char* const kMacStates[] = {"dead", "resting", "infected", "chronically infected", "active"};
// Same number, different word: state 1 is ramified here but resting in kMacStates, so each kind
// must be looked up in its own table.
const char* const kMgStates[] = {"dead",  "ramified", "resting", "infected", "chronically infected",
                                 "active"};
const char* const kEffectorStates[] = {"dead", "active", "down-regulated"};  // Tgam and Tcyt
const char* const kTregStates[] = {"dead", "resting"};

template <std::size_t N>
const char* stateName(const char* const (&names)[N], int state) {
    // N comes from the array passed in, so a state outside it gives an empty field instead of a
    // read past the end: for kTregStates N is 2, and state 2 yields "".
    return state >= 0 && state < static_cast<int>(N) ? names[state] : "";
}

// Micrometres from the grid's origin to the centre of row or column index.
double centreUm(int index) {
    // Index 0 lies half a compartment from the origin, index 3 lies 3.5 compartments away.
    return (index + 0.5) * GrGrid::SIDE_UM;
}

const char* flagText(bool flag) {
    return flag ? "true" : "false";
}

void writeTime(std::ostream& out, const GrSimulation& sim, bool withTime) {
    if (withTime) {
        out << sim.getTime() << ',';
    }
}

void writeRealField(std::ostream& out, double value) {
    // The comma comes first, so a field must already stand on the line, and the row gets no
    // trailing comma from here.
    out << ',';
    Serialization::writeReal(out, value);
}

// One row of agents.csv. A T cell has no bacteria and neither NFkB nor STAT1
// (pPhagocyte null); a Treg is never down-regulated (no deactivated flag).
void writeAgent(std::ostream& out, const GrSimulation& sim, bool withTime, const std::string& kind,
                const char* state, const Agent& agent, const Phagocyte* pPhagocyte,
                std::optional<bool> deactivated) {
    writeTime(out, sim, withTime);
    out << kind << ',' << state << ',' << agent.getRow() << ',' << agent.getCol();
    writeRealField(out, centreUm(agent.getCol()));
    writeRealField(out, centreUm(agent.getRow()));
    out << ',';
    // A field that does not apply stays empty but keeps its commas, so that each row has the same
    // number of columns as the header.
    if (pPhagocyte) {
        Serialization::writeReal(out, pPhagocyte->getIntMtb());
    }
    out << ',' << sim.getTime() - agent.getBirthTime() << ',';
    if (pPhagocyte) {
        out << flagText(pPhagocyte->getNFkB()) << ',' << flagText(pPhagocyte->getStat1());
    } else {
        // This comma parts the empty nfkb and stat1 fields; the ones around it are written either
        // way. The row of a Treg aged 12 steps thus ends in "12,,,".
        out << ',';
    }
    out << ',';
    // Tests whether a flag was given, not its value: a given false is written as "false", a
    // missing one as an empty field.
    if (deactivated) {
        out << flagText(*deactivated);
    }
    out << '\n';
}

// The regular files of dir whose names end in .state, by name. Anything else
// there (the run's statistics file and pictures) is counted in passedOver.
bool listStates(const std::string& dir, std::vector<std::string>& paths, int& passedOver,
                std::ostream& err) {
    std::error_code error;
    // With an error code the iterator does not throw; a directory that cannot be opened skips the
    // loop and is reported below it.
    fs::directory_iterator it(dir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // Kept apart from error, so an entry whose type cannot be read is passed over and does not
        // end the listing.
        std::error_code typeError;
        const fs::path& path = it->path();
        if (path.extension() == StateExport::_STATE_EXTENSION && it->is_regular_file(typeError)) {
            paths.push_back(path.string());
        } else {
            passedOver++;
        }
    }
    if (error) {
        err << "Cannot read the directory '" << dir << "': " << error.message() << "." << std::endl;
        return false;
    }
    // A directory is listed in no particular order; sorting makes the order of reading, and so
    // which bad file is met first, repeatable.
    std::sort(paths.begin(), paths.end());
    return true;
}

bool openTable(const fs::path& path, std::ofstream& out, std::ostream& err) {
    out.open(path);
    if (!out) {
        err << "Cannot write '" << path.string() << "'." << std::endl;
        return false;
    }
    return true;
}

bool closeTable(const fs::path& path, std::ofstream& out, std::ostream& err) {
    // Closing writes out what is still buffered, and an earlier failed write leaves its mark on
    // the stream, so this one check covers the whole table.
    out.close();
    if (!out) {
        err << "Cannot write '" << path.string() << "'." << std::endl;
        return false;
    }
    return true;
}

}  // namespace

void StateExport::writeCompartmentHeader(std::ostream& out, bool withTime) {
    // The names must keep the order in which writeCompartments puts out its fields.
    out << (withTime ? "time," : "")
        << "row,col,x_um,y_um,tnf_molecules,ccl2_molecules,ccl5_molecules,cxcl9_molecules,"
           "ext_mtb_bacteria,caseated,killings,source,meninges,cell_density\n";
}

void StateExport::writeAgentHeader(std::ostream& out, bool withTime) {
    // The order here is that of writeAgent, including the fields it leaves empty for T cells.
    out << (withTime ? "time," : "")
        << "kind,state,row,col,x_um,y_um,int_mtb_bacteria,age_steps,nfkb,stat1,deactivated\n";
}

void StateExport::writeCompartments(std::ostream& out, const GrSimulation& sim, bool withTime) {
    const GrGrid& grid = sim.getGrid();
    // Whether a compartment counts as caseated is worked out from the parameter value in force at
    // the time of writing, read once for the whole grid.
    const int killingsForCaseation =
        Params::getInstance()->getParam(PARAM_GR_NR_KILLINGS_CASEATION);
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            const GridCell& cell = grid.getCell(row, col);
            writeTime(out, sim, withTime);
            out << row << ',' << col;
            // x runs along the columns and y along the rows, so the two indices swap places
            // against the row,col pair before them.
            writeRealField(out, centreUm(col));
            writeRealField(out, centreUm(row));
            writeRealField(out, cell.getTNF(grid));
            writeRealField(out, cell.getCCL2(grid));
            writeRealField(out, cell.getCCL5(grid));
            writeRealField(out, cell.getCXCL9(grid));
            writeRealField(out, cell.getExtMtb());
            out << ',' << flagText(cell.isCaseated(killingsForCaseation)) << ','
                << cell.getNrKillings() << ',' << flagText(cell.isSource()) << ','
                << flagText(cell.isMeninges()) << ',';
            // The model's own density (a single-precision value), which the
            // granuloma area by cell density counts.
            Serialization::writeReal(out, cell.getCellDensity(grid));
            out << '\n';
        }
    }
}

void StateExport::writeAgents(std::ostream& out, const GrSimulation& sim, bool withTime) {
    for (const Mac& mac : sim.getMacList()) {
        // The same object is passed twice, as the agent and as the phagocyte whose bacteria and
        // signalling flags fill their columns.
        writeAgent(out, sim, withTime, Mac::_ClassName, stateName(kMacStates, mac.getState()), mac,
                   &mac, mac.isDeactivated());
    }
    for (const Mg& mg : sim.getMgList()) {
        writeAgent(out, sim, withTime, Mg::_ClassName, stateName(kMgStates, mg.getState()), mg, &mg,
                   mg.isDeactivated());
    }
    // An effector T cell keeps the time of its last down-regulation for life.
    for (const Tgam& tgam : sim.getTgamList()) {
        // A deactivation time of -1 stands for never; any other value makes the flag true,
        // whatever the present state is.
        writeAgent(out, sim, withTime, Tgam::_ClassName,
                   stateName(kEffectorStates, tgam.getState()), tgam, nullptr,
                   tgam.getDeactivationTime() != -1);
    }
    for (const Tcyt& tcyt : sim.getTcytList()) {
        writeAgent(out, sim, withTime, Tcyt::_ClassName,
                   stateName(kEffectorStates, tcyt.getState()), tcyt, nullptr,
                   tcyt.getDeactivationTime() != -1);
    }
    for (const Treg& treg : sim.getTregList()) {
        writeAgent(out, sim, withTime, Treg::_ClassName, stateName(kTregStates, treg.getState()),
                   treg, nullptr, std::nullopt);
    }
}

// Replaces what sim held with the state in path, so one model can be used for file after file.
// False from either opening or reading is passed on to the caller.
bool StateExport::load(const std::string& path, GrSimulation& sim, std::ostream& err) {
    std::ifstream in;
    if (!StateFile::open(path, in, err)) {
        return false;
    }
    if (!StateFile::read(
            path, in, [&sim](std::istream& s) { return sim.deserialize(s); }, err)) {
        return false;
    }
    return true;
}

bool StateExport::exportStates(const std::string& input, const std::string& outputDir,
                               std::ostream& err) {
    std::error_code error;
    // A path that does not exist is no directory either and is taken for a single file, so load is
    // what turns it down.
    const bool series = fs::is_directory(input, error);
    std::vector<std::string> paths;
    if (series) {
        int passedOver = 0;
        if (!listStates(input, paths, passedOver, err)) {
            return false;
        }
        if (paths.empty()) {
            err << "No saved states (*" << _STATE_EXTENSION << ") in '" << input << "'."
                << std::endl;
            return false;
        }
        if (passedOver > 0) {
            const bool one = passedOver == 1;
            err << "Passed over " << passedOver << (one ? " entry" : " entries") << " of '" << input
                << (one ? "' that is not a saved state (*" : "' that are not saved states (*")
                << _STATE_EXTENSION << ")." << std::endl;
        }
    } else {
        // A file named directly is taken whatever its extension; the filter applies to directories
        // only.
        paths.push_back(input);
    }

    // Every state is read before anything is written: a refused file leaves
    // no partial tables behind, and the series goes in the order of time.
    GrSimulation sim;
    // Holds just the step and the path of each state, not the models, so memory does not grow with
    // a whole tissue per file; the price is a second read later.
    std::vector<std::pair<int, std::string>> states;
    for (const std::string& path : paths) {
        if (!load(path, sim, err)) {
            return false;
        }
        states.emplace_back(sim.getTime(), path);
    }
    // Ties keep their order by name, so the message about two states of one step names them in
    // that order.
    std::stable_sort(states.begin(), states.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // After sorting, equal steps are neighbours, so comparing each state with the one before finds
    // any duplicate; a single state skips the loop.
    for (std::size_t i = 1; i < states.size(); i++) {
        if (states[i].first == states[i - 1].first) {
            err << "The saved states '" << states[i - 1].second << "' and '" << states[i].second
                << "' are both of time step " << states[i].first << "." << std::endl;
            return false;
        }
    }

    fs::create_directories(outputDir, error);
    // Creating a directory that already exists also returns false, so success is judged by whether
    // the directory is there now; error only supplies the reason.
    if (!fs::is_directory(outputDir)) {
        err << "Cannot create the output directory '" << outputDir << "'"
            << (error ? ": " + error.message() : std::string()) << "." << std::endl;
        return false;
    }
    const fs::path compartmentsPath = fs::path(outputDir) / _COMPARTMENTS_FILE;
    const fs::path agentsPath = fs::path(outputDir) / _AGENTS_FILE;
    std::ofstream compartments;
    std::ofstream agents;
    // Opening empties tables left by an earlier export, which is why it waits until the inputs
    // have been checked.
    if (!openTable(compartmentsPath, compartments, err) || !openTable(agentsPath, agents, err)) {
        return false;
    }
    writeCompartmentHeader(compartments, series);
    writeAgentHeader(agents, series);
    // The last state read is still in sim.
    std::string loaded = paths.back();
    for (const auto& [time, path] : states) {
        // Saves a read when the wanted state is already in sim, as with a single file. For a, b
        // and c in order of both name and time, c was read last, so all three are loaded again.
        if (path != loaded) {
            if (!load(path, sim, err)) {
                return false;
            }
            loaded = path;
        }
        writeCompartments(compartments, sim, series);
        writeAgents(agents, sim, series);
    }
    // The rows are only known to have been written once both tables close without error, so the
    // result rests on this.
    return closeTable(compartmentsPath, compartments, err) && closeTable(agentsPath, agents, err);
}
