/*
 * Builds a vehicle's breakable parts from settings and drives them each frame. Settings are read
 * in a fixed order: compound-wide keys, then the base body, then the pieces, because each piece
 * takes the shared names and health values and is jointed to the base that exists when it is
 * added. On each update the car's pose, or a wheel's own pose, is passed to the pieces, queued
 * contact sounds are played and the base body follows as a kinematic actor. Damage moves pieces
 * from attached through damaged to detached, with a cap on how many may come off in the regular
 * damage pass. The compound owns its pieces through raw pointers in pieces_, and the public
 * indices are positions in that vector.
 */
#include "Vehicle/DestructibleCompound.h"

#include <algorithm>
#include <cmath>

#include "Physic/PhysicPose.h"
#include "FileIO/IOEngine.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Renderer/EffectParams.h"
#include "Renderer/GeoChunk.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Vehicle/VehicleManager.h"
#include "fmod_event.hpp"

using namespace physx;

const char* const DestructibleCompound::DESTUCTIBLE_COLLISION_GROUP_NAME = "CollisionGroup_Vehicle_Destructibles";
const char* const DestructibleCompound::DESTUCTIBLE_ACTOR_GROUP_NAME = "ActorGroup_Vehicle_Destructibles";
// Zero stands for "not looked up yet". Both ids are shared by all compounds and are filled in by
// the first constructor that finds a physics engine.
uint32_t DestructibleCompound::destructible_collision_group_ = 0;
uint32_t DestructibleCompound::destructible_actor_group_ = 0;

namespace {
// Share of the pieces that may be detached when the settings give no value of their own.
constexpr float kDefaultDetachFactor = 0.5f;
// Half the edge of the small cube that stands for a piece's centre, so that a single point can be
// added to a bounding box.
constexpr float kCentreHalfSize = 0.01f;
constexpr float kBoundsInflation = 1.01f;
// Wheels get this health whatever the compound's initial_health says, and a damage_per_asset of
// zero with it.
constexpr float kWheelHealth = 1.0f;
const char* const kIntensityParameter = "intensity";
const char* const kWheelName = "wheel";

// Shared by every compound: the debugging step walks the pieces of whichever car it is asked of.
uint32_t next_piece_to_destroy = 0;

// The body's shapes gave it a mass and the inertia that goes with it; the settings' mass scales both, as a
// heavy piece with a light one's inertia would be spun by its contacts instead of stopped.
void setMassWithInertia(PxRigidDynamic& body, float mass) {
    // A body whose shapes weigh 50 and whose settings ask for 200 has its inertia multiplied by 4.
    // If either mass is not positive the scaling is skipped, which avoids a division by zero, and
    // just the mass is set.
    const float shaped = body.getMass();
    if (shaped > 0.0f && mass > 0.0f)
        body.setMassSpaceInertiaTensor(body.getMassSpaceInertiaTensor() * (mass / shaped));
    body.setMass(mass);
}

}  // namespace

// The group ids are fetched by name while both are still zero. Without an engine they stay zero,
// and the next compound to be constructed tries again.
DestructibleCompound::DestructibleCompound() : PhysicModel(PHYT_Dynamic, "DestructibleCompound") {
    setContactReportMode(CONTACT_REPORT_POINTS);
    PhysicEngine* engine = PhysicEngine::getInstance();
    if (engine && destructible_collision_group_ == 0 && destructible_actor_group_ == 0) {
        destructible_collision_group_ = engine->getCollisionGroupID(DESTUCTIBLE_COLLISION_GROUP_NAME);
        destructible_actor_group_ = engine->getActorGroupID(DESTUCTIBLE_ACTOR_GROUP_NAME);
    }
}

DestructibleCompound::~DestructibleCompound() {
    // Pieces go before the base mesh is released, since they were handed the base actor for their
    // joints. The listener is taken off first so that a piece being torn down no longer holds it.
    for (DestructiblePiece* piece : pieces_) {
        piece->setCollisionListener(nullptr);
        delete piece;
    }
    pieces_.clear();
    // Not owned: the actor belongs to base_collision_mesh_, so the pointer is dropped together
    // with the mesh.
    base_actor_ = nullptr;
    base_collision_mesh_ = nullptr;
    contact_sound_events_.clear();
    dynamic_material_ = nullptr;
}

