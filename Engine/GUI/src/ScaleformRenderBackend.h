#pragma once

#include <array>

#include "Renderer/ViewportDesc.h"
#include "SwfPlayer.h"

// Where the module draws: the render device (createDeviceRenderBackend in
// ScaleformDeviceCanvas.h) or a canvas of a test's.
class ScaleformRenderBackend {
public:
    struct Frame {
        // The index of the scene job being drawn, which is the viewport index.
        int viewport = 0;
        ViewportDesc area{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        // The render target's size in pixels.
        int width = 0;
        int height = 0;
    };
    virtual ~ScaleformRenderBackend() = default;
    virtual Frame currentFrame() = 0;
    // Saves the device state and readies the device; the movies draw on the
    // canvas until end, which puts the saved state back.
    virtual swf::Canvas* begin(const Frame& frame) = 0;
    virtual void end() = 0;
    // The camera's view and projection matrices (row by row, row vectors)
    // that movies placed in 3-D are seen through; false, and the module
    // uses zeros, when there is no camera.
    virtual bool cameraMatrices(std::array<float, 16>& view, std::array<float, 16>& projection);
    // A head-mounted display is present and renders the scene for its eyes:
    // the movies are then drawn once into a target of their own, which the
    // display shows in front of each eye.
    virtual bool isHeadsetActive() { return false; }
    // Binds that target, made on first use at the frame's size (the headset
    // is recentred then), and clears it to transparent black; false when it
    // cannot be made, and the movies are drawn as without a headset.
    virtual bool beginHeadsetTarget(const Frame& frame);
    // Puts the frame's own target and viewport back and has the display
    // show the movies' target in front of the eye.
    virtual void endHeadsetTarget(const Frame& frame, int eye);
    virtual bool hasHeadsetTarget() { return false; }
    // The target drawn for the first eye, shown again for the eye.
    virtual void showHeadsetTarget(const Frame& frame, int eye);
    // The cursor in pixels of the screen the movies are drawn for, from the
    // window's client area (the whole window in full screen), unclamped;
    // false when there is no window to read it from.
    virtual bool cursor(int& x, int& y);
};
