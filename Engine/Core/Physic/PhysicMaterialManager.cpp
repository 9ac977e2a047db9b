/*
 * Keeps named physics materials and fills them from a binary or an XML file. Both readers end in
 * createMaterial, which refuses values out of range and updates a known name in place, so its id
 * and PxMaterial pointer survive a reload. hookCall reads a file again and picks the reader by
 * hooked_binary_. Unnamed materials live in a second list, where nearly equal requests share one
 * object until clearMaterials releases it.
 */
#include "Physic/PhysicMaterialManager.h"

#include <tinyxml.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

using namespace physx;

namespace {
constexpr char kBinaryName[] = "PHYSICMATERIALBUFFER";
constexpr int32_t kBinaryVersion = 3;
constexpr int32_t kXMLVersion = 1;
// Must match the number of floats in the write and read loops below, as the smallest entry size is
// derived from it.
constexpr uint32_t kEntryFloats = 8;
constexpr uint32_t kMinEntryBytes = 1 + kEntryFloats * 4;  // an empty name's zero and eight floats
constexpr float kOnDemandTolerance = 0.01f;
const char* const kMaterialTag = "PhysicMaterialManager::createMaterial";

// Decimal text in the "C" locale, as the file was written; anything else reads as 0.
float readNumber(const char* text, float fallback) {
    // The fallback is for a missing attribute only: with a fallback of 1, no static_friction gives
    // 1 but the text "abc" gives 0.
    if (!text) return fallback;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    if (*text == '+') ++text;
    float value = 0.0f;
    const std::from_chars_result r = std::from_chars(text, text + std::strlen(text), value);
    return r.ec == std::errc() ? value : 0.0f;
}

// Shapes refer to the PxMaterial itself, so they take the new values without being touched. The
// tyre and rumble values stay in PhysicMaterialProperties.
void applyToPx(PxMaterial& m, const PhysicMaterialProperties& p) {
    m.setStaticFriction(p.static_friction);
    m.setDynamicFriction(p.dynamic_friction);
    m.setRestitution(p.restitution);
    m.setFlags(p.flags);
    m.setRestitutionCombineMode(p.restitution_combine_mode);
    m.setFrictionCombineMode(p.friction_combine_mode);
}
}  // namespace

PhysicMaterialManager::PhysicMaterialManager(PxPhysics* physics) : physics_(physics) {}

PhysicMaterialManager::~PhysicMaterialManager() {
    if (IOEngine* io = IOEngine::getInstance()) io->clearHooks(this);
    // Clearing releases PhysX objects, so the PxPhysics must still be alive when the manager is
    // destroyed.
    clearMaterials();
}

ref_ptr<PhysicMaterial> PhysicMaterialManager::createMaterial(const PhysicMaterialProperties& p,
                                                              const std::string& name) {
    // Checked before the lookup, so refused values leave an existing material of that name as it
    // was.
    if (!p.isInRange()) {
        LOG_WARNING(Log::PHYSX, "physic material \"" + name + "\": values out of range are refused");
        return ref_ptr<PhysicMaterial>();
    }
    auto it = materials_.find(name);
    if (it != materials_.end()) {
        applyToPx(*it->second->getPxMaterial(), p);
        it->second->setProperties(p);
        return it->second;
    }
    if (!physics_) return ref_ptr<PhysicMaterial>();
    PxMaterial* m = physics_->createMaterial(p.static_friction, p.dynamic_friction, p.restitution);
    if (!m) return ref_ptr<PhysicMaterial>();
    m->userData = const_cast<char*>(kMaterialTag);
    m->setFlags(p.flags);
    m->setRestitutionCombineMode(p.restitution_combine_mode);
    m->setFrictionCombineMode(p.friction_combine_mode);
    // The wrapper takes over m and releases it later. The id counter moves on only here, after
    // PhysX has delivered a material, so failed calls use up no id.
    ref_ptr<PhysicMaterial> material(new PhysicMaterial(p, next_id_++, m, name));
    materials_[name] = material;
    return material;
}

ref_ptr<PhysicMaterial> PhysicMaterialManager::getMaterial(const std::string& name) const {
    auto it = materials_.find(name);
    return it != materials_.end() ? it->second : ref_ptr<PhysicMaterial>();
}

unsigned PhysicMaterialManager::getMaterialID(const std::string& name) const {
    auto it = materials_.find(name);
    return it != materials_.end() ? it->second->getID() : 0;
}

