#pragma once

// Maps values of a range into [0, 1] for the color maps. With _clamp set the
// range is the user's; with it cleared the composition copies the range of
// the associated grid into it at every refresh.
class ScalarNormalizer {
public:
    ScalarNormalizer(float min, float max) : _min(min), _max(max), _clamp(true) {}

    // The value clamped into the range, then scaled to [0, 1]; 0 for an empty
    // range.
    float normalize(float value) const;
    // The value at fraction t of the range, t not clamped.
    float denormalize(float t) const { return _min + t * (_max - _min); }

    float _min;
    float _max;
    bool _clamp;
};
