/*
 * Turns contacts reported by the physics engine into particle effects through a square table
 * indexed by two material ids. Loading sizes the table by the number of materials, reads the pairs
 * and their effects from the settings file, and then registers as a contact listener. A contact
 * goes from shape to PhysX material, from there to an id, and through the table to a config whose
 * entries are tested one by one. The config list owns the configs while the table only points at
 * them, so the table is cleared or refilled whenever configs are deleted. Saving writes the list,
 * not the table.
 */
#include "ParticleModule/CollisionParticleManager.h"

#include <algorithm>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Kernel/matrix_t.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "ParticleModule/ParticleEffectInstance.h"

namespace {

constexpr const char* kPairKey = "CollisionParticleEffect";
constexpr const char* kEffectKey = "Config";
// The pair's effects play with the summed velocity of its moving bodies, doubled.
constexpr float kImpactVelocityFactor = 2.0f;

Point3D toPoint(const physx::PxVec3& v) { return Point3D(v.x, v.y, v.z); }

// The material of a shape's first face.
physx::PxMaterial* faceMaterial(const physx::PxShape* shape) {
    // The buffer holds one material, so a shape with several yields its first. Null, for no shape
    // or no material, matches nothing later because null handles are not entered in the id map.
    physx::PxMaterial* material = nullptr;
    if (!shape || shape->getMaterials(&material, 1) != 1) return nullptr;
    return material;
}

Point3D movingVelocity(const physx::PxShape* shape) {
    const physx::PxRigidActor* actor = shape ? shape->getActor() : nullptr;
    // Static actors are not PxRigidDynamic and count as standing still, so a body hitting a wall
    // contributes its own velocity alone.
    const auto* body = actor ? actor->is<physx::PxRigidDynamic>() : nullptr;
    return body ? toPoint(body->getLinearVelocity()) : Point3D(0.0f, 0.0f, 0.0f);
}

PhysicMaterialManager* physicMaterials() {
    PhysicEngine* physics = PhysicEngine::getInstance();
    return physics ? physics->getPhysicMaterialManager() : nullptr;
}

}  // namespace

CollisionParticleManager::CollisionParticleManager() = default;

CollisionParticleManager::~CollisionParticleManager() {
    // Unregister first, so that no contact is delivered to a manager whose table is going away.
    // The physics engine may already be gone by now.
    if (PhysicEngine* physics = PhysicEngine::getInstance()) physics->removeGlobalCollisionListener(this);
    release();
}

int32_t CollisionParticleManager::eventFromText(const std::string& text) {
    if (text == "ON_START_TOUCH") return ON_START_TOUCH;
    if (text == "ON_TOUCH") return ON_TOUCH;
    if (text == "ON_END_TOUCH") return ON_END_TOUCH;
    // An entry with event 0 is still loaded, but it equals no contact event and so does not play;
    // it is saved with an empty text.
    return 0;
}

std::string CollisionParticleManager::eventText(int32_t event) {
    switch (event) {
    case ON_START_TOUCH: return "ON_START_TOUCH";
    case ON_TOUCH: return "ON_TOUCH";
    case ON_END_TOUCH: return "ON_END_TOUCH";
    default: return std::string();
    }
}

void CollisionParticleManager::refreshMaterialIds(const PhysicMaterialManager& materials) {
    // Start empty, so that handles of materials that no longer exist don't linger as keys.
    material_ids_.clear();
    for (const auto& [name, material] : materials.getMaterials()) {
        if (material && material->getPxMaterial())
            material_ids_[material->getPxMaterial()] = static_cast<int32_t>(material->getID());
    }
}

