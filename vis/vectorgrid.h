#pragma once

#include <iosfwd>
#include <vector>

#include "vis/grid.h"
#include "vis/mathvector.h"

// One two-component vector per compartment, placed at (col, row). It has no
// range: the glyphs scale by length, not by a normalizer.
class VectorGrid : public Grid {
public:
    struct Item {
        math::vector<2, float> position;
        math::vector<2, float> vector;
    };

    explicit VectorGrid(int size = 100);

    Item& item(int row, int col) { return _items[row * _size + col]; }
    const Item& item(int row, int col) const { return _items[row * _size + col]; }

    // The grid dump: "N;N", the rows of first components, an empty line, the
    // rows of second components, an empty line.
    void serialize(std::ostream& out) const;

    std::vector<Item> _items;
};
