#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

// The window tests run in a real X server: the one named by DISPLAY, else the
// Xvfb that ctest's fixture "xvfb" started and whose display it wrote to
// the folder GR_XVFB_DIR (compiled in), in its file "display". No test is skipped for want of a display: without one
// the program fails.
namespace {

bool useTestDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        return true;
    }
    const char* dir = GR_XVFB_DIR;
    std::string name;
    if (dir) {
        std::ifstream(std::string(dir) + "/display") >> name;
    }
    if (name.empty()) {
        std::cerr << "No X display: set DISPLAY, or run the window tests through ctest, whose "
                     "fixture starts Xvfb.\n";
        return false;
    }
    setenv("DISPLAY", name.c_str(), 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery after the build) opens no window.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (!useTestDisplay()) {
        return 1;
    }
    // Real windows on X, never the offscreen platform; Qt's own file dialogs,
    // which the tests can fill in.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
