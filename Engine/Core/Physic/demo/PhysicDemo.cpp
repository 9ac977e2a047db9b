// A headless run of the physics engine: material and collision files from a
// temporary media folder, bodies dropped on a ground on the "Physic Thread",
// a bullet through a target its group may not touch, a body carried through
// a trigger and deferred rays. Prints what happened; with --golden FILE it
// compares its output with the file (numbers to 1 cm) and fails on a change.
#include <stdlib.h>
#include <windows.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "GoldenLog.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Thread.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Physic/PhysicModel.h"
#include "Physic/RaycastManager.h"
#include "Kernel/Win32ThreadOS.h"

using namespace physx;

namespace {
// 300 frames of 1000/60 ms make five simulated seconds. The count also fixes when the rays are
// sent and the frame number on the last events, so changing it changes the golden log.
constexpr int kFrames = 300;
constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
// It applies to each word that reads as a number, frame numbers and IDs included; being far below
// 1, it still makes whole numbers match exactly.
constexpr double kTolerance = 0.01;  // metres

// run() looks the materials up by these names, so a renamed entry must be renamed there too.
const char* kMaterials = R"(<PhysicMaterials version="1">
  <MATERIAL name="default" restitution="0.1" static_friction="0.55" dynamic_friction="0.5"/>
  <MATERIAL name="rubber" restitution="0.6" static_friction="0.9" dynamic_friction="0.8"/>
  <MATERIAL name="ice" restitution="0.0" static_friction="0.05" dynamic_friction="0.02" rumble_factor="0.2"/>
</PhysicMaterials>)";

// Two separate groupings: collision groups decide which shapes may touch, actor groups which pairs
// report a first touch. The bullet's ban on the target is written once, in the bullet's entry.
const char* kGroups = R"(<CollisionParameters>
  <CollisionGroups>
    <CollisionGroup name="CollisionGroup_AssetDefault"/>
    <CollisionGroup name="CollisionGroup_Bullet"><DISABLE opponent="CollisionGroup_Target"/></CollisionGroup>
    <CollisionGroup name="CollisionGroup_Target"/>
  </CollisionGroups>
  <ActorGroups>
    <ActorGroup name="ActorGroup_Terrain"/>
    <ActorGroup name="ActorGroup_LoadedDynamicalObjects"/>
    <ActorGroup name="ActorGroup_Bullet"/>
    <Events>
      <NX_NOTIFY_ON_START_TOUCH>
        <PAIR actor1="ActorGroup_Terrain" actor2="ActorGroup_LoadedDynamicalObjects"/>
        <PAIR actor1="ActorGroup_Bullet" actor2="ActorGroup_Terrain"/>
      </NX_NOTIFY_ON_START_TOUCH>
    </Events>
  </ActorGroups>
</CollisionParameters>)";

using NativeThreads = Win32ThreadOS;

// Gathers the whole log, since the same text is first printed and then compared.
std::ostringstream out;
// The callbacks stamp their lines with this, so the loop sets it before it calls the engine in
// each frame.
int currentFrame = 0;

// Rounds to three decimals before formatting. A tiny negative such as -0.0004 rounds to minus zero
// and would print "-0.000"; it is returned as "0.000", so the sign of noise doesn't show in the
// log.
std::string num(float v) {
    char buffer[32];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof(buffer), std::round(v * 1000.0f) / 1000.0f, std::chars_format::fixed, 3);
    // to_chars writes no terminating zero, so the end comes from r.ptr.
    std::string s(buffer, r.ptr);
    return s == "-0.000" ? "0.000" : s;
}
// The spaces make three words of the point, so the golden check compares each coordinate as a
// number.
std::string point(const PxVec3& p) { return num(p.x) + " " + num(p.y) + " " + num(p.z); }

// Logs its own contacts and triggers, and the using lines make the base's creation methods
// callable from run().
class DemoModel : public PhysicModel {
public:
    DemoModel(const char* name, PhysicModelType type) : PhysicModel(type, name) {}
    using PhysicModel::AddActor;
    using PhysicModel::createBox;
    using PhysicModel::createCapsule;
    using PhysicModel::createConvex;
    using PhysicModel::createSphere;
    void OnContact(PhysicContact& c) override {
        // The events are a set of bits, so this tests one of them; other contact events leave no
        // line. An actor without a model is logged as "?".
        if (c.events & PxPairFlag::eNOTIFY_TOUCH_FOUND) {
            out << "frame " << currentFrame << " contact " << getName() << " touches "
                << (c.other_actor->getModel() ? c.other_actor->getModel()->getName() : "?") << "\n";
        }
    }
    void OnTriggered(PhysicTrigger& t) override {
        PhysicActor* other = t.getOtherPhysicActor();
        // Status 4 is logged as entering and any other value as leaving.
        out << "frame " << currentFrame << " trigger " << getName() << (t.status == 4 ? " entered by " : " left by ")
            << (other && other->getModel() ? other->getModel()->getName() : "?") << "\n";
    }
};

