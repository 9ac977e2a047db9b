/*
 * Builds PhysX bodies for models and keeps the link between each body and its model in both
 * directions. The create calls share one path: canBuild, materialOrDefault, PxCreateDynamic, then
 * finishBody, which groups the shapes, adds the body to the scene and wraps it in a PhysicActor.
 * From a shape, the way back to the wrapper is the actor's userData. A model owns its wrappers and
 * the actors behind them, and its destructor frees both.
 */
#include "Physic/PhysicModel.h"

#include <algorithm>

#include "Kernel/Log.h"
#include "Physic/PhysicActorTable.h"
#include "Physic/MemoryStreams.h"
#include "Physic/PhysicEngine.h"

using namespace physx;

namespace {
constexpr unsigned kShapeBatch = 64;
constexpr float kDefaultAngularDamping = 0.5f;
constexpr PxU16 kHullVertexLimit = 256;

// Indexed by PhysicModelType, so the order must follow the enum; an enumerator added without a
// name here would leave a null pointer at the end.
const char* const kTypeNames[PHYT_NUM_ENTRIES] = {"PHYT_Unknown", "PHYT_Terrain", "PHYT_Static",   "PHYT_Dynamic",
                                                  "PHYT_Vehicle", "PHYT_Ragdoll", "PHYT_Bullet",   "PHYT_Camera",
                                                  "PHYT_Custom",  "PHYT_Trigger", "PHYT_Breakable"};

// Reads each shape's simulation filter data, lets edit change it and writes it back, so words that
// edit leaves alone keep their values. Shapes are fetched in batches of 64: 130 shapes take three
// rounds, with start at 0, 64 and 128, the last one fetching 2.
template <class Edit>
void editShapes(PxRigidActor* actor, Edit edit) {
    if (!actor) return;
    const PxU32 count = actor->getNbShapes();
    if (count == 1) {
        PxShape* shape = nullptr;
        actor->getShapes(&shape, 1);
        PxFilterData data = shape->getSimulationFilterData();
        edit(data);
        shape->setSimulationFilterData(data);
        return;
    }
    PxShape* batch[kShapeBatch];
    for (PxU32 start = 0; start < count; start += kShapeBatch) {
        const PxU32 n = actor->getShapes(batch, std::min<PxU32>(kShapeBatch, count - start), start);
        for (PxU32 i = n; i-- > 0;) {
            PxFilterData data = batch[i]->getSimulationFilterData();
            edit(data);
            batch[i]->setSimulationFilterData(data);
        }
    }
}
}  // namespace

const char* PhysicModelTypeToString(unsigned type) {
    return type < PHYT_NUM_ENTRIES ? kTypeNames[type] : kTypeNames[0];
}

PxRigidActor* getActorFromShape(PxShape* shape) { return shape ? shape->getActor() : nullptr; }

// The cast is unchecked, so the userData of an actor passed through here must be null or a
// PhysicActor.
PhysicActor* getPhysicActorFromShape(PxShape* shape) {
    PxRigidActor* actor = getActorFromShape(shape);
    return actor ? static_cast<PhysicActor*>(actor->userData) : nullptr;
}

// The actor group lives in word1 and the collision group in word0, so setting one leaves the other
// intact.
void setActorShapesActorGroup(PxRigidActor* actor, unsigned actorGroup) {
    editShapes(actor, [actorGroup](PxFilterData& d) { d.word1 = actorGroup; });
}

void setActorShapesCollisionGroup(PxRigidActor* actor, unsigned collisionGroup) {
    editShapes(actor, [collisionGroup](PxFilterData& d) { d.word0 = collisionGroup; });
}

PhysicActor* PhysicTrigger::getTriggerPhysicActor() const { return getPhysicActorFromShape(trigger_shape); }
PhysicActor* PhysicTrigger::getOtherPhysicActor() const { return getPhysicActorFromShape(other_shape); }

// Wrappers.

namespace {
// Not owned. Wrappers made while this is null keep network index -1 and are not entered when a
// table is installed later.
PhysicActorTable* g_actor_table = nullptr;
}

void PhysicActorTable::install(PhysicActorTable* table) { g_actor_table = table; }
PhysicActorTable* PhysicActorTable::installed() { return g_actor_table; }

