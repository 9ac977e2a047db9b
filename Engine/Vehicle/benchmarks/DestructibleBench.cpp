// Eight destructible shells of six pieces each, half of them broken loose and
// two of those hanging on hinges, carried along at 60 frames a second with 4
// substeps through the physics engine and the compounds' per-frame update,
// against the same bodies and hinges in a plain Bullet world stepped alike.
// Each piece has its own place on its shell, as a car's doors, bumpers and
// panels have: pieces piled into one another would be pushed apart by
// whichever way each solver's first contacts happen to point, and the two
// worlds would then step different scenes.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <d3d9_platform.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/DestructibleCompound.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "../tests/ReferenceDevice.h"

using namespace physx;

namespace {
constexpr int kShells = 8;
constexpr int kPieces = 6;
constexpr int kLoose = 3;
constexpr int kHinged = 2;
constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr float kSpeed = 10.0f;
constexpr float kSpacing = 6.0f;
constexpr float kGravity = 15.0f;
constexpr float kPieceMass = 20.0f;
constexpr float kBaseMass = 100.0f;
const btVector3 kBaseHalf(0.8f, 0.3f, 1.8f);
const btVector3 kPieceHalf(0.05f, 0.3f, 0.4f);
constexpr float kPi = 3.14159265f;

// Where each piece's hull sits on its shell: two hinged side panels, a loose
// bumper at one end that falls off, and three panels that stay on, two on the roof
// and one at the other end. None touches the shell or another piece.
const btVector3 kPieceAt[kPieces] = {btVector3(0.9f, 0.0f, 0.0f),   btVector3(-0.9f, 0.0f, 0.0f),
                                     btVector3(0.0f, 0.0f, 2.3f),   btVector3(0.0f, 0.65f, 1.0f),
                                     btVector3(0.0f, 0.65f, -1.0f), btVector3(0.0f, 0.0f, -2.3f)};

std::string pieceFile(int i) { return "piece" + std::to_string(i) + ".obj"; }

std::string box(const btVector3& h, const btVector3& at = btVector3(0, 0, 0)) {
    std::string s;
    for (int i = 0; i < 8; ++i) {
        s += "v " + std::to_string(at.x() + ((i & 1) ? h.x() : -h.x())) + " " +
             std::to_string(at.y() + ((i & 2) ? h.y() : -h.y())) + " " +
             std::to_string(at.z() + ((i & 4) ? h.z() : -h.z())) + "\n";
    }
    return s +
           "f 1 3 2\nf 2 3 4\nf 5 6 7\nf 6 8 7\nf 1 2 5\nf 2 6 5\nf 3 7 4\nf 4 7 8\nf 1 5 3\nf 3 5 7\n"
           "f 2 4 6\nf 4 8 6\n";
}

std::string shellSettings() {
    std::string s =
        "initial_health=100.0\nnum_allowed_detached_pieces_fac_=1.0\n"
        "Base[0]\n{\nmass=100\nname=\"shell\"\ncol_filename=\"base.obj\"\n}\n";
    for (int i = 0; i < kPieces; ++i) {
        s += "DestructiblePiece[" + std::to_string(i) + "]\n{\nname=\"piece" + std::to_string(i) +
             "\"\nmass=20\ncol_filename=\"" + pieceFile(i) + "\"\n";
        if (i < kHinged) s += "PieceToPieceJoint[0]\n{\njoint=\"revolute\"\nlowerlimit=-0.5\nupperlimit=0.5\n}\n";
        s += "}\n";
    }
    return s;
}

matrix_t carPose(int shell, float x) {
    matrix_t m;
    m.setTrans(Point3D(x, 1.0f, kSpacing * shell));
    return m;
}

struct EngineShells {
    EngineShells() {
        Thread::setThreadOSInterface(&threads);
        renderer = vehicle_test::startReferenceRenderer();
        char pattern[] = "/tmp/destructible_bench_XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/media");
        std::filesystem::create_directories(folder + "/pmedia/physic");
        std::ofstream(folder + "/media/base.obj") << box(kBaseHalf);
        for (int i = 0; i < kPieces; ++i)
            std::ofstream(folder + "/media/" + pieceFile(i)) << box(kPieceHalf, kPieceAt[i]);
        IOEngine::instance_ = &io;
        plain = new DefaultIOInterface(&io, 3);
        io.addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder + "/pmedia/", plain, '\\'));
        io.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder + "/media/", plain, '\\'));
        engine = new PhysicEngine();
        engine->setTimeStepMethod(true);
        engine->createScene("", "");
        PhysicEngine::getScene()->setGravity(PxVec3(0.0f, -kGravity, 0.0f));
        ground = PxCreateStatic(*PhysicEngine::getSDK(), PxTransform(PxVec3(0, -1.0f, 0)), PxBoxGeometry(500, 1, 500),
                                *engine->getDefaultMaterial()->getPxMaterial());
        PhysicEngine::getScene()->addActor(*ground);
        createCollisionMeshCache();
        resources = new ResourceEngine();
        scene = new M3DScene();
        DestructibleCompound::resetGroupIds();
        Settings tree;
        tree.loadFromString(shellSettings());
        for (int c = 0; c < kShells; ++c) {
            ref_ptr<DestructibleCompound> shell = new DestructibleCompound();
            shell->createDestrucablePiecesFromSettings(tree, matrix_t());
            shell->onUpdate(carPose(c, 0.0f), Point3D(kSpeed, 0, 0), std::vector<matrix_t>(4), true);
            shells.push_back(shell);
        }
        // The pieces are made at the compound's frame; a step takes them to their shells, where they break loose,
        // as a car's pieces do once it drove. Let go before that, all loose pieces would start in one heap.
        engine->Simulate(kFrameMs, kSubsteps);
        engine->FetchResults();
        for (const ref_ptr<DestructibleCompound>& shell : shells) {
            for (int i = 0; i < kLoose; ++i) shell->DetachPieceNo(static_cast<unsigned>(i));
        }
    }
    ~EngineShells() {
        if (PhysicEngine::isSimulating()) engine->FetchResults();
        shells.clear();
        scene = nullptr;
        delete resources;
        destroyCollisionMeshCache();
        ground->release();
        delete engine;
        IOEngine::instance_ = nullptr;
        vehicle_test::stopReferenceRenderer(renderer);
        std::filesystem::remove_all(folder);
    }
    void frame() {
        if (PhysicEngine::isSimulating()) engine->FetchResults();
        engine->FrameMove();
        x += kSpeed * kFrameMs / 1000.0f;
        for (int c = 0; c < kShells; ++c) {
            shells[c]->onUpdate(carPose(c, x), Point3D(kSpeed, 0, 0), std::vector<matrix_t>(4), true);
        }
        engine->Simulate(kFrameMs, kSubsteps);
    }
    Win32ThreadOS threads;
    RendererXBox* renderer = nullptr;
    std::string folder;
    IOEngine io;
    ref_ptr<IODirectInterface> plain;
    PhysicEngine* engine = nullptr;
    PxRigidStatic* ground = nullptr;
    ResourceEngine* resources = nullptr;
    ref_ptr<M3DScene> scene;
    std::vector<ref_ptr<DestructibleCompound>> shells;
    float x = 0.0f;
};

