#pragma once

// The fixed numbers of the model: its scales and the constants of its
// equations that no parameter file sets. Each has its one name here, in the
// lowest layer, and every other file (the model, the programs, the drawing,
// and through `granuloma-run --constants` the scripts) uses that name.
namespace ModelConstants {

// Time: a step is 10 minutes, 144 of them a day; the fields diffuse in 100
// sub-steps of 6 s each step.
inline constexpr int kMinutesPerStep = 10;
inline constexpr int kStepsPerHour = 60 / kMinutesPerStep;
inline constexpr int kStepsPerDay = 24 * kStepsPerHour;
inline constexpr int kSubStepsPerStep = 100;
inline constexpr double kSubStepSeconds = 6.0;
static_assert(kSubStepsPerStep * kSubStepSeconds == kMinutesPerStep * 60.0);

// Space: a square tissue of 100 x 100 compartments of 20 micrometres a side.
inline constexpr int kGridRows = 100;
inline constexpr int kGridCols = 100;
inline constexpr double kCompartmentSideUm = 20.0;
// The square of the side in square centimetres, as diffusion uses it. The
// literal is the one the model has always used (its bits decide the results);
// it equals the square of the side at 1e-4 cm per micrometre.
inline constexpr double kCompartmentAreaCm2 = 4e-6;
static_assert(kCompartmentAreaCm2 - kCompartmentSideUm * kCompartmentSideUm * 1e-8 < 1e-18 &&
              kCompartmentSideUm * kCompartmentSideUm * 1e-8 - kCompartmentAreaCm2 < 1e-18);

// Molecules in one compartment at a concentration of one molar.
inline constexpr double kMolarToMolecules = 4.816e12;

// TNF receptors: a phagocyte (macrophage or microglial cell) carries 1500,
// any other cell 800; the uptake of a sub-step is scaled by 0.4.
inline constexpr double kPhagocyteReceptors = 1500.0;
inline constexpr double kCellReceptors = 800.0;
inline constexpr double kReceptorScale = 0.4;

}  // namespace ModelConstants
