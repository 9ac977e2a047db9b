/*
 * Bakes, caches and draws ambient-occlusion volumes around mesh instances. Registering an instance
 * looks for a base under its mesh's file name, first in memory, then in a cache file, and
 * otherwise bakes a record with the lighting cooker. A baked record goes through the same
 * readRecord as a stored one, which checks it and makes the volume texture, so a current renderer
 * must exist before any base can be had. Entries share bases by name, and createRenderCommands
 * queues one box for each visible entry. The bases can also be saved and loaded together as one
 * file.
 */
#include "Asset/AOFScene.h"

#include <algorithm>
#include <cmath>

#include "Asset/lighting/LightingCooker.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DMesh.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "ParticleModule/ParticleFileNames.h"

namespace {
// Occlusion volumes and their bases; larger than this is no file of ours.
constexpr uint64_t kMaxFieldFileBytes = uint64_t{256} << 20;

constexpr const char* kEffectName = "AOCubeEffect";
constexpr const char* kCacheFolder = "dynamic_aof/";
constexpr int kOcclusionSamples = 600;
// One byte per texel, so a record's sample count is also its size in bytes; the size check, the
// reader's advance and the pitch arithmetic below all count on that.
constexpr Texture::EFormat kSampleFormat = Texture::FORMAT_L8;

// The cache's file name comes from getFileBaseName, which different mesh paths may share. The hash
// of the full name, stored in the cache, tells whose field it holds.
uint32_t pathHash(const std::string& name) {
    return oneAtATimeHash(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()), 0);
}

// Samples sit on the corners of the cells, so an axis of n cells has n + 1 of them: 4 x 2 x 1
// cells have 5 * 3 * 2 = 30 samples.
uint64_t sampleCount(int64_t cx, int64_t cy, int64_t cz) {
    return static_cast<uint64_t>(cx + 1) * static_cast<uint64_t>(cy + 1) * static_cast<uint64_t>(cz + 1);
}

