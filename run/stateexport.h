#pragma once

#include <iosfwd>
#include <string>

class GrSimulation;

// Tidy tables of saved states for R and pandas: compartments.csv with one row
// per compartment and agents.csv with one row per agent. Column names carry
// their units (tnf_molecules, x_um); positions are the centres of the
// compartments, x from the column and y from the row; reals are written at
// full precision (Serialization::writeReal), flags as true or false, and a
// flag that an agent kind does not have as an empty field. A series of states
// puts a leading "time" column, the time step as in the statistics file,
// before every row.
//
// The states are read by the model's own reader, and the parameter file
// loaded into Params must be the one they were saved with: caseation and the
// CCL5 and CXCL9 readings depend on it.
class StateExport {
public:
    // Writes the tables of the state file input, or of every state file
    // (name ending in .state) of the directory input in the order of their
    // time steps, into outputDir (made if missing). A state that the reader
    // refuses, two states of the same time step, a directory without states
    // and a file that cannot be written end the export with one line on err
    // (the reader's own lines before it on standard error); returns whether it
    // succeeded. Other files of the directory (the statistics file and
    // pictures of the run) are passed over with one line on err.
    static bool exportStates(const std::string& input, const std::string& outputDir,
                             std::ostream& err);

    // The header line of each table, with or without the time column.
    static void writeCompartmentHeader(std::ostream& out, bool withTime);
    static void writeAgentHeader(std::ostream& out, bool withTime);
    // The rows of one state: compartments row by row, agents in the order of
    // the state file (macrophages, microglial cells, Tgam, Tcyt, Treg).
    static void writeCompartments(std::ostream& out, const GrSimulation& sim, bool withTime);
    static void writeAgents(std::ostream& out, const GrSimulation& sim, bool withTime);

    // Reads a saved state into sim. A file that cannot be opened or that the
    // reader refuses is reported on err in one line.
    static bool load(const std::string& path, GrSimulation& sim, std::ostream& err);

    static const char* const _COMPARTMENTS_FILE;
    static const char* const _AGENTS_FILE;
    static const char* const _STATE_EXTENSION;
};
