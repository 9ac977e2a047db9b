/*
 * Writes the per-vertex light colours of asset instances to one file and puts them back onto
 * matching instances later. Saving selects the instances that need lighting, then writes a header,
 * a count and, for each, its GUID, a block size and the block filled by getLightingForAsset.
 * Loading checks the header, looks each GUID up among the given instances, stores the raw block on
 * the instance and calls applyStaticLighting, which lets setLightingForAsset hand the colours to
 * the mesh levels. Since the block stays on the instance, it can be applied again to a later
 * render instance.
 */
#include "Asset/AssetLightingFile.h"

#include <map>

#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/lighting/LightingCooker.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

namespace {

// The levels of the instance's render instance, made first unless it is only looked at.
const std::vector<ref_ptr<M3DInstance>>* levelsOf(AssetInstance* instance, bool make = true) {
    if (!instance) return nullptr;
    if (make) instance->createRenderable();
    AssetRenderInstance* render = instance->getRenderInstance();
    // The static_cast below checks nothing itself, so the type tag has to be tested first. Another
    // kind of render instance gives null, which the callers treat as having no levels.
    if (!render || render->getType() != AssetRenderInstance::ASSET_RENDER_INSTANCE_M3D) return nullptr;
    return &static_cast<AssetRenderInstanceM3D*>(render)->getLodInstances();
}

}  // namespace

// Creates the renderable as a side effect, because levelsOf makes it by default. One level in need
// is enough for true.
bool AssetLightingFile::needStaticLighting(AssetInstance* instance) {
    const std::vector<ref_ptr<M3DInstance>>* levels = levelsOf(instance);
    if (!levels) return false;
    for (const ref_ptr<M3DInstance>& level : *levels)
        if (LightingCooker::needStaticLighting(level.get())) return true;
    return false;
}

// Tests whether colours are present, not whether they are needed; this also creates the
// renderable.
bool AssetLightingFile::hasStaticLighting(AssetInstance* instance) {
    const std::vector<ref_ptr<M3DInstance>>* levels = levelsOf(instance);
    if (!levels) return false;
    for (const ref_ptr<M3DInstance>& level : *levels)
        if (level && level->getStaticLightingBuffer()) return true;
    return false;
}

// Fills a block with the level count and then, per level, vertex count, bytes per vertex and
// colours. Two kept levels of 100 and 40 vertices carry 400 and 160 bytes of colours. False can
// come after part of the block is written, so the caller must then drop the writer's content.
bool AssetLightingFile::getLightingForAsset(AssetInstance* instance, ByteWriter& writer) {
    const std::vector<ref_ptr<M3DInstance>>* levels = levelsOf(instance);
    if (!levels) return false;
    std::vector<M3DInstance*> kept;
    for (const ref_ptr<M3DInstance>& level : *levels)
        if (LightingCooker::needStaticLighting(level.get()) && level->getStaticLightingBuffer())
            kept.push_back(level.get());
    if (kept.empty()) return false;
    writer.writeInt(static_cast<uint32_t>(kept.size()));
    for (M3DInstance* level : kept) {
        VertexBuffer* buffer = level->getStaticLightingBuffer().get();
        const int32_t count = buffer->GetNumVertices();
        writer.writeInt(count);
        writer.writeInt(kBytesPerVertex);
        const void* colours = buffer->LockVertices("undefined");
        if (colours) writer.write8(colours, static_cast<uint32_t>(count) * kBytesPerVertex);
        // Unlocked before the early return, so the lock call is paired with an unlock even when it
        // gave null.
        buffer->UnlockVertices();
        if (!colours) return false;
    }
    return true;
}