PhysicActor::PhysicActor(PhysicModel* model, unsigned group, PxActor* actor)
    : model_(model), actor_(actor), group_(group) {
    if (PhysicActorTable* table = PhysicActorTable::installed()) {
        network_index_ = table->addPhysicActor(this, &network_generation_);
    }
}

PhysicActor::~PhysicActor() {
    // Cleared only if it still names this wrapper, so a newer wrapper on the same actor keeps its
    // link. The actor must still be alive here, or have been dropped with forgetActor.
    if (actor_ && actor_->userData == this) actor_->userData = nullptr;
    PhysicActorTable* table = PhysicActorTable::installed();
    if (network_index_ != -1 && table && table->holdsPhysicActor(network_index_, network_generation_, this)) {
        table->clearPhysicActor(network_index_);
    }
}

PhysicModelType PhysicActor::getModelType() const { return model_ ? model_->getType() : PHYT_Unknown; }

bool PhysicActor::onBulletHit(Bullet* bullet) {
    if (!hit_callback_) return false;
    // A copy: the callback may set another one, or drop itself, while it runs.
    const HitCallback callback = hit_callback_;
    callback(*this, bullet);
    return true;
}

// Models.

PhysicModel::PhysicModel(PhysicModelType type, const char* name) : name_(name ? name : ""), type_(type) {}

PhysicModel::~PhysicModel() {
    PxScene* scene = PhysicEngine::getScene();
    for (PhysicActor* wrapper : actors_) {
        if (!wrapper) continue;
        PxActor* actor = wrapper->getActor();
        // Without a scene the actors went with it; only the wrappers are left to free.
        if (!scene) wrapper->forgetActor();
        // The wrapper goes before its actor, since its destructor reads and clears the actor's
        // userData.
        delete wrapper;
        if (scene && actor) {
            scene->removeActor(*actor, true);
            actor->release();
        }
    }
    actors_.clear();
}

// Contacts without another actor stop here, so an OnContact reached this way can use other_actor
// without a null test.
void PhysicModel::Contact(PhysicContact& contact) {
    if (contact.other_actor) OnContact(contact);
}

// The model takes the actor over: its destructor removes and releases it. A null actor still gets
// a wrapper, and an actor that is not rigid has no shapes to group.
void PhysicModel::AddActor(PxActor* actor, unsigned actorGroup, const char*) {
    auto* wrapper = new PhysicActor(this, actorGroup, actor);
    if (actor) {
        actor->userData = wrapper;
        if (PxRigidActor* rigid = actor->is<PxRigidActor>()) setActorShapesActorGroup(rigid, actorGroup);
    }
    actors_.push_back(wrapper);
}

// With releasePhysX false only the wrapper goes; the actor stays in the scene with its link
// cleared. Without a scene, or for an actor this model does not hold, nothing happens.
void PhysicModel::ReleaseActor(PxActor* actor, bool releasePhysX) {
    if (!actor || !PhysicEngine::getScene()) return;
    auto it = std::find_if(actors_.begin(), actors_.end(),
                           [actor](const PhysicActor* w) { return w && w->getActor() == actor; });
    if (it == actors_.end()) return;
    delete *it;
    if (releasePhysX) {
        // True wakes the bodies that were touching the actor, so a stack resting on it falls
        // instead of sleeping in mid-air.
        PhysicEngine::getScene()->removeActor(*actor, true);
        actor->release();
    }
    actors_.erase(it);
}

void PhysicModel::setupDefaultRigidDynamic(PxRigidDynamic& actor, bool kinematic) {
    actor.setActorFlag(PxActorFlag::eVISUALIZATION, true);
    actor.setAngularDamping(kDefaultAngularDamping);
    actor.setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
}

bool PhysicModel::canBuild() const {
    if (PhysicEngine::getSDK() && PhysicEngine::getScene() && PhysicEngine::getInstance()) return true;
    // One flag for all models, so only the first failed build of the run is logged.
    static bool logged = false;
    if (!logged) {
        logged = true;
        LOG_ERROR(Log::PHYSX,
                  std::string("model \"") + name_ + "\": no PhysX physics object or scene, no body is built");
    }
    return false;
}