// The counter outlives any single compound, so a walk that should begin at the first piece has to
// be preceded by this call.
void DestructibleCompound::resetNextPieceToDestroy() { next_piece_to_destroy = 0; }

// Zeroing both ids makes the next constructor ask the engine again; compounds that already exist
// do not repeat the lookup for themselves.
void DestructibleCompound::resetGroupIds() {
    destructible_collision_group_ = 0;
    destructible_actor_group_ = 0;
}

// The listener is stored as well as passed on, because pieces added later are given the stored
// one.
void DestructibleCompound::setCollisionListener(DestructibleCompoundCollisionListener* listener) {
    collision_listener_ = listener;
    for (DestructiblePiece* piece : pieces_) piece->setCollisionListener(listener);
}

// Has to run before readBases and readPieceDesc, which copy the names, health and damage values
// stored here into each description. With withStateKeys false, the thresholds, permissions and
// detach share keep their present values.
void DestructibleCompound::readCompoundKeys(const Settings& settings, bool withStateKeys) {
    colgroup_name_ = settings.getString("colgroup", "");
    material_name_ = settings.getString("dynmaterial", "");
    PhysicEngine* engine = PhysicEngine::getInstance();
    // The lookup happens only while no material is held, so one found by an earlier read stays in
    // use.
    if (!dynamic_material_ && engine && engine->getPhysicMaterialManager() && !material_name_.empty()) {
        dynamic_material_ = engine->getPhysicMaterialManager()->getMaterial(material_name_);
    }
    collision_group_ = engine ? static_cast<int32_t>(engine->getCollisionGroupID(colgroup_name_)) : 0;
    damage_per_asset_ = settings.getFloat("damage_per_asset", 0.0f);
    initial_health_ = settings.getFloat("initial_health", 0.0f);
    if (!withStateKeys) return;
    // The fallback comes from a default-constructed description, so compound and piece share one
    // default.
    damaged_threshold_ =
        settings.getFloat("damaged_state_threshold_", DestructiblePieceDesc().damaged_state_threshold_);
    detached_threshold_ =
        settings.getFloat("detached_state_threshold_", DestructiblePieceDesc().detached_state_threshold_);
    // Two keys differ by a trailing underscore: "destruction_allowed" is for the compound,
    // "destruction_allowed_" for its pieces. The second is consulted only if the first allows
    // destruction.
    destruction_allowed_ = settings.getBool("destruction_allowed", destruction_allowed_);
    piece_destruction_allowed_ = true;
    if (destruction_allowed_) piece_destruction_allowed_ = settings.getBool("destruction_allowed_", true);
    num_allowed_detached_pieces_fac_ = settings.getFloat("num_allowed_detached_pieces_fac_", kDefaultDetachFactor);
}

// Keys absent from an entry leave the description's own default in place. With several entries,
// the last one whose body can be created ends up as the base.
void DestructibleCompound::readBases(const Settings& settings) {
    for (const Settings& entry : settings.getIndexedSettingsList("Base")) {
        DestructiblePieceDesc desc;
        desc.mass = entry.getInt("mass", desc.mass);
        desc.scale = entry.getFloat("scale", desc.scale);
        desc.name = entry.getString("name", desc.name);
        desc.instant_kill_allowed = entry.getBool("instant_kill_allowed", desc.instant_kill_allowed);
        desc.detaching_allowed = entry.getBool("detaching_allowed", desc.detaching_allowed);
        desc.col_filename = entry.getString("col_filename", desc.col_filename);
        desc.dynmaterial = material_name_;
        desc.colgroup = colgroup_name_;
        desc.initial_health = initial_health_;
        desc.damage_per_asset = damage_per_asset_;
        addDestructibleBase(desc);
    }
}