// The lighting cooker's class-wide settings, put back as they were found
// once a field is computed, so a field leaves the level's baking alone.
class CookerSettingsScope {
public:
    CookerSettingsScope()
        : occlusion_(LightingCooker::getNumOcclusionSamples()),
          diffuse_(LightingCooker::getNumDiffuseSamples()),
          normal_offset_(LightingCooker::getRayNormalOffset()),
          dir_offset_(LightingCooker::getRayDirOffset()),
          y_offset_(LightingCooker::getRayYOffset()),
          tangent_rand_(LightingCooker::getRayTangentRand()),
          bounce_(LightingCooker::getLightBounceFactor()) {
        // Just the occlusion sample count stays above zero: no diffuse samples, ray offsets,
        // tangent randomness or light bounce enter a field.
        LightingCooker::setOcclusionSettings(kOcclusionSamples, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    ~CookerSettingsScope() {
        LightingCooker::setOcclusionSettings(occlusion_, diffuse_, normal_offset_, dir_offset_, y_offset_,
                                             tangent_rand_, bounce_);
    }
    // A copy would put the settings back a second time, possibly over values set since, so copying
    // is ruled out.
    CookerSettingsScope(const CookerSettingsScope&) = delete;
    CookerSettingsScope& operator=(const CookerSettingsScope&) = delete;

private:
    int occlusion_, diffuse_;
    float normal_offset_, dir_offset_, y_offset_, tangent_rand_, bounce_;
};

}  // namespace

// ---- AOFBase ----

AOFBase::AOFBase() { setFileName(""); }

AOFBase::~AOFBase() = default;

// Reads a leading word that is not used further, the box as min and max, three cell counts and
// then one byte per sample. Members are assigned after the last check, so a refused record leaves
// the base as it was, though the reader has moved on.
bool AOFBase::readRecord(ByteReader& reader, const std::string& source) {
    int32_t boxWord = 0;
    float box[6];
    int32_t cells[3];
    if (!reader.readInt(boxWord) || !reader.read32(box, 4, 6) || !reader.readInt(cells[0]) ||
        !reader.readInt(cells[1]) || !reader.readInt(cells[2])) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion field " + source + " refused: the record is cut short");
        return false;
    }
    for (int a = 0; a < 3; ++a) {
        // The finite tests are needed besides the comparison, because a NaN compares false and
        // would pass it. A flat box, with min equal to max on an axis, is accepted.
        if (!std::isfinite(box[a]) || !std::isfinite(box[a + 3]) || box[a] > box[a + 3]) {
            LOG_ERROR(Log::LOADING, "ambient-occlusion field " + source + " refused: its box is not a box");
            return false;
        }
        if (cells[a] < 0) {
            LOG_ERROR(Log::LOADING, "ambient-occlusion field " + source + " refused: a negative cell count");
            return false;
        }
    }
    const uint64_t samples = sampleCount(cells[0], cells[1], cells[2]);
    if (samples > kMaxSamples) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion field " + source + " refused: " + std::to_string(samples) +
                                    " samples are more than " + std::to_string(kMaxSamples));
        return false;
    }
    // Bytes beyond the samples are no error: in a bases file they belong to the next base.
    if (samples > reader.getRemainingSize()) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion field " + source + " refused: it announces " +
                                    std::to_string(samples) + " samples and holds " +
                                    std::to_string(reader.getRemainingSize()) + " bytes");
        return false;
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ref_ptr<Texture3> texture;
    // Without a current renderer the texture stays null and the record is refused, even when its
    // data is well formed.
    if (renderer != nullptr) {
        texture = renderer->createTexture3D(kSampleFormat, static_cast<unsigned>(cells[0] + 1),
                                            static_cast<unsigned>(cells[1] + 1), static_cast<unsigned>(cells[2] + 1),
                                            reader.getCurrentPtr(), "AOFBase", false);
    }
    if (!texture) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion field " + source + ": no volume texture could be made");
        return false;
    }
    // The texture was made from a raw pointer, which does not move the reader. Without this step
    // the next base in a bases file would be read from this one's samples.
    reader.setIter(reader.getIter() + static_cast<uint32_t>(samples));
    bound_.Set(Point3D(box[0], box[1], box[2]), Point3D(box[3], box[4], box[5]));
    cells_x_ = cells[0];
    cells_y_ = cells[1];
    cells_z_ = cells[2];
    texture_ = texture;
    return true;
}

// Rebuilds the record from the texture, as the base keeps no copy of the samples. A missing
// texture or a failed lock returns false before anything is written.
bool AOFBase::writeRecord(ByteWriter& writer) const {
    if (!texture_ || !texture_->lock(0, false)) return false;
    const Texture3Data locked = texture_->getLockedData(0);
    const int32_t boxWord = 0;
    writer.writeInt(boxWord);
    // Min and max take twelve bytes each and together form the six floats that readRecord takes in
    // one call. This relies on x, y and z lying side by side in Point3D.
    writer.write32(&bound_.GetMin().x, 12);
    writer.write32(&bound_.GetMax().x, 12);
    writer.writeInt(cells_x_);
    writer.writeInt(cells_y_);
    writer.writeInt(cells_z_);
    // The level's rows and slices may be longer than their texels.
    std::vector<uint8_t> samples(sampleCount(cells_x_, cells_y_, cells_z_));
    // The record runs with z fastest and x slowest, the order computeRecord writes, while the
    // locked level has x fastest. With a row pitch of 8 and a slice pitch of 64, the texel at x 2,
    // y 1, z 1 is byte 64 + 8 + 2 = 74.
    size_t k = 0;
    for (int32_t ix = 0; ix <= cells_x_; ++ix) {
        for (int32_t iy = 0; iy <= cells_y_; ++iy) {
            for (int32_t iz = 0; iz <= cells_z_; ++iz) {
                samples[k++] = locked.data[static_cast<size_t>(iz) * locked.slice_pitch +
                                           static_cast<size_t>(iy) * locked.row_pitch + ix];
            }
        }
    }
    texture_->unlock(0);
    writer.write8(samples.data(), static_cast<uint32_t>(samples.size()));
    return true;
}

