/*
 * Fills a square grid with positions and writes its vectors as semicolon-separated text, one whole
 * component after the other.
 */
#include "vis/vectorgrid.h"

#include <ostream>

VectorGrid::VectorGrid(int size) : Grid(size), _items(size * size) {
    for (int row = 0; row < size; row++) {
        for (int col = 0; col < size; col++) {
            item(row, col).position = {static_cast<float>(col), static_cast<float>(row)};
        }
    }
}

void VectorGrid::serialize(std::ostream& out) const {
    out << _size << ";" << _size << std::endl;
    for (int component = 0; component < 2; component++) {
        for (int row = 0; row < _size; row++) {
            for (int col = 0; col < _size; col++) {
                // The separator stands only between columns: at _size 3, col 2 fails 3 < 3 and
                // adds none.
                out << static_cast<double>(item(row, col).vector[component])
                    << (col + 1 < _size ? ";" : "");
            }
            out << std::endl;
        }
        out << std::endl;
    }
}