// The points of the hull the engine cooked for a collision file.
std::vector<btVector3> cookedPoints(const std::string& file) {
    std::vector<btVector3> points;
    ref_ptr<CollisionMeshBase> base = getCachedCollisionMeshBase(IO_MEDIA_PREFIX + file, 1.0f, true, 0, 0.0f, true);
    if (!base || base->getMeshes().empty()) return points;
    const auto* hull = static_cast<const PxConvexMeshGeometry*>(base->getMeshes()[0].geometry);
    if (!hull || hull->getType() != PxGeometryType::eCONVEXMESH) return points;
    const PxVec3* v = hull->convexMesh->getVertices();
    for (PxU32 i = 0; i < hull->convexMesh->getNbVertices(); ++i) points.emplace_back(v[i].x, v[i].y, v[i].z);
    return points;
}

// The engine's hull about its centre, rounded as the physics stand-in rounds its hulls.
void fillHull(btConvexHullShape& hull, const std::vector<btVector3>& points, const btVector3& centre) {
    for (const btVector3& p : points) hull.addPoint(p - centre, false);
    hull.recalcLocalAabb();
    hull.setMargin(0.01f);
}

// Bullet's damping factor c, applied as (1 - c)^dt, that slows a body by 1 / (1 + dt d) in a step of dt.
float bulletDamping(float d, float dt) { return 1.0f - std::pow(1.0f + dt * d, -1.0f / dt); }

