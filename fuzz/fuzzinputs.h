#pragma once

#include <cstddef>
#include <cstdint>

// What the fuzz targets do with one input, shared with the test that replays
// every input that ever failed. Messages of refused inputs are swallowed.
namespace fuzzinputs {

// Loads the bundled default parameters once; the state target needs them.
void loadDefaultParameters();

// Reads the input as a saved state. If it is taken, runs the steps up to the
// next multiple of 6 (whose step draws for the agent order), with recruitment
// at the sources in each, stopping early like the runner when a total is no
// longer finite. Returns whether the state was taken.
bool readStateAndStep(const uint8_t* data, std::size_t size);

// Reads the input as a parameter file. Returns whether it was taken.
bool readParameters(const uint8_t* data, std::size_t size);

}  // namespace fuzzinputs
