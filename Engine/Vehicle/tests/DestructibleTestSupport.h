// What the destructible tests stand on: a headless reference renderer, a
// file engine over a temporary media folder, the physics engine with its
// scene, the collision mesh cache, the resource engine with the mesh scene's
// loader, a light scene, and small Milkshape files of named boxes written
// here (the multi-mesh format whose group names become mesh names).
#pragma once

#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/DestructibleCompound.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/gfx/LightScene.h"
#include "ReferenceDevice.h"
#include "TestSupport/TempFolder.h"

namespace destructible_test {

// A box is given by its centre and half extents, so a half of 0.5 makes a side of 1. Its place in
// the vector passed to ms3dBoxes becomes its group index.
struct NamedBox {
    std::string name;
    Point3D centre;
    Point3D half;
};

// A Milkshape file with one group of twelve triangles per box.
inline std::string ms3dBoxes(const std::vector<NamedBox>& boxes) {
    std::vector<uint8_t> b;
    auto raw = [&](const void* p, size_t n) {
        const auto* bytes = static_cast<const uint8_t*>(p);
        b.insert(b.end(), bytes, bytes + n);
    };
    // The argument's type sets how many bytes go out, with no padding between fields. That is why
    // the calls below spell out int8_t, uint16_t and the like: a plain int would shift everything
    // after it.
    auto put = [&](auto v) { raw(&v, sizeof(v)); };
    // Names have a fixed width: a longer one is cut, a shorter one is filled with zeros, and one
    // of exactly 32 characters ends without a terminator.
    auto name = [&](const std::string& s, size_t size) {
        std::string field = s.substr(0, size);
        field.resize(size, '\0');
        raw(field.data(), size);
    };
    raw("MS3D000000", 10);
    put(int32_t{4});
    put(static_cast<uint16_t>(boxes.size() * 8));
    for (const NamedBox& box : boxes) {
        // The bits of i pick the corner's side on x, y and z, so corner 5 (binary 101) lies at +x,
        // -y, +z.
        for (int i = 0; i < 8; ++i) {
            put(uint8_t{1});
            put(box.centre.x + ((i & 1) ? box.half.x : -box.half.x));
            put(box.centre.y + ((i & 2) ? box.half.y : -box.half.y));
            put(box.centre.z + ((i & 4) ? box.half.z : -box.half.z));
            put(int8_t{-1});
            put(uint8_t{1});
        }
    }
    // Two triangles a side, as indices into those corners, wound so that the cross product of
    // their edges points out of the box. {0, 2, 1} gives -z.
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    put(static_cast<uint16_t>(boxes.size() * 12));
    for (size_t g = 0; g < boxes.size(); ++g) {
        for (const auto& f : faces) {
            put(uint16_t{0});
            // Corners are shared within a box but not between boxes: corner 3 of box 2 is vertex
            // 19.
            for (int k = 0; k < 3; ++k) put(static_cast<uint16_t>(g * 8 + f[k]));
            // Each corner gets the normal (0, 1, 0) whichever way its face points, so these models
            // can't be used to check lighting.
            for (int k = 0; k < 3; ++k) {
                put(0.0f);
                put(1.0f);
                put(0.0f);
            }
            for (int k = 0; k < 6; ++k) put(0.0f);
            put(uint8_t{1});
            // The group index is a single byte, so at most 256 boxes keep distinct groups.
            put(static_cast<uint8_t>(g));
        }
    }
    put(static_cast<uint16_t>(boxes.size()));
    for (size_t g = 0; g < boxes.size(); ++g) {
        put(uint8_t{0});
        name(boxes[g].name, 32);
        put(uint16_t{12});
        // Relies on the triangles being written box by box above: group 1 owns 12 to 23.
        for (int t = 0; t < 12; ++t) put(static_cast<uint16_t>(g * 12 + t));
        put(int8_t{-1});
    }
    put(uint16_t{0});  // materials
    put(30.0f);
    put(0.0f);
    put(int32_t{1});
    put(uint16_t{0});  // joints
    return std::string(b.begin(), b.end());
}

// A box hull as OBJ text, for collision meshes.
inline std::string objBox(const Point3D& c, const Point3D& h) {
    std::string s;
    for (int i = 0; i < 8; ++i) {
        s += "v " + std::to_string(c.x + ((i & 1) ? h.x : -h.x)) + " " + std::to_string(c.y + ((i & 2) ? h.y : -h.y)) +
             " " + std::to_string(c.z + ((i & 4) ? h.z : -h.z)) + "\n";
    }
    // The same triangles as in ms3dBoxes, plus one because OBJ counts vertices from 1: {0, 2, 1}
    // becomes 1 3 2. Both corner loops must keep the same bit order.
    s += "f 1 3 2\nf 2 3 4\nf 5 6 7\nf 6 8 7\nf 1 2 5\nf 2 6 5\nf 3 7 4\nf 4 7 8\nf 1 5 3\nf 3 5 7\nf 2 4 6\nf 4 8 6\n";
    return s;
}

using vehicle_test::startReferenceRenderer;
using vehicle_test::stopReferenceRenderer;

// Swaps the process-wide thread interface and IO engine for its own members while a test runs,
// then puts the earlier ones back.
class DestructibleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previous_os_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        renderer_ = startReferenceRenderer();
        ASSERT_NE(renderer_, nullptr);
        previous_io_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
        plain_ = new DefaultIOInterface(&io_, 3);
        folder_.write("media/.keep", "");
        folder_.write("pmedia/physic/.keep", "");
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder_ / "pmedia/", plain_, '\\'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        // Runs once the folders are mapped and before the scene is made, so an override can write
        // files and set material_file_ and collision_file_ in time for createScene.
        prepareMedia();
        engine_ = new PhysicEngine();
        ASSERT_TRUE(engine_->createScene(material_file_, collision_file_));
        // Four substeps a frame, as cars are stepped.
        engine_->setTimeStepMethod(true);
        createCollisionMeshCache();
        resources_ = new ResourceEngine();
        scene_ = new M3DScene();
        lights_ = new LightScene();
        // These counters are static and outlive a test, so they are reset to keep results
        // independent of the tests run before.
        DestructibleCompound::resetNextPieceToDestroy();
        DestructibleCompound::resetGroupIds();
    }
    // Undoes SetUp roughly backwards: the compound and scene references go before the resource
    // engine and physics they were used with, and the globals are restored before the members they
    // point to are destroyed.
    void TearDown() override {
        compound_ = nullptr;
        delete lights_;
        lights_ = nullptr;
        scene_ = nullptr;
        delete resources_;
        resources_ = nullptr;
        destroyCollisionMeshCache();
        delete engine_;
        engine_ = nullptr;
        IOEngine::instance_ = previous_io_;
        stopReferenceRenderer(renderer_);
        Thread::setThreadOSInterface(previous_os_);
    }

    // Writes media the scene reads when it is made (its material and collision group files).
    virtual void prepareMedia() {}

    // Steps the physics as the engine's frame does: four substeps a frame.
    void frames(int n, const matrix_t& pose = matrix_t(), const Point3D& velocity = Point3D(0, 0, 0)) {
        // Each pass collects the previous step before moving on, updates the compound if there is
        // one, then starts a step of 1000 / 60 = 16.67 ms, about 4.17 ms a substep. The four
        // matrices match the four substeps.
        for (int i = 0; i < n; ++i) {
            if (PhysicEngine::isSimulating()) engine_->FetchResults();
            engine_->FrameMove();
            if (compound_) compound_->onUpdate(pose, velocity, std::vector<matrix_t>(4), true);
            engine_->Simulate(1000.0f / 60.0f, 4);
        }
        // Collects the last step too, so a test reads finished results and nothing is left
        // running.
        if (PhysicEngine::isSimulating()) engine_->FetchResults();
    }

    // A failed parse marks the test as failed and prints the text, but the test goes on with
    // whatever was loaded.
    Settings parse(const std::string& text) {
        Settings s;
        EXPECT_TRUE(s.loadFromString(text)) << text;
        return s;
    }

    TempFolder folder_{"destructible"};
    Win32ThreadOS os_;
    ThreadOSInterface* previous_os_ = nullptr;
    RendererXBox* renderer_ = nullptr;
    IOEngine io_;
    IOEngine* previous_io_ = nullptr;
    ref_ptr<IODirectInterface> plain_;
    PhysicEngine* engine_ = nullptr;
    ResourceEngine* resources_ = nullptr;
    ref_ptr<M3DScene> scene_;
    LightScene* lights_ = nullptr;
    ref_ptr<DestructibleCompound> compound_;
    std::string material_file_;
    std::string collision_file_;
};

}  // namespace destructible_test
