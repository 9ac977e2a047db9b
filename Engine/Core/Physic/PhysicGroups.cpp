// The collision, actor and dominance group tables of the physics engine, its
// filter shader and the collision-parameters file.
#include <tinyxml.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"

using namespace physx;

namespace {
constexpr uint32_t kTriggerPairFlags = PxPairFlag::eTRIGGER_DEFAULT;
constexpr uint32_t kCCDPairFlags = 2049;
constexpr uint32_t kAllNotifyFlags = 511;

// Ids are unsigned, so one upper bound is a full range check. It guards the table indexing below
// and the mask shifts, where 1u << 32 would be undefined.
bool inTable(uint32_t id) { return id < kPhysicGroupCount; }

// On a miss id is left as it was. The getters rely on that by loading id with their fallback
// first; the other callers leave it unset and use it only after a true result.
bool findId(const std::map<std::string, uint32_t>& groups, const std::string& name, uint32_t& id) {
    auto it = groups.find(name);
    if (it == groups.end()) return false;
    id = it->second;
    return true;
}

// Decimal text in the "C" locale; anything else reads as 0.
float readFloat(const char* text) {
    float value = 0.0f;
    if (!text) return value;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+') ++text;
    // from_chars ignores the process locale, so the decimal point is read the same on a machine
    // set to a decimal comma.
    const std::from_chars_result r = std::from_chars(text, text + std::strlen(text), value);
    return r.ec == std::errc() ? value : 0.0f;
}

// The scene keeps each pair's filter verdict; the tables the filter shader
// reads have changed, so every pair is filtered again at its next test.
void refilterPairs() {
    PxScene* scene = PhysicEngine::getScene();
    if (!scene) return;
    const PxActorTypeSelectionFlags rigid =
        PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
    std::vector<PxActor*> actors(scene->getNbActors(rigid));
    const PxU32 n = scene->getActors(rigid, actors.data(), static_cast<PxU32>(actors.size()));
    // One table change walks the whole set of rigid actors, so a file with 40 valid DISABLE
    // entries makes 40 walks when a scene exists.
    for (PxU32 i = 0; i < n; ++i) scene->resetFiltering(*actors[i]);
}
}  // namespace

// Collision groups.

bool PhysicEngine::createCollisionGroup(const std::string& name) {
    if (collision_groups_.count(name)) return false;
    // Ids are handed out densely from the map's size: the first name gets 0, the third gets 2.
    // This holds only while no entry is erased, since a smaller size would hand out an id already
    // in use.
    const uint32_t id = static_cast<uint32_t>(collision_groups_.size());
    // With 32 names stored the next id would be 32, one past the last row of the matrix.
    if (!inTable(id)) {
        LOG_ERROR(Log::PHYSX, "createCollisionGroup: no room for \"" + name + "\", 32 groups exist");
        return false;
    }
    collision_groups_[name] = id;
    return true;
}

uint32_t PhysicEngine::getCollisionGroupID(const std::string& name) const {
    // An unknown name gives 0, which is also the id of the first group created, so the result
    // can't tell the two apart. Code that has to know uses findId.
    uint32_t id = 0;
    findId(collision_groups_, name, id);
    return id;
}

std::string PhysicEngine::getCollisionGroupName(uint32_t id) const {
    for (const auto& [name, value] : collision_groups_) {
        if (value == id) return name;
    }
    return "Invalid Collision Group Name";
}

void PhysicEngine::enableCollision(uint32_t a, uint32_t b) {
    if (!inTable(a) || !inTable(b)) {
        LOG_ERROR(Log::PHYSX, "enableCollision: group id out of range");
        return;
    }
    // Both cells are written to keep the matrix symmetric, so the filter shader may look a pair up
    // in either order. For a == b it is the same cell, which decides whether a group collides with
    // itself.
    collision_group_matrix_[a][b] = collision_group_matrix_[b][a] = true;
    refilterPairs();
}

void PhysicEngine::disableCollision(uint32_t a, uint32_t b) {
    if (!inTable(a) || !inTable(b)) {
        LOG_ERROR(Log::PHYSX, "disableCollision: group id out of range");
        return;
    }
    collision_group_matrix_[a][b] = collision_group_matrix_[b][a] = false;
    refilterPairs();
}