std::string PhysicMaterialManager::getMaterialNameFromID(unsigned id) const {
    for (const auto& [name, material] : materials_) {
        if (material->getID() == id) return name;
    }
    return "";
}

PxMaterial* PhysicMaterialManager::getPhysXMaterial(const std::string& name) const {
    auto it = materials_.find(name);
    return it != materials_.end() ? it->second->getPxMaterial() : nullptr;
}

PxMaterial* PhysicMaterialManager::getPhysXMaterialFromID(unsigned id) const {
    for (const auto& entry : materials_) {
        if (entry.second->getID() == id) return entry.second->getPxMaterial();
    }
    return nullptr;
}

// This drops the manager's own reference; a ref_ptr held elsewhere keeps the material alive,
// though no longer findable by name or id.
bool PhysicMaterialManager::releaseMaterial(const std::string& name) { return materials_.erase(name) != 0; }

void PhysicMaterialManager::clearMaterials() {
    materials_.clear();
    // On-demand materials have no wrapper to release them, so it is done by hand. Pointers from
    // getOnDemandPxMaterial must not be used after this without a reference of their own.
    for (PxMaterial* m : on_demand_materials_) m->release();
    on_demand_materials_.clear();
}

std::vector<std::string> PhysicMaterialManager::getMaterialNames() const {
    std::vector<std::string> names;
    for (const auto& entry : materials_) names.push_back(entry.first);
    return names;
}

std::vector<std::string> PhysicMaterialManager::getMaterialNamesSortedByIDs() const {
    std::map<unsigned, std::string> byId;
    for (const auto& [name, material] : materials_) byId[material->getID()] = name;
    std::vector<std::string> names;
    for (const auto& entry : byId) names.push_back(entry.second);
    return names;
}

PxMaterial* PhysicMaterialManager::createPhysXMaterial(float s, float d, float r) const {
    // The tests are written as negated comparisons so that NaN, which fails every comparison, is
    // refused too.
    if (!physics_ || !(r >= 0.0f && r <= 1.0f) || !(s >= 0.0f) || !(d >= 0.0f)) return nullptr;
    PxMaterial* m = physics_->createMaterial(s, d, r);
    if (m) m->userData = const_cast<char*>(kMaterialTag);
    return m;
}

PxMaterial* PhysicMaterialManager::getOnDemandPxMaterial(float s, float d, float r) {
    for (PxMaterial* m : on_demand_materials_) {
        // The three values must each lie within the tolerance. With 0.5 stored, a request for
        // 0.505 gets the same object and one for 0.52 makes a new one, so the result may differ
        // slightly from what was asked.
        if (std::fabs(m->getStaticFriction() - s) < kOnDemandTolerance &&
            std::fabs(m->getDynamicFriction() - d) < kOnDemandTolerance &&
            std::fabs(m->getRestitution() - r) < kOnDemandTolerance) {
            return m;
        }
    }
    PxMaterial* m = createPhysXMaterial(s, d, r);
    if (m) on_demand_materials_.push_back(m);
    return m;
}

// Binary file.

bool PhysicMaterialManager::writeMaterialFileData(ByteWriter& writer) const {
    if (materials_.empty()) return false;
    writer.enableEndianSwap(true);
    writer.writeBufferValidate(kBinaryName, kBinaryVersion);
    writer.writeInt(static_cast<int32_t>(materials_.size()));
    // Entries go out in name order and without their ids, so materials new to the loading manager
    // are numbered in that order. Flags and combine modes are not written either; the reader
    // leaves them at their defaults.
    for (const auto& [name, material] : materials_) {
        const PhysicMaterialProperties& p = material->getProperties();
        writer.writeString(name);
        // The file has no field names, so this order must stay the same as in the read loop below.
        for (float v : {p.restitution, p.static_friction, p.dynamic_friction, p.onroad_tire_friction,
                        p.offroad_tire_friction, p.onroad_tire_damping, p.offroad_tire_damping, p.rumble_factor}) {
            writer.writeFloat(v);
        }
    }
    return true;
}

