// A line chart the car's debug displays draw their curves into, as the vehicle library needs one. The side with a
// chart board installs the maker of the displays' charts; without one the displays show their text and bars only.
#pragma once

#include <memory>
#include <string>

#include "Renderer/RGBA_float.h"

class VehicleDebugChart {
public:
    virtual ~VehicleDebugChart() = default;
    // The next value of a timed curve, on the fixed scale of range.
    virtual void plot(const std::string& name, float value, float range, const RGBA_float& colour) = 0;
    // A level line at value, on the fixed scale of range.
    virtual void level(const std::string& name, float value, float range, const RGBA_float& colour) = 0;
    // Moves the curves on by the frame's step and draws them.
    virtual void advanceAndDraw(float frameTimeMs) = 0;

    // Makes a chart over the given screen rectangle (its bottom-left corner, its size) spanning timeSpan samples.
    using Maker = std::unique_ptr<VehicleDebugChart> (*)(float x, float y, float width, float height, float timeSpan);
    // Null takes the maker out; charts made before stay.
    static void installMaker(Maker maker);
    static Maker installedMaker();
};