void PhysicEngine::enableCollision(const std::string& a, const std::string& b) {
    uint32_t ia, ib;
    // Names are resolved with findId and not getCollisionGroupID, because the latter turns an
    // unknown name into 0 and the change would hit the first group.
    if (!findId(collision_groups_, a, ia) || !findId(collision_groups_, b, ib)) {
        LOG_WARNING(Log::PHYSX, "enableCollision: unknown collision group \"" + a + "\" or \"" + b + "\"");
        return;
    }
    enableCollision(ia, ib);
}

void PhysicEngine::disableCollision(const std::string& a, const std::string& b) {
    uint32_t ia, ib;
    if (!findId(collision_groups_, a, ia) || !findId(collision_groups_, b, ib)) {
        LOG_WARNING(Log::PHYSX, "disableCollision: unknown collision group \"" + a + "\" or \"" + b + "\"");
        return;
    }
    disableCollision(ia, ib);
}

bool PhysicEngine::getCollisionGroupPairEnabled(const std::string& a, const std::string& b) const {
    // An unknown name counts as id 0 here, so the answer is then the one for the first group
    // created.
    return getCollisionEnabled(getCollisionGroupID(a), getCollisionGroupID(b));
}

bool PhysicEngine::getCollisionGroupPairEnabled(uint32_t a, uint32_t b) const { return getCollisionEnabled(a, b); }

// The const method above can call this because it is static, and so is the matrix it reads: there
// is one matrix for the process, not one per engine object.
bool PhysicEngine::getCollisionEnabled(uint32_t a, uint32_t b) {
    // The range test must come before the indexing, as filter data can hold any 32-bit value.
    return inTable(a) && inTable(b) ? collision_group_matrix_[a][b] : true;
}

void PhysicEngine::addCollisionGroupToMask(uint32_t& mask, uint32_t id) const {
    if (!inTable(id)) {
        LOG_ERROR(Log::PHYSX, "addCollisionGroupToMask: group id out of range");
        return;
    }
    // Group id 3 sets bit 3, so a mask of 1 becomes 9. The mask belongs to the caller; the
    // collision matrix plays no part and no pair is filtered again.
    mask |= 1u << id;
}

void PhysicEngine::addCollisionGroupToMask(uint32_t& mask, const std::string& name) const {
    uint32_t id;
    if (!findId(collision_groups_, name, id)) {
        LOG_WARNING(Log::PHYSX, "addCollisionGroupToMask: unknown collision group \"" + name + "\"");
        return;
    }
    addCollisionGroupToMask(mask, id);
}

void PhysicEngine::removeCollisionGroupFromMask(uint32_t& mask, uint32_t id) const {
    if (!inTable(id)) {
        LOG_ERROR(Log::PHYSX, "removeCollisionGroupFromMask: group id out of range");
        return;
    }
    mask &= ~(1u << id);
}

void PhysicEngine::removeCollisionGroupFromMask(uint32_t& mask, const std::string& name) const {
    uint32_t id;
    if (!findId(collision_groups_, name, id)) {
        LOG_WARNING(Log::PHYSX, "removeCollisionGroupFromMask: unknown collision group \"" + name + "\"");
        return;
    }
    removeCollisionGroupFromMask(mask, id);
}

std::string PhysicEngine::getCollisionGroupDebugString() const {
    std::string text = "Collision Groups: \n";
    // The group map is sorted by name; turning it round into a map keyed by id lists the groups in
    // the order of the matrix rows printed below.
    std::map<uint32_t, std::string> byId;
    for (const auto& [name, id] : collision_groups_) byId[id] = name;
    for (const auto& [id, name] : byId) text += std::to_string(id) + ": " + name + "\n";
    text += "Collision Matrix: \n";
    for (uint32_t a = 0; a < kPhysicGroupCount; ++a) {
        for (uint32_t b = 0; b < kPhysicGroupCount; ++b) text += collision_group_matrix_[a][b] ? "1 " : "0 ";
        text += "\n";
    }
    return text;
}

// Actor groups.

bool PhysicEngine::createActorGroup(const std::string& name) {
    if (actor_groups_.count(name)) return false;
    // Actor group ids start at 1, unlike collision group ids, so no named group has id 0 and there
    // is room for 31: the 31st name gets 31, the next would get 32 and is refused.
    const uint32_t id = static_cast<uint32_t>(actor_groups_.size()) + 1;
    if (!inTable(id)) {
        LOG_ERROR(Log::PHYSX, "createActorGroup: no room for \"" + name + "\", 31 groups exist");
        return false;
    }
    actor_groups_[name] = id;
    return true;
}

