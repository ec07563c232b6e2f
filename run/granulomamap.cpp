// granuloma-map: prints a saved state as text, one character per compartment,
// to show where the agents stand. The parameter file must be the one the state
// was saved with (caseation depends on it).
#include <fstream>
#include <iostream>

#include "model/grsimulation.h"
#include "params/modelconstants.h"
#include "params/params.h"
#include "run/gridmap.h"
#include "run/statefile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: granuloma-map PARAMETER_FILE STATE_FILE" << std::endl;
        return 1;
    }
    if (!Params::getInstance()->load(argv[1])) {
        return 1;
    }
    std::ifstream in;
    if (!StateFile::open(argv[2], in, std::cerr)) {
        return 1;
    }
    GrSimulation sim;
    if (!StateFile::read(
            argv[2], in, [&sim](std::istream& s) { return sim.deserialize(s); }, std::cerr)) {
        return 1;
    }
    std::cout << "Step " << sim.getTime() << " (day "
              << sim.getTime() / ModelConstants::kStepsPerDay << ")\n";
    GridMap::print(sim.getGrid(), std::cout);
    return 0;
}
