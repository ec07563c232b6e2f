#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <iosfwd>

class CommandLine;
class Simulation;

// The headless batch runner: runs the model as the scripting mode does, but
// without windows. Every step is seen, so periodic output is never missed.
// Progress goes to standard error while it runs on a terminal; a summary of
// the end goes to standard output.
class BatchRunner {
public:
    explicit BatchRunner(const CommandLine& commandLine) : _commandLine(commandLine) {}

    // The picture of the current step with a caption (empty: none).
    using TakePicture = std::function<QImage(const QString& caption)>;

    // Pictures of the run (png-interval) and its movie: the runner steps the
    // given simulation, the one the pictures are drawn from, and asks for a
    // picture whenever one is due. Without this the runner makes its own
    // simulation and writes no pictures and no movie.
    void setPictures(Simulation* pSimulation, TakePicture takePicture) {
        _pSimulation = pSimulation;
        _takePicture = std::move(takePicture);
    }

    // Returns the exit status.
    int run(std::ostream& out, std::ostream& err, bool showProgress);

private:
    const CommandLine& _commandLine;
    Simulation* _pSimulation = nullptr;
    TakePicture _takePicture;
};