uint32_t PhysicEngine::getActorGroupID(const std::string& name) const {
    uint32_t id = kInvalidActorGroupID;
    findId(actor_groups_, name, id);
    return id;
}

std::string PhysicEngine::getActorGroupName(uint32_t id) const {
    for (const auto& [name, value] : actor_groups_) {
        if (value == id) return name;
    }
    return "Invalid Actor Group Name";
}

void PhysicEngine::setActorGroupPairFlags(uint32_t a, uint32_t b, uint32_t flags) {
    if (!inTable(a) || !inTable(b)) {
        LOG_ERROR(Log::PHYSX, "setActorGroupPairFlags: group id out of range");
        return;
    }
    // This replaces the flags of one direction and leaves [b][a] alone, unlike the collision
    // matrix. As the filter shader ORs the two directions, a flag still set in [b][a] stays in
    // force for the pair.
    actor_pair_flags_[a][b] = flags;
    refilterPairs();
}

void PhysicEngine::addActorGroupPairFlags(uint32_t a, uint32_t b, uint32_t flags) {
    if (!inTable(a) || !inTable(b)) {
        LOG_ERROR(Log::PHYSX, "addActorGroupPairFlags: group id out of range");
        return;
    }
    actor_pair_flags_[a][b] |= flags;
    refilterPairs();
}

void PhysicEngine::removeActorGroupPairFlags(uint32_t a, uint32_t b, uint32_t flags) {
    if (!inTable(a) || !inTable(b)) {
        LOG_ERROR(Log::PHYSX, "removeActorGroupPairFlags: group id out of range");
        return;
    }
    // If both directions hold the bit, the pair loses it only after a second call with a and b
    // swapped.
    actor_pair_flags_[a][b] &= ~flags;
    refilterPairs();
}

// The name forms don't report an unknown name themselves; they pass kInvalidActorGroupID on, and
// the id form's range check decides what happens.
void PhysicEngine::setActorGroupPairFlags(const std::string& a, const std::string& b, uint32_t flags) {
    setActorGroupPairFlags(getActorGroupID(a), getActorGroupID(b), flags);
}
void PhysicEngine::addActorGroupPairFlags(const std::string& a, const std::string& b, uint32_t flags) {
    addActorGroupPairFlags(getActorGroupID(a), getActorGroupID(b), flags);
}
void PhysicEngine::removeActorGroupPairFlags(const std::string& a, const std::string& b, uint32_t flags) {
    removeActorGroupPairFlags(getActorGroupID(a), getActorGroupID(b), flags);
}

uint32_t PhysicEngine::getActorGroupPairFlag(uint32_t a, uint32_t b) {
    return inTable(a) && inTable(b) ? actor_pair_flags_[a][b] : kDefaultActorPairFlags;
}

uint32_t PhysicEngine::getActorGroupPairFlagCombined(uint32_t a, uint32_t b) {
    // The result is the same for (a, b) and (b, a), which matters because PhysX chooses the order
    // of the two objects. With 4 in [1][2] and 8 in [2][1], both orders give 12.
    return getActorGroupPairFlag(b, a) | getActorGroupPairFlag(a, b);
}

// Dominance groups.

bool PhysicEngine::addNextDominanceGroupLevel(const std::string& name) {
    if (dominance_groups_.count(name)) return false;
    // Levels count up from 0 in order of creation and serve directly as PhysX dominance groups,
    // which run from 0 to 31; the check below keeps ids in that range.
    const uint32_t id = static_cast<uint32_t>(dominance_groups_.size());
    if (!inTable(id)) {
        LOG_ERROR(Log::PHYSX, "addNextDominanceGroupLevel: no room for \"" + name + "\", 32 levels exist");
        return false;
    }
    dominance_groups_[name] = id;
    return true;
}

uint32_t PhysicEngine::getDominanceGroupID(const std::string& name) const {
    // The 0 for an unknown name is also the first level created and the dominance group a PhysX
    // actor has by default.
    uint32_t id = 0;
    findId(dominance_groups_, name, id);
    return id;
}

std::string PhysicEngine::getDominanceGroupName(uint32_t id) const {
    for (const auto& [name, value] : dominance_groups_) {
        if (value == id) return name;
    }
    return "";
}

// The filter shader.