bool PhysicMaterialManager::readMaterialFileData(ByteReader& reader) {
    if (reader.validateBuffer(kBinaryName, kBinaryVersion) != HEADER_VALID) {
        LOG_WARNING(Log::PHYSX, "physic material file: wrong header, byte order or version");
        return false;
    }
    int32_t count = 0;
    // Bounds the count by the bytes left before looping: an entry takes at least 33 bytes, so 100
    // bytes allow a count of 3 at most. The negative test must come before the cast to unsigned.
    if (!reader.readInt(count) || count < 0 ||
        static_cast<uint32_t>(count) > reader.getRemainingSize() / kMinEntryBytes) {
        LOG_WARNING(Log::PHYSX, "physic material file: the count does not fit the file");
        return false;
    }
    // Read whole before anything is changed, so a truncated file changes nothing.
    std::vector<std::pair<std::string, PhysicMaterialProperties>> entries;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        PhysicMaterialProperties p;
        // The name must have its closing zero inside the buffer before readString looks for it.
        const bool terminated = std::memchr(reader.getCurrentPtr(), 0, reader.getRemainingSize()) != nullptr;
        bool ok = terminated && reader.readString(name);
        for (float* v : {&p.restitution, &p.static_friction, &p.dynamic_friction, &p.onroad_tire_friction,
                         &p.offroad_tire_friction, &p.onroad_tire_damping, &p.offroad_tire_damping, &p.rumble_factor}) {
            ok = ok && reader.readFloat(*v);
        }
        if (!ok) {
            LOG_WARNING(Log::PHYSX, "physic material file: entry " + std::to_string(i) + " is truncated");
            return false;
        }
        entries.emplace_back(name, p);
    }
    // An entry with values out of range is logged by createMaterial and passed over; the load
    // still counts as a success.
    for (const auto& [name, p] : entries) createMaterial(p, name);
    return true;
}

// XML file.

bool PhysicMaterialManager::readMaterialFileData(const std::string& text) {
    TiXmlDocument doc;
    if (!XmlText::parse(doc, text, "physic material file")) return false;
    if (doc.Error() || !doc.RootElement()) {
        LOG_WARNING(Log::PHYSX, "physic material file: not XML");
        return false;
    }
    const TiXmlElement* root = doc.RootElement();
    int version = 0;
    if (const char* v = root->Attribute("version")) {
        const char* end = v + std::strlen(v);
        // A missing or unreadable version ends up as 0 and is refused below. Parsing stops at the
        // first non-digit, so "1.0" reads as 1 and passes.
        if (std::from_chars(v, end, version).ec != std::errc()) version = 0;
    }
    if (version != kXMLVersion) {
        LOG_WARNING(Log::PHYSX, "physic material file: version " + std::to_string(version) + " is not 1");
        return false;
    }
    // Materials are applied as they are read, so those before a refused one stay changed, unlike
    // in the binary reader.
    for (const TiXmlElement* e = root->FirstChildElement("MATERIAL"); e; e = e->NextSiblingElement("MATERIAL")) {
        if (!readXMLMaterialTag(*e)) return false;
    }
    return true;
}

bool PhysicMaterialManager::readXMLMaterialTag(const TiXmlElement& e) {
    const char* name = e.Attribute("name");
    PhysicMaterialProperties p;
    p.restitution = readNumber(e.Attribute("restitution"), 0.0f);
    p.static_friction = readNumber(e.Attribute("static_friction"), 1.0f);
    p.dynamic_friction = readNumber(e.Attribute("dynamic_friction"), 1.0f);
    p.onroad_tire_friction = readNumber(e.Attribute("onroad_tire_friction"), 1.0f);
    p.offroad_tire_friction = readNumber(e.Attribute("offroad_tire_friction"), 1.0f);
    p.onroad_tire_damping = readNumber(e.Attribute("onroad_tire_damping"), 0.0f);
    p.offroad_tire_damping = readNumber(e.Attribute("offroad_tire_damping"), 0.0f);
    p.rumble_factor = readNumber(e.Attribute("rumble_factor"), 1.0f);
    // Tags without a name share one fixed name, so a second such tag updates the material the
    // first one made.
    return createMaterial(p, name ? name : "InvalidMaterialName").valid();
}

void PhysicMaterialManager::hookCall(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return;
    std::string contents;
    if (io->readEntireFileBlocking(path, contents) != IOSTATUS_OK) {
        LOG_WARNING(Log::PHYSX, "physic material file \"" + path + "\" could not be reloaded");
        return;
    }
    if (hooked_binary_) {
        // The reader works on the memory of contents, which has to outlive it.
        ByteReader reader(contents.data(), static_cast<uint32_t>(contents.size()), false);
        readMaterialFileData(reader);
    } else {
        readMaterialFileData(contents);
    }
}
