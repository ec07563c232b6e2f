// granuloma-run: the model without windows, for batches on machines without a
// display. Same options, checks and files as the desktop program's scripting
// mode.
#include <unistd.h>

#include <QCoreApplication>
#include <iostream>

#include "run/batchrunner.h"
#include "run/commandline.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CommandLine line(CommandLine::PROGRAM_HEADLESS);
    const int status = line.parse(argc, argv, std::cout, std::cerr);
    if (status >= 0) {
        return status;
    }
    BatchRunner runner(line);
    return runner.run(std::cout, std::cerr, isatty(STDERR_FILENO));
}