// The same bodies in a plain Bullet world: per shell a kinematic base, three
// kinematic pieces riding on it, two dynamic pieces on hinges and one free,
// all of them hulls as the engine's collision meshes are. Bullet's bodies sit
// at their centres of mass, as the engine's bodies do under their actors.
struct BulletShells {
    BulletShells(const std::vector<btVector3>& basePoints, const std::vector<std::vector<btVector3>>& piecePoints) {
        fillHull(baseShape, basePoints, btVector3(0, 0, 0));
        for (int i = 0; i < kPieces; ++i) fillHull(pieceShapes[i], piecePoints[i], kPieceAt[i]);
        world.setGravity(btVector3(0, -kGravity, 0));
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &groundShape);
        ground = std::make_unique<btRigidBody>(groundInfo);
        surface(*ground);
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1.0f, 0)));
        world.addRigidBody(ground.get());
        for (int c = 0; c < kShells; ++c) {
            const btTransform at(btQuaternion::getIdentity(), btVector3(0, 1.0f, kSpacing * c));
            bodies.push_back(kinematic(baseShape, at, btVector3(0, 0, 0)));
            btRigidBody* base = bodies.back().get();
            for (int i = 0; i < kPieces; ++i) {
                btConvexHullShape& pieceShape = pieceShapes[i];
                if (i >= kLoose) {
                    bodies.push_back(kinematic(pieceShape, at, kPieceAt[i]));
                    continue;
                }
                btVector3 inertia;
                pieceShape.calculateLocalInertia(kPieceMass, inertia);
                btRigidBody::btRigidBodyConstructionInfo info(kPieceMass, nullptr, &pieceShape, inertia);
                info.m_startWorldTransform = btTransform(at.getBasis(), at.getOrigin() + kPieceAt[i]);
                // The engine's damping of loose pieces, hinged ones damped harder.
                const float h = kFrameMs / 1000.0f / kSubsteps;
                info.m_linearDamping = bulletDamping(i < kHinged ? 0.1f : 0.01f, h);
                info.m_angularDamping = bulletDamping(i < kHinged ? 0.5f : 0.05f, h);
                bodies.push_back(std::make_unique<btRigidBody>(info));
                surface(*bodies.back());
                bodies.back()->setLinearVelocity(btVector3(kSpeed, 0, 0));
                world.addRigidBody(bodies.back().get());
                if (i < kHinged) {
                    // The engine's revolute joints turn about their frames' x axis, Bullet's hinges about z.
                    const btQuaternion xToZ(btVector3(0, 1, 0), -0.5f * kPi);
                    const btTransform frameA(xToZ, btVector3(0, 0, 0.1f));
                    const btTransform frameB(xToZ, btVector3(0, 0, -0.1f) - kPieceAt[i]);
                    auto hinge = std::make_unique<btHingeConstraint>(*base, *bodies.back(), frameA, frameB, false);
                    hinge->setLimit(-0.5f * kPi, 0.5f * kPi);
                    world.addConstraint(hinge.get(), true);
                    hinges.push_back(std::move(hinge));
                }
            }
        }
        (void)kBaseMass;
    }
    ~BulletShells() {
        for (auto& h : hinges) world.removeConstraint(h.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(ground.get());
    }
    // Bullet multiplies the two bodies' friction and restitution; these give the engine's default material's
    // 0.5 and 0.1 between two bodies.
    static void surface(btRigidBody& body) {
        body.setFriction(std::sqrt(0.5f));
        body.setRestitution(std::sqrt(0.1f));
    }
    std::unique_ptr<btRigidBody> kinematic(btCollisionShape& shape, const btTransform& at, const btVector3& offset) {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &shape);
        info.m_startWorldTransform = btTransform(at.getBasis(), at.getOrigin() + offset);
        auto body = std::make_unique<btRigidBody>(info);
        surface(*body);
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body.get());
        kinematics.push_back({body.get(), offset.x()});
        return body;
    }
    // The kinematic bodies move a share of the frame's way in each substep,
    // as the engine spreads a kinematic target over the frame's substeps.
    void frame() {
        const float h = kFrameMs / 1000.0f / kSubsteps;
        for (int s = 0; s < kSubsteps; ++s) {
            x += kSpeed * h;
            for (const Kinematic& k : kinematics) {
                btTransform t = k.body->getWorldTransform();
                t.getOrigin().setX(x + k.offsetX);
                k.body->setWorldTransform(t);
            }
            world.stepSimulation(h, 0, h);
        }
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape groundShape{btVector3(500, 1, 500)};
    btConvexHullShape baseShape;
    btConvexHullShape pieceShapes[kPieces];
    std::unique_ptr<btRigidBody> ground;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    struct Kinematic {
        btRigidBody* body;
        float offsetX;
    };
    std::vector<Kinematic> kinematics;
    std::vector<std::unique_ptr<btHingeConstraint>> hinges;
    float x = 0.0f;
};
}  // namespace

static void BM_EngineEightShellsFrames(benchmark::State& state) {
    EngineShells shells;
    for (auto _ : state) shells.frame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineEightShellsFrames)->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_BulletEightShellsFrames(benchmark::State& state) {
    std::vector<btVector3> basePoints;
    std::vector<std::vector<btVector3>> piecePoints;
    {
        EngineShells engine;
        basePoints = cookedPoints("base.obj");
        for (int i = 0; i < kPieces; ++i) piecePoints.push_back(cookedPoints(pieceFile(i)));
    }
    size_t points = basePoints.size();
    for (const std::vector<btVector3>& p : piecePoints) points += p.size();
    state.counters["hull_points"] = static_cast<double>(points);
    BulletShells shells(basePoints, piecePoints);
    for (auto _ : state) shells.frame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletEightShellsFrames)->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);
