#pragma once

// The camera of the view: a perspective of 60 degrees with aspect 1, in the
// largest square of the window, looking at the grid from a distance, azimuth
// and elevation around a panned target; the grid of 100 x 100 compartments is
// centred on the target. It starts in
// the 2-D view from above (the eye at (0, 0, 88), the whole grid in view).
// The view window and the off-screen pictures load the same matrices, so a
// picture without a window is the picture the window shows.
class ViewCamera {
public:
    // The OpenGL state the view sets once on its context: smooth shading,
    // light 0 and the material of front and back faces.
    static void initializeState();
    // The start of every frame: cleared color and depth, smooth shading, depth
    // test with "less", line smoothing.
    static void beginFrame();

    // A window of another shape than a square shows the square view in its
    // middle (letterbox).
    void applyViewport(int width, int height) const;
    void applyProjection() const;
    // Leaves the model-view matrix current, with light 0 placed along the z
    // axis of the eye.
    void applyModelView() const;

    // The eye position for the current angles, relative to the grid centre.
    void eyePosition(double eye[3]) const;

    void set2DView();
    void set3DViewHeight();

    static constexpr double _INITIAL_DISTANCE = 88.0;
    static constexpr double _INITIAL_AZIMUTH = 4.7123889795;  // 3 pi / 2

    double _distance = _INITIAL_DISTANCE;
    double _azimuth = _INITIAL_AZIMUTH;
    double _elevation = 0.0;
    double _panX = 0.0;
    double _panY = 0.0;
    float _zOffset = 0.0f;
};
