#include "fuzz/fuzzinputs.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "model/grsimulation.h"
#include "model/rand.h"
#include "model/recruitmentprob.h"
#include "params/params.h"

namespace fuzzinputs {

namespace {

// A stream buffer that drops everything: the refusal messages of millions of
// inputs would only slow the fuzzer down.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

class QuietErrors {
public:
    QuietErrors() : _saved(std::cerr.rdbuf(&_null)) {}
    ~QuietErrors() { std::cerr.rdbuf(_saved); }

private:
    NullBuffer _null;
    std::streambuf* _saved;
};

bool finite(const GrStat& stats) {
    return std::isfinite(stats.getTotTNF()) && std::isfinite(stats.getTotCCL2()) &&
           std::isfinite(stats.getTotExtMtb()) && std::isfinite(stats.getTotIntMtb());
}

}  // namespace

void loadDefaultParameters() {
    static const bool loaded = Params::getInstance()->load(GR_DATA_DIR "/default.xml");
    if (!loaded) {
        std::abort();
    }
}

bool readStateAndStep(const uint8_t* data, std::size_t size) {
    loadDefaultParameters();
    QuietErrors quiet;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    RecruitmentProb recruitment;
    GrSimulation sim;
    sim.setRecruitment(&recruitment);
    if (!sim.deserialize(in)) {
        return false;
    }
    // The two implicit methods end the process with status 1 at their first
    // step, as they should; there is nothing to step then.
    const DiffusionMethod method = sim.getDiffusionMethod();
    if (method == DIFF_SOR_CORRECT || method == DIFF_SOR_WRONG) {
        return true;
    }
    const int last = (sim.getTime() / 6 + 1) * 6;
    while (sim.getTime() < last && finite(sim.getStats())) {
        sim.solve();
    }
    return true;
}

bool readParameters(const uint8_t* data, std::size_t size) {
    QuietErrors quiet;
    // The reader takes a file name; a memory file gives one without touching
    // the disk.
    const int fd = memfd_create("params", 0);
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const bool loaded = Params::getInstance()->load(path.c_str());
    close(fd);
    return loaded;
}

}  // namespace fuzzinputs
