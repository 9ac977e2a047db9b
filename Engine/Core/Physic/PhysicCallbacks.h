// The objects the physics SDK is given: its allocator, its error callback
// (into the engine's log, a repeated message once), the simulation event
// callback and the two contact-modify callbacks, all forwarding to the engine.
#pragma once

#include <mutex>
#include <string>

#include "PxPhysicsAPI.h"

class PhysicEngine;

class MyDefaultAllocator : public physx::PxAllocatorCallback {
public:
    // 16-byte aligned blocks; safe from any thread.
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

class MyPxErrorCallback : public physx::PxErrorCallback {
public:
    // Any thread. A message equal to the last one is counted, not logged again.
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) override;
    std::string getLastMessage() const;
    int getSuppressedCount() const;

private:
    mutable std::mutex mutex_;
    std::string last_;
    int suppressed_ = 0;
};

class MyPxSimulationEventCallback : public physx::PxSimulationEventCallback {
public:
    explicit MyPxSimulationEventCallback(PhysicEngine* engine) : engine_(engine) {}
    void onConstraintBreak(physx::PxConstraintInfo*, physx::PxU32) override {}
    void onWake(physx::PxActor**, physx::PxU32) override {}
    void onSleep(physx::PxActor**, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
                   physx::PxU32 count) override;
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override;

private:
    PhysicEngine* engine_;
};

class MyPxContactModifyCallback : public physx::PxContactModifyCallback {
public:
    explicit MyPxContactModifyCallback(PhysicEngine* engine) : engine_(engine) {}
    void onContactModify(physx::PxContactModifyPair* const pairs, physx::PxU32 count) override;

private:
    PhysicEngine* engine_;
};

class MyPxCCDContactModifyCallback : public physx::PxCCDContactModifyCallback {
public:
    explicit MyPxCCDContactModifyCallback(PhysicEngine* engine) : engine_(engine) {}
    void onCCDContactModify(physx::PxContactModifyPair* const pairs, physx::PxU32 count) override;

private:
    PhysicEngine* engine_;
};

// The one error callback the SDK is given, for tests and diagnostics.
MyPxErrorCallback& physicErrorCallback();
