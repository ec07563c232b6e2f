/*
 * Scales a reading for coloring: in the range 2 to 6, 3 gives 0.25 and 9 gives 1.
 */
#include "vis/scalarnormalizer.h"

float ScalarNormalizer::normalize(float value) const {
    // The negated test also catches a NaN bound.
    if (!(_max > _min)) {
        return 0.0f;
    }
    if (value < _min) {
        value = _min;
    } else if (value > _max) {
        value = _max;
    }
    return (value - _min) / (_max - _min);
}