// Turns one settings entry into a description without creating anything. The compound-wide members
// must already be up to date, as they are copied in at the end.
DestructiblePieceDesc DestructibleCompound::readPieceDesc(const Settings& entry, bool withThresholds) const {
    DestructiblePieceDesc d;
    d.mass = entry.getInt("mass", d.mass);
    d.scale = entry.getFloat("scale", d.scale);
    d.name = entry.getString("name", d.name);
    d.instant_kill_allowed = entry.getBool("instant_kill_allowed", d.instant_kill_allowed);
    d.detaching_allowed = entry.getBool("detaching_allowed", d.detaching_allowed);
    d.attached_render_rep = entry.getString("attached_render_rep", "");
    d.damaged_render_rep = entry.getString("damaged_render_rep", "");
    d.detached_render_rep = entry.getString("detached_render_rep", "");
    d.col_filename = entry.getString("col_filename", "");
    d.attached_particles = entry.getString("attached_particles", "");
    d.damaged_particles = entry.getString("damaged_particles", "");
    d.detached_particles = entry.getString("detached_particles", "");
    d.fmod_event_group = entry.getString("fmod_event_group", "");
    d.fmod_event_name_damaged = entry.getString("fmod_event_name_damaged", "");
    d.fmod_event_name_detached = entry.getString("fmod_event_name_detached", "");
    d.fmod_custom_prop_category = entry.getString("fmod_custom_prop_category", "");
    d.fmod_event_group_contact = entry.getString("fmod_event_group_contact", "");
    // A piece without a contact group of its own plays its contact sounds from the general event
    // group.
    if (d.fmod_event_group_contact.empty()) d.fmod_event_group_contact = d.fmod_event_group;
    d.fmod_event_name_contact = entry.getString("fmod_event_name_contact", "");
    // A rebuild passes false here, and the pieces then keep the default thresholds and permission
    // of DestructiblePieceDesc.
    if (withThresholds) {
        d.damaged_state_threshold_ = damaged_threshold_;
        d.detached_state_threshold_ = detached_threshold_;
        if (destruction_allowed_) d.destruction_allowed_ = piece_destruction_allowed_;
    }
    for (const Settings& l : entry.getIndexedSettingsList("Light")) {
        DestructiblePieceLightDesc light;
        light.mesh_id = l.getString("mesh_id", "");
        light.type = l.getString("type", "");
        light.color_r = l.getFloat("color_r", light.color_r);
        light.color_g = l.getFloat("color_g", light.color_g);
        light.color_b = l.getFloat("color_b", light.color_b);
        light.range = l.getFloat("range", light.range);
        light.inner_angle = l.getFloat("inner_angle", light.inner_angle);
        light.outer_angle = l.getFloat("outer_angle", light.outer_angle);
        light.cone_intensity = l.getFloat("cone_intensity", 1.0f);
        light.use_cone = l.getBool("use_cone", true);
        d.lights.push_back(light);
    }
    for (const Settings& j : entry.getIndexedSettingsList("PieceToPieceJoint")) {
        DestructiblePieceJointDesc joint;
        joint.hook = j.getString("hook", "");
        joint.joint = j.getString("joint", "");
        joint.breakforce = j.getFloat("breakforce", joint.breakforce);
        joint.lowerlimit = j.getFloat("lowerlimit", joint.lowerlimit);
        joint.upperlimit = j.getFloat("upperlimit", joint.upperlimit);
        joint.spring = j.getFloat("spring", joint.spring);
        joint.damping = j.getFloat("damping", joint.damping);
        d.joints.push_back(joint);
    }
    for (const Settings& p : entry.getIndexedSettingsList("AttachedMeshParticles")) {
        DestructiblePieceParticleDesc particle;
        particle.mesh_id = p.getString("mesh_id", "");
        particle.particle_file_path = p.getString("particle_file_path", "");
        d.mesh_particles.push_back(particle);
    }
    d.dynmaterial = material_name_;
    d.colgroup = colgroup_name_;
    d.initial_health = initial_health_;
    d.damage_per_asset = damage_per_asset_;
    return d;
}

namespace {
// A tree whose numbered lists (or the lists of any entry) run past the bound is refused whole.
bool withinBounds(const Settings& settings) {
    // The three inner lists are looked for in entries of all three outer lists, whichever kind of
    // entry would normally hold them.
    const char* const lists[] = {"Base", "DestructiblePiece", "WheelDestInfo"};
    for (const char* list : lists) {
        const std::vector<Settings> entries = settings.getIndexedSettingsList(list);
        // A list of exactly kMaxEntries entries still passes; one more refuses the tree.
        if (entries.size() > DestructibleCompound::kMaxEntries) return false;
        for (const Settings& e : entries) {
            for (const char* inner : {"Light", "PieceToPieceJoint", "AttachedMeshParticles"}) {
                if (e.getIndexedSettingsList(inner).size() > DestructibleCompound::kMaxEntries) return false;
            }
        }
    }
    return true;
}
}  // namespace