// Derives the sampled box and its cell counts from the mesh bounds and a sample budget. The budget
// sets the number of cells; the corner samples come to more. For 1000 samples in a 4 x 2 x 1 box
// the volume is 8, the density is the cube root of 125, which is 5, and the cells are 20 x 10 x 5,
// giving 21 * 11 * 6 = 1386 samples.
void AOFBase::computeGrid(const AABB& bounds, int samples, float scale, float blend, AABB& box, int32_t cells[3]) {
    const Point3D extents(bounds.GetExtentX(), bounds.GetExtentY(), bounds.GetExtentZ());
    const float largest = std::max(extents.x, std::max(extents.y, extents.z));
    Point3D half;
    // Blend moves each extent towards the largest one: 0 keeps the proportions, 1 makes a cube.
    // Extents 4, 2, 1 at blend 0.5 and scale 1 become 4, 3, 2.5, halved here because the box is
    // built around its centre.
    for (int a = 0; a < 3; ++a) half[a] = ((largest - extents[a]) * blend + extents[a]) * scale * 0.5f;
    const Point3D centre = bounds.GetCenter();
    box.Set(centre - half, centre + half);
    const Point3D size = box.GetMax() - box.GetMin();
    // The budget is spread over the axes that have an extent; the others get one cell.
    float volume = 1.0f;
    int axes = 0;
    for (int a = 0; a < 3; ++a) {
        if (size[a] > 0.0f) {
            volume *= size[a];
            ++axes;
        }
    }
    // The root follows the number of axes with an extent. A 10 x 10 x 0 box with 400 samples has
    // two: the square root of 400 / 100 gives 2 cells per unit, so 20 x 20 x 1 cells. A box
    // without extent gets density 1, which the loop below does not use.
    const float exponent = axes == 0 ? 0.0f : 1.0f / static_cast<float>(axes);
    const float density =
        static_cast<float>(std::pow(static_cast<double>(static_cast<float>(samples) / volume), exponent));
    for (int a = 0; a < 3; ++a) {
        // An axis gets at least one cell, also when the density is NaN or too small, so
        // computeRecord can divide by the counts. The cap of a million keeps the conversion inside
        // int32_t and the product of three axes, about 1e18, inside the 64 bits of sampleCount.
        const float cellsOnAxis = size[a] * density;
        cells[a] = size[a] > 0.0f && std::isfinite(cellsOnAxis) && cellsOnAxis >= 1.0f
                       ? static_cast<int32_t>(std::min(cellsOnAxis, 1.0e6f))
                       : 1;
    }
}

// Bakes one field for all the given bases together and appends its record to the writer. The
// pointers must not be null. Bounds and triangles are taken from the bases, so where their
// instances stand in the world has no effect. Both refusals come before the first write and leave
// the writer untouched.
bool AOFBase::computeRecord(const std::vector<M3DBase*>& bases, int samples, float scale, float blend,
                            ByteWriter& out) {
    AABB bounds;
    for (const M3DBase* base : bases) bounds.ExpandBy(base->getBounds());
    if (bases.empty() || !bounds.IsValid()) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion field: no mesh to compute it from");
        return false;
    }
    AABB box;
    int32_t cells[3];
    computeGrid(bounds, samples, scale, blend, box, cells);
    // The same limit as in readRecord, tested before the bake, so no time goes into a field that
    // could not be read back.
    if (sampleCount(cells[0], cells[1], cells[2]) > kMaxSamples) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion field: a budget of " + std::to_string(samples) +
                                    " samples is more than a field holds");
        return false;
    }
    if (LightingCooker::getInstance() == nullptr) LightingCooker::createInstance();
    // Needs a name: an unnamed temporary would put the old settings back at the end of this
    // statement, before any sample is taken. It has to live until the sampling loops are done.
    const CookerSettingsScope settings;

    // Every mesh of every base, placed by its own bind pose.
    std::vector<IndexedTriangle> triangles;
    for (const M3DBase* base : bases) {
        for (int m = 0; m < base->getNumMeshes(); ++m) {
            base->getTriangles(static_cast<uint32_t>(m), base->getMesh(m)->getLocalPose(), triangles);
        }
    }
    M3DBoundNodeTriangleClass tree(nullptr);
    tree.addContentContainer(triangles);

    const Point3D size = box.GetMax() - box.GetMin();
    // Half the size of one cell on each axis, passed to the cooker with each sample position.
    const Point3D halfCell(size.x / cells[0] * 0.5f, size.y / cells[1] * 0.5f, size.z / cells[2] * 0.5f);
    const int32_t boxWord = 0;
    out.writeInt(boxWord);
    out.write32(&box.GetMin().x, 12);
    out.write32(&box.GetMax().x, 12);
    for (int a = 0; a < 3; ++a) out.writeInt(cells[a]);
    // The loops include the last index, so samples lie on both faces of the box: from -2 to 2 with
    // 4 cells they stand at -2, -1, 0, 1 and 2.
    for (int32_t ix = 0; ix <= cells[0]; ++ix) {
        for (int32_t iy = 0; iy <= cells[1]; ++iy) {
            for (int32_t iz = 0; iz <= cells[2]; ++iz) {
                const Point3D p = box.GetMin() + Point3D(static_cast<float>(ix) / cells[0] * size.x,
                                                         static_cast<float>(iy) / cells[1] * size.y,
                                                         static_cast<float>(iz) / cells[2] * size.z);
                const float occlusion = LightingCooker::getLocalOcclusionOnPosition(&tree, p, halfCell);
                // The clamp keeps the product within a byte, and the cast drops the fraction: 0.5
                // gives 127.5 and is stored as 127.
                out.writeBYTE(static_cast<uint8_t>(std::clamp(occlusion, 0.0f, 1.0f) * 255.0f));
            }
        }
    }
    return true;
}

