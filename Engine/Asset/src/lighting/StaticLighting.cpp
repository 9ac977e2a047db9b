// Static lighting of asset instances: which instances carry a light buffer,
// baking them, the scene's light-buffer file and the illumination-bound file.
#include <cfloat>
#include <cstring>
#include <map>
#include <memory>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Renderer/Effect.h"
#include "Renderer/IlluminationBound.h"
#include "Renderer/VertexBuffer.h"

#include "Asset/lighting/LightingCooker.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DFileInfoContent.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Asset/ms3d/M3DScene.h"

namespace {
// Baked light buffers of every static instance of a level.
constexpr uint64_t kMaxLightingFileBytes = uint64_t{256} << 20;

// Capacity of the array that getAllStaticLitInstances hands to each scene object. The loop there
// stops at this number even if the object reports a higher count, so entries past the array are
// not read.
constexpr int kInstancesPerObject = 16;
// Three 4-byte integers stand before the data of each entry: pose hash, vertex count and byte
// count, in the order saveM3DLightingSceneBuffers writes them.
constexpr uint32_t kEntryHeaderBytes = 12;

// Names are compared whole and case-sensitively. An instance whose meshes use none of these
// effects is left out of baking, saving and loading alike, so a new static effect has to be added
// here to take part.
constexpr const char* kStaticLightingEffects[] = {
    "GrannyDesertStaticEffect",    "GrannyMetalStaticEffect",          "GrannyMetalStaticLODEffect",
    "GrannyMetalStaticClipEffect", "AssetTerrainStaticEffect",         "AssetMetalStaticEffect",
    "AssetMetalStaticLODEffect",   "AssetMetalStaticClipEffect",       "AssetTerrainMaterialStaticEffect",
    "AssetTerrainModuleEffect",    "AssetTerrainMaterialModuleEffect", "TerrainMaterialPanoramaStaticEffect",
};

bool isStaticLightingEffect(const char* name) {
    if (!name) return false;
    for (const char* e : kStaticLightingEffects) {
        if (std::strcmp(e, name) == 0) return true;
    }
    return false;
}

// Taken from the file info, not from the vertex buffer, and 0 without a base. The saver writes the
// light buffer's own vertex count, so an entry is found again on loading only where the two counts
// agree.
int32_t vertexCountOf(const M3DInstance* instance) {
    const M3DBase* base = instance->getBase().get();
    return base ? static_cast<int32_t>(base->getFileInfo().num_vertices) : 0;
}

}  // namespace

M3DLightingSceneBuffers::~M3DLightingSceneBuffers() { clear(); }

// Entries come in two kinds: copies made by the saver, which the table owns, and pointers into a
// file's bytes set by the parser. Only the owned ones may be deleted here. Emptying the list
// afterwards makes a second call, such as the destructor's, harmless.
void M3DLightingSceneBuffers::clear() {
    for (M3DLightingSceneBufferEntry& e : entries) {
        if (e.owns_data) delete[] e.data;
    }
    entries.clear();
}

// One mesh with a listed effect is enough for the whole instance. A null instance, base, chunk or
// effect counts as no need for baked light, so callers need not test for them first.
bool LightingCooker::needStaticLighting(const M3DInstance* instance) {
    const M3DBase* base = instance ? instance->getBase().get() : nullptr;
    if (!base) return false;
    for (int i = 0; i < base->getNumMeshes(); ++i) {
        const GeoChunk* chunk = base->getMesh(i)->getGeoChunk().get();
        const Effect* effect = chunk ? chunk->getEffect() : nullptr;
        if (effect && isStaticLightingEffect(effect->GetName())) return true;
    }
    return false;
}

// The instance must not be null. The mesh and vertex counts keep different meshes with the same
// pose hash apart; two instances that agree in all three values share one record.
LightingCooker::BakeKey LightingCooker::keyOf(const M3DInstance* instance) {
    const M3DBase* base = instance->getBase().get();
    return BakeKey{instance->getPoseHash(), base ? base->getNumMeshes() : 0, vertexCountOf(instance)};
}

