#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

// Every window test program runs in an X server of its own: a private Xvfb,
// started here before the first test and ended with the program. No other
// program takes its keyboard focus, and no other program can end its server
// while it runs. The windows of a developer's desktop (DISPLAY) are left
// alone. No test is skipped for want of a display: when the server does not
// start, the program fails and says why.
namespace {

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay() { stop(); }

    // Starts Xvfb on the first free display number and waits until it accepts
    // clients; then DISPLAY names it. False, with the reason on standard
    // error, when it does not answer within 20 s.
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) {
            std::cerr << "Cannot start Xvfb: pipe: " << std::strerror(errno) << "\n";
            return false;
        }
        const std::string displayFd = std::to_string(fds[1]);
        _pid = fork();
        if (_pid < 0) {
            std::cerr << "Cannot start Xvfb: fork: " << std::strerror(errno) << "\n";
            return false;
        }
        if (_pid == 0) {
            // The server goes with the test program, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            setsid();
            // The server's notes (the display numbers it found taken) are
            // not the tests' output; a failure to start it is.
            const int err = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                if (null > STDERR_FILENO) {
                    close(null);
                }
            }
            execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1600x1200x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            const int failure = errno;
            if (err >= 0) {
                dup2(err, STDERR_FILENO);
            }
            std::cerr << "Cannot start Xvfb: " << std::strerror(failure)
                      << " (the window tests need the package xvfb)\n";
            _exit(127);
        }
        close(fds[1]);
        // -displayfd: the server writes its display number once it accepts
        // connections.
        std::string number;
        pollfd in{fds[0], POLLIN, 0};
        char buffer[32];
        while (number.find('\n') == std::string::npos && poll(&in, 1, 20000) > 0) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            number.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        const std::size_t end = number.find('\n');
        if (end == std::string::npos || end == 0) {
            std::cerr << "Xvfb did not start.\n";
            stop();
            return false;
        }
        std::string name(":");
        name.append(number, 0, end);
        setenv("DISPLAY", name.c_str(), 1);
        return true;
    }

private:
    void stop() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
            _pid = -1;
        }
    }

    pid_t _pid = -1;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery after the build) opens no window.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    PrivateDisplay display;
    if (!display.start()) {
        return 1;
    }
    // Real windows on X, never the offscreen platform; Qt's own file dialogs,
    // which the tests can fill in.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