// Bounds are checked before any member changes, so a refused tree leaves the compound as it was
// and returns false. A body that cannot be created does not fail the call: that base or piece is
// left out and the result is still true. The pose argument is unnamed and unused.
bool DestructibleCompound::createDestrucablePiecesFromSettings(const Settings& settings, matrix_t) {
    if (!withinBounds(settings)) {
        LOG_ERROR(Log::PHYSX,
                  "destructible settings refused: a list holds more than " + std::to_string(kMaxEntries) + " entries");
        return false;
    }
    readCompoundKeys(settings, true);
    // Bases come before pieces because addDestructiblePiece hands over base_actor_ and makes the
    // joints at once.
    readBases(settings);
    for (const Settings& entry : settings.getIndexedSettingsList("DestructiblePiece")) {
        addDestructiblePiece(readPieceDesc(entry, true), false);
    }
    // Wheels become ordinary entries in pieces_, told apart by their wheel_id. They use their own
    // set of keys, and one render model serves all three states.
    for (const Settings& entry : settings.getIndexedSettingsList("WheelDestInfo")) {
        DestructiblePieceDesc d;
        d.col_filename = entry.getString("WheelColModelPath", "");
        d.attached_render_rep = entry.getString("WheelRenderModelPath", "");
        d.damaged_render_rep = d.attached_render_rep;
        d.detached_render_rep = d.attached_render_rep;
        d.mass = entry.getInt("WheelMass", d.mass);
        d.scale = entry.getFloat("WheelScale", d.scale);
        d.wheel_id = entry.getInt("WheelID", d.wheel_id);
        d.instant_kill_allowed = entry.getBool("instant_kill_allowed", d.instant_kill_allowed);
        d.detaching_allowed = entry.getBool("detaching_allowed", d.detaching_allowed);
        d.name = kWheelName;
        d.dynmaterial = material_name_;
        d.colgroup = colgroup_name_;
        d.initial_health = kWheelHealth;
        d.damage_per_asset = 0.0f;
        addDestructiblePiece(d, false);
    }
    // Runs last because the common centre depends on where all the pieces, wheels included, are.
    calculatePieceDamageDirections();
    return true;
}

// Wheels survive a rebuild; the other pieces are deleted and made again from the settings. Unless
// all is set, just the entries whose name is in names come back, so a deleted piece that is not
// listed stays gone. Kept wheels move to the front of pieces_, which can change the indices
// callers use.
bool DestructibleCompound::recreateDestrucablePiecesFromSettings(const Settings& settings,
                                                                 std::vector<std::string> names, bool all) {
    if (!withinBounds(settings)) {
        LOG_ERROR(Log::PHYSX,
                  "destructible settings refused: a list holds more than " + std::to_string(kMaxEntries) + " entries");
        return false;
    }
    std::vector<DestructiblePiece*> kept;
    for (DestructiblePiece* piece : pieces_) {
        if (piece->isWheel()) {
            kept.push_back(piece);
        } else {
            destroyPiece(piece);
        }
    }
    pieces_ = kept;
    readCompoundKeys(settings, false);
    readBases(settings);
    // The surviving wheels may still point at the actor of a base that readBases has just
    // replaced, so they are given the current one before new pieces are added.
    for (DestructiblePiece* piece : pieces_) piece->setBaseActor(base_actor_);
    for (const Settings& entry : settings.getIndexedSettingsList("DestructiblePiece")) {
        const DestructiblePieceDesc d = readPieceDesc(entry, false);
        if (all || std::find(names.begin(), names.end(), d.name) != names.end()) addDestructiblePiece(d, true);
    }
    return true;
}

// Does not touch pieces_, so the caller must drop the pointer from there itself. Removing it from
// unposed_wheels_ matters because a later piece could be allocated at the same address and would
// then miss its warning.
void DestructibleCompound::destroyPiece(DestructiblePiece* piece) {
    unposed_wheels_.erase(std::remove(unposed_wheels_.begin(), unposed_wheels_.end(), piece), unposed_wheels_.end());
    piece->setCollisionListener(nullptr);
    delete piece;
}