// ---- AOFScene ----

// The effect is not looked up here: a lookup makes the effect registry, and
// the mesh scene that owns this registry is made before the effects are.
AOFScene::AOFScene() = default;

// Remembers the lookup's result, null included, until the registry's generation changes. The
// separate known flag lets a missing effect count as looked up, so it is not searched for on every
// call.
Effect* AOFScene::getEffect() {
    if (!effect_known_ || effect_generation_ != gfx::GetRegistryGeneration()) {
        effect_ = gfx::GetEffect(kEffectName);
        effect_generation_ = gfx::GetRegistryGeneration();
        effect_known_ = true;
    }
    return effect_;
}

AOFScene::~AOFScene() { unloadAll(); }

std::string AOFScene::getCacheFilename(const std::string& name) {
    return IO_PMEDIA_PREFIX + kCacheFolder + getFileBaseName(name) + ".aof";
}

// Compares names exactly and returns the first match, so of two bases with one name the earlier
// one is used. The pointer is borrowed from the list.
AOFBase* AOFScene::findBase(const std::string& name) const {
    for (const NamedBase& named : bases_) {
        if (named.name == name) return named.base.get();
    }
    return nullptr;
}

// The field goes by the first instance's mesh name alone. The other instances and the sampling
// parameters matter only when the base has to be baked, not when it is found in memory or in the
// cache. Registering an instance twice adds two entries, and both are drawn.
void AOFScene::registerAOField(const ref_ptr<M3DInstance>& instance, int samples, float scale, float blend,
                               const std::vector<ref_ptr<M3DInstance>>& others) {
    if (!instance || !instance->getBase()) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion field: an instance without mesh carries none");
        return;
    }
    std::vector<M3DInstance*> instances{instance.get()};
    for (const ref_ptr<M3DInstance>& other : others) instances.push_back(other.get());
    const std::string& name = instance->getBase()->getFileName();
    ref_ptr<AOFBase> base = getAOFBaseForM3D(name, instances, samples, scale, blend);
    if (!base) return;
    AOFieldEntry entry;
    entry.base = base;
    entry.instance = instance;
    fields_.push_back(entry);
}

