// libFuzzer target: the saved-state reader, then a few steps of the model.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinputs::readStateAndStep(data, size);
    return 0;
}