int run(const std::string& golden) {
    // mkdtemp writes the folder's name over the X's, so this must be a writable array, and it must
    // live as long as made is used.
    char pattern[] = "/tmp/physic_demo_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return 2;
    const std::filesystem::path root(made);
    std::filesystem::create_directories(root / "media/materials");
    // The unnamed streams close at the end of their statements, so both files are complete before
    // the engine reads them.
    std::ofstream(root / "media/materials/physic_materials.xml") << kMaterials;
    std::ofstream(root / "media/collision_groups.xml") << kGroups;

    NativeThreads threads;
    // The engine gets a pointer to a local object, so it is withdrawn at the end, after both
    // engines are deleted.
    Thread::setThreadOSInterface(&threads);
    auto* io = new IOEngine();
    IOEngine::instance_ = io;
    {
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(io, 3));
        io->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, (root / "media").string() + "/", plain, '\\'));
    }
    auto* engine = new PhysicEngine();
    engine->setTimeStepMethod(true);
    if (!engine->createScene("materials/physic_materials.xml", "collision_groups.xml")) {
        std::cerr << "no physics scene\n";
        return 2;
    }
    PhysicMaterialManager* materials = engine->getPhysicMaterialManager();
    out << "materials:";
    for (const std::string& n : materials->getMaterialNamesSortedByIDs()) out << " " << n;
    out << "\n";
    const uint32_t terrainGroup = engine->getActorGroupID("ActorGroup_Terrain");
    const uint32_t objectGroup = engine->getActorGroupID("ActorGroup_LoadedDynamicalObjects");
    const uint32_t bulletGroup = engine->getActorGroupID("ActorGroup_Bullet");
    out << "actor groups: terrain " << terrainGroup << " objects " << objectGroup << " bullet " << bulletGroup << "\n";

    {
        // This block's end drops the local references to models and rays before the engine is
        // deleted.
        ref_ptr<DemoModel> ground(new DemoModel("Ground", PHYT_Terrain));
        // The half height of 1 around y = -1 puts the floor's top at y = 0.
        PxRigidStatic* floor = PxCreateStatic(*PhysicEngine::getSDK(), PxTransform(PxVec3(0, -1, 0)),
                                              PxBoxGeometry(30, 1, 30), *materials->getPhysXMaterial("default"));
        PhysicEngine::getScene()->addActor(*floor);
        ground->AddActor(floor, terrainGroup, "floor");
        engine->AddModel(ground.get());

        ref_ptr<DemoModel> crates(new DemoModel("Crates", PHYT_Dynamic));
        crates->createBox(PxVec3(0, 2, 0), PxVec3(0.5f, 0.5f, 0.5f), objectGroup, 1.0f, nullptr);
        // Starts 1.5 above the first crate and 0.1 to the side, so it comes down on it off-centre.
        crates->createBox(PxVec3(0.1f, 3.5f, 0), PxVec3(0.5f, 0.5f, 0.5f), objectGroup, 1.0f, nullptr);
        crates->createBox(PxVec3(3, 1, 0), PxVec3(1.0f, 0.25f, 0.5f), objectGroup, 2.0f,
                          materials->getPhysXMaterial("ice"));
        ref_ptr<DemoModel> ball(new DemoModel("Ball", PHYT_Dynamic));
        ball->createSphere(PxVec3(-3, 4, 0), 0.4f, objectGroup, 1.0f, 0.0f, materials->getPhysXMaterial("rubber"));
        ref_ptr<DemoModel> pill(new DemoModel("Pill", PHYT_Dynamic));
        pill->createCapsule(PxVec3(0, 1.5f, 3), 0.3f, 0.6f, objectGroup, 1.0f, nullptr);
        ref_ptr<DemoModel> rock(new DemoModel("Rock", PHYT_Dynamic));
        // A pyramid with a 1 by 1 base and its tip 0.7 above; the count passed to createConvex
        // must match these five points.
        const PxVec3 hull[] = {{0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}, {0, 0.7f, 0}};
        rock->createConvex(PxVec3(0, 1, -3), 5, hull, objectGroup, 1.0f, nullptr);

        // The target and the bullet: their collision groups may not touch.
        ref_ptr<DemoModel> target(new DemoModel("Target", PHYT_Static));
        PxRigidDynamic* targetBox = target->createBox(PxVec3(8, 1, 0), PxVec3(1, 1, 1), objectGroup, 1.0f, nullptr);
        setActorShapesCollisionGroup(targetBox, engine->getCollisionGroupID("CollisionGroup_Target"));
        ref_ptr<DemoModel> bullet(new DemoModel("Bullet", PHYT_Bullet));
        PxRigidDynamic* shot = bullet->createSphere(PxVec3(4, 1, 0), 0.1f, bulletGroup, 1.0f, 0.0f, nullptr);
        setActorShapesCollisionGroup(shot, engine->getCollisionGroupID("CollisionGroup_Bullet"));
        shot->setLinearVelocity(PxVec3(30, 0, 0));

        // A trigger and a carrier moved through it.
        ref_ptr<DemoModel> gate(new DemoModel("Gate", PHYT_Trigger));
        PxRigidStatic* gateActor = PxCreateStatic(*PhysicEngine::getSDK(), PxTransform(PxVec3(-8, 1, 8)),
                                                  PxBoxGeometry(0.5f, 1, 1), *materials->getPhysXMaterial("default"));
        PxShape* gateShape;
        gateActor->getShapes(&gateShape, 1);
        // Set on the static's only shape before the actor joins the scene.
        gateShape->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);
        PhysicEngine::getScene()->addActor(*gateActor);
        gate->AddActor(gateActor, 0, "gate");
        ref_ptr<DemoModel> carrier(new DemoModel("Carrier", PHYT_Custom));
        PxRigidDynamic* cart =
            carrier->createBox(PxVec3(-12, 1, 8), PxVec3(0.3f, 0.3f, 0.3f), objectGroup, 1.0f, nullptr);
        // A kinematic body follows its targets and ignores gravity and pushes.
        cart->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);

        // Holds the queries until their answers are read after the loop.
        std::vector<ref_ptr<RaycastQuery>> rays;
        for (int f = 0; f < kFrames; ++f) {
            currentFrame = f;
            // In the first frame no step has been started yet, so there is nothing to fetch. Later
            // frames collect the previous step before bodies are read or moved and the next one
            // starts.
            if (PhysicEngine::isSimulating()) engine->FetchResults();
            engine->FrameMove();
            // The carrier crosses the gate at 6 m/s from frame 0 to frame 120.
            if (f <= 120) cart->setKinematicTarget(PxTransform(PxVec3(-12.0f + 0.1f * static_cast<float>(f), 1, 8)));
            // Twelve steps are done by now, 0.2 s at 30 m/s: the bullet has gone about 6 m from x
            // = 4 to 10, past the target centred at 8. Had the target stopped it, it would not be
            // beyond 9.
            if (f == 12)
                out << "frame 12 bullet beyond the target: " << (shot->getGlobalPose().p.x > 9.0f ? "yes" : "no")
                    << "\n";
            // Frame 298, so two more steps start before the answers are read.
            if (f == kFrames - 2) {
                // One ray each above the crates, the ice box, the ball's start and the target.
                // From y = 10 a length of 20 reaches y = -10, through the floor's top.
                for (float x : {0.0f, 3.0f, -3.0f, 8.0f}) {
                    rays.emplace_back(new RaycastQuery(Point3D(x, 10, 0), Point3D(0, -1, 0), 20.0f, -1, 1, 2, 0));
                    engine->getRaycastManager()->doRaycastDeffered(rays.back());
                }
            }
            engine->Simulate(kFrameMs, kSubsteps);
        }
        currentFrame = kFrames;
        // Collects the step started by the last pass; events reported from here on carry frame
        // 300.
        engine->FetchResults();
        engine->FrameMove();
        for (const ref_ptr<RaycastQuery>& q : rays) {
            out << "ray at " << num(q->origin_.x) << ": ";
            if (!q->hit_) {
                out << "no hit\n";
                continue;
            }
            PhysicActor* hitActor = getPhysicActorFromShape(q->hit_shape_);
            out << "hit " << (hitActor && hitActor->getModel() ? hitActor->getModel()->getName() : "?") << " at "
                << num(q->hit_position_.x) << " " << num(q->hit_position_.y) << " " << num(q->hit_position_.z)
                << " normal " << num(q->hit_normal_.x) << " " << num(q->hit_normal_.y) << " " << num(q->hit_normal_.z)
                << "\n";
        }
        // The ground and the gate must stay out: their actors are static, so the cast below would
        // give null. The target is of a static type but has a dynamic body.
        for (DemoModel* m :
             {crates.get(), ball.get(), pill.get(), rock.get(), target.get(), bullet.get(), carrier.get()}) {
            for (PhysicActor* a : m->getActors()) {
                const PxRigidDynamic* body = a->getActor()->is<PxRigidDynamic>();
                out << "rest " << m->getName() << " " << point(body->getGlobalPose().p)
                    << (body->isSleeping() ? " asleep" : " awake") << "\n";
            }
        }
        engine->RemoveModel(ground.get());
    }
    delete engine;
    IOEngine::instance_ = nullptr;
    delete io;
    Thread::setThreadOSInterface(nullptr);
    std::error_code ignored;
    // With the error code given, a failed removal neither throws nor changes the result.
    std::filesystem::remove_all(root, ignored);

    std::cout << out.str();
    // The log is already printed, so it can be seen even when the comparison fails.
    return golden.empty() ? 0 : golden_log::compareWithGolden(out.str(), golden, kTolerance);
}
}  // namespace

int main(int argc, char** argv) {
    std::string golden;
    // Stops one short of the end so that a value always follows; a trailing --golden is ignored
    // and the log is only printed. If repeated, the last one counts.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--golden") golden = argv[i + 1];
    }
    return run(golden);
}
