#pragma once

#include "vis/scalardataset.h"

// The quantities offered for smoke, glyphs, isolines, the height plot and the
// granuloma border: each reads one compartment of the visible grid.

class ScalarTnfDataset : public ScalarDataset {
public:
    float getScalar(const Simulation& simulation, int row, int col) const override;
};

class ScalarCcl2Dataset : public ScalarDataset {
public:
    float getScalar(const Simulation& simulation, int row, int col) const override;
};

class ScalarCcl5Dataset : public ScalarDataset {
public:
    float getScalar(const Simulation& simulation, int row, int col) const override;
};

class ScalarCxcl9Dataset : public ScalarDataset {
public:
    float getScalar(const Simulation& simulation, int row, int col) const override;
};

class ScalarExtMtbDataset : public ScalarDataset {
public:
    float getScalar(const Simulation& simulation, int row, int col) const override;
};

// Bacteria inside the macrophage or microglial cell of the compartment.
class ScalarIntMtbDataset : public ScalarDataset {
public:
    float getScalar(const Simulation& simulation, int row, int col) const override;
};

// TNF plus extracellular bacteria: its level 0.5 outlines the granuloma.
class ScalarTnfAttrExtMtb : public ScalarDataset {
public:
    float getScalar(const Simulation& simulation, int row, int col) const override;
};

// The occupied fraction of the 3 x 3 block around the compartment, the block
// wrapping around the edges of the tissue.
class ScalarCellDensityDataset : public ScalarDataset {
public:
    float getScalar(const Simulation& simulation, int row, int col) const override;
};
