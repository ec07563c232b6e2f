#pragma once

// Root of the derived grids that the drawing methods read: values sampled
// from the visible copy of the model, one entry per compartment.
class Grid {
public:
    explicit Grid(int size) : _size(size) {}
    virtual ~Grid() = default;

    int _size;
};