// Static instances come first, then dynamic ones, and the result is empty without a scene. This
// order is also the order of entries in the saved file, where it decides which of two equal keys
// comes later and so wins on loading.
std::vector<M3DInstance*> LightingCooker::getAllStaticLitInstances() const {
    std::vector<M3DInstance*> out;
    M3DScene* scene = M3DScene::getInstance();
    if (!scene) return out;
    M3DInstance* found[kInstancesPerObject];
    for (const auto* list : {&scene->getStaticInstances(), &scene->getDynamicInstances()}) {
        for (const ref_ptr<M3DSceneObject>& object : *list) {
            int count = 0;
            object->getM3DInstances(found, kInstancesPerObject, count, -1.0f, FLT_MAX);
            for (int i = 0; i < count && i < kInstancesPerObject; ++i) {
                if (needStaticLighting(found[i])) out.push_back(found[i]);
            }
        }
    }
    return out;
}

// The light comes from computeVertexLighting, which casts its rays against the cooker's trees, so
// callers build the occlusion and shadow trees before they get here.
void LightingCooker::bakeInstance(M3DInstance* instance) {
    instance->bakeStaticLighting(&LightingCooker::computeVertexLighting);
    const BakeKey key = keyOf(instance);
    if (!baked_pose_hashes_.insert(key).second) {
        LOG_WARNING(Log::NO_NAME, "two instances of one mesh share the pose hash " + std::to_string(key.pose_hash) +
                                      "; the later bake replaces the record of the earlier");
    }
}

// Looks up the key and not the pointer, so light that was loaded from a file counts as baked too,
// and instances with equal keys share the answer.
bool LightingCooker::isInstanceBaked(const M3DInstance* instance) const {
    return instance && baked_pose_hashes_.count(keyOf(instance)) != 0;
}

// Both trees are built before the first bake because each vertex casts rays against them. With
// onlyNew, instances that already have a record are skipped. False means that the progress
// reporter asked to stop, either before baking began or between two instances.
bool LightingCooker::buildStaticLightingSceneBuffers(bool onlyNew) {
    if (!smartProgressReporter("building static occlusion light tree", 0, 0, 0.0f)) return false;
    buildOcclusionTriangleTree(AABB());
    if (!smartProgressReporter("building static shadow light tree", 0, 0, 0.1f)) return false;
    buildShadowTriangleTreeAll();
    if (!smartProgressReporter("fetching static assets", 0, 0, 0.2f)) return false;

    const std::vector<M3DInstance*> instances = getAllStaticLitInstances();
    uint64_t total = 0;
    for (M3DInstance* instance : instances) {
        // The base is loaded before its vertex buffer is asked for, so that its vertices enter the
        // total that the progress fraction is measured against.
        instance->getBase()->ensureLoaded();
        if (const VertexBuffer* vb = instance->getBase()->getVertexBuffer()) total += vb->GetNumVertices();
    }
    smartProgressReporter(("baking light on " + std::to_string(instances.size()) +
                           " instances, number of vertices: " + std::to_string(total))
                              .c_str(),
                          0, 0, 0.3f);

    StopWatch timer("cook_timer", __FILE__, __LINE__);
    uint64_t done = 0;
    const int32_t steps = static_cast<int32_t>(instances.size());
    for (int32_t i = 0; i < steps; ++i) {
        M3DInstance* instance = instances[i];
        if (onlyNew && isInstanceBaked(instance)) continue;
        bakeInstance(instance);
        if (const VertexBuffer* vb = instance->getBase()->getVertexBuffer()) done += vb->GetNumVertices();
        // Progress goes by vertices, not by instances: with two instances of 300 and 700 vertices
        // it reads 0.3 after the first and 1.0 after the second. A total of 0 reports 1 instead of
        // dividing by zero.
        const float fraction = total ? static_cast<float>(done) / static_cast<float>(total) : 1.0f;
        // Asked only after an instance is finished and recorded, so a cancel never leaves one half
        // baked, and a later run with onlyNew can carry on from there.
        if (!smartProgressReporter("baking asset lighting", i, steps, fraction)) {
            LOG_INFO(Log::NO_NAME, "static lighting bake cancelled; the instances baked so far keep their light");
            return false;
        }
    }
    return true;
}

