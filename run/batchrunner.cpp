#include "run/batchrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/rand.h"
#include "model/recruitmentprob.h"
#include "params/params.h"
#include "run/commandline.h"
#include "run/moviewriter.h"
#include "run/outputschedule.h"
#include "run/simulation.h"
#include "run/snapshot.h"
#include "run/statefile.h"
#include "run/stopsignals.h"
#include "run/summaryfile.h"

namespace {

const char* outcomeLabel(GrOutcome outcome) {
    const std::string& label = GrStat::getOutcomeText(outcome);
    return label.empty() ? "-" : label.c_str();
}

// The files a run wrote, for its summary: a user repeats or plots a run by
// these names.
struct WrittenFiles {
    QString csv;
    QStringList states;
    const MovieWriter* pMovie = nullptr;  // a complete movie
};

// A path as the file system names it: the bytes the user gave.
std::string pathText(const QString& path) {
    return QFile::encodeName(QDir::cleanPath(path)).toStdString();
}

// The movie by its length, so that a user sees what was made.
void printMovie(std::ostream& out, const MovieWriter& movie) {
    out << "Movie: " << movie.path() << " (" << movie.frames() << " frames, " << std::fixed
        << std::setprecision(2) << movie.seconds() << " s at " << std::defaultfloat << movie.fps()
        << " frames per second)\n";
}

void printFiles(std::ostream& out, const WrittenFiles& files) {
    if (!files.csv.isEmpty()) {
        out << "Statistics file: " << pathText(files.csv) << "\n";
    }
    const qsizetype n = files.states.size();
    if (n > 0) {
        // A short run may save a state at every step: name a few, count the
        // rest.
        const qsizetype shown = 5;
        out << "State files (" << n << "):";
        for (qsizetype i = 0; i < n; i++) {
            if (n > shown && i == shown - 1) {
                out << " ... " << pathText(files.states.last());
                break;
            }
            out << " " << pathText(files.states[i]);
        }
        out << "\n";
    }
    if (files.pMovie) {
        printMovie(out, *files.pMovie);
    }
}

// Each intervention with its day; those after the first `applied` ones were
// never reached.
void printInterventions(std::ostream& out, const CommandLine& line, std::size_t applied) {
    for (std::size_t i = 0; i < line._interventions.size(); i++) {
        const CommandLine::Intervention& intervention = line._interventions[i];
        out << "Intervention from day " << intervention._day << " (after step "
            << intervention._step << "): " << intervention._assignment
            << (i < applied ? "" : " (not reached)") << "\n";
    }
}

void printSummary(std::ostream& out, const Simulation& sim, const char* reason,
                  const char* seedOrigin, const WrittenFiles& files) {
    const GrStat& s = sim.getStats();
    out << "Stopped: " << reason << "\n"
        << "Final step: " << sim.getTime() << " ("
        << Snapshot::timeText(sim.getTime()).toStdString() << ")\n"
        << "Seed: " << g_Rand.getSeed() << " (" << seedOrigin << ")\n"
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
        << "\nOutcome (2): " << outcomeLabel(s.getOutcome(1)) << "\n";
    printFiles(out, files);
    out << std::flush;
}

// How long the steps and the files of this run took, so that runs on
// different machines or builds can be compared.
void printTiming(std::ostream& out, int steps, double seconds) {
    out << "Wall time: " << std::fixed << std::setprecision(2) << seconds << " s, "
        << std::setprecision(0) << (seconds > 0 ? steps / seconds : 0.0) << " steps per second ("
        << steps << " steps)" << std::defaultfloat << std::endl;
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
    std::unique_ptr<Simulation> pOwnSimulation;
    if (!_pSimulation) {
        // Nothing shows the tissue of a run without pictures: its steps
        // copy only the time and the statistics.
        pOwnSimulation = std::make_unique<Simulation>();
        pOwnSimulation->setCopiesTissue(false);
    }
    Simulation& sim = _pSimulation ? *_pSimulation : *pOwnSimulation;
    RecruitmentProb recruitment;
    GrSimulation& model = sim.getSimulation();
    model.setRecruitment(&recruitment);
    model.setDiffusionMethod(static_cast<DiffusionMethod>(line._diffusion));
    model.setPlainSubSteps(line._plainSubSteps);
    sim.setTimeLimit(line._timeSteps);
    sim.setMtbClearance(!line._pastClearance);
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
        if (!StateFile::read(
                line._statePath, in, [&sim](std::istream& s) { return sim.loadState(s); }, err)) {
            return 1;
        }
    }

