// libFuzzer target: the parameter-file reader.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinputs::readParameters(data, size);
    return 0;
}
