#include "run/batchrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>

#include "model/rand.h"
#include "model/recruitmentprob.h"
#include "params/params.h"
#include "run/commandline.h"
#include "run/simulation.h"
#include "run/snapshot.h"
#include "run/statefile.h"

namespace {

const char* outcomeLabel(GrOutcome outcome) {
    const std::string& label = GrStat::getOutcomeText(outcome);
    return label.empty() ? "-" : label.c_str();
}

void printSummary(std::ostream& out, const Simulation& sim, const char* reason) {
    const GrStat& s = sim.getStats();
    out << "Stopped: " << reason << "\n"
        << "Final step: " << sim.getTime() << " ("
        << Snapshot::timeText(sim.getTime()).toStdString() << ")\n"
        << "Bacteria: " << s.getTotExtMtb() << " extracellular, " << s.getTotIntMtb()
        << " intracellular\n"
        << "Macrophages: " << s.getNrMac() << " (resting " << s.getNrMacResting() << ", infected "
        << s.getNrMacInfected() << ", chronically infected " << s.getNrMacCInfected() << ", active "
        << s.getNrMacActive() << ")\n"
        << "Microglia: " << s.getNrMg() << " (ramified " << s.getNrMgRamified() << ", resting "
        << s.getNrMgResting() << ", infected " << s.getNrMgInfected() << ", chronically infected "
        << s.getNrMgCInfected() << ", active " << s.getNrMgActive() << ")\n"
        << "T cells: Tgam " << s.getNrTgam() << " (active " << s.getNrTgamActive()
        << ", down-regulated " << s.getNrTgamDownRegulated() << "), Tcyt " << s.getNrTcyt()
        << " (active " << s.getNrTcytActive() << ", down-regulated " << s.getNrTcytDownRegulated()
        << "), Treg " << s.getNrTreg() << "\n"
        << "Granuloma area: " << s.getArea() << " compartments, caseated " << s.getNrCaseated()
        << "\n"
        << "Outcome (1): " << outcomeLabel(s.getOutcome(0))
        << "\nOutcome (2): " << outcomeLabel(s.getOutcome(1)) << std::endl;
}

// One line of progress, rewritten in place.
void printProgress(std::ostream& err, int time, int first, int limit, double seconds) {
    const double rate = seconds > 0 ? (time - first) / seconds : 0.0;
    err << "\rstep " << time << " (" << Snapshot::timeText(time).toStdString() << ")  "
        << std::fixed << std::setprecision(0) << rate << " steps/s";
    if (limit >= 0 && rate > 0) {
        err << "  " << std::setprecision(0) << (limit - time) / rate << " s left";
    }
    err << "   " << std::defaultfloat << std::flush;
}

}  // namespace

int BatchRunner::run(std::ostream& out, std::ostream& err, bool showProgress) {
    const CommandLine& line = _commandLine;

    if (line._timeSteps > Params::_MAX_TIME) {
        err << "The number of time steps, " << line._timeSteps << ", is above " << Params::_MAX_TIME
            << ", the last step a run can reach." << std::endl;
        return 1;
    }

    // The model comes into being with the parameters loaded and the seed set.
    Simulation sim;
    RecruitmentProb recruitment;
    GrSimulation& model = sim.getSimulation();
    model.setRecruitment(&recruitment);
    model.setDiffusionMethod(static_cast<DiffusionMethod>(line._diffusion));
    sim.setTimeLimit(line._timeSteps);
    for (int i = 0; i < 2; i++) {
        const CommandLine::OutcomeTest& test = line._outcomeTest[i];
        model.setOutcomeMethod(i, test._method, 0.05, test._testPeriod, test._samplePeriod);
    }

    if (!line._statePath.empty()) {
        if (line._seedGiven) {
            err << "Loading a saved state, seed " << line._seed << " ignored." << std::endl;
        }
        std::ifstream in;
        if (!StateFile::open(line._statePath, in, err)) {
            return 1;
        }
        if (!sim.loadState(in)) {
            err << "The saved state '" << line._statePath << "' could not be loaded." << std::endl;
            return 1;
        }
    }

    std::unique_ptr<Snapshot> pSnapshot;
    if (line._outputGiven) {
        const QString dir = QString::fromStdString(line._outputDir) + QDir::separator();
        // The statistics file is "seed<seed>.csv" in the output directory.
        const QString csv = line._csvInterval != 0 ? dir + QDir::separator() + "seed" +
                                                         QString::number(g_Rand.getSeed()) + ".csv"
                                                   : QString();
        pSnapshot = std::make_unique<Snapshot>(dir, csv);
    }
    const int csvPeriod = std::max(0, line._csvInterval);
    const int statePeriod = std::max(0, line._stateInterval);

    QElapsedTimer clock;
    clock.start();
    qint64 lastProgress = 0;
    const int first = sim.getTime();

    sim.lock();
    bool stopNow = sim.stopCondition();
    sim.unlock();
    while (!stopNow) {
        stopNow = sim.step();
        if (!sim.getFault().empty()) {
            break;
        }
        const int time = sim.getTime();
        if (pSnapshot) {
            if (isTimeForAction(csvPeriod, time)) {
                pSnapshot->takeSnapshot(time, sim.getStats());
            }
            if (isTimeForAction(statePeriod, time)) {
                pSnapshot->takeStateSnapshot(time, sim);
            }
        }
        if (showProgress && clock.elapsed() - lastProgress >= 500) {
            lastProgress = clock.elapsed();
            printProgress(err, time, first, line._timeSteps, lastProgress / 1000.0);
        }
    }
    if (!sim.getFault().empty()) {
        // A model that computed NaN or an infinity has no results to write.
        if (showProgress) {
            err << std::endl;
        }
        err << sim.getFault() << std::endl;
        return 1;
    }
    sim.finish();
    if (showProgress) {
        printProgress(err, sim.getTime(), first, line._timeSteps, clock.elapsed() / 1000.0);
        err << std::endl;
    }

    // The final files of the run, besides the periodic ones.
    if (pSnapshot) {
        const int time = sim.getTime();
        if (line._csvInterval != 0) {
            pSnapshot->takeSnapshot(time, sim.getStats());
        }
        if (line._stateInterval != 0) {
            pSnapshot->takeStateSnapshot(time, sim);
        }
    }

    sim.lock();
    const bool limitReached = (line._timeSteps >= 0 && sim.getTime() >= line._timeSteps) ||
                              sim.getTime() >= Params::_MAX_TIME;
    sim.unlock();
    printSummary(out, sim, limitReached ? "time limit reached" : "bacteria cleared");
    return 0;
}
