#pragma once

// Root of the datasets: stateless objects that compute one quantity of the
// visible copy of the model at a compartment or at any point of the plane.
class Dataset {
public:
    virtual ~Dataset() = default;
};
