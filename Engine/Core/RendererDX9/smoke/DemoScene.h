// The demonstration frame of the batcher: a grid, a box, a wire sphere, a
// vector with its head, a progress bar and two lines of text, seen by a
// camera above the grid. Shared by the smoke program and its test.
#pragma once

#include <d3dx9.h>

#include <cstdio>
#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/AbstractPrimitives.h"
#include "RendererDX9/CameraMatrixCalculatorDX.h"
#include "RendererDX9/RendererXBox.h"

namespace demo {

constexpr int kWidth = 1280;
constexpr int kFrames = 3;
constexpr int kHeight = 720;
constexpr float kGridSpacing = 1.0f;
constexpr int kGridCount = 10;
constexpr float kBarX = 100, kBarY = 600, kBarWidth = 400, kBarHeight = 30;
constexpr int kBarPercent = 42, kBarMarker = 50;
constexpr float kText1X = 100, kText1Y = 100, kText2X = 100, kText2Y = 130;
inline const char* const kText1 = "Tarvisk primitives";
inline const char* const kText2 = "grid, box, sphere, vector";
inline const char* const kBarLabel = "loading";

// media:/ and korvanemedia:/ over the two media folders of a source tree.
inline void mapMedia(IOEngine& io, ref_ptr<IODirectInterface>& plain, const std::string& root,
                     const std::string& scratch) {
    plain = new DefaultIOInterface(&io, 3);
    io.addInterfaceMapping(IOInterfaceMappingDesc("korvanemedia:/", root + "/Korvane/media/", plain, '/'));
    io.addInterfaceMapping(IOInterfaceMappingDesc("media:/", root + "/Tarvisk/media/", plain, '/'));
    io.addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", scratch + "/", plain, '/'));
}

inline std::string frameFileName(unsigned present) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06u.png", present);
    return name;
}

inline matrix_t viewMatrix() {
    const D3DXVECTOR3 eye{0.0f, 8.0f, -10.0f}, at{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    return fromD3DX(view);
}

inline void setCamera(AbstractRenderer* r) {
    r->resetView();
    r->setViewMatrix(viewMatrix());
    r->setPerspective(60.0f, static_cast<float>(kWidth) / static_cast<float>(kHeight), 0.5f, 100.0f);
}

inline const AABB& box() {
    static const AABB b(Point3D(1.0f, 0.0f, -1.0f), Point3D(3.0f, 2.0f, 1.0f));
    return b;
}
inline Point3D sphereCentre() { return Point3D(-3.0f, 1.5f, 0.0f); }
constexpr float kSphereRadius = 1.5f;
inline Point3D vectorOrigin() { return Point3D(0.0f, 0.0f, -3.0f); }
inline Point3D vectorValue() { return Point3D(0.0f, 3.0f, 0.0f); }

// Screen pixel (y down) of a world point under the demonstration camera.
inline Point2D project(AbstractRenderer* r, const Point3D& p) {
    const matrix_t& m = *r->getViewProjectionMatrix();
    const float x = p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12];
    const float y = p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13];
    const float w = p.x * m.m[3] + p.y * m.m[7] + p.z * m.m[11] + m.m[15];
    return Point2D((x / w + 1.0f) * 0.5f * kWidth, (1.0f - y / w) * 0.5f * kHeight);
}

inline void queue(AbstractPrimitives* p) {
    p->drawGrid(Point3D(0, 0, 0), kGridSpacing, kGridCount);
    p->drawAABB(box(), RGBA_float(1, 1, 0, 1), false);
    p->drawSphere(sphereCentre(), kSphereRadius, RGBA_float(0, 1, 1, 1), 24);
    p->drawVector(vectorOrigin(), vectorValue(), RGBA_float(1, 0, 1, 1), 1.0f);
    p->drawProgressBar(kBarX, kBarY, kBarWidth, kBarHeight, kBarPercent, kBarMarker, kBarLabel, RGBA_float(1, 1, 1, 1),
                       RGBA_float(0.2f, 0.8f, 0.2f, 1));
    p->drawText2D(kText1X, kText1Y, 10, RGBA_float(1, 1, 1, 1), kText1, "");
    p->drawText2D(kText2X, kText2Y, 10, RGBA_float(1, 1, 1, 1), kText2, "");
}

// One frame: clear, the batch queued the frame before, present; then what
// this frame queued becomes the next frame's batch.
inline void frame(AbstractRenderer* r, AbstractPrimitives* p) {
    r->beginScene();
    r->clearColorAndDepth(0.1f, 0.1f, 0.15f, 1.0f, 1.0f);
    setCamera(r);
    queue(p);
    p->drawPrimitives();
    r->endScene(true);
    p->onFrameEnd();
    r->processDeferredDeletes();
}

}  // namespace demo
