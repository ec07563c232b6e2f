// granuloma-run: the model without windows, for batches on machines without a
// display. Same options, checks and files as the desktop program's scripting
// mode. Pictures (png-interval) are drawn off-screen through EGL, so no X
// server is needed.
#include <unistd.h>

#include <QCoreApplication>
#include <iostream>
#include <memory>

#include "run/batchrunner.h"
#include "run/commandline.h"
#include "vis/offscreenview.h"
#include "vis/scalardatasetcatalog.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CommandLine line(CommandLine::PROGRAM_HEADLESS);
    line.setDataSets(ScalarDatasetCatalog::indexOf, ScalarDatasetCatalog::listing());
    const int status = line.parse(argc, argv, std::cout, std::cerr);
    if (status >= 0) {
        return status;
    }
    BatchRunner runner(line);
    // The view is made only when pictures are written; its composition then
    // owns the simulation that the runner steps.
    std::unique_ptr<OffscreenView> pView;
    if (line._outputGiven && line._pngInterval > 0) {
        // The border of the desktop program's view, on the same data set.
        const char* border = line._dataSetGiven ? ScalarDatasetCatalog::kNames[line._dataSetIndex]
                                                : ScalarDatasetCatalog::kDefaultBorder;
        pView = std::make_unique<OffscreenView>(line._width, line._height, border);
        if (!pView->isValid()) {
            std::cerr << "Pictures cannot be drawn: " << pView->errorString().toStdString()
                      << std::endl;
            return 1;
        }
        runner.setPictures(&pView->simulation(), [&pView] { return pView->picture(); });
    }
    return runner.run(std::cout, std::cerr, isatty(STDERR_FILENO));
}
