// A headless engine with a physics scene, a media folder of its own and a
// weapon manager, for the weapon tests: frames of a chosen length, bodies of
// every shape kind whose contacts are recorded, weapon files written to the
// folder. Everything is undone on every exit path.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Kernel/Log.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/components/Shootable.h"
#include "Korvane/components/Shooter.h"
#include "TestSupport/TempFolder.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"
#include "Tarvisk/vehicle/weapons/WeaponRandom.h"

namespace weapon_test {

// A model whose contacts are kept.
class RecordingModel : public PhysicModel {
public:
    struct Contact {
        uint32_t events;
        PhysicActor* actor;
        BulletHitData data;
    };
    explicit RecordingModel(PhysicModelType type = PHYT_Dynamic) : PhysicModel(type, "recording") {}
    void OnContact(PhysicContact& contact) override {
        contacts.push_back(
            {contact.events, contact.own_actor, contact.bullet_hit ? *contact.bullet_hit : BulletHitData()});
    }
    std::vector<Contact> contacts;
};

class RecordingShooter : public Shooter {
public:
    explicit RecordingShooter(bool external = false) : Shooter("tester"), external_(external) {}
    void onBulletEmit(AssetBullet*) override { ++emitted; }
    bool disableInternalBulletEmit() override { return external_; }
    void onBulletHit(AssetBullet*, PhysicActor* actor, Shootable*, const Point3D& position, float damage) override {
        hits.push_back({actor, position, damage});
    }
    struct Hit {
        PhysicActor* actor;
        Point3D position;
        float damage;
    };
    int emitted = 0;
    std::vector<Hit> hits;

private:
    bool external_;
};

class Target : public Shootable {
public:
    explicit Target(const Point3D& at) : Shootable("target") {
        pose.setTrans(at);
        resetHealth();
    }
    bool shot(AssetBullet*) override { return true; }
    matrix_t getShootablePose() override { return pose; }
    matrix_t pose;
};

class WeaponFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Log::getInstance().setOutputTargets(0);
        engine_ = GameEngine::createInstance();
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(engine_->getPhysicEngine(), nullptr);
        ASSERT_TRUE(engine_->getPhysicEngine()->createScene("", ""));
        engine_->addMediaPath(folder_.root().string() + "/");
        manager_ = ref_ptr<WeaponManager>(new WeaponManager());
        material_ = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
        weapon_random::reset();
    }
    void TearDown() override {
        models_.clear();
        manager_ = ref_ptr<WeaponManager>();
        if (material_) material_->release();
        GameEngine::deleteInstance();
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    }
    // One frame of that many milliseconds through the manager.
    void frame(double ms) {
        engine_->setHwFrameTimeOverride(ms);
        engine_->UpdateGameTimers();
        manager_->frameMove(engine_->getCurrentFrameTime());
    }
    // A body of one shape at a position, dynamic unless said otherwise, wrapped by a recording model.
    template <class Model = RecordingModel>
    Model* body(const physx::PxGeometry& shape, const Point3D& at, bool dynamic = true) {
        const physx::PxTransform pose(physx::PxVec3(at.x, at.y, at.z));
        physx::PxRigidActor* actor =
            dynamic ? static_cast<physx::PxRigidActor*>(PhysicEngine::getSDK()->createRigidDynamic(pose))
                    : PhysicEngine::getSDK()->createRigidStatic(pose);
        actor->createShape(shape, *material_);
        if (physx::PxRigidDynamic* moving = actor->is<physx::PxRigidDynamic>())
            moving->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, true);
        PhysicEngine::getScene()->addActor(*actor);
        ref_ptr<Model> model(new Model());
        model->AddActor(actor, 0, "body");
        models_.push_back(model);
        return model.get();
    }
    // A weapon of a new type named so, with the bullet settings the test sets afterwards.
    ref_ptr<WeaponInstance> weapon(const std::string& name = "test gun") { return manager_->createNewWeapon(name); }
    void writeMedia(const std::string& relative, const std::string& text) { folder_.write("" + relative, text); }

    TempFolder folder_;
    GameEngine* engine_ = nullptr;
    ref_ptr<WeaponManager> manager_;
    physx::PxMaterial* material_ = nullptr;
    std::vector<ref_ptr<RecordingModel>> models_;
};

}  // namespace weapon_test
