// granuloma-run: the model without windows, for batches on machines without a
// display. Same options, checks and files as the desktop program's scripting
// mode. Pictures (png-interval) and the frames of a movie are drawn
// off-screen through EGL, so no X server is needed.
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <iostream>
#include <memory>

#include "run/batchrunner.h"
#include "run/commandline.h"
#include "vis/offscreenview.h"
#include "vis/scalardatasetcatalog.h"

namespace {

// Qt Gui's start-up looks for a sandbox's marker in the runtime directory and
// warns when XDG_RUNTIME_DIR is unset, as it is in most batch jobs; the
// runner has no use for that directory. Other messages pass as Qt writes them.
void startupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) {
        std::cerr << qFormatLogMessage(type, context, message).toLocal8Bit().constData()
                  << std::endl;
    }
}

// The application object: Qt Core's, or with a movie Qt Gui's, whose fonts
// write the simulated day on the frames. The runner opens no window, so Qt
// Gui runs on Qt's off-screen platform, which needs no display.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, bool withFonts) {
    if (!withFonts) {
        return std::make_unique<QCoreApplication>(argc, argv);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QtMessageHandler previous = qInstallMessageHandler(startupMessage);
    auto pApplication = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(previous);
    return pApplication;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line(CommandLine::PROGRAM_HEADLESS);
    line.setDataSets(ScalarDatasetCatalog::indexOf, ScalarDatasetCatalog::listing());
    const int status = line.parse(argc, argv, std::cout, std::cerr);
    if (status >= 0) {
        return status;
    }
    const std::unique_ptr<QCoreApplication> pApplication =
        makeApplication(argc, argv, !line._movieFile.empty());
    BatchRunner runner(line);
    // The view is made only when pictures or a movie are written; its
    // composition then owns the simulation that the runner steps.
    std::unique_ptr<OffscreenView> pView;
    if ((line._outputGiven && line._pngInterval > 0) || !line._movieFile.empty()) {
        // The border of the desktop program's view, on the same data set.
        const char* border = line._dataSetGiven ? ScalarDatasetCatalog::kNames[line._dataSetIndex]
                                                : ScalarDatasetCatalog::kDefaultBorder;
        pView = std::make_unique<OffscreenView>(line._width, line._height, border);
        if (!pView->isValid()) {
            std::cerr << "Pictures cannot be drawn: " << pView->errorString().toStdString()
                      << std::endl;
            return 1;
        }
        runner.setPictures(&pView->simulation(),
                           [&pView](const QString& caption) { return pView->picture(caption); });
    }
    return runner.run(std::cout, std::cerr, isatty(STDERR_FILENO));
}