// Returns false for a cache that is missing, stale, foreign or damaged, and the caller then bakes
// the field. The base is still unchanged at that point, so the caller can fill the same object.
bool AOFScene::readCache(const std::string& name, AOFBase& base) const {
    IOEngine* io = IOEngine::getInstance();
    const std::string cache = getCacheFilename(name);
    if (io == nullptr || !io->doesFileExist(cache)) return false;
    // Equal times keep the cache; the mesh must be strictly newer to force a bake.
    if (io->getLastFileWriteTime(name) > io->getLastFileWriteTime(cache)) {
        LOG_INFO(Log::LOADING, "ambient-occlusion field " + cache + " is older than " + name + ": computed anew");
        return false;
    }
    ByteReader reader;
    if (io->readEntireFileBlocking(cache, reader, kMaxFieldFileBytes) != IOSTATUS_OK || reader.getSize() == 0)
        return false;
    uint32_t hash = 0;
    if (reader.validateBuffer(kCacheTypeName, kCacheVersion) != HEADER_VALID || !reader.readInt(hash)) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion field " + cache + " refused: not a field cache; computed anew");
        return false;
    }
    if (hash != pathHash(name)) {
        LOG_INFO(Log::LOADING, "ambient-occlusion field " + cache + " was computed for another mesh than " + name +
                                   ": computed anew");
        return false;
    }
    return base.readRecord(reader, cache);
}

// A base joins the list only once it has a texture, so a failed bake returns null and is tried
// again at the next registration. Null instances and those without a mesh are left out of the
// bake.
ref_ptr<AOFBase> AOFScene::getAOFBaseForM3D(const std::string& name, const std::vector<M3DInstance*>& instances,
                                            int samples, float scale, float blend) {
    if (AOFBase* known = findBase(name)) return ref_ptr<AOFBase>(known);
    ref_ptr<AOFBase> base(new AOFBase());
    if (!readCache(name, *base)) {
        std::vector<M3DBase*> meshes;
        for (M3DInstance* inst : instances) {
            if (inst != nullptr && inst->getBase()) meshes.push_back(inst->getBase().get());
        }
        ByteWriter record;
        if (!AOFBase::computeRecord(meshes, samples, scale, blend, record)) return ref_ptr<AOFBase>();
        // The baked bytes pass through the same reader as a stored record, which also creates the
        // texture.
        ByteReader reader(record.getBuffer(), static_cast<uint32_t>(record.getBufferSize()), false);
        if (!base->readRecord(reader, name)) return ref_ptr<AOFBase>();
        ByteWriter cache;
        cache.writeBufferValidate(kCacheTypeName, kCacheVersion);
        cache.writeInt(pathHash(name));
        // The record is copied as raw bytes, so this writer must use the same byte order as the
        // one that baked it. Both keep the default here; swapping one alone would mix two orders
        // in the file.
        cache.write8(record.getBuffer(), static_cast<uint32_t>(record.getBufferSize()));
        IOEngine* io = IOEngine::getInstance();
        const std::string path = getCacheFilename(name);
        if (io != nullptr) io->createFoldersFor(path);
        // The computed field serves this run whether or not the cache is written.
        if (io == nullptr || io->writeEntireFileBlocking(path, cache) != IOSTATUS_OK) {
            LOG_ERROR(Log::LOADING, "ambient-occlusion field cache " + path + " could not be written");
        }
    }
    bases_.push_back({name, base});
    return base;
}

// Removes each entry of the instance, compared by pointer. The base stays in the list until
// unloadAll, so registering the mesh again does not bake again.
void AOFScene::unregisterAOField(const ref_ptr<M3DInstance>& instance) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const AOFieldEntry& e) { return e.instance.get() == instance.get(); }),
                  fields_.end());
}

void AOFScene::unloadAll() {
    fields_.clear();
    bases_.clear();
}

// The call to getEffect also refreshes the cached pointer that the loop uses directly, so it has
// to come first.
void AOFScene::createRenderCommands() {
    if (fields_.empty() || getEffect() == nullptr) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer != nullptr ? renderer->getPrimitivesRenderer() : nullptr;
    if (primitives == nullptr || !primitives->getUnitBoxChunk()) return;
    const GeoChunk* box = primitives->getUnitBoxChunk().get();
    for (AOFieldEntry& entry : fields_) {
        if (entry.instance->isInvisible() || entry.instance->wasCulled()) continue;
        // This points at the instance's own pose rather than a copy; the entry's reference to the
        // instance keeps that pose alive.
        entry.pose = &entry.instance->getPose();
        entry.pose_count = 1;
        matrix4_array poses;
        poses.matrices_ = entry.pose;
        poses.count_ = entry.pose_count;
        entry.params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, poses);
        entry.params.Set(EffectParams::VOID_PARAM_1, static_cast<void*>(entry.base->getTexture()));
        entry.params.Set(EffectParams::POINT3D_PARAM_0, entry.base->getBound().GetMin());
        // Whatever its name suggests, this parameter carries the box's maximum corner here, as the
        // pair of the minimum above.
        entry.params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, entry.base->getBound().GetMax());
        effect_->addDrawCommand(box, entry.params);
    }
}