void LightingCooker::buildStaticLightingOnInstance(M3DInstance* instance) {
    if (!instance) return;
    rebuildOcclusionAndShadowTree();
    StopWatch timer("bake_timer", __FILE__, __LINE__);
    bakeInstance(instance);
}

// The key is worked out from the instance as it is now, so the record is found only while pose
// hash and counts still equal those of the bake. Once it is erased, a build with onlyNew bakes the
// instance again.
void LightingCooker::markInstanceAsMoved(M3DInstance* instance) {
    if (instance) baked_pose_hashes_.erase(keyOf(instance));
}

// Passes no lighting function and leaves the bake records alone, so isInstanceBaked answers the
// same before and after this call.
void LightingCooker::buildDefaultStaticLightingBuffers() {
    StopWatch timer("LightingCooker_buildDefaultStaticLightingBuffers", __FILE__, __LINE__);
    for (M3DInstance* instance : getAllStaticLitInstances()) instance->bakeStaticLighting(nullptr);
}

// ---- the scene light-buffer file ----

bool LightingCooker::saveM3DLightingSceneBuffers(const std::string& path) {
    // The entries are gathered in full before anything is written, because the file begins with
    // their number and instances without a light buffer are not counted.
    M3DLightingSceneBuffers table;
    std::set<BakeKey> seen;
    for (M3DInstance* instance : getAllStaticLitInstances()) {
        VertexBuffer* vb = instance->getStaticLightingBuffer().get();
        if (!vb) continue;
        const int32_t vertices = vb->GetNumVertices();
        const int32_t bytes = vertices * kLightBytesPerVertex;
        const auto* src = static_cast<const uint8_t*>(vb->LockVertices("undefined"));
        if (!src) {
            vb->UnlockVertices();
            LOG_ERROR(Log::NO_NAME, "a light buffer cannot be read; the scene light buffers are not saved");
            return false;
        }
        // The copy lets the vertex buffer be unlocked at once instead of staying locked until the
        // file is written. The table owns it, so the early return for an unreadable buffer also
        // frees the copies made before.
        auto* copy = new uint8_t[static_cast<size_t>(bytes)];
        std::memcpy(copy, src, static_cast<size_t>(bytes));
        vb->UnlockVertices();
        table.entries.push_back({instance->getPoseHash(), vertices, bytes, copy, true});
        // Entries with an equal key are both written; the set serves only to warn about them.
        if (!seen.insert(keyOf(instance)).second) {
            LOG_WARNING(Log::NO_NAME, "two instances of one mesh share the pose hash " +
                                          std::to_string(instance->getPoseHash()) +
                                          "; the later one's light wins when the file is read");
        }
    }
    ByteWriter writer;
    writer.writeInt(static_cast<int32_t>(table.entries.size()));
    for (const M3DLightingSceneBufferEntry& e : table.entries) {
        writer.writeInt(e.pose_hash);
        writer.writeInt(e.num_vertices);
        writer.writeInt(e.num_bytes);
        writer.write8(e.data, static_cast<uint32_t>(e.num_bytes));
    }
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->writeEntireFileBlocking(path, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::NO_NAME, "cannot write the scene light buffers to " + path);
        return false;
    }
    return true;
}