// blockEnd is the offset, counted from the reader's start, at which the block stops. When a
// damaged entry ends the reading with false, levels handled before it keep their new colours.
bool AssetLightingFile::setLightingForAsset(AssetInstance* instance, ByteReader& reader, uint32_t blockEnd) {
    // Only looks the render instance up: restoring colours must not create a renderable.
    const std::vector<ref_ptr<M3DInstance>>* levels = levelsOf(instance, false);
    if (!levels) return false;
    std::vector<M3DInstance*> kept;
    for (const ref_ptr<M3DInstance>& level : *levels)
        if (LightingCooker::needStaticLighting(level.get())) kept.push_back(level.get());
    if (kept.empty() || reader.getSize() == 0) return false;
    uint32_t count = 0;
    if (!reader.readInt(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t vertices = 0;
        uint32_t bytesPerVertex = 0;
        if (!reader.readInt(vertices) || !reader.readInt(bytesPerVertex)) return false;
        // The product is formed in 64 bits because both factors come from the file. In 32 bits,
        // 1073741824 vertices of 4 bytes would wrap to 0 and pass the size test below.
        const uint64_t bytes = static_cast<uint64_t>(vertices < 0 ? 0 : vertices) * bytesPerVertex;
        // The subtraction is unsigned, so the reader must not be past blockEnd here. With 40 bytes
        // left, 10 vertices fit, while 11 would need 44 and are refused.
        if (vertices < 0 || bytesPerVertex != kBytesPerVertex || bytes > blockEnd - reader.getIter()) {
            LOG_ERROR(Log::LOADING, "lighting of asset " + instance->getGUID() + ": level " + std::to_string(i) +
                                        " claims more colours than its record holds");
            return false;
        }
        if (i < kept.size()) {
            // Colours of another mesh would light the wrong vertices: a record that does not fit is left out.
            const ref_ptr<M3DBase>& base = kept[i]->getBase();
            // A level without a model counts as 0 vertices, so a non-empty entry never matches it.
            const uint32_t meshVertices = base ? base->getFileInfo().num_vertices : 0;
            if (static_cast<uint32_t>(vertices) == meshVertices)
                kept[i]->bakeStaticLightingFromBuffer(reader.getCurrentPtr(), static_cast<int>(bytes));
            else
                LOG_WARNING(Log::LOADING, "lighting of asset " + instance->getGUID() + ": level " + std::to_string(i) +
                                              " holds " + std::to_string(vertices) + " colours for " +
                                              std::to_string(meshVertices) + " vertices; it is left out");
        }
        // Steps over the colours whether or not they were used, so that the next entry is read
        // from its own start.
        reader.setIter(reader.getIter() + static_cast<uint32_t>(bytes));
    }
    return true;
}

// Selection runs before any record is written because the count precedes the records. The by-value
// vector holds references that keep the raw pointers in selected valid throughout.
bool AssetLightingFile::saveAssetLighting(std::vector<ref_ptr<AssetInstance>> instances, const std::string& path) {
    ByteWriter writer;
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    std::vector<AssetInstance*> selected;
    for (const ref_ptr<AssetInstance>& instance : instances)
        if (needStaticLighting(instance.get())) selected.push_back(instance.get());
    writer.writeInt(static_cast<uint32_t>(selected.size()));
    for (AssetInstance* instance : selected) {
        // Each block gets its own writer: its size must be known before its bytes go out, and a
        // block that fails halfway can be dropped whole.
        ByteWriter block;
        writer.writeString(instance->getGUID());
        if (getLightingForAsset(instance, block)) {
            writer.writeInt(block.getBufferSize());
            writer.write8(block.getBuffer(), static_cast<uint32_t>(block.getBufferSize()));
        } else {
            // The instance is already counted and its GUID written, so it still needs a size. Zero
            // tells the reader that no block follows.
            writer.writeInt(int32_t{0});
        }
    }
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->writeEntireFileBlocking(path, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "asset lighting " + path + " could not be written");
        return false;
    }
    return true;
}

bool AssetLightingFile::saveAssetLighting(AssetInstanceScene* scene, const std::string& path) {
    std::vector<ref_ptr<AssetInstance>> instances;
    // A null scene leaves the list empty, and a valid file with a count of 0 is written.
    if (scene) scene->getAllAssets(instances);
    return saveAssetLighting(instances, path);
}

bool AssetLightingFile::readAssetLighting(const std::vector<ref_ptr<AssetInstance>>& instances, ByteReader& reader) {
    if (reader.validateBuffer(kRecordName, kRecordVersion) != HEADER_VALID) {
        LOG_ERROR(Log::LOADING, "asset lighting refused: it is not an \"ALF\" record of version 1");
        return false;
    }
    // Instances are matched by GUID alone: whether their models need the colours is known once they are drawn.
    std::map<std::string, AssetInstance*> byGuid;
    // If two instances share a GUID, the later one replaces the earlier in the map and alone
    // receives the record.
    for (const ref_ptr<AssetInstance>& instance : instances)
        if (instance) byGuid[instance->getGUID()] = instance.get();
    uint32_t count = 0;
    if (!reader.readInt(count)) {
        LOG_ERROR(Log::LOADING, "asset lighting: the instance count is missing");
        return true;
    }
    for (uint32_t r = 0; r < count; ++r) {
        std::string guid;
        int32_t size = 0;
        // The order of the tests matters: size is known to be non-negative before it is cast, and
        // known to fit the remaining bytes before it is used to compute blockEnd and to copy the
        // block.
        if (!reader.readString(guid) || !reader.readInt(size) || size < 0 ||
            static_cast<uint32_t>(size) > reader.getRemainingSize()) {
            LOG_ERROR(Log::LOADING,
                      "asset lighting: record " + std::to_string(r) + " is cut short or lies; the rest is left");
            return true;
        }
        const uint32_t blockEnd = reader.getIter() + static_cast<uint32_t>(size);
        const auto it = byGuid.find(guid);
        if (it != byGuid.end() && size > 0) {
            const uint8_t* block = reader.getCurrentPtr();
            // The record is stored before it is applied, so an instance without a render instance
            // still keeps it for later; the false result of applyStaticLighting is no error here.
            it->second->setStaticLightingRecord(std::vector<uint8_t>(block, block + size));
            applyStaticLighting(it->second);
        }
        // Every record ends where its size says, whatever its block held.
        reader.setIter(blockEnd);
    }
    return true;
}

bool AssetLightingFile::applyStaticLighting(AssetInstance* instance) {
    if (!instance || !instance->getRenderInstance()) return false;
    const std::vector<uint8_t>& record = instance->getStaticLightingRecord();
    if (record.empty()) return false;
    ByteReader reader(record.data(), static_cast<uint32_t>(record.size()), false);
    // The reader holds this one record and starts at offset 0, so the record's size is also its
    // end offset.
    return setLightingForAsset(instance, reader, static_cast<uint32_t>(record.size()));
}

bool AssetLightingFile::loadAssetLighting(std::vector<ref_ptr<AssetInstance>> instances, const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    ByteReader reader;
    if (!io || io->readEntireFileBlocking(path, reader) != IOSTATUS_OK) return false;
    return readAssetLighting(instances, reader);
}

bool AssetLightingFile::loadAssetLighting(AssetInstanceScene* scene, const std::string& path) {
    std::vector<ref_ptr<AssetInstance>> instances;
    // With a null scene the file is still read and its header checked, but no record finds an
    // instance.
    if (scene) scene->getAllAssets(instances);
    return loadAssetLighting(instances, path);
}
