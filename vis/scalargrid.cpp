/*
 * Keeps a sampled copy of a dataset, so that drawing and dumping need not go back to the
 * simulation. The constructor fixes each entry's point once; fill then replaces only the values
 * and the range.
 */
#include "vis/scalargrid.h"

#include <ostream>

#include "vis/scalardataset.h"

ScalarGrid::ScalarGrid(int size)
    : Grid(size), _min(_RANGE_MIN_START), _max(_RANGE_MAX_START), _items(size * size) {
    for (int row = 0; row < size; row++) {
        for (int col = 0; col < size; col++) {
            item(row, col) = {static_cast<float>(col), static_cast<float>(row), 0.0f};
        }
    }
}

void ScalarGrid::fill(const ScalarDataset& dataset, const Simulation& simulation) {
    _min = _RANGE_MIN_START;
    _max = _RANGE_MAX_START;
    for (Item& entry : _items) {
        entry.value = dataset.getScalarNN(simulation, entry.x, entry.y);
        // Both tests run for each value, since the first one usually has to set both ends: a grid
        // of fives must end with minimum and maximum 5.
        if (entry.value > _max) {
            _max = entry.value;
        }
        if (entry.value < _min) {
            _min = entry.value;
        }
    }
}

void ScalarGrid::serialize(std::ostream& out) const {
    out << _size << ";" << _size << std::endl;
    for (int row = 0; row < _size; row++) {
        for (int col = 0; col < _size; col++) {
            out << static_cast<double>(item(row, col).value) << (col + 1 < _size ? ";" : "");
        }
        out << std::endl;
    }
    out << std::endl;
}
