// What the stand-in's tests hand the foundation and the cooking: an error
// callback that keeps what it was told, a plain allocator, a byte stream
// that cooked data is written to and read back from, and a fixture of one
// scene on a one-thread dispatcher with a material.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "PxPhysicsAPI.h"

namespace physx_test {

class RecordedErrors : public physx::PxErrorCallback {
public:
    void reportError(physx::PxErrorCode::Enum, const char* message, const char*, int) override {
        messages.push_back(message);
        last = message;
        ++count;
    }
    bool saw(const std::string& part) const {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& m) { return m.find(part) != std::string::npos; });
    }
    std::vector<std::string> messages;
    std::string last;
    int count = 0;
};

class PlainAllocator : public physx::PxAllocatorCallback {
public:
    void* allocate(size_t size, const char*, const char*, int) override { return ::operator new(size); }
    void deallocate(void* p) override { ::operator delete(p); }
};

class Bytes : public physx::PxOutputStream, public physx::PxInputData {
public:
    physx::PxU32 write(const void* src, physx::PxU32 count) override {
        const auto* b = static_cast<const unsigned char*>(src);
        data.insert(data.end(), b, b + count);
        return count;
    }
    physx::PxU32 read(void* dest, physx::PxU32 count) override {
        const physx::PxU32 n = std::min<physx::PxU32>(count, static_cast<physx::PxU32>(data.size()) - pos);
        if (n) std::memcpy(dest, data.data() + pos, n);
        pos += n;
        return n;
    }
    physx::PxU32 getLength() const override { return static_cast<physx::PxU32>(data.size()); }
    void seek(physx::PxU32 offset) override { pos = std::min<physx::PxU32>(offset, getLength()); }
    physx::PxU32 tell() const override { return pos; }
    std::vector<unsigned char> data;
    physx::PxU32 pos = 0;
};

// The hull of the points, cooked and made; null (with a failed expectation) if the cooking refuses them.
inline physx::PxConvexMesh* cookHull(physx::PxFoundation& foundation, physx::PxPhysics& physics,
                                     const std::vector<physx::PxVec3>& points) {
    physx::PxCooking* cooking =
        PxCreateCooking(PX_PHYSICS_VERSION, foundation, physx::PxCookingParams(physx::PxTolerancesScale()));
    physx::PxConvexMeshDesc desc;
    desc.points.count = static_cast<physx::PxU32>(points.size());
    desc.points.stride = sizeof(physx::PxVec3);
    desc.points.data = points.data();
    desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    Bytes bytes;
    const bool cooked = cooking->cookConvexMesh(desc, bytes);
    EXPECT_TRUE(cooked);
    cooking->release();
    return cooked ? physics.createConvexMesh(bytes) : nullptr;
}

// Foundation, physics, a dispatcher (one thread unless told), a scene with
// the default filter shader and the given gravity, and one material;
// released in the reverse order. A fixture that wants another shader or
// callbacks sets them in describeScene.
class SceneFixture : public ::testing::Test {
protected:
    SceneFixture(float gravityY, float friction, physx::PxU32 threads = 1)
        : gravity_y_(gravityY), friction_(friction), threads_(threads) {}
    void SetUp() override {
        foundation_ = PxCreateFoundation(PX_PHYSICS_VERSION, allocator_, errors_);
        ASSERT_NE(foundation_, nullptr);
        physics_ = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation_, physx::PxTolerancesScale());
        ASSERT_NE(physics_, nullptr);
        dispatcher_ = physx::PxDefaultCpuDispatcherCreate(threads_);
        physx::PxSceneDesc desc(physics_->getTolerancesScale());
        desc.gravity = physx::PxVec3(0.0f, gravity_y_, 0.0f);
        desc.filterShader = physx::PxDefaultSimulationFilterShader;
        desc.cpuDispatcher = dispatcher_;
        describeScene(desc);
        scene_ = physics_->createScene(desc);
        ASSERT_NE(scene_, nullptr);
        material_ = physics_->createMaterial(friction_, friction_, 0.0f);
    }
    virtual void describeScene(physx::PxSceneDesc&) {}
    void TearDown() override {
        if (scene_) scene_->release();
        if (material_) material_->release();
        if (dispatcher_) dispatcher_->release();
        if (physics_) physics_->release();
        if (foundation_) foundation_->release();
    }

    PlainAllocator allocator_;
    RecordedErrors errors_;
    physx::PxFoundation* foundation_ = nullptr;
    physx::PxPhysics* physics_ = nullptr;
    physx::PxDefaultCpuDispatcher* dispatcher_ = nullptr;
    physx::PxScene* scene_ = nullptr;
    physx::PxMaterial* material_ = nullptr;

private:
    float gravity_y_;
    float friction_;
    physx::PxU32 threads_;
};

}  // namespace physx_test
