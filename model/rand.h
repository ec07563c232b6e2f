#pragma once

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/ranlux.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

// The one source of randomness of the model. Integers and shuffles draw from a
// Mersenne twister, reals from a subtract-with-carry engine: the two streams
// advance independently, and both are saved whole with a simulation state.
class Rand {
public:
    explicit Rand(uint32_t seed);

    void setSeed(uint32_t seed);
    uint32_t getSeed() const { return _seed; }

    // A uniform real in [0, 1), a multiple of 2^-48.
    double getReal() { return _realDistribution(_realEngine); }

    // A uniform integer in [low, high], both included. Equal bounds draw nothing.
    int getInt(int low, int high) {
        if (low == high) {
            return low;
        }
        const auto range = static_cast<unsigned int>(high) - static_cast<unsigned int>(low);
        boost::random::uniform_int_distribution<unsigned int> dist(0, range);
        return static_cast<int>(static_cast<unsigned int>(low) + dist(_intEngine));
    }

    // Random shuffle: for i from 1 to n - 1, element i is swapped with the
    // element at an index drawn from [0, i].
    template <typename RandomIt>
    void shuffle(RandomIt first, RandomIt last) {
        const auto n = last - first;
        for (decltype(last - first) i = 1; i < n; i++) {
            std::swap(first[i], first[getInt(0, static_cast<int>(i))]);
        }
    }

    void serialize(std::ostream& out) const;
    bool deserialize(std::istream& in);

    static const std::string _ClassName;

private:
    static bool isLive(const boost::random::mt19937& intEngine,
                       const boost::random::ranlux64_base_01& realEngine);

    uint32_t _seed;
    boost::random::mt19937 _intEngine;
    boost::random::ranlux64_base_01 _realEngine;
    boost::random::uniform_real_distribution<double> _realDistribution;
};

extern Rand g_Rand;
