#pragma once

#include <iosfwd>
#include <vector>

#include "vis/grid.h"

class ScalarDataset;
class Simulation;

// One value per compartment and the range of the values of the last fill.
// Entry row * size + col sits at the point (x, y) = (col, row).
class ScalarGrid : public Grid {
public:
    struct Item {
        float x;
        float y;
        float value;
    };

    explicit ScalarGrid(int size = 100);

    Item& item(int row, int col) { return _items[row * _size + col]; }
    const Item& item(int row, int col) const { return _items[row * _size + col]; }

    // Samples the dataset at every compartment (nearest neighbour at the whole
    // positions, so each entry is the value of its own compartment) and sets
    // the range. The caller holds Simulation::lock.
    void fill(const ScalarDataset& dataset, const Simulation& simulation);

    // The grid dump: "N;N", then one line of values per row, then an empty line.
    void serialize(std::ostream& out) const;

    // The start values of a range scan. The maximum starts at the smallest
    // positive normal float, not at the lowest float, so a grid of zeros gets
    // the range 0 to 1.1754944e-38 and never an empty one.
    static constexpr float _RANGE_MIN_START = 3.4028235e38f;
    static constexpr float _RANGE_MAX_START = 1.1754944e-38f;

    float _min;
    float _max;
    std::vector<Item> _items;
};