// The entries point into bytes instead of copying them, so the caller must keep that memory alive
// while it uses out. On failure, out still holds the entries read before the damage, and
// loadM3DLightingSceneBuffers applies those.
bool LightingCooker::parseLightingSceneBuffers(const uint8_t* bytes, uint32_t size, M3DLightingSceneBuffers& out) {
    ByteReader reader(bytes, size, false);
    int32_t count = 0;
    if (!reader.readInt(count) || count < 0) {
        LOG_ERROR(Log::NO_NAME, "light-buffer file: no entry count");
        return false;
    }
    // Every entry takes at least its three integers, so the count is bounded by the bytes left.
    if (static_cast<uint64_t>(count) * kEntryHeaderBytes > reader.getRemainingSize()) {
        LOG_ERROR(Log::NO_NAME, "light-buffer file: " + std::to_string(count) + " entries cannot fit its size");
        return false;
    }
    // The check above bounds this allocation by the size of the file: with 1200 bytes left, a
    // count above 100 has already been refused.
    out.entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        M3DLightingSceneBufferEntry e;
        if (!reader.readInt(e.pose_hash) || !reader.readInt(e.num_vertices) || !reader.readInt(e.num_bytes)) {
            LOG_ERROR(Log::NO_NAME, "light-buffer file ends inside entry " + std::to_string(i));
            return false;
        }
        // The product is taken in 64 bits, since 2^30 vertices of four bytes would wrap to 0 in 32
        // bits and match an empty entry. A negative byte count fails too, as the product is never
        // negative, which makes the unsigned cast below valid.
        if (e.num_vertices < 0 ||
            static_cast<int64_t>(e.num_bytes) != static_cast<int64_t>(e.num_vertices) * kLightBytesPerVertex) {
            LOG_ERROR(Log::NO_NAME,
                      "light-buffer file: entry " + std::to_string(i) + " does not hold four bytes per vertex");
            return false;
        }
        if (static_cast<uint32_t>(e.num_bytes) > reader.getRemainingSize()) {
            LOG_ERROR(Log::NO_NAME, "light-buffer file ends inside the data of entry " + std::to_string(i));
            return false;
        }
        e.data = reader.getCurrentPtr();
        // Steps over the light data, so that the next read starts at the following entry's pose
        // hash.
        reader.setIter(reader.getIter() + static_cast<uint32_t>(e.num_bytes));
        out.entries.push_back(e);
    }
    return true;
}

// Returns false when no instance takes baked light, when the file cannot be read and when it is
// damaged. In the last case, the entries before the damage are still applied. True does not mean
// that each instance found an entry.
bool LightingCooker::loadM3DLightingSceneBuffers(const std::string& path) {
    StopWatch timer("LightingCooker_loadStaticLightingSceneBuffers", __FILE__, __LINE__);
    const std::vector<M3DInstance*> instances = getAllStaticLitInstances();
    if (instances.empty()) return false;
    IOEngine* io = IOEngine::getInstance();
    std::string file;
    if (!io || io->readEntireFileBlocking(path, file, kMaxLightingFileBytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::NO_NAME, "cannot read the scene light buffers " + path);
        return false;
    }
    // The table's entries point into file, which therefore has to stay unchanged until the last
    // instance has been served.
    M3DLightingSceneBuffers table;
    const bool whole = parseLightingSceneBuffers(reinterpret_cast<const uint8_t*>(file.data()),
                                                 static_cast<uint32_t>(file.size()), table);
    // Keyed by pose hash and vertex count, so that meshes placed at one pose
    // keep apart; of equal keys the later entry wins.
    std::map<std::pair<uint32_t, int32_t>, const M3DLightingSceneBufferEntry*> byKey;
    for (const M3DLightingSceneBufferEntry& e : table.entries) {
        auto [it, fresh] = byKey.insert({{e.pose_hash, e.num_vertices}, &e});
        if (!fresh) {
            LOG_WARNING(Log::NO_NAME, "light-buffer file holds the pose hash " + std::to_string(e.pose_hash) +
                                          " twice; the later entry is used");
            // The map keeps addresses of elements in table.entries, so that vector must not grow
            // or shrink after this loop.
            it->second = &e;
        }
    }
    for (M3DInstance* instance : instances) {
        // An entry of another vertex count is stale (the mesh was exported anew): the instance keeps its light.
        auto it = byKey.find({instance->getPoseHash(), vertexCountOf(instance)});
        if (it == byKey.end()) continue;
        instance->bakeStaticLightingFromBuffer(it->second->data, it->second->num_bytes);
        // Recorded like a bake, so a later build with onlyNew leaves the loaded light in place.
        baked_pose_hashes_.insert(keyOf(instance));
    }
    return whole;
}