bool AOFScene::loadBasesFromFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    ByteReader reader;
    if (io == nullptr || io->readEntireFileBlocking(path, reader, kMaxFieldFileBytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion bases " + path + " could not be read");
        return false;
    }
    return loadBases(reader, path);
}

// Appends the file's bases to those already held and does not look for equal names. As findBase
// takes the first match, a base that was there before stays in use over a loaded one of the same
// name.
bool AOFScene::loadBases(ByteReader& reader, const std::string& path) {
    if (reader.validateBuffer(kBasesTypeName, kBasesVersion) != HEADER_VALID) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion bases " + path + " refused: not an \"" +
                                    std::string(kBasesTypeName) + "\" file of version " +
                                    std::to_string(kBasesVersion));
        return false;
    }
    int32_t count = 0;
    if (!reader.readInt(count)) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion bases " + path + " refused: it is cut short");
        return false;
    }
    // Each base takes at least its name's NUL, a record head and one sample.
    if (count > 0 && static_cast<uint64_t>(count) * (AOFBase::kRecordHeadBytes + 2) > reader.getRemainingSize()) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion bases " + path + " refused: it announces " + std::to_string(count) +
                                    " bases in " + std::to_string(reader.getRemainingSize()) + " bytes");
        return false;
    }
    // Read whole before any joins, so a damaged file adds nothing.
    std::vector<NamedBase> loaded;
    for (int32_t i = 0; i < count; ++i) {
        NamedBase named;
        named.base = new AOFBase();
        // Name and record follow each other without a length, so each read must end exactly where
        // the next begins. One bad base therefore ends the whole load.
        if (!reader.readString(named.name) || !named.base->readRecord(reader, path + " (" + named.name + ")")) {
            LOG_ERROR(Log::LOADING, "ambient-occlusion bases " + path + " refused at base " + std::to_string(i));
            return false;
        }
        loaded.push_back(named);
    }
    bases_.insert(bases_.end(), loaded.begin(), loaded.end());
    return true;
}

bool AOFScene::saveBasesToFile(const std::string& path, bool flag) {
    (void)flag;
    // The count stands before the records in the file but is known only after bases without a
    // texture are skipped, so the records are gathered here first.
    ByteWriter records;
    records.enableEndianSwap(true);
    int32_t written = 0;
    for (const NamedBase& named : bases_) {
        // A base without texture has no record, and its name alone would leave the file unreadable.
        ByteWriter record;
        // All three writers swap alike, because finished records are copied in as raw bytes and
        // are not converted again.
        record.enableEndianSwap(true);
        if (!named.base->writeRecord(record)) {
            LOG_WARNING(Log::LOADING, "ambient-occlusion bases " + path + ": " + named.name +
                                          " has no field texture and is left out");
            continue;
        }
        records.writeString(named.name);
        records.write8(record.getBuffer(), static_cast<uint32_t>(record.getBufferSize()));
        ++written;
    }
    ByteWriter file;
    file.enableEndianSwap(true);
    file.writeBufferValidate(kBasesTypeName, kBasesVersion);
    file.writeInt(written);
    file.write8(records.getBuffer(), static_cast<uint32_t>(records.getBufferSize()));
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr || io->writeEntireFileBlocking(path, file) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "ambient-occlusion bases " + path + " could not be written");
        return false;
    }
    // Leaving bases out does not fail the save: with one of three lacking a texture, this logs 2
    // of 3 and returns true.
    LOG_INFO(Log::LOADING, "ambient-occlusion bases " + path + ": " + std::to_string(written) + " of " +
                               std::to_string(bases_.size()) + " written");
    return true;
}