    // Opened before the run, so that a summary that cannot be written ends the
    // run at once instead of after its days.
    SummaryFile summary;
    if (!line._summaryFile.empty() && !summary.open(line._summaryFile)) {
        err << "Failed to open/create file '" << line._summaryFile << "' for writing." << std::endl;
        return 1;
    }

    std::unique_ptr<Snapshot> pSnapshot;
    WrittenFiles files;
    if (line._outputGiven) {
        // The directory as the user gave it, in the file system's encoding.
        const QString dir = QFile::decodeName(line._outputDir.c_str()) + QDir::separator();
        // The statistics file is "seed<seed>.csv" in the output directory.
        if (line._csvInterval != 0) {
            files.csv = dir + "seed" + QString::number(g_Rand.getSeed()) + ".csv";
        }
        pSnapshot = std::make_unique<Snapshot>(dir, files.csv, [&err](const QString& message) {
            err << QFile::encodeName(message).constData() << std::endl;
        });
        // A run whose table cannot be written has no result: say so now, not
        // after its days.
        if (pSnapshot->csvFailed()) {
            return 1;
        }
    }
    // What is due when; the end of a run may fall on a periodic step, and a
    // table must not repeat a time.
    OutputSchedule schedule;
    if (pSnapshot) {
        schedule.setPeriod(OutputSchedule::ROW, line._csvInterval);
        schedule.setPeriod(OutputSchedule::STATE, line._stateInterval);
        schedule.setPeriod(OutputSchedule::PICTURE, _takePicture ? line._pngInterval : 0);
    }

    // The movie: a frame of the step the run starts from, one every interval
    // and one of the last step. ffmpeg encodes it while the run goes on; a
    // Ctrl+C or a SIGTERM then ends the run between two steps, once the movie
    // of the frames so far is complete. A movie that fails on the way is
    // reported once; the run goes on and ends with status 1.
    std::unique_ptr<MovieWriter> pMovie;
    std::unique_ptr<StopSignals> pStopSignals;
    if (!line._movieFile.empty() && _takePicture) {
        pMovie =
            std::make_unique<MovieWriter>(line._movieFile, line._width, line._height, line._fps);
        std::string error;
        if (!pMovie->start(&error)) {
            err << "The movie '" << line._movieFile << "' cannot be made: " << error << std::endl;
            return 1;
        }
        pStopSignals = std::make_unique<StopSignals>();
    }
    schedule.setPeriod(OutputSchedule::FRAME, pMovie ? line._movieInterval : 0);
    bool movieFailed = false;
    auto reportMovieFailure = [&] {
        std::string error;
        pMovie->finish(&error);
        err << "The movie '" << line._movieFile << "' could not be written: " << error << "."
            << std::endl;
        movieFailed = true;
        schedule.markLost(OutputSchedule::FRAME);
    };
    // The files due at a step, in the order the run writes them; `atEnd`
    // adds those of the last (or first) step that the periods do not reach.
    auto writeDue = [&](int time, bool atEnd) {
        auto due = [&](OutputSchedule::Output output) {
            const bool result =
                atEnd ? schedule.isDueAtEnd(output, time) : schedule.isDue(output, time);
            if (result) {
                schedule.markWritten(output, time);
            }
            return result;
        };
        if (due(OutputSchedule::FRAME) && !movieFailed &&
            !pMovie->addFrame(_takePicture(MovieWriter::dayText(time)))) {
            reportMovieFailure();
        }
        if (due(OutputSchedule::PICTURE) &&
            !pSnapshot->takePicture(time, _takePicture(QString()), QString())) {
            schedule.markLost(OutputSchedule::PICTURE);
        }
        if (due(OutputSchedule::ROW) && !pSnapshot->takeSnapshot(time, sim.getStats())) {
            schedule.markLost(OutputSchedule::ROW);
        }
        if (due(OutputSchedule::STATE)) {
            if (pSnapshot->takeStateSnapshot(time, sim)) {
                files.states << pSnapshot->stateFilePath(time);
            } else {
                schedule.markLost(OutputSchedule::STATE);
            }
        }
    };
    // The movie starts with a frame of the step the run starts from.
    if (pMovie) {
        if (!movieFailed && !pMovie->addFrame(_takePicture(MovieWriter::dayText(sim.getTime())))) {
            reportMovieFailure();
        }
        schedule.markWritten(OutputSchedule::FRAME, sim.getTime());
    }