// Accepts a name with or without the media prefix: the prefix is cut off, the remainder is checked
// as a contained relative name, and the prefix is put back. Both spellings thus give the same
// path. An empty result means the name was refused.
std::string DestructibleCompound::collisionPath(const DestructiblePieceDesc& desc) const {
    const std::string prefix = IO_MEDIA_PREFIX;
    const std::string& file = desc.col_filename;
    const std::string rest = file.compare(0, prefix.size(), prefix) == 0 ? file.substr(prefix.size()) : file;
    if (rest.empty() || !IOEngine::isContainedRelativeName(rest)) {
        LOG_WARNING(Log::PHYSX, "destructible collision file \"" + file + "\" is not a path under the media folder");
        return "";
    }
    return prefix + rest;
}

// Returns null when the path is refused or the mesh cannot be read, and callers must check for it.
// The groups and the material are put on the mesh base before the instance is created from it.
ref_ptr<CollisionMeshInstance> DestructibleCompound::createBody(const DestructiblePieceDesc& desc) {
    const std::string path = collisionPath(desc);
    if (path.empty()) return nullptr;
    ref_ptr<CollisionMeshBase> base = getCachedCollisionMeshBase(path, desc.scale, true, 0, 0.0f, true);
    if (!base) {
        LOG_WARNING(Log::PHYSX, "destructible collision file \"" + path + "\" cannot be read");
        return nullptr;
    }
    base->setCollisionGroup(static_cast<int32_t>(destructible_collision_group_));
    base->setActorGroup(static_cast<int32_t>(destructible_actor_group_));
    if (dynamic_material_) base->setMaterial(dynamic_material_);
    const matrix_t identity;
    return base->createInstance(&identity, true, PHYT_Dynamic);
}

void DestructibleCompound::addDestructibleBase(const DestructiblePieceDesc& desc) {
    // A base without a collision file is ignored, and any earlier base stays in place.
    if (desc.col_filename.empty()) return;
    ref_ptr<CollisionMeshInstance> instance = createBody(desc);
    if (!instance) return;
    // A later base replaces the one before; the pieces' joints to it were made already.
    base_collision_mesh_ = instance;
    // The old pointer belonged to the instance just replaced. It is cleared first so that it
    // cannot linger if the new mesh has no actor or its first actor is not dynamic.
    base_actor_ = nullptr;
    const std::vector<PxRigidActor*>& actors = instance->getPxRigidActors();
    if (!actors.empty() && actors.front()) base_actor_ = actors.front()->is<PxRigidDynamic>();
    // The base rides with the car: its wheels must not stand on it, as on the pieces.
    markUndrivable(actors);
    if (base_actor_) {
        setMassWithInertia(*base_actor_, static_cast<float>(desc.mass));
        // PhysX stores the name pointer without copying the text, so the string is kept in a
        // member that lives as long as the compound rather than in the caller's temporary
        // description.
        base_name_ = desc.name;
        base_actor_->setName(base_name_.c_str());
    }
}

// Takes the piece through a fixed sequence: body, mass, effects, listener, base actor, joints, and
// last the entry in pieces_. The base actor is set before createJoints so that it is known when
// joints are made.
void DestructibleCompound::addDestructiblePiece(const DestructiblePieceDesc& desc, bool reloadAudio) {
    auto* piece = new DestructiblePiece(desc);
    if (reloadAudio) piece->loadAudio(desc);
    piece->setPositionOffset(desc.position);
    // No collision file is a valid case and gives a piece without a body. A file that is named but
    // yields no body causes the piece to be deleted and never listed.
    if (!desc.col_filename.empty()) {
        ref_ptr<CollisionMeshInstance> instance = createBody(desc);
        if (!instance) {
            delete piece;
            return;
        }
        instance->setContactReportMode(CONTACT_REPORT_POINTS);
        piece->setCollisionMesh(instance);
        if (PxRigidDynamic* body = piece->getActor()) {
            setMassWithInertia(*body, static_cast<float>(desc.mass));
            body->setName(piece->getName().c_str());
        }
    }
    piece->createParticleEffects(desc);
    piece->setCollisionListener(collision_listener_);
    piece->setBaseActor(base_actor_);
    piece->createJoints(desc);
    const std::string key = piece->getContactKey();
    // Pieces with the same contact key share one sound event, and the piece added last supplies
    // its definition.
    if (!key.empty()) contact_sound_events_[key] = piece->getSounds().at(DestructiblePiece::SOUND_CONTACT);
    pieces_.push_back(piece);
}