// ---- the illumination-bound file ----

bool LightingCooker::saveIlluminationBounds(const std::string& path, const std::vector<IlluminationBound*>& bounds) {
    ByteWriter writer;
    writer.writeBufferValidate(kLightBoundTypeName, kLightBoundVersion);
    // The count covers only bounds with cells, while write is called on every bound that is not
    // null. The reader expects exactly this many records in a row, so the file reads back only if
    // write emits nothing for a bound without cells.
    int32_t withCells = 0;
    for (const IlluminationBound* b : bounds) withCells += (b && b->hasCells()) ? 1 : 0;
    writer.writeInt(withCells);
    for (const IlluminationBound* b : bounds) {
        if (b) b->write(writer);
    }
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->writeEntireFileBlocking(path, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::NO_NAME, "cannot write the illumination bounds to " + path);
        return false;
    }
    return true;
}

// The caller owns the bounds put into out, also after a failure, when out holds those read before
// the bad record.
bool LightingCooker::parseIlluminationBounds(ByteReader& reader, std::vector<IlluminationBound*>& out) {
    const HeaderValidateResult header = reader.validateBuffer(kLightBoundTypeName, kLightBoundVersion);
    if (header != HEADER_VALID) {
        LOG_ERROR(Log::NO_NAME, header == HEADER_WRONG_VERSION ? "illumination-bound file of another version than " +
                                                                     std::to_string(kLightBoundVersion)
                                                               : std::string("not an illumination-bound file"));
        return false;
    }
    int32_t count = 0;
    if (!reader.readInt(count) || count < 0) {
        LOG_ERROR(Log::NO_NAME, "illumination-bound file: no bound count");
        return false;
    }
    // A record takes at least its position, size, three counts and cell count.
    constexpr uint32_t kMinRecordBytes = 12 + 4 + 3 + 4;
    // With 23 bytes as the least a record can take, 100 bounds need at least 2300 bytes. The
    // 64-bit product keeps a huge count from wrapping past the test.
    if (static_cast<uint64_t>(count) * kMinRecordBytes > reader.getRemainingSize()) {
        LOG_ERROR(Log::NO_NAME, "illumination-bound file: " + std::to_string(count) + " bounds cannot fit its size");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The unique_ptr deletes a bound that does not read whole; ownership passes to out only
        // after a full read.
        auto bound = std::make_unique<IlluminationBound>();
        if (!bound->read(reader)) {
            LOG_ERROR(Log::NO_NAME, "illumination-bound file: bound " + std::to_string(i) + " does not read whole");
            return false;
        }
        out.push_back(bound.release());
    }
    return true;
}

bool LightingCooker::loadIlluminationBounds(const std::string& path, std::vector<IlluminationBound*>& bounds) {
    IOEngine* io = IOEngine::getInstance();
    std::string file;
    if (!io || io->readEntireFileBlockingSearchPackage(path, file) != IOSTATUS_OK) {
        LOG_ERROR(Log::NO_NAME, "cannot read the illumination bounds " + path);
        return false;
    }
    ByteReader reader(file.data(), static_cast<uint32_t>(file.size()), false);
    // Read into a local list first, so that a damaged file leaves the caller's bounds as they
    // were. On success the list is replaced without deleting the bounds it held, so their owner
    // must still have another way to reach them.
    std::vector<IlluminationBound*> loaded;
    if (!parseIlluminationBounds(reader, loaded)) {
        for (IlluminationBound* b : loaded) delete b;
        return false;
    }
    bounds = std::move(loaded);
    return true;
}
