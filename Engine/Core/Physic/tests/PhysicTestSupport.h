// What the physics tests share: the thread interface the worker needs, an IO
// engine over a temporary folder, an engine with a scene and a probe model.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <fstream>
#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Thread.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "TestSupport/TempFolder.h"
#include "Kernel/Win32ThreadOS.h"

using TestThreadOS = Win32ThreadOS;

// media:/ and pmedia:/ over two folders of a fresh temporary folder.
class PhysicIOFixture : public ::testing::Test {
protected:
    // The thread interface goes in before the IO engine is built, and TearDown puts the old one
    // back after the IO engine is deleted, so the engine lives wholly under os_.
    void SetUp() override {
        previousOS_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        io_ = new IOEngine();
        IOEngine::instance_ = io_;
        plain_ = new DefaultIOInterface(io_, 3);
        // An empty file in each place makes both folders exist before they are mapped.
        folder_.write("media/.keep", "");
        folder_.write("pmedia/.keep", "");
        io_->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        io_->addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder_ / "pmedia/", plain_, '\\'));
    }
    void TearDown() override {
        // The reference to the interface is dropped while the IO engine it was built with is still
        // alive.
        plain_ = nullptr;
        IOEngine::instance_ = nullptr;
        delete io_;
        Thread::setThreadOSInterface(previousOS_);
    }

    TempFolder folder_{"physic"};
    // A member rather than a local, because Thread keeps its address until TearDown restores
    // previousOS_.
    TestThreadOS os_;
    ThreadOSInterface* previousOS_ = nullptr;
    IOEngine* io_ = nullptr;
    ref_ptr<IODirectInterface> plain_;
};

// An engine with its scene; files are written before createScene when a test asks.
class PhysicEngineFixture : public PhysicIOFixture {
protected:
    // Leaves the engine without a scene, so a test can still write material or group files before
    // it calls createScene.
    void SetUp() override {
        PhysicIOFixture::SetUp();
        engine_ = new PhysicEngine();
    }
    void TearDown() override {
        // The engine goes before the IO engine and the thread interface it was created under.
        delete engine_;
        engine_ = nullptr;
        PhysicIOFixture::TearDown();
    }
    // A failed ASSERT here returns from this helper only; the calling test runs on with the
    // failure recorded.
    void createScene(const std::string& materials = "", const std::string& groups = "") {
        ASSERT_TRUE(engine_->createScene(materials, groups));
    }
    // One frame as the main loop runs it.
    void frame(float ms = 1000.0f / 60.0f, int substeps = 4) {
        // The step begun by the previous call is fetched first. The one begun here is still
        // running on return, so call fetch() before reading poses or counters.
        if (PhysicEngine::isSimulating()) engine_->FetchResults();
        engine_->FrameMove();
        engine_->Simulate(ms, substeps);
    }
    // Does nothing when no step is running, so it may be called at any point.
    void fetch() {
        if (PhysicEngine::isSimulating()) engine_->FetchResults();
    }

    PhysicEngine* engine_ = nullptr;
};

// A model whose body helpers and events tests can reach.
class ProbeModel : public PhysicModel {
public:
    explicit ProbeModel(const char* name = "ProbeModel", PhysicModelType type = PHYT_Custom)
        : PhysicModel(type, name) {}
    using PhysicModel::AddActor;
    using PhysicModel::Contact;
    using PhysicModel::createBox;
    using PhysicModel::createCapsule;
    using PhysicModel::createConvex;
    using PhysicModel::createSphere;
    using PhysicModel::ReleaseActor;
    void Init() override { ++inits; }
    void Destroy() override { ++destroys; }
    // Counts each report but keeps the details of the latest one only.
    void OnContact(PhysicContact& c) override {
        ++contacts;
        lastPoints = c.points.size();
        lastOwn = c.own_actor;
        lastOther = c.other_actor;
        lastEvents = c.events;
    }
    void OnTrigger(PhysicTrigger& t) override { triggerStatus.push_back(t.status); }
    void OnTriggered(PhysicTrigger& t) override { triggeredStatus.push_back(t.status); }
    bool OnModifyContact(PhysicContactModify& m) override {
        ++modifies;
        // Ignoring every point of the pair cancels its collision response, so the bodies pass
        // through each other.
        for (physx::PxU32 i = 0; i < m.contacts->size(); ++i) m.contacts->ignore(i);
        return true;
    }
    int inits = 0, destroys = 0, contacts = 0;
    // Atomic because PhysX may call contact modification from its worker threads during a step.
    std::atomic<int> modifies{0};
    size_t lastPoints = 0;
    uint32_t lastEvents = 0;
    PhysicActor* lastOwn = nullptr;
    PhysicActor* lastOther = nullptr;
    std::vector<uint32_t> triggerStatus, triggeredStatus;
};

// p is the centre and h the half extents: centre y = -1 with h.y = 1 puts the top at y = 0. The
// scene must exist already, since the body is added to it here.
inline physx::PxRigidStatic* addStaticBox(const physx::PxVec3& p, const physx::PxVec3& h, bool trigger = false) {
    physx::PxRigidStatic* s =
        physx::PxCreateStatic(*PhysicEngine::getSDK(), physx::PxTransform(p), physx::PxBoxGeometry(h),
                              *PhysicEngine::getInstance()->getDefaultMaterial()->getPxMaterial());
    if (trigger) {
        physx::PxShape* shape;
        s->getShapes(&shape, 1);
        shape->setFlag(physx::PxShapeFlag::eTRIGGER_SHAPE, true);
    }
    PhysicEngine::getScene()->addActor(*s);
    return s;
}