// Gives pieces a unit vector pointing from the common centre towards their own. With centres at x
// = 0 and x = 4 the middle lies at 2, so the second piece gets (1, 0, 0). Piece 0 helps to place
// the centre but is assigned no direction, and with fewer than two pieces nothing is done.
void DestructibleCompound::calculatePieceDamageDirections() {
    if (pieces_.size() < 2) return;
    std::vector<Point3D> centres;
    AABB around;
    for (DestructiblePiece* piece : pieces_) {
        Point3D c;
        if (PxRigidDynamic* body = piece->getActor()) {
            // The inflation grows the box evenly about its middle, so the midpoint taken from it
            // does not shift.
            const PxBounds3 b = body->getWorldBounds(kBoundsInflation);
            c = Point3D((b.minimum.x + b.maximum.x) * 0.5f, (b.minimum.y + b.maximum.y) * 0.5f,
                        (b.minimum.z + b.maximum.z) * 0.5f);
        } else {
            c = piece->getPosition();
        }
        centres.push_back(c);
        const Point3D h(kCentreHalfSize, kCentreHalfSize, kCentreHalfSize);
        around.ExpandBy(AABB(c - h, c + h));
    }
    const Point3D centre = around.GetCenter();
    for (size_t i = 1; i < pieces_.size(); ++i) {
        Point3D d = centres[i] - centre;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A piece exactly on the centre has no direction; the zero vector avoids dividing by zero.
        pieces_[i]->setDamageDirection(length > 0.0f ? d * (1.0f / length) : Point3D(0.0f, 0.0f, 0.0f));
    }
}

// Called with the car's pose and one pose per wheel, indexed by wheel id. The flag passed in
// replaces the destruction_allowed_ read from the settings from this call on.
void DestructibleCompound::onUpdate(const matrix_t& pose, Point3D velocity, std::vector<matrix_t> wheelPoses,
                                    bool destructionAllowed) {
    destruction_allowed_ = destructionAllowed;
    for (DestructiblePiece* piece : pieces_) {
        const matrix_t* driving = &pose;
        if (piece->isWheel()) {
            // A negative id turns into a huge unsigned number here, so the range check below
            // catches it along with ids that are too large.
            const auto wheel = static_cast<size_t>(piece->getWheelID());
            if (wheel >= wheelPoses.size()) {
                // The piece is remembered so that the warning is logged once and not on every
                // update. The continue further down skips its movement and its contact sounds for
                // this call.
                if (std::find(unposed_wheels_.begin(), unposed_wheels_.end(), piece) == unposed_wheels_.end()) {
                    unposed_wheels_.push_back(piece);
                    LOG_WARNING(Log::PHYSX, "destructible wheel piece " + std::to_string(piece->getWheelID()) +
                                                " has no wheel pose and is not moved");
                }
                continue;
            }
            driving = &wheelPoses[wheel];
        }
        piece->update(*driving, velocity);
        triggerContactSound(piece);
    }
    if (!base_actor_) return;
    matrix_t follow = pose;
    follow.setForward(follow.getForward());
    // PhysX accepts a kinematic target only on a kinematic body, so the flag has to be set before
    // the target.
    base_actor_->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    base_actor_->setKinematicTarget(physicPoseOf(follow));
}

void DestructibleCompound::triggerContactSound(DestructiblePiece* piece) {
    // Taken by reference, so clearing it empties the piece's own queue.
    auto& requests = piece->getContactSoundRequests();
    if (requests.empty()) return;
    // Without a sound system the requests are thrown away, as they would otherwise pile up.
    if (!sound::SoundTools::hasInstance()) {
        requests.clear();
        return;
    }
    sound::SoundTools& tools = sound::SoundTools::instance();
    for (const auto& request : requests) {
        // The key recorded with the contact leads to the definition registered when a piece was
        // added, and several pieces may share it.
        auto it = contact_sound_events_.find(request.first);
        if (it == contact_sound_events_.end()) return;
        sound::FMOD_EventDefinition& def = it->second;
        sound::SoundToolsLockScope lock;
        def.group_ =
            tools.getSingleEventGroup(def.group_name_, false, "DestructibleCompound::triggerContactSound", true);
        // The event currently held is offered to the search, and the definition stays empty unless
        // the search yields a usable event. When it does not, this request is passed over and the
        // next one is tried.
        FMOD::Event* current = def.event_;
        def.event_ = nullptr;
        sound::StealEvent steal;
        tools.getEventByNameStealEventIfQuietest(def.group_, def.event_name_, request.second.position, current, steal,
                                                 FMOD_EVENT_DEFAULT);
        if (steal.invalid_ || !steal.event_) continue;
        def.event_ = steal.event_;
        FMOD_EVENT_STATE state = 0;
        if (request.second.skip_if_playing && def.event_->getState(&state) == FMOD_OK && state == 24) return;
        if (FMOD::EventParameter* p = tools.getSingleParameter(def.event_, kIntensityParameter)) {
            p->setValue(request.second.intensity);
        }
        tools.setEvent3DPositionAndVelocityZero(def.event_, request.second.position);
        def.event_->start();
        def.active_ = true;
    }
    requests.clear();
}

