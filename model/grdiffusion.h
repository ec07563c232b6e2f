#pragma once

#include "model/grgrid.h"

class GrSimulationGrid;

// The values stored in a saved state and chosen on the command line.
enum DiffusionMethod {
    DIFF_FTCS = 0,
    DIFF_SOR_CORRECT = 1,
    DIFF_SOR_WRONG = 2,
    DIFF_FTCS_SWAP = 3
};

// How the two chemical fields spread, decay and vanish during one sub-step of
// 6 seconds. The simulation holds one method and may exchange it between steps.
class GrDiffusion {
public:
    virtual ~GrDiffusion();

    // Advances TNF and then the chemokine field of the current grid by one
    // sub-step; afterwards getGrid() holds the new values.
    virtual void diffuse(GrSimulationGrid& simGrid) const = 0;
    virtual DiffusionMethod getMethod() const = 0;

    // Why a method cannot run (the two implicit ones, whose code predates the
    // grid swap and the chemokine field), or null for one that runs. The
    // command line refuses such a method with this text, the windows show it
    // and keep the method in use, and a saved state naming one is refused.
    static const char* unsupportedText(DiffusionMethod method);

    // Sub-step length in seconds and squared compartment side in square
    // centimetres (20 micrometres).
    static constexpr double DT = ModelConstants::kSubStepSeconds;
    static constexpr double DX2 = ModelConstants::kCompartmentAreaCm2;

    // c = D dt / dx^2 for a diffusivity D in square centimetres per second.
    // The explicit scheme is stable for c <= 0.25.
    static double diffusionNumber(double diffusivity) { return diffusivity * DT / DX2; }

    // Values not above this vanish after a sub-step (molecules per compartment).
    static constexpr double THRESHOLD = 1e-6;

    // The diffusion numbers and the fractions kept per sub-step of both
    // fields, from the parameters.
    struct FieldConstants {
        double cTNF;
        double kTNF;
        double cChemokines;
        double kChemokines;
    };
    static FieldConstants fieldConstants();

    // One explicit (forward time, centred space) step of du/dt = D lap(u) on
    // the n interior elements 1..n of one padded row:
    //   v = c (north + south + west + east - 4 centre) + centre,
    // v not above the threshold becomes 0 (negative values too), and the
    // result is v times the fraction k kept by decay. The output row must not
    // overlap the input rows; element 0 and n + 1 of the output are not written.
    static void diffuseRow(const double* __restrict north, const double* __restrict centre,
                           const double* __restrict south, double* __restrict out, int n, double c,
                           double k, double threshold) {
        for (int j = 1; j <= n; j++) {
            double v = c * (north[j] + south[j] + centre[j - 1] + centre[j + 1] - 4.0 * centre[j]) +
                       centre[j];
            v = v > threshold ? v : 0.0;
            out[j] = v * k;
        }
    }

    // diffuseRow over the interior of a whole padded field (GrGrid layout);
    // the border of the destination is not written.
    static void diffuseField(const double* __restrict source, double* __restrict destination,
                             double c, double k, double threshold);
};

// Forward time, centred space, in place: the old values are read from a copy
// of the fields made at each call.
class GrDiffusionFTCS : public GrDiffusion {
public:
    GrDiffusionFTCS();
    void diffuse(GrSimulationGrid& simGrid) const override;
    DiffusionMethod getMethod() const override { return DIFF_FTCS; }

private:
    double _threshold;
};

// The same scheme, writing into the next grid and then exchanging current and
// next. Relies on the next grid being a copy of the current one (the engine
// copies it at the start of every step); gives the same values as
// GrDiffusionFTCS without a copy per sub-step.
class GrDiffusionFTCS_Swap : public GrDiffusion {
public:
    GrDiffusionFTCS_Swap();
    void diffuse(GrSimulationGrid& simGrid) const override;
    DiffusionMethod getMethod() const override { return DIFF_FTCS_SWAP; }

private:
    double _threshold;
};

// Implicit method, no longer supported: diffuse ends the process.
class GrDiffusionBTCS : public GrDiffusion {
public:
    void diffuse(GrSimulationGrid& simGrid) const override;
    DiffusionMethod getMethod() const override { return DIFF_SOR_CORRECT; }
};

// Implicit method with a known fault, no longer supported: diffuse ends the
// process.
class GrDiffusionWrongBTCS : public GrDiffusion {
public:
    void diffuse(GrSimulationGrid& simGrid) const override;
    DiffusionMethod getMethod() const override { return DIFF_SOR_WRONG; }
};
