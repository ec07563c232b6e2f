#include "model/rand.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "model/serialization.h"

Rand g_Rand(1);

const std::string Rand::_ClassName = "Rand";

namespace {

constexpr uint32_t kDefaultIntSeed = 4357;
constexpr uint32_t kDefaultRealSeed = 19780503;
constexpr std::size_t kTwisterWords = 624;
constexpr std::size_t kLaggedValues = 24;
// The real engine keeps 48-bit fractions; the record stores them times 2^48.
constexpr double kModulus = 281474976710656.0;

}  // namespace

Rand::Rand(uint32_t seed) : _seed(0), _realDistribution(0.0, 1.0) {
    setSeed(seed);
}

void Rand::setSeed(uint32_t seed) {
    _seed = seed;
    _intEngine.seed(seed == 0 ? kDefaultIntSeed : seed);
    _realEngine.seed(seed == 0 ? kDefaultRealSeed : seed);
}

void Rand::serialize(std::ostream& out) const {
    Serialization::writeHeader(out, _ClassName);
    out << _seed << '\n';

    // The twister's words, oldest first, each followed by one space.
    std::ostringstream words;
    words << _intEngine;
    std::istringstream wordStream(words.str());
    uint32_t word;
    while (wordStream >> word) {
        out << word << ' ';
    }
    out << '\n';

    // The lagged values and the carry, scaled by 2^48, in fixed notation.
    const std::ios_base::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision(6);
    out << _realEngine << '\n';
    out.flags(flags);
    out.precision(precision);

    Serialization::writeFooter(out, _ClassName);
}

bool Rand::deserialize(std::istream& in) {
    if (!Serialization::readHeader(in, _ClassName)) {
        return false;
    }

    uint32_t seed = 0;
    std::vector<uint32_t> words(kTwisterWords);
    std::vector<double> lagged(kLaggedValues + 1);
    in >> seed;
    for (uint32_t& word : words) {
        in >> word;
    }
    for (double& value : lagged) {
        in >> value;
    }
    if (!in) {
        // A value that does not parse stops the stream; the footer check then
        // reports the damaged record.
        Serialization::readFooter(in, _ClassName);
        return false;
    }

    // Each lagged value is a 48-bit integer, the carry 0 or 1; anything else
    // would put the engine outside its range.
    for (std::size_t i = 0; i < lagged.size(); i++) {
        const double value = lagged[i];
        const double limit = i < kLaggedValues ? kModulus : 2.0;
        if (!(value >= 0.0 && value < limit) || std::floor(value) != value) {
            std::cerr << "Error deserializing Rand: the value " << value
                      << " is not a valid state of the real engine." << std::endl;
            return false;
        }
    }

    if (!Serialization::readFooter(in, _ClassName)) {
        return false;
    }

    std::ostringstream text;
    text.precision(6);
    text << std::fixed;
    for (uint32_t word : words) {
        text << word << ' ';
    }
    text << '\n';
    for (double value : lagged) {
        text << value << ' ';
    }
    std::istringstream state(text.str());
    boost::random::mt19937 intEngine;
    boost::random::ranlux64_base_01 realEngine;
    state >> intEngine >> realEngine;
    if (!isLive(intEngine, realEngine)) {
        return false;
    }
    _intEngine = intEngine;
    _realEngine = realEngine;
    _seed = seed;
    return true;
}

// Whether both engines are in states their generators reach from a seed. The
// twister's only unreachable state is all zero, a fixed point that gives 0
// for ever. The subtract-with-carry engine has two fixed points, all values 0
// with carry 0 (every real draw 0, every random event fires) and all values
// 1 - 2^-48 with carry 1 (no draw ever below one half, so a loop that waits
// for one never ends), and the states near them that stay stuck for a long
// time. A state a seed leads to gives both halves of [0, 1) within a few
// draws; a thousand draws of one half only have the probability 2^-1000.
bool Rand::isLive(const boost::random::mt19937& intEngine,
                  const boost::random::ranlux64_base_01& realEngine) {
    constexpr int kProbeDraws = 1000;
    boost::random::mt19937 twister = intEngine;
    const uint32_t first = twister();
    bool varies = false;
    for (int i = 1; i < kProbeDraws && !varies; i++) {
        varies = twister() != first;
    }
    if (!varies) {
        std::cerr << "Error deserializing Rand: the integer engine's state is a fixed point "
                     "(every draw "
                  << first << "), not a state a seed leads to." << std::endl;
        return false;
    }

    boost::random::ranlux64_base_01 engine = realEngine;
    bool low = false;
    bool high = false;
    for (int i = 0; i < kProbeDraws && !(low && high); i++) {
        (engine() < 0.5 ? low : high) = true;
    }
    if (!(low && high)) {
        std::cerr << "Error deserializing Rand: the real engine's state gives no draw "
                  << (low ? "at or above" : "below") << " one half in " << kProbeDraws
                  << " draws, not a state a seed leads to." << std::endl;
        return false;
    }
    return true;
}