PxFilterFlags PhysicEngine::filterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                         PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                         PxPairFlags& pairFlags, const void*, PxU32) {
    // Triggers are settled first, so neither the collision matrix nor the actor pair flags affect
    // them. For other shapes word0 holds the collision group id and word1 the actor group id;
    // whoever fills the filter data must keep to that. PhysX may run this on worker threads and
    // the tables are read without a lock, so they must not change during a simulation step.
    if (PxFilterObjectIsTrigger(attributes0) || PxFilterObjectIsTrigger(attributes1)) {
        pairFlags = kTriggerPairFlags;
        return PxFilterFlag::eDEFAULT;
    }
    // Ids outside the tables take the defaults: they collide with contact flags.
    if (!getCollisionEnabled(filterData0.word0, filterData1.word0)) return PxFilterFlag::eSUPPRESS;
    // A suppressed pair has returned above with pairFlags untouched, since PhysX ignores it.
    // PxPairFlags stores 16 bits, so the mask drops anything higher before the cast.
    pairFlags = static_cast<PxPairFlags>(getActorGroupPairFlagCombined(filterData0.word1, filterData1.word1) & 0xFFFFu);
    return PxFilterFlag::eDEFAULT;
}

// The collision-parameters file.

bool PhysicEngine::loadPhysicCollisionParameters(const std::string& path) {
    // False means the file could not be read or parsed; bad entries are skipped and loading goes
    // on. Nothing is reset first, so pairs the file doesn't mention keep the state they had.
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    if (!io || io->readEntireFileBlocking(path, text) != IOSTATUS_OK) {
        LOG_WARNING(Log::PHYSX, "collision parameters \"" + path + "\" could not be read");
        return false;
    }
    TiXmlDocument doc;
    if (!XmlText::parse(doc, text, path)) return false;
    const TiXmlElement* root = doc.FirstChildElement();
    if (!root) {
        LOG_WARNING(Log::PHYSX, "collision parameters \"" + path + "\" hold no element");
        return true;
    }
    auto skip = [&path](const char* element, const char* attribute) {
        LOG_WARNING(Log::PHYSX, std::string("collision parameters \"") + path + "\": a " + element + " without \"" +
                                    attribute + "\" is skipped");
    };
    auto unknown = [&path](const char* kind, const std::string& name) {
        LOG_WARNING(Log::PHYSX,
                    "collision parameters \"" + path + "\": unknown " + kind + " \"" + name + "\" is skipped");
    };

    // There are two passes: the first creates the groups, the second reads the DISABLE rules, so a
    // rule can name an opponent that stands further down in the file.
    if (const TiXmlElement* groups = root->FirstChildElement("CollisionGroups")) {
        for (const TiXmlElement* g = groups->FirstChildElement("CollisionGroup"); g;
             g = g->NextSiblingElement("CollisionGroup")) {
            const char* name = g->Attribute("name");
            if (!name) {
                skip("CollisionGroup", "name");
                continue;
            }
            // A name that exists already, as when the file is loaded again, returns false here and
            // keeps its id, and its rules still apply.
            createCollisionGroup(name);
        }
        for (const TiXmlElement* g = groups->FirstChildElement("CollisionGroup"); g;
             g = g->NextSiblingElement("CollisionGroup")) {
            const char* name = g->Attribute("name");
            if (!name) continue;
            for (const TiXmlElement* d = g->FirstChildElement("DISABLE"); d; d = d->NextSiblingElement("DISABLE")) {
                const char* opponent = d->Attribute("opponent");
                if (!opponent) {
                    skip("DISABLE", "opponent");
                    continue;
                }
                uint32_t a, b;
                // The name can be missing here only if the table was full, which
                // createCollisionGroup has logged.
                if (!findId(collision_groups_, name, a)) continue;
                if (!findId(collision_groups_, opponent, b)) {
                    unknown("collision group", opponent);
                    continue;
                }
                disableCollision(a, b);
            }
        }
    }

    if (const TiXmlElement* dominance = root->FirstChildElement("DominanceGroups")) {
        for (const TiXmlElement* g = dominance->FirstChildElement("Group"); g; g = g->NextSiblingElement("Group")) {
            const char* name = g->Attribute("name");
            if (!name) {
                skip("Group", "name");
                continue;
            }
            // The order of the Group elements sets the level ids, so moving one in the file can
            // renumber others.
            addNextDominanceGroupLevel(name);
        }
        for (const TiXmlElement* f = dominance->FirstChildElement("DominanceFactor"); f;
             f = f->NextSiblingElement("DominanceFactor")) {
            const char* g1 = f->Attribute("group1");
            const char* g2 = f->Attribute("group2");
            if (!g1 || !g2) {
                skip("DominanceFactor", g1 ? "group2" : "group1");
                continue;
            }
            uint32_t id1, id2;
            if (!findId(dominance_groups_, g1, id1) || !findId(dominance_groups_, g2, id2)) {
                // The test above stops at the first miss, so group1 is looked up again to see
                // which name to report.
                unknown("dominance group", findId(dominance_groups_, g1, id1) ? g2 : g1);
                continue;
            }
            // The factors may be written as decimals; the casts below cut the fraction, so "1.0"
            // gives 1 and "0.5" gives 0. A missing factor is 0 too.
            const float f1 = readFloat(f->Attribute("factor1"));
            const float f2 = readFloat(f->Attribute("factor2"));
            // The factors are stored in the scene alone, so with no scene the levels still get
            // their ids but the factors are dropped.
            if (physx_scene_) {
                physx_scene_->setDominanceGroupPair(static_cast<PxDominanceGroup>(id1),
                                                    static_cast<PxDominanceGroup>(id2),
                                                    PxDominanceGroupPair(static_cast<PxU8>(f1), static_cast<PxU8>(f2)));
            }
        }
    }

    if (const TiXmlElement* actors = root->FirstChildElement("ActorGroups")) {
        for (const TiXmlElement* g = actors->FirstChildElement("ActorGroup"); g;
             g = g->NextSiblingElement("ActorGroup")) {
            const char* name = g->Attribute("name");
            if (!name) {
                skip("ActorGroup", "name");
                continue;
            }
            createActorGroup(name);
        }
        if (const TiXmlElement* events = actors->FirstChildElement("Events")) {
            struct EventRule {
                const char* element;
                uint32_t flags;
                bool remove;
            };
            // The rows are applied from top to bottom, whatever the order in the file.
            // NX_IGNORE_PAIR comes first, so flags that a later row adds are not taken away again.
            static const EventRule kRules[] = {
                {"NX_IGNORE_PAIR", kDefaultActorPairFlags, true},
                {"NX_NOTIFY_ON_START_TOUCH", PxPairFlag::eNOTIFY_TOUCH_FOUND, false},
                {"NX_NOTIFY_ON_END_TOUCH", PxPairFlag::eNOTIFY_TOUCH_LOST, false},
                {"NX_NOTIFY_ON_TOUCH", PxPairFlag::eNOTIFY_TOUCH_PERSISTS, false},
                {"NX_NOTIFY_FORCES", PxPairFlag::eNOTIFY_CONTACT_POINTS, false},
                {"NX_NOTIFY_ON_START_TOUCH_FORCE_THRESHOLD", PxPairFlag::eNOTIFY_THRESHOLD_FORCE_FOUND, false},
                {"NX_NOTIFY_ON_END_TOUCH_FORCE_THRESHOLD", PxPairFlag::eNOTIFY_THRESHOLD_FORCE_LOST, false},
                {"NX_NOTIFY_ON_TOUCH_FORCE_THRESHOLD", PxPairFlag::eNOTIFY_THRESHOLD_FORCE_PERSISTS, false},
                {"NX_NOTIFY_CONTACT_MODIFICATION", PxPairFlag::eMODIFY_CONTACTS, false},
                {"NX_NOTIFY_ALL", kAllNotifyFlags, false},
                {"NX_CCD", kCCDPairFlags, false},
            };
            for (const EventRule& rule : kRules) {
                const TiXmlElement* e = events->FirstChildElement(rule.element);
                if (!e) continue;
                for (const TiXmlElement* p = e->FirstChildElement("PAIR"); p; p = p->NextSiblingElement("PAIR")) {
                    const char* a1 = p->Attribute("actor1");
                    const char* a2 = p->Attribute("actor2");
                    if (!a1 || !a2) {
                        skip("PAIR", a1 ? "actor2" : "actor1");
                        continue;
                    }
                    uint32_t a, b;
                    if (!findId(actor_groups_, a1, a) || !findId(actor_groups_, a2, b)) {
                        unknown("actor group", findId(actor_groups_, a1, a) ? a2 : a1);
                        continue;
                    }
                    if (rule.remove) {
                        // Only the listed direction: the shader ORs both, so a pair is free of contacts only when
                        // the file ignores it both ways.
                        removeActorGroupPairFlags(a, b, rule.flags);
                    } else {
                        // Flags add up over the rules, so a pair listed under two elements gets
                        // both sets.
                        addActorGroupPairFlags(a, b, rule.flags);
                    }
                }
            }
        }
    }
    return true;
}