// Counts the pieces already detached, wheels included in the total, then lets damage take effect
// until the cap is reached. With 7 pieces and a share of 0.5 the cap is 3.5: at 3 detached another
// may go, and at 4 the loop stops.
void DestructibleCompound::updateDamageStatusOfPieces() {
    float detached = 0.0f;
    for (const DestructiblePiece* piece : pieces_) {
        if (piece->getState() == DestructiblePiece::DESTRUCTIBLE_DETACHED) detached += 1.0f;
    }
    const float cap = static_cast<float>(pieces_.size()) * num_allowed_detached_pieces_fac_;
    for (DestructiblePiece* piece : pieces_) {
        // Once the cap is reached, the remaining pieces have their status left alone altogether,
        // so they do not advance to damaged either.
        if (!(detached < cap)) break;
        // A true result is counted as one more detached piece, which keeps the cap exact within
        // the same pass.
        if (piece->updateDamageStatus()) detached += 1.0f;
    }
}

// Moves one piece one state further per call and then steps to the next. With 5 pieces, the sixth
// call changes nothing and just returns the counter to 0. Wheels are left unchanged but still use
// up a call.
void DestructibleCompound::DestroyNextPiece(bool restoreDetached) {
    if (next_piece_to_destroy >= pieces_.size()) {
        next_piece_to_destroy = 0;
        return;
    }
    DestructiblePiece* piece = pieces_[next_piece_to_destroy];
    if (!piece->isWheel()) {
        const DestructiblePieceDesc& d = piece->getDesc();
        switch (piece->getState()) {
        case DestructiblePiece::DESTRUCTIBLE_ATTACHED:
            if (destruction_allowed_) {
                piece->setState(DestructiblePiece::DESTRUCTIBLE_DAMAGED);
                // Health is set to match the new state: a threshold of 0.6 and an initial health
                // of 100 give 60.
                piece->setHealth(d.damaged_state_threshold_ * d.initial_health);
            }
            break;
        case DestructiblePiece::DESTRUCTIBLE_DAMAGED:
            if (destruction_allowed_ && d.detaching_allowed) {
                piece->setState(DestructiblePiece::DESTRUCTIBLE_DETACHED);
                piece->setHealth(0.0f);
            }
            break;
        case DestructiblePiece::DESTRUCTIBLE_DETACHED:
            if (restoreDetached) {
                piece->setState(DestructiblePiece::DESTRUCTIBLE_ATTACHED);
                piece->setHealth(d.initial_health);
            }
            break;
        }
    }
    ++next_piece_to_destroy;
}

// Goes straight to detached from any state. It respects the piece's detaching_allowed but consults
// neither destruction_allowed_ nor the cap on detached pieces.
void DestructibleCompound::DetachPieceNo(unsigned index) {
    if (index >= pieces_.size()) return;
    DestructiblePiece* piece = pieces_[index];
    if (!piece->getDesc().detaching_allowed) return;
    piece->setState(DestructiblePiece::DESTRUCTIBLE_DETACHED);
    piece->setHealth(0.0f);
}

// State and health are reset together, for wheels as well, so that a restored piece is not left
// with the health of a broken one.
void DestructibleCompound::RestoreCompound() {
    for (DestructiblePiece* piece : pieces_) {
        piece->setState(DestructiblePiece::DESTRUCTIBLE_ATTACHED);
        piece->setHealth(piece->getDesc().initial_health);
    }
}

