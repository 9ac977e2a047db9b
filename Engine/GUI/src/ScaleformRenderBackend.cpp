/*
 * Gives the answers of a backend that has no camera, headset target or cursor: the queries return
 * false and leave their out values untouched, so a caller must test the result first.
 */
#include "GUI/ScaleformRenderBackend.h"

bool ScaleformRenderBackend::cameraMatrices(std::array<float, 16>& view, std::array<float, 16>& projection) {
    (void)view;
    (void)projection;
    return false;
}

bool ScaleformRenderBackend::beginHeadsetTarget(const Frame& frame) {
    (void)frame;
    return false;
}

void ScaleformRenderBackend::endHeadsetTarget(const Frame& frame, int eye) {
    (void)frame;
    (void)eye;
}

void ScaleformRenderBackend::showHeadsetTarget(const Frame& frame, int eye) {
    (void)frame;
    (void)eye;
}

bool ScaleformRenderBackend::cursor(int& x, int& y) {
    (void)x;
    (void)y;
    return false;
}
