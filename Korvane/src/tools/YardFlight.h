// What the yard's terrain flight programs share: the camera they fly, the
// frame they step (physics, the environment's frame update as the game's
// frame runs it, then the frame drawn and presented), the flight
// loop that keeps a picture every so many frames, the ground under a point,
// the flattest ground near a spot for something to rest on, and bodies
// dropped onto the ground.
#pragma once

#include <PxPhysicsAPI.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "Graphics/AbstractTerrain.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "Graphics/tools/WorldFrame.h"
#include "Terrain/ChunkedTerrain.h"

namespace yard_flight {

constexpr int kFrames = 300;
constexpr int kFramesPerPicture = 30;
constexpr float kFrameSeconds = 1.0f / 30.0f;
constexpr int kPhysicSubsteps = 4;
constexpr float kFieldOfView = 60.0f;
constexpr float kNear = 0.5f;
constexpr float kFar = 3000.0f;

// A body dropped onto the ground: a sphere or a box.
class DroppedBody : public PhysicModel {
public:
    explicit DroppedBody(const char* name) : PhysicModel(PHYT_Custom, name) {}
    bool dropSphere(const Point3D& at, float radius, float density) {
        body_ = createSphere(physx::PxVec3(at.x, at.y, at.z), radius, 0, density, 0.0f, nullptr);
        return body_ != nullptr;
    }
    bool dropBox(const Point3D& at, const Point3D& half, float density) {
        body_ = createBox(physx::PxVec3(at.x, at.y, at.z), physx::PxVec3(half.x, half.y, half.z), 0, density, nullptr);
        return body_ != nullptr;
    }
    Point3D position() const {
        const physx::PxVec3 p = body_->getGlobalPose().p;
        return Point3D(p.x, p.y, p.z);
    }
    // A point given in the body's own frame, in the world.
    Point3D toWorld(const Point3D& local) const {
        const physx::PxVec3 p = body_->getGlobalPose().transform(physx::PxVec3(local.x, local.y, local.z));
        return Point3D(p.x, p.y, p.z);
    }
    float speed() const { return body_->getLinearVelocity().magnitude(); }

private:
    physx::PxRigidDynamic* body_ = nullptr;
};

class Flight {
public:
    // The camera is made and set on the first viewport.
    Flight(GameEngine* engine, AbstractTerrain* terrain, int width, int height)
        : engine_(engine),
          graphics_(engine->getGraphicsEngine()),
          physics_(engine->getPhysicEngine()),
          terrain_(terrain),
          camera_(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f))) {
        camera_->setPerspective(kFieldOfView, static_cast<float>(width) / static_cast<float>(height), kNear, kFar);
        engine_->getCamera()->SetViewportCamera(0, camera_);
    }
    ~Flight() {
        if (engine_->getCamera()) engine_->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
    }
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;

    AbstractCamera* camera() const { return camera_.get(); }
    const Point3D& eye() const { return eye_; }
    const Point3D& at() const { return at_; }

    // The ground under a point, this far above it; 0 where the terrain has no height.
    Point3D onGround(float x, float z, float above) const {
        float y = 0.0f;
        if (!terrain_->getHeight(x, z, y)) y = 0.0f;
        return Point3D(x, y + above, z);
    }

    void aim(const Point3D& eye, const Point3D& at) {
        eye_ = eye;
        at_ = at;
        camera_->SetCameraMatrix(deferred_demo::cameraPose(eye, at));
        camera_->CalculateFrustumFromProjectionMatrix();
    }

    // One frame: the physics step, the environment's update, then the frame drawn and presented.
    void step() {
        physics_->Simulate(kFrameSeconds * 1000.0f, kPhysicSubsteps);
        physics_->FetchResults();
        if (Environment* environment = Environment::InstancePtr()) environment->Update(false);
        world_frame::draw(graphics_);
    }

    // kFrames frames: `place` aims the camera for the frame's share of the flight (1 at the last) before it is
    // stepped; every kFramesPerPicture frames the presented frame is kept as "<prefix>_<frame>.png" in the work
    // folder and `report` runs with the frame and the picture's name. What failed, or empty.
    std::string fly(const std::filesystem::path& work, const std::string& prefix,
                    const std::function<void(int frame, float share)>& place,
                    const std::function<void(int frame, const std::string& name)>& report) {
        for (int frame = 1; frame <= kFrames; ++frame) {
            place(frame, static_cast<float>(frame) / static_cast<float>(kFrames));
            step();
            if (frame % kFramesPerPicture != 0) continue;
            const std::string name = prefix + "_" + std::to_string(1000 + frame).substr(1);
            if (!demo_output::keepFrame(work / "frames", work / (name + ".png"))) return "the picture " + name;
            report(frame, name);
        }
        return {};
    }

private:
    GameEngine* engine_;
    GraphicsEngine* graphics_;
    PhysicEngine* physics_;
    AbstractTerrain* terrain_;
    ref_ptr<AbstractCamera> camera_;
    Point3D eye_, at_;
};

// How uneven the ground is round a sample: the height range over its 3 x 3 samples; very large where one of them
// lies below 0 (a hole in the collision).
inline float unevenness(const AbstractHeightField& field, int column, int row) {
    float low = 1e30f, high = -1e30f;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            const float h = field.getHeightAt(static_cast<uint32_t>(column + dc), static_cast<uint32_t>(row + dr));
            low = std::min(low, h);
            high = std::max(high, h);
        }
    }
    return low < 0.0f ? 1e30f : high - low;
}

// The flattest sample within `search` samples of a world spot, two samples clear of the grid's edge.
inline bool flattestNear(ChunkedTerrain& terrain, float x, float z, int search, int& column, int& row) {
    int cx = 0, cz = 0;
    terrain.worldToMap(x, z, cx, cz);
    const AbstractHeightField& field = *terrain.getHeightField();
    const int last = static_cast<int>(field.getWidth()) - 3;
    float best = 1e30f;
    for (int r = cz - search; r <= cz + search; ++r) {
        for (int c = cx - search; c <= cx + search; ++c) {
            if (c < 2 || r < 2 || c > last || r > last) continue;
            const float u = unevenness(field, c, r);
            if (u < best) {
                best = u;
                column = c;
                row = r;
            }
        }
    }
    return best < 1e29f;
}

}  // namespace yard_flight
