// granuloma-export: tidy CSV tables of a saved state, or of every state a run
// wrote into a directory, for R and pandas. The parameter file must be the one
// the states were saved with, with the same --set overrides (the reader checks
// caseation against it, and the CCL5 and CXCL9 readings depend on it).
#include <boost/program_options.hpp>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "params/params.h"
#include "run/commandline.h"
#include "run/stateexport.h"

namespace po = boost::program_options;

namespace {

void printUsage(std::ostream& out, const po::options_description& options) {
    out << "Usage: granuloma-export PARAMETER_FILE STATE_FILE|STATE_DIRECTORY --out DIRECTORY\n"
           "Writes DIRECTORY/compartments.csv (one row per compartment) and\n"
           "DIRECTORY/agents.csv (one row per agent) of a saved state; for a directory of\n"
           "states (those a run writes with --state-interval), one pair of tables for all\n"
           "of them, ordered by time, with a leading column 'time' (the time step).\n"
        << options;
}

}  // namespace

int main(int argc, char** argv) {
    po::options_description options("Allowed options");
    options.add_options()("help,h", "print this usage")(
        "out,o", po::value<std::string>(), "directory for the tables, made if missing")(
        "set", po::value<std::vector<std::string>>(),
        "override a parameter of the parameter file as the run did: GROUP.attribute=VALUE "
        "(repeatable)");
    po::options_description hidden;
    hidden.add_options()("params", po::value<std::string>())("input", po::value<std::string>());
    po::options_description all;
    all.add(options).add(hidden);
    po::positional_options_description positional;
    positional.add("params", 1).add("input", 1);

    po::variables_map vm;
    try {
        po::store(po::command_line_parser(argc, argv).options(all).positional(positional).run(),
                  vm);
        po::notify(vm);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    if (vm.count("help")) {
        printUsage(std::cout, options);
        return 0;
    }
    if (!vm.count("params") || !vm.count("input")) {
        std::cerr << "A parameter file and a state file or directory are needed "
                     "(granuloma-export --help)."
                  << std::endl;
        return 1;
    }
    if (!vm.count("out")) {
        std::cerr << "The output directory is missing: --out DIRECTORY." << std::endl;
        return 1;
    }
    const std::vector<std::string> sets =
        vm.count("set") ? vm["set"].as<std::vector<std::string>>() : std::vector<std::string>();
    if (!Params::getInstance()->load(vm["params"].as<std::string>().c_str()) ||
        !CommandLine::applySets(sets, std::cerr)) {
        return 1;
    }
    const bool exported = StateExport::exportStates(vm["input"].as<std::string>(),
                                                    vm["out"].as<std::string>(), std::cerr);
    return exported ? 0 : 1;
}