// Call after canBuild, which makes sure that the engine instance used here exists. On null the
// create calls build nothing.
PxMaterial* PhysicModel::materialOrDefault(const PxMaterial* material) const {
    if (material) return const_cast<PxMaterial*>(material);
    ref_ptr<PhysicMaterial> fallback = PhysicEngine::getInstance()->getDefaultMaterial();
    return fallback.valid() ? fallback->getPxMaterial() : nullptr;
}

// Passes on the null of a refused body. The group is written before addActor, so the body enters
// the scene with its filter data already set.
PxRigidDynamic* PhysicModel::finishBody(PxRigidDynamic* body, unsigned actorGroup) {
    if (!body) return nullptr;
    setActorShapesActorGroup(body, actorGroup);
    setupDefaultRigidDynamic(*body, false);
    PhysicEngine::getScene()->addActor(*body);
    auto* wrapper = new PhysicActor(this, actorGroup, body);
    body->userData = wrapper;
    actors_.push_back(wrapper);
    return body;
}

PxRigidDynamic* PhysicModel::createBox(const PxVec3& position, const PxVec3& halfExtents, unsigned actorGroup,
                                       float density, const PxMaterial* material) {
    if (!canBuild()) return nullptr;
    PxMaterial* m = materialOrDefault(material);
    if (!m) return nullptr;
    return finishBody(PxCreateDynamic(*PhysicEngine::getSDK(), PxTransform(position), PxBoxGeometry(halfExtents), *m,
                                      density, PxTransform(PxIdentity)),
                      actorGroup);
}

PxRigidDynamic* PhysicModel::createSphere(const PxVec3& position, float radius, unsigned actorGroup, float density,
                                          float mass, const PxMaterial* material) {
    if (!canBuild()) return nullptr;
    PxMaterial* m = materialOrDefault(material);
    if (!m) return nullptr;
    // A mass can only be worked out from a positive density, so zero or less becomes 1. A positive
    // mass then overrides the result: density 0 with mass 5 builds the sphere at density 1, then
    // sets it to 5 and updates the inertia.
    PxRigidDynamic* body = PxCreateDynamic(*PhysicEngine::getSDK(), PxTransform(position), PxSphereGeometry(radius), *m,
                                           density > 0.0f ? density : 1.0f, PxTransform(PxIdentity));
    if (body && mass > 0.0f) PxRigidBodyExt::setMassAndUpdateInertia(*body, mass);
    return finishBody(body, actorGroup);
}

PxRigidDynamic* PhysicModel::createCapsule(const PxVec3& position, float radius, float halfHeight, unsigned actorGroup,
                                           float density, const PxMaterial* material) {
    if (!canBuild()) return nullptr;
    PxMaterial* m = materialOrDefault(material);
    if (!m) return nullptr;
    return finishBody(PxCreateDynamic(*PhysicEngine::getSDK(), PxTransform(position),
                                      PxCapsuleGeometry(radius, halfHeight), *m, density, PxTransform(PxIdentity)),
                      actorGroup);
}

PxRigidDynamic* PhysicModel::createConvex(const PxVec3& position, unsigned pointCount, const PxVec3* points,
                                          unsigned actorGroup, float density, const PxMaterial* material) {
    if (!canBuild() || !PhysicEngine::getCooking()) return nullptr;
    PxMaterial* m = materialOrDefault(material);
    if (!m) return nullptr;
    PxConvexMeshDesc desc;
    desc.points.count = pointCount;
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = points;
    // Only points are given, without polygons, so cooking has to compute the hull itself.
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    desc.vertexLimit = kHullVertexLimit;
    MemoryOutputStream cooked;
    if (!PhysicEngine::getCooking()->cookConvexMesh(desc, cooked)) return nullptr;
    MemoryInputData input(cooked.getData(), cooked.getSize());
    PxConvexMesh* mesh = PhysicEngine::getSDK()->createConvexMesh(input);
    if (!mesh) return nullptr;
    PxRigidDynamic* body = PxCreateDynamic(*PhysicEngine::getSDK(), PxTransform(position), PxConvexMeshGeometry(mesh),
                                           *m, density, PxTransform(PxIdentity));
    // Must follow PxCreateDynamic, which needs the mesh. If the body was refused, this drops the
    // creation reference and no shape keeps the mesh.
    mesh->release();  // the shape holds its own reference
    return finishBody(body, actorGroup);
}