void DestructibleCompound::setCustomColors(const Point3D& c1, const Point3D& c2, const Point3D& c3) {
    for (DestructiblePiece* piece : pieces_) {
        if (piece->getRenderContainer()) piece->getRenderContainer()->setColorSettings(c1, c2, c3);
    }
}

// A false result means the caller should ask again later: either the body has no mesh, its texture
// is not there yet, or at least one piece is not finished.
bool DestructibleCompound::takeBodyPictures(const M3DInstance& body) {
    M3DBase* base = body.getBase().get();
    const M3DMesh* mesh = base && base->getNumMeshes() > 0 ? base->getMesh(0) : nullptr;
    if (!mesh) return false;
    // Until the body's livery has loaded there is nothing to dress the pieces in.
    if (!mesh->getDesc().diffuse_texture.empty() &&
        !mesh->getGeoChunk()->getEffectParams().IsSet(EffectParams::TEXTURE_PARAM_0))
        return false;
    bool settled = true;
    // The call stands to the left of && on purpose. The other way round, the first unfinished
    // piece would keep all later ones from being asked.
    for (DestructiblePiece* piece : pieces_) settled = piece->takeBodyPictures(*mesh) && settled;
    return settled;
}

// Appends one entry per piece in the order of pieces_ and does not clear what out already holds.
void DestructibleCompound::getAllM3DInstances(std::vector<ref_ptr<M3DInstance>>& out) const {
    for (const DestructiblePiece* piece : pieces_) out.push_back(piece->getAttachedInstance());
}

// Counts the pieces detached at this moment; the allowed maximum plays no part in the result.
int DestructibleCompound::getMaxPiecesDetached() const {
    return static_cast<int>(std::count_if(pieces_.begin(), pieces_.end(), [](const DestructiblePiece* p) {
        return p->getState() == DestructiblePiece::DESTRUCTIBLE_DETACHED;
    }));
}

// The first match wins. Wheels built from settings all carry the same name, so searching for it
// finds just the first of them.
DestructiblePiece* DestructibleCompound::getPieceByName(const std::string& name) const {
    for (DestructiblePiece* piece : pieces_) {
        if (piece->getName() == name) return piece;
    }
    return nullptr;
}

// Returns the position in pieces_, the index that DetachPieceNo and getPieceHealth take, or -1 if
// no piece has the name.
int DestructibleCompound::getPieceNumByName(const std::string& name) const {
    for (size_t i = 0; i < pieces_.size(); ++i) {
        if (pieces_[i]->getName() == name) return static_cast<int>(i);
    }
    return -1;
}

// An index out of range gives -1, which lets a caller tell it from a piece whose health is 0.
float DestructibleCompound::getPieceHealth(unsigned index) const {
    return index < pieces_.size() ? pieces_[index]->getHealth() : -1.0f;
}

// An index out of range reads as attached, so the result alone does not show that the piece
// exists.
DestructiblePiece::DestructibleState DestructibleCompound::getPieceStatus(unsigned index) const {
    return index < pieces_.size() ? pieces_[index]->getState() : DestructiblePiece::DESTRUCTIBLE_ATTACHED;
}

// Wheels are left out here and in getCompoundMaxHealth, so the two sums cover the same pieces and
// can be compared.
float DestructibleCompound::getCompoundHealth() const {
    float sum = 0.0f;
    for (const DestructiblePiece* piece : pieces_) {
        if (!piece->isWheel()) sum += piece->getHealth();
    }
    return sum;
}

float DestructibleCompound::getCompoundMaxHealth() const {
    float sum = 0.0f;
    for (const DestructiblePiece* piece : pieces_) {
        if (!piece->isWheel()) sum += piece->getDesc().initial_health;
    }
    return sum;
}

// Adds up each piece's remaining fraction without dividing by the number of pieces: one at 50 of
// 100 and one at 80 of 80 give 1.5. Pieces with no initial health are skipped, which avoids
// dividing by zero.
float DestructibleCompound::getCompoundHealthPercentage() const {
    float sum = 0.0f;
    for (const DestructiblePiece* piece : pieces_) {
        if (!piece->isWheel() && piece->getDesc().initial_health > 0.0f) {
            sum += piece->getHealth() / piece->getDesc().initial_health;
        }
    }
    return sum;
}