bool CollisionParticleManager::loadCollisionParticleConfig(const std::string& path) {
    PhysicMaterialManager* materials = physicMaterials();
    // A table, once built, keeps its size: materials added later get a handle here, but an id at
    // or beyond the old count is turned away by getConfig. To read the file again, release() has
    // to come first.
    if (hasTable()) {
        if (materials) refreshMaterialIds(*materials);
        return true;
    }
    Settings file;
    std::vector<std::string> includes;
    if (!file.load(path, includes)) {
        LOG_ERROR(Log::LOADING, "collision particles: " + path + " cannot be read; contacts play no effects");
        return false;
    }
    // Both failures return before the table is assigned, so hasTable() stays false and the next
    // call tries the whole load again.
    if (!materials || materials->getMaterials().empty()) {
        LOG_ERROR(Log::LOADING, "collision particles: the physics has no materials; contacts play no effects");
        return false;
    }
    material_count_ = static_cast<int32_t>(materials->getMaterials().size());
    matrix_.assign(static_cast<size_t>(material_count_) * static_cast<size_t>(material_count_), nullptr);
    refreshMaterialIds(*materials);
    ResourceEngine* resources = ResourceEngine::getInstance();

    for (const Settings& pair : file.getIndexedSettingsList(kPairKey)) {
        auto* config = new CollisionParticleConfig();
        config->material0 = materials->getMaterialID(pair.getString("PhysXMaterial0", ""));
        config->material1 = materials->getMaterialID(pair.getString("PhysXMaterial1", ""));
        for (const Settings& block : pair.getIndexedSettingsList(kEffectKey)) {
            CollisionParticleEntry entry;
            entry.event = eventFromText(block.getString("Event", ""));
            entry.impulse_min = block.getFloat("ImpulseMin", 0.0f);
            entry.impulse_max = block.getFloat("ImpulseMax", 0.0f);
            const std::string effect = block.getString("ParticleEffectPath", "");
            // The name is checked before the media prefix is put in front of it, so a path leading
            // out of the media doesn't reach the resource engine. Only this effect is dropped; the
            // pair's others still load.
            if (effect.empty() || !IOEngine::isContainedRelativeName(effect)) {
                LOG_ERROR(Log::LOADING, "collision particles: the effect \"" + effect + "\" of " + path +
                                            " is not a file below the media; it is left out");
                continue;
            }
            entry.effect = resources ? resources->loadAs<ParticleEffectType>(IO_MEDIA_PREFIX + effect, true)
                                     : ref_ptr<ParticleEffectType>();
            if (!entry.effect) {
                LOG_WARNING(Log::LOADING, "collision particles: the effect " + effect + " cannot be loaded");
                continue;
            }
            config->entries.push_back(entry);
        }
        // The config is listed even if it has no entries or doesn't fit the table, so a later save
        // still writes the pair.
        configs_.push_back(config);
        enterConfig(config);
    }
    if (PhysicEngine* physics = PhysicEngine::getInstance()) physics->addGlobalCollisionListener(this);
    return true;
}

void CollisionParticleManager::enterConfig(CollisionParticleConfig* config) {
    if (matrix_.empty()) return;
    const auto count = static_cast<uint32_t>(material_count_);
    // The ids are unsigned, so this one comparison also rejects a negative id converted to them.
    // Without it the writes below could land outside the table.
    if (config->material0 >= count || config->material1 >= count) {
        LOG_WARNING(Log::LOADING, "collision particles: a material pair names a material made after the table");
        return;
    }
    // Both orders are filled so that a contact needs one lookup whichever shape comes first: with
    // 3 materials, ids 1 and 2 fill cells 1 * 3 + 2 = 5 and 2 * 3 + 1 = 7. A later config for the
    // same pair takes over both cells, while the earlier one stays in the list.
    matrix_[config->material0 * count + config->material1] = config;
    matrix_[config->material1 * count + config->material0] = config;
}

bool CollisionParticleManager::saveCollisionParticleConfig(const std::string& path) const {
    const PhysicMaterialManager* materials = physicMaterials();
    IOEngine* io = IOEngine::getInstance();
    Settings tree;
    // The index is part of each key, keeping pairs and their effects in list order. Effects left
    // out at load are not in the list and so are not written back.
    for (size_t i = 0; i < configs_.size(); ++i) {
        const CollisionParticleConfig& config = *configs_[i];
        Settings pair;
        // A material released since the load has no name left: the pair is written with an empty one.
        pair.set("PhysXMaterial0", materials ? materials->getMaterialNameFromID(config.material0) : std::string());
        pair.set("PhysXMaterial1", materials ? materials->getMaterialNameFromID(config.material1) : std::string());
        for (size_t j = 0; j < config.entries.size(); ++j) {
            const CollisionParticleEntry& entry = config.entries[j];
            Settings block;
            block.set("Event", eventText(entry.event));
            block.set("ImpulseMin", entry.impulse_min);
            block.set("ImpulseMax", entry.impulse_max);
            const std::string file = entry.effect ? entry.effect->getFilePath() : std::string();
            // Loading puts the media prefix in front of the path, so it is written relative to
            // that prefix.
            block.set("ParticleEffectPath", io ? io->getFilePathRelativToPrefix(file, IO_MEDIA_PREFIX) : file);
            pair.setIndexedSetting(kEffectKey, static_cast<int>(j), block);
        }
        tree.setIndexedSetting(kPairKey, static_cast<int>(i), pair);
    }
    if (!tree.save(path)) {
        LOG_ERROR(Log::LOADING, "collision particles: " + path + " cannot be written");
        return false;
    }
    return true;
}