    // Interventions due at the step the run starts from hold from its first
    // step, the others from the step after theirs.
    sim.setInterventions(line.interventionSchedule());
    if (!sim.intervene(err)) {
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 lastProgress = 0;
    const int first = sim.getTime();

    sim.lock();
    bool stopNow = sim.stopCondition();
    sim.unlock();
    bool interrupted = false;
    while (!stopNow) {
        stopNow = sim.step();
        if (!sim.getFault().empty()) {
            break;
        }
        const int time = sim.getTime();
        writeDue(time, false);
        if (!stopNow && !sim.intervene(err)) {
            return 1;
        }
        if (showProgress && clock.elapsed() - lastProgress >= 500) {
            lastProgress = clock.elapsed();
            printProgress(err, time, first, line._timeSteps, lastProgress / 1000.0);
        }
        if (pStopSignals && StopSignals::received() != 0) {
            interrupted = true;
            break;
        }
    }
    if (interrupted) {
        // The run ends as the signal would have ended it, with its files so
        // far and no summary, but with a movie that plays.
        if (showProgress) {
            err << std::endl;
        }
        const int time = sim.getTime();
        err << "Interrupted at step " << time << " (" << Snapshot::timeText(time).toStdString()
            << ")";
        std::string error;
        if (!movieFailed && pMovie->finish(&error)) {
            err << ": the movie '" << line._movieFile << "' holds its " << pMovie->frames()
                << " frames so far." << std::endl;
        } else {
            err << "." << std::endl;
        }
        pStopSignals->endBySignal();
        return 1;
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
    writeDue(sim.getTime(), true);
    if (pMovie) {
        if (!movieFailed && !pMovie->finish(nullptr)) {
            reportMovieFailure();
        }
        if (!movieFailed) {
            files.pMovie = pMovie.get();
        }
    }

    sim.lock();
    const bool limitReached = (line._timeSteps >= 0 && sim.getTime() >= line._timeSteps) ||
                              sim.getTime() >= Params::_MAX_TIME;
    sim.unlock();
    const char* reason = limitReached ? "time limit reached" : "bacteria cleared";
    const char* seedOrigin = !line._statePath.empty() ? "from the saved state"
                             : line._seedGiven        ? "given"
                                                      : "from the clock";
    // The summary names only files that are there.
    const bool csvLost = pSnapshot && pSnapshot->csvFailed();
    if (csvLost) {
        files.csv.clear();
    }
    printSummary(out, sim, reason, seedOrigin, files);
    printInterventions(out, line, sim.getInterventions().applied());
    if (line._pastClearance && sim.getClearedAt() >= 0) {
        const int cleared = sim.getClearedAt();
        out << "Bacteria cleared at step " << cleared << " ("
            << Snapshot::timeText(cleared).toStdString()
            << "); the run went on to its time limit (--past-clearance)\n";
    }
    if (schedule.anyLost()) {
        out << "Not written: " << schedule.lostText()
            << " (the messages on standard error name them)\n";
    }
    printTiming(out, sim.getTime() - first, clock.nsecsElapsed() / 1e9);
    // A sweep counts a run as done by its exit status, so a lost row must fail.
    // The row's overrides are the --set ones, then the interventions as given.
    std::vector<std::string> overrides = line._sets;
    for (const CommandLine::Intervention& intervention : line._interventions) {
        overrides.push_back(intervention.text());
    }
    if (!line._summaryFile.empty() &&
        !summary.append(SummaryFile::row(line._inputFile, overrides, g_Rand.getSeed(), reason,
                                         sim.getTime(), sim.getStats()))) {
        err << "Failed to append the summary to '" << line._summaryFile << "'." << std::endl;
        return 1;
    }
    // A sweep must not take a run with a lost table, picture or state for a
    // finished one, nor a user a run whose movie was lost.
    return csvLost || schedule.anyLost() ? 1 : 0;
}
