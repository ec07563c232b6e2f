#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testtext.h"

// The headless runner as a user runs it: the real binary, its output, its
// files and its exit status.
namespace runnertest {

namespace fs = std::filesystem;

inline const std::string kParams = std::string(GR_TEST_DATA_DIR) + "/complete.xml";

struct Result {
    int status;
    std::string out;
    std::string err;
};

inline std::string readFile(const fs::path& path) {
    return testtext::readFile(path.string());
}

// A fresh, empty directory for one test. The temporary directory is shared
// with every other process that runs these tests at the same time (ctest -j,
// other build trees), so the name carries the process id.
inline fs::path freshDir(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) /
                         ("granuloma_run_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs a program with its output in files; env: what runs it, such as
// "env -u DISPLAY" or "NAME=value"; empty runs it directly.
inline Result runProgram(const std::string& program, const std::string& args,
                         const std::string& env = "") {
    const fs::path dir = fs::path(::testing::TempDir());
    // Tests run in parallel processes: one pair of files per process.
    const std::string id = std::to_string(::getpid());
    const fs::path out = dir / ("runner_stdout_" + id + ".txt");
    const fs::path err = dir / ("runner_stderr_" + id + ".txt");
    const std::string command = env + " " + program + " " + args + " > " + out.string() + " 2> " +
                                err.string() + " < /dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
}

// The headless runner.
inline Result runRunner(const std::string& args, const std::string& env = "") {
    return runProgram(GR_RUNNER, args, env);
}

// A command line's options as the runner takes or refuses them.
struct OptionCase {
    const char* name;
    std::string options;
    int status;
    std::string err;  // exactly; "*" for any text of the option library
};

// Runs every case after the given start of a command line; a refused one
// ends the start-up: no run, no summary.
inline void expectOptionCases(const std::string& start, const std::vector<OptionCase>& cases) {
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runRunner(start + " " + c.options);
        EXPECT_EQ(r.status, c.status);
        if (c.err == "*") {
            EXPECT_FALSE(r.err.empty());
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(r.out.find("Stopped:") != std::string::npos, c.status == 0) << r.out;
    }
}

}  // namespace runnertest