void CollisionParticleManager::deleteConfigs() {
    for (CollisionParticleConfig* config : configs_) delete config;
    configs_.clear();
}

void CollisionParticleManager::setCollisionConfigs(const std::vector<CollisionParticleConfig*>& configs) {
    // Configs are compared by pointer, so a caller may pass back an edited copy of the current
    // list and the ones it kept survive.
    for (CollisionParticleConfig* config : configs_) {
        if (std::find(configs.begin(), configs.end(), config) == configs.end()) delete config;
    }
    configs_ = configs;
    // Cells may still point at configs just deleted, so all are emptied before the new list is
    // entered. The size stays; without a table the configs are only listed.
    std::fill(matrix_.begin(), matrix_.end(), nullptr);
    for (CollisionParticleConfig* config : configs_) enterConfig(config);
}

void CollisionParticleManager::release() {
    // With the table empty, notifyCollide returns at once, even though the manager stays
    // registered as a listener until it is destroyed.
    matrix_.clear();
    deleteConfigs();
    material_count_ = 0;
}

const CollisionParticleConfig* CollisionParticleManager::getConfig(uint32_t material0, uint32_t material1) const {
    const auto count = static_cast<uint32_t>(material_count_);
    if (matrix_.empty() || material0 >= count || material1 >= count) return nullptr;
    return matrix_[material0 * count + material1];
}

// Only a touch found plays. The pair is looked up by the materials of the two shapes' first faces; materials made
// after the load are not known. The impulse is that of the first contact point; an entry plays when its event is
// the contact's and the impulse lies within its range, bounds included. Every matching entry plays, at the first
// contact point, once, with the summed velocity of the pair's moving bodies, doubled, and the point's normal.
void CollisionParticleManager::notifyCollide(PhysicContact& contact) {
    if (contact.events != ON_START_TOUCH || matrix_.empty()) return;
    const auto id0 = material_ids_.find(faceMaterial(contact.pair.shapes[0]));
    const auto id1 = material_ids_.find(faceMaterial(contact.pair.shapes[1]));
    // Negative ids are turned away before the cast below, which would make them huge unsigned
    // numbers.
    if (id0 == material_ids_.end() || id1 == material_ids_.end() || id0->second < 0 || id1->second < 0) return;
    const CollisionParticleConfig* config =
        getConfig(static_cast<uint32_t>(id0->second), static_cast<uint32_t>(id1->second));
    if (!config || contact.points.empty()) return;
    const physx::PxContactPairPoint& point = contact.points.front();
    const float impulse = point.impulse.magnitude();
    for (const CollisionParticleEntry& entry : config->entries) {
        // With a range of 10 to 50, impulses of 10 and 50 play and 50.5 does not. Both bounds
        // default to 0, so an entry that gives no ImpulseMax plays only at an impulse of exactly
        // 0.
        if (entry.event != static_cast<int32_t>(contact.events) || impulse < entry.impulse_min ||
            impulse > entry.impulse_max || !entry.effect)
            continue;
        const Point3D position = toPoint(point.position);
        // Returning rather than continuing is enough, since all entries share this one point.
        if (position.isInvalid()) return;
        matrix_t pose;
        pose.setTrans(position);
        ref_ptr<EntityNodeInstance> made = entry.effect->createInstance(pose, nullptr, nullptr);
        auto* effect = dynamic_cast<ParticleEffectInstance*>(made.get());
        if (!effect) continue;
        effect->setAutoUpdate(true);
        // Without looping the effect can run out, which is what makes it play once per touch.
        effect->setLoop(false);
        const Point3D velocity = movingVelocity(contact.pair.shapes[0]) + movingVelocity(contact.pair.shapes[1]);
        const Point3D normal = toPoint(point.normal);
        // An invalid velocity or normal costs only the impact data; the effect made above still
        // plays. Bodies moving at (3, 0, 0) and (-1, 0, 0) sum to (2, 0, 0) and pass (4, 0, 0).
        if (!velocity.isInvalid() && !normal.isInvalid())
            effect->setEmitterImpactData(velocity * kImpactVelocityFactor, normal);
    }
}
