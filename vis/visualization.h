#pragma once

class ColorMap;
class Simulation;

// A drawing method: turns derived grids into fixed-function OpenGL primitives
// in the plane of the tissue (x the column, y the row, 0 to 99, z towards the
// viewer), in whatever OpenGL context is current.
class Visualization {
public:
    explicit Visualization(int size);
    virtual ~Visualization() = default;

    // Only the height plot reads the simulation; the agents and the invisible
    // quad take no color map.
    virtual void visualize(bool blend, const Simulation* pSimulation,
                           const ColorMap* pColorMap) const = 0;
    // The current color becomes the map's color of the value with the map's
    // opacity.
    virtual void applyColorMap(const ColorMap* pColorMap, float value) const;

    int _size;
    float _cellWidth;
    float _cellHeight;

protected:
    // Additive blending without depth test, or opaque drawing with it.
    static void applyBlending(bool blend);
    // Blending off, depth test on: the state every method leaves behind.
    static void endBlending();
    // count lines each way at the given spacing, across the tissue (0 to 99)
    // at height z, in the current color.
    static void drawGridLines(int count, float spacing, float z);
};
