/*
 * Holds the terrain's height grids with everything derived from them (material and normal bytes,
 * collision, chunk meshes) and submits the ground for each camera. Both loaders end in
 * startOnNewHeights, which discards whatever belonged to the old heights. UpdateFromCamera selects
 * quadtree nodes, gets their meshes from getChunk, sorts them nearest first, skips those hidden by
 * nearer ground and passes the rest to createDrawCommand. Queries shift a world position into
 * grid-local coordinates with toLocal and read the height grid. Textures are made late: whoever
 * changes the bytes sets a stale flag, and the getter that finds it set makes the texture again.
 */
#include "Terrain/ChunkedTerrain.h"

#include "Physic/PhysicEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <list>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Intersection.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"
#include "Kernel/StopWatch.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GlobalIlluminationObject.h"
#include "Renderer/MaterialManager.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/DecalObject.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Terrain/TerrainQuadtree.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Terrain/TerrainMapFiles.h"

namespace {

// A determinant no larger than this makes cellHit treat the ray as parallel to the triangle and
// skip it.
constexpr float kTriangleEpsilon = 1e-5f;
// How little a ray may travel across for every unit it travels in all to still count as vertical, for the
// precise ray cast.
constexpr float kVerticalRay = 1e-6f;

// The plane of the triangle of the cell under cell position (cx, cz), which lies inside the grid's cells, as
// AbstractHeightField::getHeight computes it.
[[gnu::always_inline]] inline float cellCorners(const float* samples, size_t width, int i, int j, float fx, float fz) {
    // Three corners are real and the fourth is extended from them, which turns the bilinear blend
    // into the plane of one triangle. With h00 = 0, h01 = 2 and h11 = 6, the point fx = 0.25, fz =
    // 0.75 uses h10 = 0 + 6 - 2 = 4 and gets 1 * 0.25 + 3 * 0.75 = 2.5.
    const float* row = samples + static_cast<size_t>(i) + static_cast<size_t>(j) * width;
    const float h00 = row[0], h11 = row[width + 1];
    // The cell is cut from h00 to h11. cellHit cuts along the same line, and changing one without
    // the other would part the ray hits from the queried heights.
    const bool upper = fz > fx;
    const float h10 = upper ? h00 + h11 - row[width] : row[1];
    const float h01 = upper ? row[width] : h00 + h11 - row[1];
    return ((1.0f - fx) * h00 + fx * h10) * (1.0f - fz) + ((1.0f - fx) * h01 + fx * h11) * fz;
}

[[gnu::always_inline]] inline float cellHeight(const float* samples, size_t width, float cx, float cz) {
    // The cast rounds toward zero, which is the floor only because plainHeight lets no negative
    // position through.
    const int i = static_cast<int>(cx), j = static_cast<int>(cz);
    return cellCorners(samples, width, i, j, cx - static_cast<float>(i), cz - static_cast<float>(j));
}

// AbstractHeightField::getHeight at a local position, its array read without a call inside the grid's cells.
[[gnu::always_inline]] inline float plainHeight(const HeightFieldT<float*>& f, float lx, float lz) {
    const AbstractHeightField::QueryFrame& q = f.queryFrame();
    const float cx = lx * q.inverse_spacing, cz = lz * q.inverse_spacing;
    // The negated test sends NaN and everything on or past the last cell to getHeight, so the
    // direct read below never touches a sample outside the array.
    if (!(cx >= 0.0f && cz >= 0.0f && cx < q.cells_x && cz < q.cells_z)) return f.getHeight(lx, lz);
    // Naming the class in the call bypasses virtual dispatch.
    return cellHeight(f.HeightFieldT<float*>::getDataAt(0), f.getWidth(), cx, cz);
}

// The size of a path, tried as given and under "media:/"; empty when neither exists.
std::string findMapFile(const std::string& path, uint32_t& size) {
    IOEngine* io = IOEngine::getInstance();
    size = 0;
    if (io == nullptr || path.empty()) return {};
    // A size of 0 stands for a missing file, so an empty one is passed over as well and the
    // prefixed path is tried next.
    size = io->getFileSize(path);
    if (size != 0) return path;
    size = io->getFileSize("media:/" + path);
    return size != 0 ? "media:/" + path : std::string();
}

}  // namespace

ChunkedTerrain::ChunkedTerrain() : AbstractTerrain("AbstractTerrain") {
    // The scene calls only the entities of a render stage above 0; the chunks are submitted from
    // UpdateFromCamera in stage 4, the stage the terrain texture jobs record.
    SetRenderStage(kRenderStage);
    terrain_world_size_ = kDefaultWorldSize;
    own_material_manager_ = std::make_unique<TerrainMaterialManager>();
    terrain_material_manager_ = own_material_manager_.get();
    texture_cache_ = new TerrainTextureCache();
    StopWatch watch("ChunkedTerrain_parseMaterials", __FILE__, __LINE__);
    IOEngine* io = IOEngine::getInstance();
    if (io != nullptr && io->doesFileExist(TerrainMaterialManager::kDefaultFile)) {
        own_material_manager_->loadMaterials(TerrainMaterialManager::kDefaultFile);
    } else if (io != nullptr) {
        LOG_WARNING(Log::LOADING, std::string("the terrain has no material file ") +
                                      TerrainMaterialManager::kDefaultFile + "; its ground has no materials");
    }
}

ChunkedTerrain::~ChunkedTerrain() {
    // No streaming job may still work on the terrain's maps.
    if (MemoryManager* memory = MemoryManageable::memory_manager_.load(std::memory_order_acquire))
        memory->finishAllOneShots();
    // The collision was made from height_field_, so it leaves the physics engine while that grid
    // still exists.
    releasePhysicModel();
    // Another terrain's Init may have taken this pointer over since; then it must stay as it is.
    if (current_terrain_ == this) current_terrain_ = nullptr;
}

void ChunkedTerrain::Init(const char*) {
    StopWatch watch("Terrain_Init", __FILE__, __LINE__);
    height_field_ = std::make_unique<TerrainHeightGrid>(kDefaultSide, kDefaultSide);
    height_field_->setVertexSpacing(kDefaultSpacing);
    panorama_height_field_ = std::make_unique<HeightFieldT<float*>>(kPanoramaSide, kPanoramaSide);
    panorama_height_field_->setVertexSpacing(kPanoramaSpacing);
    // The normal map is sized from the height grid, so the grid has to be in place first.
    resetNormalMap();
    chunks_.clear();
    // While this is false UpdateFromCamera submits no ground: the default grid answers queries but
    // is not drawn.
    heights_loaded_ = false;
    shadow_blur_effect_ = gfx::GetEffect("TerrainShadowBlur");
    base_effect_ = gfx::GetEffect("TerrainMaterialBlendingEffect");
    if (base_effect_ == nullptr) base_effect_ = gfx::GetEffect("TerrainMaterialBlendingTextureBatchEffect");
    decal_effect_ = gfx::GetEffect("TerrainDecalStandardEffect");
    initialized_ = true;
    current_terrain_ = this;
}

uint32_t ChunkedTerrain::fullQuadtreeNodeCount(int depth) {
    if (depth <= 0) return 0;
    // Integer division of 4^depth by 3 equals 1 + 4 + 16 and so on: depth 3 gives 64 / 3 = 21
    // nodes. The limit of 15 keeps the shift at 30 bits, inside the type.
    return (static_cast<uint32_t>(1) << (2 * std::min(depth, 15))) / 3;
}

// Takes one pending request and meets it. Release does nothing without a cache, and Make does
// nothing when a cache exists or is not allowed. The state is published in every case, also when
// nothing was asked.
void ChunkedTerrain::meetTextureCacheRequests() {
    CacheSize size;
    switch (takeTextureCacheRequest(size)) {
    case Request::Release:
        if (texture_cache_->hasCache()) texture_cache_->releaseCache();
        break;
    case Request::Make:
        if (texture_cache_allowed_ && !texture_cache_->hasCache()) {
            texture_cache_->createCache(size.count, size.color_size, size.height_size, size.use_parent);
        }
        break;
    case Request::None: break;
    }
    publishTextureCache(texture_cache_->hasCache());
}

void ChunkedTerrain::FrameMoveNoPhysic(const FrameContext& frame) {
    // Comes first because the level and node counts below depend on whether the cache exists after
    // the request was met.
    meetTextureCacheRequests();
    const bool cached = texture_cache_->hasCache();
    // The cache's nodes reach deeper than the chunks alone.
    lodLevelCount = cached ? kCacheLevelCount : kChunkLevelCount;
    lodNodeCount = fullQuadtreeNodeCount(lodLevelCount);
    GraphicsEngine* graphics = GraphicsEngine::current();
    if (graphics != nullptr && graphics->getScene3D() != nullptr) graphics->getScene3D()->enableColorZPrepass(false);
    if (normal_map_data_.empty()) recreateNormalMap();
    updateDynamicDecals(frame.time_step_ms);
    if (cached) {
        if (debugRenderCacheStructure) {
            CameraEngine* cameras = graphics_host::cameras();
            const AbstractCamera* camera = cameras != nullptr ? cameras->GetViewportCamera(0).get() : nullptr;
            if (camera != nullptr) texture_cache_->renderDebugStructur(camera->getPosition());
        }
        // At most one node is baked a frame.
        texture_cache_->createRenderJobs(1);
    }
}

void ChunkedTerrain::updateTerrainDetailTexture(const AABB& box) {
    if (texture_cache_->hasCache()) texture_cache_->invaldiateBound(box);
}

// There is one cell fewer than samples on each side: 513 x 513 samples give 512 * 512 = 262144
// cells. The map functions size their arrays by this number and take 0 as the sign that no usable
// grid exists.
uint32_t ChunkedTerrain::cellCount() const {
    if (!height_field_ || height_field_->getWidth() < 2 || height_field_->getHeight() < 2) return 0;
    return (height_field_->getWidth() - 1) * (height_field_->getHeight() - 1);
}

void ChunkedTerrain::resetNormalMap() {
    // Flat, unoccluded, lit: normal (0, 1, 0) packed, full occlusion byte and shadow byte.
    normal_map_data_.assign(static_cast<size_t>(cellCount()) * kNormalBytes, 0);
    // 127 is what chunkedPackNormal makes of a component of 0: (0 + 1) * 0.5 * 255 = 127.5, cut to
    // a whole byte.
    for (size_t t = 0; t < normal_map_data_.size(); t += kNormalBytes) {
        normal_map_data_[t] = 127;
        normal_map_data_[t + 1] = 255;
        normal_map_data_[t + 2] = 127;
        normal_map_data_[t + 3] = 255;
    }
    // The texture is not touched here; getNormalMap sees the flag and makes it again from these
    // bytes.
    normal_map_stale_.store(true);
}

bool ChunkedTerrain::loadTerrainFromFile(const std::string& path, const std::string& panoramaPath,
                                         const std::string& occlusionMapName, float vertexSpacing, bool deleteMaps,
                                         bool) {
    StopWatch watch("Terrain_loadTerrainFromFile", __FILE__, __LINE__);
    if (!height_field_) Init("");
    const size_t slash = path.find_last_of("/\\");
    // The trailing slash is kept so that file names can be appended directly: "maps/a.b.r32" gives
    // the folder "maps/" and the name "a.b".
    current_terrain_path_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name ends at the file's last dot.
    const size_t dot = file.find_last_of('.');
    current_terrain_name_ = dot == std::string::npos ? file : file.substr(0, dot);
    occlusion_map_name_ = occlusionMapName;
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr || !io->doesFileExist(path)) {
        LOG_ERROR(Log::LOADING, "the terrain height file " + path + " does not exist");
        return false;
    }
    // The negated comparison refuses NaN together with 0 and negative spacings; infinity would
    // pass it and needs the second test.
    if (!(vertexSpacing > 0.0f) || !std::isfinite(vertexSpacing)) {
        LOG_ERROR(Log::LOADING, "the terrain vertex spacing must be a positive number");
        return false;
    }
    {
        StopWatch load("Terrain_Load_File", __FILE__, __LINE__);
        height_field_->setVertexSpacing(vertexSpacing);
        if (!height_field_->loadFromFile(path)) return false;
    }
    heights_loaded_ = true;
    // The panorama is optional. Without a path, or when it does not load, its grid is flattened to
    // 0 and the terrain still counts as loaded.
    if (panoramaPath.empty() || !panorama_height_field_->loadFromFile(panoramaPath)) {
        for (uint32_t r = 0; r < panorama_height_field_->getHeight(); ++r) {
            for (uint32_t c = 0; c < panorama_height_field_->getWidth(); ++c)
                panorama_height_field_->setHeightAt(c, r, 0.0f);
        }
    } else {
        default_panorama_name_ = panoramaPath;
    }
    // Half the extent is half the number of cells times the spacing: 1025 samples at spacing 2
    // reach 1024 to each side of the middle.
    startOnNewHeights(static_cast<float>(height_field_->getWidth() - 1) * 0.5f * vertexSpacing,
                      static_cast<float>(height_field_->getHeight() - 1) * 0.5f * vertexSpacing, deleteMaps);
    return true;
}

// The common end of both loaders. height_field_ must already hold the new samples, since the
// normal map is sized from it and the collision is built from it.
void ChunkedTerrain::startOnNewHeights(float halfWidth, float halfDepth, bool deleteMaps) {
    if (deleteMaps) {
        deleteShadowmaps();
        deleteOcclusionmap();
    }
    bound_.Reset();
    // The height is left open, so this box limits only x and z; intersectRay clips its ray on just
    // those two axes.
    bound_.ExpandBy(Point3D(-halfWidth, -FLT_MAX, -halfDepth));
    bound_.ExpandBy(Point3D(halfWidth, FLT_MAX, halfDepth));
    // The old bytes belong to the old cells. From here on getMaterialMapValue reports no weights,
    // and chunks fall back to channel 0, until a material map is loaded or saved.
    material_map_data_.clear();
    material_map_texture_stale_.store(true);
    resetNormalMap();
    chunks_.clear();
    rebuildPhysicModel();
}

bool ChunkedTerrain::loadTerrainFromData(const float* samples, uint32_t side, float vertexSpacing, bool deleteMaps) {
    if (samples == nullptr || side < 2 || !(vertexSpacing > 0.0f)) return false;
    // As a load from a file does: an uninitialised terrain answers no query.
    if (!initialized_) Init("");
    // The new grid is filled apart and moved in when complete, so refused arguments leave the
    // current terrain as it was. The caller's samples are copied row by row and need not outlive
    // the call.
    auto field = std::make_unique<TerrainHeightGrid>(side, side);
    field->setVertexSpacing(vertexSpacing);
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c) field->setHeightAt(c, r, samples[static_cast<size_t>(r) * side + c]);
    }
    field->update();
    height_field_ = std::move(field);
    heights_loaded_ = true;
    if (!panorama_height_field_) {
        panorama_height_field_ = std::make_unique<HeightFieldT<float*>>(kPanoramaSide, kPanoramaSide);
        panorama_height_field_->setVertexSpacing(kPanoramaSpacing);
    }
    // Data from memory brings no panorama, so whatever an earlier load left there is flattened to
    // 0.
    for (uint32_t r = 0; r < panorama_height_field_->getHeight(); ++r) {
        for (uint32_t c = 0; c < panorama_height_field_->getWidth(); ++c)
            panorama_height_field_->setHeightAt(c, r, 0.0f);
    }
    const float half = static_cast<float>(side - 1) * 0.5f * vertexSpacing;
    startOnNewHeights(half, half, deleteMaps);
    return true;
}

bool ChunkedTerrain::saveTerrainToFile(const std::string& path, const std::string& panoramaPath) {
    if (!height_field_) return false;
    float scale = 1.0f;
    // Only this extension is normalised: the scale brings the highest sample to 1, so a grid that
    // peaks at 250 is written with 1 / 250 = 0.004. The panorama gets the same scale, which keeps
    // both in proportion.
    if (getLowerCaseFileExtension(path) == "r32") {
        float highest = 0.0f;
        for (uint32_t r = 0; r < height_field_->getHeight(); ++r) {
            for (uint32_t c = 0; c < height_field_->getWidth(); ++c)
                highest = std::max(highest, height_field_->getHeightAt(c, r));
        }
        // highest starts at 0, so a grid without a positive sample ends here instead of dividing
        // by zero.
        if (!(highest > 0.0f)) {
            LOG_ERROR(Log::LOADING, "the terrain " + path + " cannot be normalised: it has no sample above 0");
            return false;
        }
        scale = 1.0f / highest;
    }
    if (!height_field_->saveToFile(path, scale)) return false;
    if (!panoramaPath.empty() && panorama_height_field_ && !panorama_height_field_->saveToFile(panoramaPath, scale)) {
        return false;
    }
    return true;
}

bool ChunkedTerrain::loadMaterialMap(const std::string& path) {
    const uint32_t cells = cellCount();
    uint32_t size = 0;
    const std::string found = findMapFile(path, size);
    if (found.empty() || cells == 0) return false;
    // The bytes per cell follow from the file's size alone. For 512 x 512 cells, 786432 bytes mean
    // 3 for each, while a file smaller than one byte per cell leaves a remainder and is refused.
    if (size % cells != 0 || size / cells > static_cast<uint32_t>(kMaterialBytes)) {
        LOG_ERROR(Log::LOADING, "the terrain material map " + path + " is refused: " + std::to_string(size) +
                                    " bytes are not 1 to 4 bytes for each of the " + std::to_string(cells) + " cells");
        return false;
    }
    const int n = static_cast<int>(size / cells);
    std::vector<uint8_t> file(size);
    if (!fillFileMapData(file.data(), static_cast<int>(height_field_->getWidth() - 1),
                         static_cast<int>(height_field_->getHeight() - 1), n, found)) {
        LOG_ERROR(Log::LOADING, "the terrain material map " + path + " could not be read whole");
        return false;
    }
    // The copy keeps the texture's four bytes a texel, whatever the file had.
    std::vector<uint8_t> texels(static_cast<size_t>(cells) * kMaterialBytes, 0);
    // Channels the file does not have stay 0: a file of two bytes a cell fills the first two of
    // every texel.
    for (size_t t = 0; t < cells; ++t) {
        for (int b = 0; b < n; ++b)
            texels[t * kMaterialBytes + static_cast<size_t>(b)] =
                file[t * static_cast<size_t>(n) + static_cast<size_t>(b)];
    }
    // Taken over only after the whole file was read, so a refused or short file leaves the old map
    // in use.
    material_map_data_ = std::move(texels);
    material_map_texture_stale_.store(true);
    return true;
}

ManagedTexture2* ChunkedTerrain::getMaterialMap() const {
    // The exchange clears the flag and tells whether this call has to make the texture. A failure
    // below leaves none, and no new attempt is made until something sets the flag again.
    if (!material_map_texture_stale_.exchange(false)) return material_map_texture_.get();
    material_map_texture_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const uint32_t cells = cellCount();
    // Bytes whose number does not fit the current grid would be read with the wrong row length, so
    // they give no texture.
    if (!renderer || !height_field_ || cells == 0 ||
        material_map_data_.size() != static_cast<size_t>(cells) * kMaterialBytes) {
        return nullptr;
    }
    const unsigned width = height_field_->getWidth() - 1;
    const unsigned height = height_field_->getHeight() - 1;
    TextureDesc::Level levels[TextureDesc::kMaxLevels];
    levels[0].row_pitch = static_cast<int32_t>(width) * kMaterialBytes;
    levels[0].data = material_map_data_.data();
    levels[0].size = static_cast<int32_t>(material_map_data_.size());
    ref_ptr<Texture2> texture =
        renderer->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D, width,
                                height, levels, 1, "terrain material map", false);
    if (!texture) {
        LOG_ERROR(Log::GFX, "the terrain material map texture could not be made");
        return nullptr;
    }
    material_map_texture_ = ref_ptr<ManagedTexture2>(new ManagedTexture2(ref_ptr<Texture>(texture.get())));
    return material_map_texture_.get();
}

bool ChunkedTerrain::saveMaterialMap(const std::string& path) {
    const uint32_t cells = cellCount();
    if (cells == 0) return false;
    if (material_map_data_.size() != static_cast<size_t>(cells) * kMaterialBytes) {
        // Without a fitting map an all-zero one is written, and it also stays in memory as the
        // terrain's own map.
        material_map_data_.assign(static_cast<size_t>(cells) * kMaterialBytes, 0);
    }
    return writeMapFile(material_map_data_.data(), static_cast<int>(height_field_->getWidth() - 1),
                        static_cast<int>(height_field_->getHeight() - 1), kMaterialBytes, path);
}

void ChunkedTerrain::loadOcclusionMap(const std::string& path) {
    if (cellCount() == 0 || normal_map_data_.empty()) return;
    // Overwrites one byte in every texel and leaves the normal and shadow bytes alone, which is
    // why recreateNormalMap can call this after writing the normals.
    readMapChannel(normal_map_data_.data(), static_cast<int>(height_field_->getWidth() - 1),
                   static_cast<int>(height_field_->getHeight() - 1), kNormalBytes, kOcclusionByte, path);
    normal_map_stale_.store(true);
}

void ChunkedTerrain::saveOcclusionMap(const std::string& path) {
    if (cellCount() == 0 || normal_map_data_.empty()) return;
    if (!writeMapChannel(normal_map_data_.data(), static_cast<int>(height_field_->getWidth() - 1),
                         static_cast<int>(height_field_->getHeight() - 1), kNormalBytes, kOcclusionByte, path)) {
        LOG_ERROR(Log::LOADING, "the terrain occlusion map " + path + " could not be written");
    }
}

void ChunkedTerrain::deleteShadowmaps() {
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr) return;
    // One file for each hour, named from the current path and terrain name, so both must be set
    // before the maps are deleted.
    for (int hour = 0; hour < kShadowHours; ++hour) {
        io->deleteFile(current_terrain_path_ +
                       createShadowMapFilename(current_terrain_name_, static_cast<float>(hour)) + ".compressed");
    }
}

void ChunkedTerrain::deleteOcclusionmap() {
    IOEngine* io = IOEngine::getInstance();
    if (io != nullptr && !occlusion_map_name_.empty()) io->deleteFile(occlusion_map_name_);
}

// ---------------------------------------------------------------------------
// Queries

bool ChunkedTerrain::toLocal(float x, float z, float& lx, float& lz, bool inclusive) const {
    // Moves the origin to the grid's low corner. With 5 samples at spacing 2 around 0 the extent
    // is 8, so world x -4 becomes 0 and x 4 becomes 8. lx and lz are written even when the answer
    // is false, and the grid must exist.
    const AbstractHeightField& f = *height_field_;
    const float s = f.getVertexSpacing();
    const float extentX = static_cast<float>(f.getWidth() - 1) * s, extentZ = static_cast<float>(f.getHeight() - 1) * s;
    lx = x - f.getCenter().x + extentX * 0.5f;
    lz = z - f.getCenter().z + extentZ * 0.5f;
    // Inclusive accepts the far edge, where a last row and column of samples lie; the other form
    // leaves it out because no cell begins there.
    if (inclusive) return lx >= 0.0f && lz >= 0.0f && lx <= extentX && lz <= extentZ;
    return lx >= 0.0f && lz >= 0.0f && lx < extentX && lz < extentZ;
}

void ChunkedTerrain::worldToMap(float x, float z, int& mapX, int& mapZ) {
    // Without a height grid the outputs keep whatever the caller had in them; the same holds for
    // mapToWorld.
    if (height_field_) height_field_->worldToMap(x, z, mapX, mapZ);
}

void ChunkedTerrain::mapToWorld(int mapX, int mapZ, float& x, float& z) {
    if (height_field_) height_field_->mapToWorld(mapX, mapZ, x, z);
}

bool ChunkedTerrain::heightOffCells(const TerrainHeightGrid& f, float x, float z, float& height) {
    // toLocal's arithmetic, on the frame the grid keeps, so the answers are the grid's to the last bit.
    const AbstractHeightField::QueryFrame& q = f.queryFrame();
    const float lx = x - q.centre_xz[0] + q.half_x, lz = z - q.centre_xz[1] + q.half_z;
    // Everything off the grid, NaN included, reports height 0 and false.
    if (!(lx >= 0.0f && lz >= 0.0f && lx < q.extent_x && lz < q.extent_z)) {
        height = 0.0f;
        return false;
    }
    // Inside the grid's extent but past its last cell by rounding: the grid's own edge rule.
    height = f.getHeight(lx, lz);
    return true;
}

bool ChunkedTerrain::getHeight(float x, float z, float& height, Point3D& normal) {
    // A terrain without a grid answers true with height 0 and leaves the normal alone. A position
    // off an existing grid returns false and writes neither.
    if (!height_field_) {
        height = 0.0f;
        return true;
    }
    float lx, lz;
    if (!toLocal(x, z, lx, lz, false)) return false;
    height = height_field_->getHeight(lx, lz);
    height_field_->getNormal(lx, lz, normal);
    return true;
}

bool ChunkedTerrain::getHeightPCF(float x, float z, float& height) {
    float lx, lz;
    if (!height_field_ || !toLocal(x, z, lx, lz, false)) {
        height = 0.0f;
        return false;
    }
    // getHeightPCF expects grid units, so the local position is divided by the spacing; getHeight
    // takes the local position as it is.
    const float s = height_field_->getVertexSpacing();
    height = height_field_->getHeightPCF(lx / s, lz / s);
    return true;
}

bool ChunkedTerrain::getSurfaceHeight(float x, float z, float& height, float& second, float& third) {
    second = 0.0f;
    if (!height_field_) {
        height = 0.0f;
        return true;
    }
    float lx, lz;
    if (!toLocal(x, z, lx, lz, false)) {
        height = 0.0f;
        return false;
    }
    // The grid has a single surface, so where it answers the second and third heights are 0.
    height = height_field_->getHeight(lx, lz);
    third = 0.0f;
    return true;
}

bool ChunkedTerrain::getNormal(float x, float z, Point3D& normal) const {
    float lx, lz;
    // The far edge counts as inside here, unlike in getHeight, so a position on the last row or
    // column still gets a normal.
    if (!height_field_ || !toLocal(x, z, lx, lz, true)) return false;
    height_field_->getNormal(lx, lz, normal);
    return true;
}

bool ChunkedTerrain::getNormalSmooth(float x, float z, Point3D& normal) const {
    float lx, lz;
    if (!height_field_ || !toLocal(x, z, lx, lz, true)) return false;
    const float s = height_field_->getVertexSpacing();
    height_field_->getNormalPCF(lx / s, lz / s, normal);
    return true;
}

float ChunkedTerrain::getShadow(const Point3D& position, const Point3D& direction, bool precise) const {
    float lx, lz;
    if (!height_field_ || !toLocal(position.x, position.z, lx, lz, false)) return 1.0f;
    // Scaled so that the larger horizontal component becomes 1 and a full step moves one cell
    // along that axis: (2, 1, 0.5) becomes (1, 0.5, 0.25). A vertical direction has nothing to
    // scale by and is passed on unchanged.
    const float main = std::max(std::fabs(direction.x), std::fabs(direction.z));
    const Point3D perCell = main > 0.0f ? direction * (1.0f / main) : direction;
    const float s = height_field_->getVertexSpacing();
    // The march starts on the low corner of the position's cell and takes quarter steps when
    // precise. A position off the grid was already answered above as fully lit.
    return height_field_->getShadowValueDiscreteHeight(std::floor(lx / s), position.y, std::floor(lz / s), perCell,
                                                       precise ? 0.25f : 1.0f);
}

bool ChunkedTerrain::getOcclusionMapValue(float x, float z, int channel, uint8_t& value) const {
    // Without a map, or with a channel outside the texel, value stays untouched; a position off
    // the cells sets it to 0. Both return false.
    if (!height_field_ || normal_map_data_.empty() || channel < 0 || channel >= kNormalBytes) return false;
    int cx = 0, cz = 0;
    height_field_->worldToMap(x, z, cx, cz);
    // There is one texel per cell, so the row length is the sample width minus one.
    const int w = static_cast<int>(height_field_->getWidth()) - 1, h = static_cast<int>(height_field_->getHeight()) - 1;
    if (cx < 0 || cz < 0 || cx >= w || cz >= h) {
        value = 0;
        return false;
    }
    value =
        normal_map_data_[(static_cast<size_t>(cz) * static_cast<size_t>(w) + static_cast<size_t>(cx)) * kNormalBytes +
                         static_cast<size_t>(channel)];
    return true;
}

// Reads the shadow byte kept in the normal map instead of marching toward the light: 255 gives 1.
// Off the map it answers 0, where the marching overload answers 1.
float ChunkedTerrain::getShadow(const Point3D& position) const {
    uint8_t value = 0;
    if (!getOcclusionMapValue(position.x, position.z, kShadowByte, value)) return 0.0f;
    return static_cast<float>(value) / 255.0f;
}

bool ChunkedTerrain::raycast(const Ray& ray, bool precise, Point3D& hit) const {
    float lx, lz;
    if (!height_field_ || !toLocal(ray.origin.x, ray.origin.z, lx, lz, false)) return false;
    if (precise) return marchPrecise(ray, lx, lz, hit);
    const float s = height_field_->getVertexSpacing();
    const float main = std::max(std::fabs(ray.direction.x), std::fabs(ray.direction.z));
    Ray march;
    // The coarse cast runs in grid units, from the low corner of the origin's cell with one cell
    // per step. Its hit therefore comes back in map coordinates and has to be turned into world x
    // and z below.
    march.origin = Point3D(std::floor(lx / s), ray.origin.y, std::floor(lz / s));
    march.direction = main > 0.0f ? ray.direction * (1.0f / main) : ray.direction;
    if (!height_field_->raycast(march, hit, 1.0f)) return false;
    float wx = 0.0f, wz = 0.0f;
    height_field_->mapToWorldF(hit.x, hit.z, wx, wz);
    hit.x = wx;
    hit.z = wz;
    return true;
}

bool ChunkedTerrain::marchPrecise(const Ray& ray, float lx, float lz, Point3D& hit) const {
    const HeightFieldT<float*>& f = *height_field_;
    const float length = ray.direction.mag();
    // A direction of length 0, NaN or infinity cannot be made a unit vector, so it counts as a
    // miss.
    if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(ray.origin.y)) return false;
    const Point3D d = ray.direction * (1.0f / length);
    const float originGround = plainHeight(f, lx, lz);
    // A ray starting under the ground, and a vertical one going down, meet the ground over or under the origin.
    const float across = std::sqrt(d.x * d.x + d.z * d.z);
    if (ray.origin.y < originGround || across < kVerticalRay) {
        // Reached by a ray above the ground only when it is vertical; pointing up, it has nothing
        // left to meet.
        if (ray.origin.y > originGround && d.y >= 0.0f) return false;
        hit = Point3D(ray.origin.x, originGround, ray.origin.z);
        return true;
    }
    // From over the ground: the cells the ray crosses, in order, each cell's two triangles tested exactly as
    // intersectRay tests them, so both find the same hit. Cells the ray passes wholly above the highest sample are
    // not tested.
    const Ray unit{ray.origin, d};
    const float s = f.getVertexSpacing(), inverse = f.queryFrame().inverse_spacing;
    // Rounding can carry a position just short of the far edge to the cell count, so the index is
    // held at the last cell, width - 2.
    const int i = std::min(static_cast<int>(lx * inverse), static_cast<int>(f.getWidth()) - 2);
    const int j = std::min(static_cast<int>(lz * inverse), static_cast<int>(f.getHeight()) - 2);
    // Gives the ray parameter of the next boundary. With spacing 2, from = 7 in cell 3 and along
    // 0.5, the boundary at 8 is reached at (8 - 7) / 0.5 = 2; with along -0.5 it is the one at 6,
    // also after 2. An axis the ray does not move along never reaches one, hence FLT_MAX.
    const auto crossing = [&](float along, float from, int index) {
        if (std::fabs(along) < 1e-12f) return FLT_MAX;
        return (static_cast<float>(index + (along > 0.0f ? 1 : 0)) * s - from) / along;
    };
    return walkCells<true>(unit, i, j, 0.0f, crossing(d.x, lx, i), crossing(d.z, lz, j), FLT_MAX, f.getMaxHeight(),
                           hit);
}

// Steps from cell to cell over whichever column or row boundary comes first, so the cells arrive
// in ray order and the first with a hit holds the nearest one. marchPrecise uses the skipping form
// and supplies the grid's highest sample; the other form ignores highest.
template <bool kAboveSkipped>
bool ChunkedTerrain::walkCells(const Ray& ray, int i, int j, float from, float nextX, float nextZ, float end,
                               float highest, Point3D& hit) const {
    const AbstractHeightField& f = *height_field_;
    const int cellsX = static_cast<int>(f.getWidth()) - 1, cellsZ = static_cast<int>(f.getHeight()) - 1;
    const float s = f.getVertexSpacing();
    const int stepX = ray.direction.x > 0.0f ? 1 : -1, stepZ = ray.direction.z > 0.0f ? 1 : -1;
    // Ray parameters between boundaries.
    const float spanX = std::fabs(ray.direction.x) < 1e-12f ? FLT_MAX : s / std::fabs(ray.direction.x);
    const float spanZ = std::fabs(ray.direction.z) < 1e-12f ? FLT_MAX : s / std::fabs(ray.direction.z);
    float best = FLT_MAX;
    const CellReader cells(f);
    for (;;) {
        // The ray's height changes linearly, so the lower of its heights at the cell's entry and
        // exit is its lowest over the cell. The exit is capped by end in case no boundary comes
        // before it.
        const float next = std::min(nextX, nextZ);
        // Wholly above the highest sample over this cell, the ray meets nothing in it; rising there, nothing
        // further on.
        if (kAboveSkipped && std::min(ray.origin.y + ray.direction.y * from,
                                      ray.origin.y + ray.direction.y * std::min(next, end)) > highest) {
            if (ray.direction.y >= 0.0f) return false;
        } else if (cellHit(cells, ray, i, j, best, hit)) {
            return true;
        }
        // A vertical ray crosses no boundary: its one cell is all it has.
        if (next >= FLT_MAX || next > end) return false;
        from = next;
        // On a tie the row is stepped first. nextX then equals from, so the following turn is a
        // stretch of length zero that steps the column, and the cell between is tested as well.
        if (nextX < nextZ) {
            i += stepX;
            nextX += spanX;
        } else {
            j += stepZ;
            nextZ += spanZ;
        }
        // A straight ray cannot come back to the grid once it has left it.
        if (i < 0 || j < 0 || i >= cellsX || j >= cellsZ) return false;
    }
}

// Takes the raw sample array only when the field really is a HeightFieldT<float*> with samples;
// otherwise the pointer is null and cellHit asks the field for each corner. Made once per query,
// so the dynamic_cast is not repeated for each cell. It refers to the field and must not outlive
// it.
ChunkedTerrain::CellReader::CellReader(const AbstractHeightField& f)
    : field(f),
      samples(dynamic_cast<const HeightFieldT<float*>*>(&f) != nullptr && f.getWidth() > 0 ? f.getDataAt(0) : nullptr),
      width(f.getWidth()),
      spacing(f.getVertexSpacing()),
      // As mapToWorld places a vertex, to the last bit, so hits do not depend on which query found them.
      left(static_cast<float>(f.getWidth() - 1) * f.getVertexSpacing() * 0.5f),
      top(static_cast<float>(f.getHeight() - 1) * f.getVertexSpacing() * 0.5f),
      centreX(f.getCenter().x),
      centreZ(f.getCenter().z) {}

// Runs the Moeller-Trumbore test on the cell's two triangles. best is the squared distance of the
// nearest hit so far and is carried from cell to cell, so true means that this cell improved on
// it. The caller starts it at FLT_MAX.
bool ChunkedTerrain::cellHit(const CellReader& cells, const Ray& ray, int i, int j, float& best, Point3D& hit) {
    const float x0 = static_cast<float>(i) * cells.spacing - cells.left + cells.centreX;
    const float x1 = static_cast<float>(i + 1) * cells.spacing - cells.left + cells.centreX;
    const float z0 = static_cast<float>(j) * cells.spacing - cells.top + cells.centreZ;
    const float z1 = static_cast<float>(j + 1) * cells.spacing - cells.top + cells.centreZ;
    float h00, h10, h01, h11;
    if (cells.samples != nullptr) {
        const float* row = cells.samples + static_cast<size_t>(i) + static_cast<size_t>(j) * cells.width;
        h00 = row[0];
        h10 = row[1];
        h01 = row[cells.width];
        h11 = row[cells.width + 1];
    } else {
        const auto at = [&](int c, int r) {
            return cells.field.getHeightAt(static_cast<uint32_t>(c), static_cast<uint32_t>(r));
        };
        h00 = at(i, j);
        h10 = at(i + 1, j);
        h01 = at(i, j + 1);
        h11 = at(i + 1, j + 1);
    }
    bool found = false;
    const auto test = [&](const Point3D& a, const Point3D& b, const Point3D& c) {
        const Point3D e1 = b - a, e2 = c - a;
        const Point3D p = ray.direction.cross(e2);
        const float det = e1.dot(p);
        // The absolute value lets triangles be hit from both sides; only a ray almost in their
        // plane is turned away.
        if (std::fabs(det) <= kTriangleEpsilon) return;
        const float inv = 1.0f / det;
        const Point3D t = ray.origin - a;
        const float u = t.dot(p) * inv;
        // u and v are the hit's shares along the two edges from a. Values exactly 0 or 1 are
        // accepted, so a ray through an edge shared by two triangles is not lost between them.
        if (u < 0.0f || u > 1.0f) return;
        const Point3D q = t.cross(e1);
        const float v = ray.direction.dot(q) * inv;
        if (v < 0.0f || u + v > 1.0f) return;
        const float along = e2.dot(q) * inv;
        // The triangle's plane lies behind the ray's origin.
        if (along < 0.0f) return;
        const Point3D at = ray.origin + ray.direction * along;
        const float d2 = at.dist2(ray.origin);
        if (d2 < best) {
            best = d2;
            hit = at;
            found = true;
        }
    };
    const Point3D v00(x0, h00, z0), v01(x0, h01, z1), v10(x1, h10, z0), v11(x1, h11, z1);
    // Cut along the same diagonal as the height queries, so a ray meets the ground where getHeight says it is.
    test(v00, v10, v11);
    test(v00, v11, v01);
    return found;
}

bool ChunkedTerrain::intersectCellTriangles(const Ray& ray, int x0, int z0, int x1, int z1, Point3D& hit) const {
    if (!height_field_) return false;
    const AbstractHeightField& f = *height_field_;
    // The rectangle is given in samples, and its upper ends are exclusive as cell indices. After
    // clamping, an empty or reversed one runs no loop and finds nothing.
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    x1 = std::min(x1, static_cast<int>(f.getWidth()) - 1);
    z1 = std::min(z1, static_cast<int>(f.getHeight()) - 1);
    bool found = false;
    float best = FLT_MAX;
    const CellReader cells(f);
    // Every cell of the rectangle, up to the last column and row of cells.
    for (int j = z0; j < z1; ++j) {
        // The cells are visited by rows and not in ray order, so a hit must not end the loop; best
        // keeps the nearest.
        for (int i = x0; i < x1; ++i) found |= cellHit(cells, ray, i, j, best, hit);
    }
    return found;
}

bool ChunkedTerrain::intersectRay(const Ray& ray, Point3D& hit) {
    for (int a = 0; a < 3; ++a) {
        // NaN makes every later comparison false and would slip through the box test, so it is
        // refused at the start.
        if (std::isnan(ray.origin[a]) || std::isnan(ray.direction[a])) return false;
    }
    if (!height_field_) return false;
    const AbstractHeightField& f = *height_field_;
    const int cellsX = static_cast<int>(f.getWidth()) - 1, cellsZ = static_cast<int>(f.getHeight()) - 1;
    if (cellsX < 1 || cellsZ < 1) return false;
    Ray r = ray;
    // A direction of zero stays zero. Both axes then count as parallel below, and the triangle
    // tests reject it by their zero determinant.
    if (r.direction.magsquared() > 0.0f) r.direction = r.direction * (1.0f / r.direction.mag());
    // The stretch of the ray over the grid's box.
    const AABB& box = bound_.IsValid() ? bound_ : f.getBound();
    float t0 = 0.0f, t1 = FLT_MAX;
    // Only x (0) and z (2) are clipped. For a box from -100 to 100, an origin at -150 and a
    // direction component of 1, the ray is over it from t0 = 50 to t1 = 250.
    for (int a = 0; a < 3; a += 2) {
        if (std::fabs(r.direction[a]) < 1e-12f) {
            // A ray parallel to this axis stays where it starts, so it misses unless it starts
            // between the two sides.
            if (r.origin[a] < box.GetMin()[a] || r.origin[a] > box.GetMax()[a]) return false;
            continue;
        }
        float ta = (box.GetMin()[a] - r.origin[a]) / r.direction[a];
        float tb = (box.GetMax()[a] - r.origin[a]) / r.direction[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 > t1) return false;
    // From here on a miss leaves hit at zero; the earlier exits do not touch it.
    hit = Point3D(0.0f, 0.0f, 0.0f);
    // The cells the ground track crosses, in the order the ray crosses them: a triangle's hits lie over its own
    // cell, so the first cell with a hit holds the nearest one.
    const float s = f.getVertexSpacing();
    float cx = 0.0f, cz = 0.0f;
    const Point3D start = r.origin + r.direction * t0;
    f.worldToMapF(start.x, start.z, cx, cz);
    // A start on the box's edge can come out a little outside the grid, or exactly on the cell
    // count, so it is held to a real cell.
    int i = std::clamp(static_cast<int>(std::floor(cx)), 0, cellsX - 1);
    int j = std::clamp(static_cast<int>(std::floor(cz)), 0, cellsZ - 1);
    // Ray parameters of the next column and row boundaries.
    const auto firstCrossing = [&](float along, float cell, int index) {
        // cell is in map units, so the way to the boundary is multiplied by the spacing. With t0 =
        // 50, cell 3.25, spacing 2 and along 0.5, the boundary 4 is met at 50 + 0.75 * 2 / 0.5 =
        // 53.
        if (std::fabs(along) < 1e-12f) return FLT_MAX;
        const float boundary = static_cast<float>(index + (along > 0.0f ? 1 : 0));
        return t0 + (boundary - cell) * s / along;
    };
    // Every cell is tested, however high the ray passes over it.
    return walkCells<false>(r, i, j, t0, firstCrossing(r.direction.x, cx, i), firstCrossing(r.direction.z, cz, j), t1,
                            0.0f, hit);
}

// ---------------------------------------------------------------------------
// Materials

namespace {

float param(MaterialConfig& config, const std::string& key) {
    float value = 0.0f;
    config.getParam(key, value);
    return value;
}

std::string textParam(MaterialConfig& config, const std::string& key) {
    std::string value;
    config.getParam(key, value);
    return value;
}

// NaN comes out as 0: std::max keeps its first argument when the comparison is false.
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

}  // namespace

bool ChunkedTerrain::setMaterialFile(const std::string& path) {
    StopWatch watch("ChunkedTerrain_setMaterialFile", __FILE__, __LINE__);
    GraphicsEngine* graphics = GraphicsEngine::current();
    MaterialManager* materials = graphics != nullptr ? graphics->getMaterialManager() : nullptr;
    if (materials == nullptr) {
        LOG_ERROR(Log::LOADING, "the terrain material " + path + " cannot be applied without the graphics engine");
        return false;
    }
    const size_t slash = path.find_last_of("/\\");
    // Materials are looked up by the bare file name; the folder part of the path is dropped.
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    ref_ptr<MaterialConfig> config = materials->getMaterial(file);
    if (!config) {
        LOG_WARNING(Log::LOADING, "the terrain material " + path + " is unknown; \"default_terrain\" is used");
        config = materials->getMaterial("default_terrain");
    }
    if (!config) {
        LOG_ERROR(Log::LOADING, "neither the terrain material " + path + " nor \"default_terrain\" is known");
        return false;
    }
    material_name_ = config->getMaterialName();
    // Takes the switch from the configuration, so a new material file can turn the detail maps on
    // or off and marks their textures stale in either case.
    enableDetailMaterialMap(config->getBoolStringParam("use_detail_material_map"));
    // The two lists run in parallel: entry i of render_channels_ is the material-map channel of
    // render_materials_[i], or -1 for a basic material.
    render_materials_.clear();
    render_channels_.clear();
    const char* const names[kMaxRenderMaterials] = {"basic_material_0", "basic_material_1", "map_material_0",
                                                    "map_material_1",   "map_material_2",   "map_material_3"};
    for (int k = 0; k < kMaxRenderMaterials; ++k) {
        const ref_ptr<TerrainMaterialConfig> terrainConfig =
            terrain_material_manager_ != nullptr
                ? terrain_material_manager_->getTerrainMaterialConfig(textParam(*config, names[k]))
                : ref_ptr<TerrainMaterialConfig>();
        // A missing material leaves no gap in the lists. Without map_material_0, map_material_1
        // moves up one place but keeps channel 1, which is why the channels are stored apart.
        if (!terrainConfig) continue;
        const bool basic = k < 2;
        const int slot = basic ? k : k - 2;
        const std::string index = std::to_string(slot);
        const std::string prefix = basic ? "basic" : "map";
        // Builds keys such as "basic_diffuse_uv_scale_0" from prefix, key and slot, and returns
        // the given default when the configuration has no such entry.
        const auto factor = [&](const std::string& key, float missing) {
            const auto found = config->getFloatParams().find(prefix + key + index);
            return found != config->getFloatParams().end() ? found->second : missing;
        };
        ref_ptr<TerrainRenderMaterial> material(new TerrainRenderMaterial(
            terrainConfig, slot, 0.0f, factor("_diffuse_uv_scale_", 100.0f), factor("_normal_uv_scale_", 100.0f),
            factor("_specular_uv_scale_", 100.0f), param(*config, prefix + "_colmult_1_" + index),
            factor("_colmult_2_", 0.0f), basic ? 1.0f : factor("_scale_", 1.0f), 1.0f,
            param(*config, prefix + "_mult_col_" + index + "_r"), param(*config, prefix + "_mult_col_" + index + "_g"),
            param(*config, prefix + "_mult_col_" + index + "_b"), 1.0f));
        // Only the first basic material carries the slope values; getMaterialPercentage reads them
        // from the front of the list to blend the two basic materials.
        if (k == 0) {
            material->slope_ = param(*config, "basic_slope_0");
            material->slope_scale_ = param(*config, "basic_slope_scale_0");
        }
        render_materials_.push_back(material);
        render_channels_.push_back(basic ? -1 : slot);
    }
    // The blending draws the material-map materials by their channel.
    std::vector<ref_ptr<TerrainRenderMaterial>> blended(TerrainMaterialBlendingTechnique::kMaxMaterials);
    // blended is indexed by channel, so a channel without a material keeps an empty entry, and the
    // basic materials with their -1 are left out.
    for (size_t i = 0; i < render_materials_.size(); ++i) {
        const int32_t channel = render_channels_[i];
        if (channel >= 0 && channel < TerrainMaterialBlendingTechnique::kMaxMaterials) {
            blended[static_cast<size_t>(channel)] = render_materials_[i];
        }
    }
    // A static call: the list belongs to the technique as a whole and not to this terrain's
    // instance.
    TerrainMaterialBlendingTechnique::setCurrentMaterials(blended);
    return true;
}

ref_ptr<TerrainRenderMaterial> ChunkedTerrain::getMaterial(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= render_materials_.size()) return {};
    return render_materials_[static_cast<size_t>(index)];
}

bool ChunkedTerrain::getMaterialMapValue(float x, float z, float out[4]) const {
    // Zeroed first, so a caller that ignores a false return reads weights of 0. The values stay in
    // 0 to 255.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const uint32_t cells = cellCount();
    if (cells == 0 || material_map_data_.size() != static_cast<size_t>(cells) * kMaterialBytes) return false;
    int cx = 0, cz = 0;
    height_field_->worldToMap(x, z, cx, cz);
    const int w = static_cast<int>(height_field_->getWidth()) - 1, h = static_cast<int>(height_field_->getHeight()) - 1;
    if (cx < 0 || cz < 0 || cx >= w || cz >= h) return false;
    const uint8_t* texel =
        &material_map_data_[(static_cast<size_t>(cz) * static_cast<size_t>(w) + static_cast<size_t>(cx)) *
                            kMaterialBytes];
    // Texel memory holds blue, green, red, alpha.
    out[0] = texel[2];
    out[1] = texel[1];
    out[2] = texel[0];
    out[3] = texel[3];
    return true;
}

void ChunkedTerrain::getMaterialPercentage(const Point3D& position, float* weights) const {
    // Without materials nothing is written to weights; otherwise the array needs room for as many
    // entries as there are materials.
    if (render_materials_.empty()) return;
    Point3D n(0.0f, 0.0f, 0.0f);
    if (!getNormal(position.x, position.z, n)) n = Point3D(0.0f, 0.0f, 0.0f);
    const TerrainRenderMaterial& first = *render_materials_.front();
    // Flat ground, with a large n.y, goes to the second material and steep ground to the first.
    // With slope 0.8 and scale 1, n.y = 0.8 gives 0.5, 0.825 gives 1 and 0.775 gives 0.
    const float w = clamp01((n.y - first.slope_) * first.slope_scale_ * 20.0f + 0.5f);
    weights[0] = 1.0f - w;
    if (render_materials_.size() > 1) weights[1] = w;
    if (render_materials_.size() < 3) return;
    float value[4];
    // Without map values the basic weights stand, and the entries from 2 on are left as the caller
    // set them.
    if (!getMaterialMapValue(position.x, position.z, value)) return;
    for (size_t i = 2; i < render_materials_.size(); ++i) {
        // Each material weighs by its own channel, also when a material
        // before it was left out.
        const int channel = getMaterialChannel(static_cast<int>(i));
        const float g = channel >= 0 && channel < 4 ? value[channel] * (1.0f / 255.0f) : 0.0f;
        weights[i] = g;
        // Each channel is laid over everything before it, so the sum is kept. Weights of 0.4 and
        // 0.6 under g = 0.5 become 0.2, 0.3 and 0.5.
        for (size_t j = 0; j < i; ++j) weights[j] *= 1.0f - g;
    }
}

ref_ptr<TerrainRenderMaterial> ChunkedTerrain::getMaterial(const Point3D& position) {
    // A decal's material at this position goes before the ground's own, provided there is a
    // manager to look it up.
    const int decal = GetDecalMaterial(position);
    if (decal > 0 && terrain_material_manager_ != nullptr)
        return terrain_material_manager_->getDefaultRenderMaterial(decal);
    if (render_materials_.empty()) return {};
    if (render_materials_.size() == 1) return render_materials_.front();
    // Starts at zero because getMaterialPercentage leaves the map materials unwritten where the
    // material map gives no answer.
    float weights[kMaxRenderMaterials] = {};
    getMaterialPercentage(position, weights);
    size_t best = 0;
    for (size_t i = 1; i < render_materials_.size(); ++i) {
        // The strict comparison lets the earlier material win a tie.
        if (weights[i] > weights[best]) best = i;
    }
    return render_materials_[best];
}

int ChunkedTerrain::getMaterialPhysicID(const Point3D& position) {
    if (render_materials_.empty()) return -1;
    const ref_ptr<TerrainRenderMaterial> material = getMaterial(position);
    return material ? material->getPhysicMaterialId() : -1;
}

// ---------------------------------------------------------------------------
// Derived maps

namespace {

uint8_t chunkedPackNormal(float n) {
    // Maps -1 to 0, 0 to 127 and 1 to 255; the fraction is cut off, not rounded.
    return static_cast<uint8_t>(std::min(1.0f, std::max(0.0f, (n + 1.0f) * 0.5f)) * 255.0f);
}

}  // namespace

// Works on cells from x0, z0 up to but not including x1, z1, clamped to the grid. Only bytes 0 and
// 2 are written, so the occlusion and shadow bytes of the texels survive a partial update.
void ChunkedTerrain::updatePartialNormalMap(int x0, int z0, int x1, int z1) {
    const uint32_t cells = cellCount();
    if (cells == 0 || normal_map_data_.size() != static_cast<size_t>(cells) * kNormalBytes) return;
    const int w = static_cast<int>(height_field_->getWidth()) - 1, h = static_cast<int>(height_field_->getHeight()) - 1;
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    x1 = std::min(x1, w);
    z1 = std::min(z1, h);
    for (int j = z0; j < z1; ++j) {
        for (int i = x0; i < x1; ++i) {
            Point3D n;
            height_field_->getDiscreteNormal(static_cast<uint32_t>(i), static_cast<uint32_t>(j), n);
            // The packing expects components from -1 to 1, so the normal is brought to unit length
            // first; one of length zero is left as it is.
            if (n.magsquared() > 0.0f) n = n * (1.0f / n.mag());
            uint8_t* texel =
                &normal_map_data_[(static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)) *
                                  kNormalBytes];
            texel[0] = chunkedPackNormal(n.z);
            texel[2] = chunkedPackNormal(n.x);
        }
    }
    normal_map_stale_.store(true);
}

// The order matters: the reset sizes the array and overwrites every byte, so normals, occlusion
// and shadow must follow it. Each then writes only its own bytes.
void ChunkedTerrain::recreateNormalMap() {
    const uint32_t cells = cellCount();
    if (cells == 0) return;
    resetNormalMap();
    const int w = static_cast<int>(height_field_->getWidth()) - 1, h = static_cast<int>(height_field_->getHeight()) - 1;
    updatePartialNormalMap(0, 0, w, h);
    if (!occlusion_map_name_.empty()) loadOcclusionMap(occlusion_map_name_);
    Environment* environment = Environment::Instance();
    const Point3D sun = environment != nullptr ? environment->GetSunLightDirectionStatic() : Point3D(0.0f, -1.0f, 0.0f);
    // Toward the sun, one cell a step along the main horizontal axis.
    Point3D toward = -sun;
    const float main = std::max(std::fabs(toward.x), std::fabs(toward.z));
    // The sun's direction is the way its light travels, so the march goes along its opposite. With
    // the sun straight overhead main is 0, nothing can be scaled, and each cell counts as lit.
    if (main > 0.0f) toward = toward * (1.0f / main);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const float start = height_field_->getHeightAt(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
            // Marches once for every cell, starting at the height of the cell's low corner sample.
            const float lit = main > 0.0f ? height_field_->getShadowValueDiscreteHeight(
                                                static_cast<float>(i), start, static_cast<float>(j), toward, 1.0f)
                                          : 1.0f;
            normal_map_data_[(static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)) * kNormalBytes +
                             kShadowByte] = static_cast<uint8_t>(std::min(1.0f, std::max(0.0f, lit)) * 255.0f);
        }
    }
    normal_map_stale_.store(true);
}

void ChunkedTerrain::updateNormalMapsAndChunks(float x0, float z0, float x1, float z1) {
    if (normal_map_data_.empty() || !height_field_) return;
    int i0, j0, i1, j1;
    height_field_->worldToMap(x0, z0, i0, j0);
    height_field_->worldToMap(x1, z1, i1, j1);
    // The two corners may come in either order. The range is widened by two cells because normals
    // near the rectangle also depend on its samples; the upper end is exclusive, hence + 3.
    updatePartialNormalMap(std::min(i0, i1) - 2, std::min(j0, j1) - 2, std::max(i0, i1) + 3, std::max(j0, j1) + 3);
    // The chunks over the rectangle are built again on their next draw.
    AABB changed;
    changed.ExpandBy(Point3D(std::min(x0, x1), -FLT_MAX, std::min(z0, z1)));
    changed.ExpandBy(Point3D(std::max(x0, x1), FLT_MAX, std::max(z0, z1)));
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        const AABB& b = it->second.box;
        // Touching boxes count as overlapping, so the chunks on both sides of a shared edge are
        // dropped and keep meeting at the same heights.
        const bool overlaps = b.GetMin().x <= changed.GetMax().x && changed.GetMin().x <= b.GetMax().x &&
                              b.GetMin().z <= changed.GetMax().z && changed.GetMin().z <= b.GetMax().z;
        // erase returns the next valid iterator; stepping a removed one would be undefined.
        it = overlaps ? chunks_.erase(it) : std::next(it);
    }
}

void ChunkedTerrain::updateHeightScale(float factor) {
    if (!height_field_) return;
    for (uint32_t r = 0; r < height_field_->getHeight(); ++r) {
        for (uint32_t c = 0; c < height_field_->getWidth(); ++c) {
            // Scales the stored samples in place, so calls add up: a factor of 2 given twice makes
            // the terrain four times as high.
            height_field_->setHeightAt(c, r, height_field_->getHeightAtLod(c, r, 0) * factor);
        }
    }
    height_field_->update();
    chunks_.clear();
    rebuildPhysicModel();
}

void ChunkedTerrain::flipHorizontalVerticalRotate90() {
    // Rows and columns trade places, which needs a square grid; any other is left unchanged.
    if (!height_field_ || height_field_->getWidth() != height_field_->getHeight()) return;
    const uint32_t n = height_field_->getWidth();
    std::vector<float> copy(static_cast<size_t>(n) * n);
    for (uint32_t r = 0; r < n; ++r) {
        for (uint32_t c = 0; c < n; ++c) copy[static_cast<size_t>(r) * n + c] = height_field_->getHeightAt(c, r);
    }
    for (uint32_t r = 0; r < n; ++r) {
        // Writes the transpose: sample (c, r) takes the old (r, c), so a second call brings the
        // first state back. The copy is needed because a write in place would destroy a sample
        // that is still to be read.
        for (uint32_t c = 0; c < n; ++c) height_field_->setHeightAt(c, r, copy[static_cast<size_t>(c) * n + r]);
    }
    height_field_->update();
    chunks_.clear();
    rebuildPhysicModel();
}

void ChunkedTerrain::releasePhysicModel() {
    if (!physic_model_) return;
    if (PhysicEngine* physics = PhysicEngine::getInstance()) physics->RemoveModel(physic_model_.get());
    physic_model_ = nullptr;
}

void ChunkedTerrain::rebuildPhysicModel() {
    // The collision is made again as a whole whenever the heights change.
    releasePhysicModel();
    PhysicEngine* physics = PhysicEngine::getInstance();
    // Without a physics scene the terrain simply has no collision, and the old model is already
    // gone by now.
    if (physics == nullptr || PhysicEngine::getScene() == nullptr || !height_field_) return;
    TerrainPhysicModel::initPhysicGroups();
    ref_ptr<TerrainPhysicModel> model(new TerrainPhysicModel());
    physics->AddModel(model.get());
    // The model joins the physics engine before its height field is added. If that fails it is
    // taken out again and physic_model_ stays null.
    if (!model->addHeightField(height_field_.get(), nullptr, 0, 0, height_field_->getWidth(),
                               height_field_->getHeight())) {
        physics->RemoveModel(model.get());
        return;
    }
    physic_model_ = model;
}

// ---------------------------------------------------------------------------
// Chunks and drawing

std::vector<TriangleLayerRun> groupTrianglesByLayers(std::vector<uint16_t>& indices,
                                                     const std::vector<uint8_t>& vertexLayers, uint32_t minTriangles) {
    // Each of the four layers is one bit, which makes 16 possible sets, and a triangle's set is
    // the union of its vertices' bits. The sets are counted, small ones merged into larger ones,
    // and the index list is then sorted by set, which yields one run per set left.
    constexpr uint32_t kSets = 16;
    const auto layersOf = [&vertexLayers](uint16_t v) -> uint32_t {
        // A vertex beyond the end of vertexLayers counts as weighing no layer.
        return v < vertexLayers.size() ? vertexLayers[v] & (kSets - 1) : 0u;
    };
    const size_t triangles = indices.size() / 3;
    std::vector<uint32_t> sets(triangles);
    uint32_t counts[kSets] = {};
    for (size_t t = 0; t < triangles; ++t) {
        sets[t] = layersOf(indices[3 * t]) | layersOf(indices[3 * t + 1]) | layersOf(indices[3 * t + 2]);
        ++counts[sets[t]];
    }
    // A set of fewer triangles than `minTriangles` is not worth a draw of its own. Its triangles join the larger
    // set of the fewest layers that holds all of its own, or else the union of every set. A layer a triangle
    // does not weigh adds nothing to its pixels, so a superset draws it the same.
    uint32_t drawnAs[kSets];
    uint32_t all = 0;
    for (uint32_t set = 0; set < kSets; ++set) {
        drawnAs[set] = set;
        if (counts[set] != 0) all |= set;
    }
    for (uint32_t set = 0; set < kSets; ++set) {
        if (counts[set] == 0 || counts[set] >= minTriangles) continue;
        // With minTriangles 64, ten triangles of set 1 join a set 3 of 200 triangles rather than a
        // set 7, since two layers are fewer than three. When no large superset exists the union
        // takes them, even if it is small itself.
        uint32_t best = all;
        for (uint32_t other = 0; other < kSets; ++other) {
            if (counts[other] >= minTriangles && (other & set) == set && std::popcount(other) < std::popcount(best))
                best = other;
        }
        // Nothing moves twice: a large set stays itself, and no set holds more layers than the
        // union, so that one stays too.
        drawnAs[set] = best;
    }
    uint32_t merged[kSets] = {};
    for (uint32_t set = 0; set < kSets; ++set) merged[drawnAs[set]] += counts[set];
    std::copy(merged, merged + kSets, counts);
    for (uint32_t& set : sets) set = drawnAs[set];
    // A counting sort: stable, so each run keeps the triangles in the order the list gave them.
    uint32_t next[kSets] = {};
    std::vector<TriangleLayerRun> runs;
    uint32_t at = 0;
    for (uint32_t set = 0; set < kSets; ++set) {
        // Counts triangles, while the runs count indices: sets of 100 and 50 triangles give the
        // runs 0 to 300 and 300 to 450.
        next[set] = at;
        if (counts[set] == 0) continue;
        runs.push_back({set, 3 * at, 3 * (at + counts[set])});
        at += counts[set];
    }
    std::vector<uint16_t> sorted(indices.size());
    for (size_t t = 0; t < triangles; ++t) {
        std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(3 * t), 3,
                    sorted.begin() + static_cast<std::ptrdiff_t>(3 * next[sets[t]]++));
    }
    // A tail short of a whole triangle stays at the end, outside every run.
    std::copy(indices.begin() + static_cast<std::ptrdiff_t>(3 * triangles), indices.end(),
              sorted.begin() + static_cast<std::ptrdiff_t>(3 * triangles));
    indices.swap(sorted);
    return runs;
}

// Gives each run its own copies of the vertices it uses, so a vertex shared by two runs appears
// twice. The result names the source vertex of every copy, runIndices gets the renumbered
// triangles, and the runs are rewritten to their ranges in it.
std::vector<uint16_t> separateRunVertices(const std::vector<uint16_t>& indices, std::vector<TriangleLayerRun>& runs,
                                          std::vector<uint16_t>& runIndices) {
    std::vector<uint16_t> sources;
    runIndices.clear();
    std::vector<uint16_t> used;
    for (TriangleLayerRun& run : runs) {
        const uint32_t end = std::min<uint32_t>(run.end, static_cast<uint32_t>(indices.size()));
        const auto first = static_cast<uint32_t>(runIndices.size());
        if (run.first < end) {
            // Ascending order keeps the copies as near one another as the rows they came from.
            used.assign(indices.begin() + run.first, indices.begin() + end);
            std::sort(used.begin(), used.end());
            // unique only drops neighbouring repeats, so it depends on the sort before it.
            used.erase(std::unique(used.begin(), used.end()), used.end());
            const auto base = static_cast<uint32_t>(sources.size());
            sources.insert(sources.end(), used.begin(), used.end());
            for (uint32_t i = run.first; i < end; ++i) {
                // used is sorted and holds every index of the run, so lower_bound finds the exact
                // entry. If a run uses 7, 9 and 12 and its copies begin at 100, index 9 becomes
                // 101.
                const auto at = std::lower_bound(used.begin(), used.end(), indices[i]) - used.begin();
                // All runs share one numbering of 16 bits, so their copies together must not
                // exceed 65536.
                runIndices.push_back(static_cast<uint16_t>(base + static_cast<uint32_t>(at)));
            }
        }
        // Written only after the loop has read the old range; a run without triangles ends with
        // first equal to end.
        run.first = first;
        run.end = static_cast<uint32_t>(runIndices.size());
    }
    return sources;
}

std::vector<uint32_t> coarsenChunkNodes(const std::vector<uint32_t>& nodes, float finestCell) {
    std::vector<uint32_t> out(nodes);
    // A size that is 0, negative or not finite asks for no coarsening; the nodes are then just
    // sorted and freed of repeats.
    if (finestCell > 0.0f && std::isfinite(finestCell)) {
        constexpr float kCells = static_cast<float>(ChunkedTerrain::kChunkSide - 1);
        for (uint32_t& node : out) {
            while (node > 0) {
                const AABB box = nodeBounds(node);
                // A parent is twice as wide, so its cells double: from a cell of 1 with finestCell
                // 3 the node climbs twice, over 2 to 4. The root has no parent and ends the climb
                // in any case.
                if (!((box.GetMax().x - box.GetMin().x) / kCells < finestCell)) break;
                node = nodeParent(node);
            }
        }
    }
    // Nodes of a partition never hold one another: those raised into one ancestor become it, once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Sets bit 1 for the low x side, 2 for low z, 4 for high x and 8 for high z wherever no neighbour
// of the same level is drawn. drawn must be sorted in ascending order for the binary search.
uint32_t chunkSkirtEdges(uint32_t node, const std::vector<uint32_t>& drawn) {
    const int level = nodeLevel(node);
    const uint32_t first = firstNodeOfLevel(level), side = 1u << level;
    // Nodes are numbered by rows within their level. Level 2 starts at 5 with 4 a side, so node 10
    // is column 1, row 1, and its neighbours are 9, 6, 11 and 14.
    const uint32_t column = (node - first) % side, row = (node - first) / side;
    const auto missing = [&](bool inside, uint32_t neighbour) {
        // The inside test must come first: in column 0 the number node - 1 names a node of another
        // row or level, and at the root it wraps around.
        return !inside || !std::binary_search(drawn.begin(), drawn.end(), neighbour);
    };
    uint32_t edges = 0;
    if (missing(column > 0, node - 1)) edges |= 1u;
    if (missing(row > 0, node - side)) edges |= 2u;
    if (missing(column + 1 < side, node + 1)) edges |= 4u;
    if (missing(row + 1 < side, node + side)) edges |= 8u;
    return edges;
}

uint32_t chunkFacingSkirts(const AABB& box, const Point3D& eye) {
    // Uses the same bits as chunkSkirtEdges, so the two results can be combined with a bitwise
    // and. An eye over the chunk's rectangle gets 0.
    return (eye.x < box.GetMin().x ? 1u : 0u) | (eye.z < box.GetMin().z ? 2u : 0u) |
           (eye.x > box.GetMax().x ? 4u : 0u) | (eye.z > box.GetMax().z ? 8u : 0u);
}

void chunkRunSpan(const uint32_t parts[6], uint32_t edges, uint32_t& first, uint32_t& end) {
    // A run's triangles lie in the order low x, low z, ground, high x, high z, and a draw needs
    // one unbroken range. Asking for low x alone therefore takes low z along, and high z takes
    // high x along.
    first = (edges & 1u) != 0 ? parts[0] : (edges & 2u) != 0 ? parts[1] : parts[2];
    end = (edges & 8u) != 0 ? parts[5] : (edges & 4u) != 0 ? parts[4] : parts[3];
}

// Starts a new picture seen from eye. The axes are used in plain dot products, so they must be
// unit vectors. An extent of 0 or less gives a scale of 0, with which project() refuses each point
// and nothing is ever hidden.
void GroundOcclusion::begin(const Point3D& eye, const Point3D& side, const Point3D& up, const Point3D& ahead,
                            float tanHalfWidth, float tanHalfHeight) {
    eye_ = eye;
    side_ = side;
    up_ = up;
    ahead_ = ahead;
    // The picture spans [0, kWidth] x [0, kHeight] over the half-extents given.
    scale_x_ = tanHalfWidth > 0.0f ? 0.5f * static_cast<float>(kWidth) / tanHalfWidth : 0.0f;
    scale_y_ = tanHalfHeight > 0.0f ? 0.5f * static_cast<float>(kHeight) / tanHalfHeight : 0.0f;
    // FLT_MAX stands for a cell without earth, so the grid has to be refilled for every new eye.
    depth_.assign(static_cast<size_t>(kWidth) * kHeight, FLT_MAX);
}

bool GroundOcclusion::project(const Point3D& p, float& x, float& y, float& depth) const {
    const Point3D d = p - eye_;
    depth = d.dot(ahead_);
    // A point closer than kNear, behind the eye or NaN has no place in the picture. Both callers
    // take false as the cautious answer: no earth is added and no box is hidden.
    if (!(depth >= kNear) || scale_x_ <= 0.0f || scale_y_ <= 0.0f) return false;
    // Dividing by depth gives the tangent off the axis, and the half-extent maps to the edge: a
    // tangent equal to tanHalfWidth lands exactly on kWidth.
    x = 0.5f * static_cast<float>(kWidth) + d.dot(side_) / depth * scale_x_;
    y = 0.5f * static_cast<float>(kHeight) + d.dot(up_) / depth * scale_y_;
    return std::isfinite(x) && std::isfinite(y);
}

// Marks only cells that lie wholly inside the face, and with the depth of its farthest corner.
// Both choices understate the cover, so rounding does not make hides() drop ground that is in
// sight.
void GroundOcclusion::addFace(const Point3D& a, const Point3D& b, const Point3D& c, const Point3D& d) {
    float px[4], py[4], depth = 0.0f;
    const Point3D* corners[4] = {&a, &b, &c, &d};
    for (int k = 0; k < 4; ++k) {
        float z = 0.0f;
        if (!project(*corners[k], px[k], py[k], z)) return;
        depth = std::max(depth, z);
    }
    // The face is planar and wholly in front of the eye, so its picture is the convex quad of its corners; turned
    // counter-clockwise, a cell lies inside it where each edge has all four of the cell's corners on its left.
    float area = 0.0f;
    // The shoelace sum is twice the signed area; a face seen edge-on comes out near 0 and covers
    // no whole cell.
    for (int k = 0; k < 4; ++k) area += px[k] * py[(k + 1) % 4] - px[(k + 1) % 4] * py[k];
    if (std::fabs(area) < 1e-3f) return;
    if (area < 0.0f) {
        // Exchanging the second and fourth corner reverses the direction round the quad without
        // changing its edges.
        std::swap(px[1], px[3]);
        std::swap(py[1], py[3]);
    }
    const float lowX = std::min({px[0], px[1], px[2], px[3]}), highX = std::max({px[0], px[1], px[2], px[3]});
    const float lowY = std::min({py[0], py[1], py[2], py[3]}), highY = std::max({py[0], py[1], py[2], py[3]});
    // Low bounds are rounded up and high ones down to keep only whole cells: an x range of 2.3 to
    // 6.8 leaves the cells 3 to 5.
    const int i0 = std::max(0, static_cast<int>(std::ceil(lowX)));
    const int i1 = std::min(kWidth, static_cast<int>(std::floor(highX)));
    const int j0 = std::max(0, static_cast<int>(std::ceil(lowY)));
    const int j1 = std::min(kHeight, static_cast<int>(std::floor(highY)));
    if (j0 >= j1 || i0 >= i1) return;
    // Along the row each edge bounds the cells on one side: where the edge climbs, the cell's right corner must
    // lie left of it, where it falls its left corner right of it. A little is given up at each bound rather than
    // let rounding take in a cell across the edge. The four edges' crossings of a row are one vector division,
    // each lane the same float steps as on its own.
    using Lanes = float __attribute__((vector_size(16)));
    Lanes x = {}, y = {}, ex = {}, ey = {}, divisor = {}, rowOffset = {};
    int climbs = 0, falls = 0, level = 0;
    int climbing[4], falling[4], levelled[4];
    for (int k = 0; k < 4; ++k) {
        x[k] = px[k];
        y[k] = py[k];
        ex[k] = px[(k + 1) % 4] - px[k];
        ey[k] = py[(k + 1) % 4] - py[k];
        // Picks the side of the cell row that is most likely to fall outside the edge. The inside
        // is on the left, so an edge running to the right is tested at the row's lower bound j,
        // and one running to the left at j + 1.
        rowOffset[k] = ex[k] >= 0.0f ? 0.0f : 1.0f;
        // A level edge's crossing is never read: its lane divides by one.
        divisor[k] = ey[k] == 0.0f ? 1.0f : ey[k];
        if (ey[k] == 0.0f) {
            levelled[level++] = k;
        } else if (ey[k] > 0.0f) {
            climbing[climbs++] = k;
        } else {
            falling[falls++] = k;
        }
    }
    for (int j = j0; j < j1; ++j) {
        // A row whose cells under the face's bounds all hold nearer earth already is left as it is, unlooked at.
        float* row = &depth_[static_cast<size_t>(j) * kWidth];
        if (std::none_of(row + i0, row + i1, [depth](float held) { return held > depth; })) continue;
        const Lanes qy = static_cast<float>(j) + rowOffset;
        bool outside = false;
        // A level edge cannot cut a row into parts; it leaves the row either wholly inside or
        // wholly outside.
        for (int l = 0; l < level; ++l) outside |= ex[levelled[l]] * (qy[levelled[l]] - y[levelled[l]]) < 0.0f;
        if (outside) continue;
        // Where each edge's line crosses the chosen side of the row. A climbing edge limits the
        // cells from the right and a falling one from the left.
        const Lanes at = x + ex * (qy - y) / divisor;
        float first = static_cast<float>(i0), last = static_cast<float>(i1 - 1);
        // The 1 taken off stands for the cell's right side: a crossing at 9.5 gives floor(8.499) =
        // 8, the cell from 8 to 9.
        for (int c = 0; c < climbs; ++c) last = std::min(last, std::floor(at[climbing[c]] - 1.0f - 1e-3f));
        for (int f = 0; f < falls; ++f) first = std::max(first, std::ceil(at[falling[f]] + 1e-3f));
        if (!(last >= first)) continue;
        // The nearer of the two depths is kept, so faces may be added in any order.
        for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i) row[i] = std::min(row[i], depth);
    }
}

// Treats a square of ground as a solid block from floor up to top. top should be no higher than
// the lowest ground of the square, so that the block stays within the earth and hides nothing the
// real ground leaves in sight.
void GroundOcclusion::addColumn(float x0, float z0, float x1, float z1, float top, float floor) {
    if (depth_.empty() || !(x1 > x0) || !(z1 > z0)) return;
    // Only the faces the eye sees the outside of: those cover the column's whole picture.
    if (eye_.y > top) addFace(Point3D(x0, top, z0), Point3D(x1, top, z0), Point3D(x1, top, z1), Point3D(x0, top, z1));
    if (!(top > floor)) return;
    // From outside the block along x one of the two x walls faces the eye; from between them
    // neither does. The z walls below follow the same rule.
    if (eye_.x < x0 || eye_.x > x1) {
        const float x = eye_.x < x0 ? x0 : x1;
        addFace(Point3D(x, floor, z0), Point3D(x, top, z0), Point3D(x, top, z1), Point3D(x, floor, z1));
    }
    if (eye_.z < z0 || eye_.z > z1) {
        const float z = eye_.z < z0 ? z0 : z1;
        addFace(Point3D(x0, floor, z), Point3D(x1, floor, z), Point3D(x1, top, z), Point3D(x0, top, z));
    }
}

// True only when every cell the box's picture touches holds earth nearer than the box's nearest
// corner. Anything uncertain, such as a corner close to or behind the eye, counts as visible.
bool GroundOcclusion::hides(const AABB& box) const {
    if (depth_.empty() || !box.IsValid()) return false;
    float lowX = FLT_MAX, highX = -FLT_MAX, lowY = FLT_MAX, highY = -FLT_MAX, nearest = FLT_MAX;
    for (int k = 0; k < 8; ++k) {
        // The three bits of k choose low or high on x, y and z, which runs through all eight
        // corners.
        const Point3D corner((k & 1) ? box.GetMax().x : box.GetMin().x, (k & 2) ? box.GetMax().y : box.GetMin().y,
                             (k & 4) ? box.GetMax().z : box.GetMin().z);
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (!project(corner, x, y, z)) return false;
        lowX = std::min(lowX, x);
        highX = std::max(highX, x);
        lowY = std::min(lowY, y);
        highY = std::max(highY, y);
        nearest = std::min(nearest, z);
    }
    // The box's picture lies within its corners' hull. The picture reaches past the view's edges, so what lies
    // outside it is out of sight.
    if (highX <= 0.0f || highY <= 0.0f || lowX >= static_cast<float>(kWidth) || lowY >= static_cast<float>(kHeight))
        return true;
    // Rounded outwards, the opposite of addFace, so that cells touched only in part are checked
    // too: 2.3 to 6.8 covers the cells 2 to 6.
    const int i0 = std::max(0, static_cast<int>(std::floor(lowX)));
    const int i1 = std::min(kWidth - 1, static_cast<int>(std::floor(highX)));
    const int j0 = std::max(0, static_cast<int>(std::floor(lowY)));
    const int j1 = std::min(kHeight - 1, static_cast<int>(std::floor(highY)));
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            // An uncovered cell holds FLT_MAX, which is not below any finite depth, so one open
            // cell keeps the box visible.
            if (!(depth_[static_cast<size_t>(j) * kWidth + static_cast<size_t>(i)] < nearest)) return false;
        }
    }
    return true;
}

int GroundOcclusion::coveredCells() const {
    return static_cast<int>(std::count_if(depth_.begin(), depth_.end(), [](float d) { return d < FLT_MAX; }));
}

const VertexDescription& ChunkedTerrain::chunkVertexDescription() {
    return *TerrainMaterialBlendingTechnique::chunkVertexLayout();
}

void ChunkedTerrain::chunkGround(float x, float z, float& height, Point3D& normal) const {
    float lx, lz;
    // The far edge is included so that chunk vertices lying exactly on the grid's border take
    // their height from the grid and not from the panorama.
    if (height_field_ && toLocal(x, z, lx, lz, true)) {
        height = height_field_->getHeight(lx, lz);
        height_field_->getNormal(lx, lz, normal);
        return;
    }
    // Beyond the height grid the land around it is the panorama grid's, up to the quadtree's edge: where that lies
    // below a sea the water shows over it.
    const AbstractHeightField* around = panorama_height_field_.get();
    if (around == nullptr || around->getWidth() < 2 || around->getHeight() < 2) {
        height = 0.0f;
        normal = Point3D(0.0f, 1.0f, 0.0f);
        return;
    }
    const float s = around->getVertexSpacing();
    const float extentX = static_cast<float>(around->getWidth() - 1) * s;
    const float extentZ = static_cast<float>(around->getHeight() - 1) * s;
    // Clamped to the panorama's extent: ground beyond it continues with the height found at its
    // edge.
    const float px = std::clamp(x - around->getCenter().x + extentX * 0.5f, 0.0f, extentX);
    const float pz = std::clamp(z - around->getCenter().z + extentZ * 0.5f, 0.0f, extentZ);
    height = around->getHeight(px, pz);
    around->getNormal(px, pz, normal);
}

float ChunkedTerrain::skirtDrop(float step) const {
    // Twice the wider of the vertex step and the grid's spacing: a step of 0.5 on a grid of
    // spacing 2 drops 4, and a step of 8 drops 16.
    return 2.0f * std::max(step, height_field_ ? height_field_->getVertexSpacing() : 0.0f);
}

AABB ChunkedTerrain::withSkirt(const TerrainChunkMesh& chunk) const {
    const AABB& box = chunk.box;
    // chunk.box holds the ground vertices alone, so its width over the cells gives back the vertex
    // step, and only the bottom has to be lowered to take in the skirt.
    const float step = (box.GetMax().x - box.GetMin().x) / static_cast<float>(kChunkSide - 1);
    const Point3D& mn = box.GetMin();
    return AABB(Point3D(mn.x, mn.y - skirtDrop(step), mn.z), box.GetMax());
}

namespace {

// The parts of a chunk's list (TerrainChunkMesh::LayerRun::parts): the west and south skirts, the ground, the east
// and north skirts.
constexpr int kChunkParts = 5;
constexpr int kGroundPart = 2;

// The part of the cell at column i and row j of a grid of m vertices a side, the ring's included.
int chunkCellPart(int i, int j, int m) {
    // The grid has m - 1 cells a side, so the last column and row are m - 2. The first and last
    // ones belong to the ring.
    if (i == 0) return 0;
    if (j == 0) return 1;
    if (i == m - 2) return 3;
    if (j == m - 2) return 4;
    return kGroundPart;
}

// The part of a triangle of such a grid: a skirt's triangles each hold a vertex of the ring on its edge.
int triangleCellPart(const uint16_t* triangle, int m) {
    // Ground vertices have columns and rows 1 to m - 2, so a ring vertex is enough to tell a skirt
    // triangle. As the ring's corner cells are not drawn, none of the triangles touches two edges,
    // and the order of the tests does not matter.
    int part = kGroundPart;
    for (int k = 0; k < 3; ++k) {
        const int column = triangle[k] % m, row = triangle[k] / m;
        if (column == 0) return 0;
        if (row == 0) part = 1;
        if (column == m - 1 && part == kGroundPart) part = 3;
        if (row == m - 1 && part == kGroundPart) part = 4;
    }
    return part;
}

// Uploads staged chunk vertices (those `copies` names, in its order, when given) and a triangle list over them.
bool fillChunkBuffers(VertexBuffer& vertices, IndexBuffer& indices, const std::vector<uint8_t>& staged,
                      const std::vector<uint16_t>* copies, const std::vector<uint16_t>& list) {
    constexpr size_t kBytes = ChunkedTerrain::kChunkVertexBytes;
    // Both buffers must already be allocated large enough, as the copies below do not check their
    // sizes.
    auto* out = static_cast<uint8_t*>(vertices.LockVertices("ChunkedTerrain chunk"));
    if (out == nullptr) return false;
    if (copies == nullptr) {
        std::memcpy(out, staged.data(), staged.size());
    } else {
        for (size_t c = 0; c < copies->size(); ++c)
            std::memcpy(out + c * kBytes, staged.data() + static_cast<size_t>((*copies)[c]) * kBytes, kBytes);
    }
    vertices.UnlockVertices();
    vertices.Upload(false);
    auto* out_indices = static_cast<uint16_t*>(indices.LockIndices());
    if (out_indices == nullptr) return false;
    std::memcpy(out_indices, list.data(), list.size() * sizeof(uint16_t));
    indices.UnlockIndices();
    indices.Upload(false);
    vertices.SetIndexBuffer(&indices);
    return true;
}

}  // namespace

const TerrainChunkMesh* ChunkedTerrain::getChunk(uint32_t node) {
    // A built chunk stays until the heights under it change and it is erased from chunks_; nothing
    // is rebuilt for a new camera.
    if (auto it = chunks_.find(node); it != chunks_.end()) return &it->second;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer == nullptr || !height_field_) return nullptr;
    TerrainChunkMesh chunk;
    const AABB nodeBox = nodeBounds(node);
    chunk.vertices = renderer->createVertexBuffer(VertexBuffer::USAGE_DEVICE, "TerrainChunkVB", false, 0);
    chunk.indices = renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 0, "TerrainChunkIB");
    // On this and each later failure nothing is stored, so the next call for the node tries again
    // from the start.
    if (!chunk.vertices || !chunk.indices) return nullptr;
    chunk.vertices->setVertexDescription(&chunkVertexDescription());
    chunk.vertices->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    constexpr int n = kChunkSide;
    // A ring of skirt vertices round the node repeats its edge samples, lowered, so that where a neighbour of
    // another size meets the edge at other heights the wall hides the gap between them.
    constexpr int m = n + 2;
    // The ring's four corner cells are left out of the count, as they are from the list below.
    constexpr int cells = (m - 1) * (m - 1) - 4;
    // The grid's vertices, staged: the runs copy theirs from here once the triangles are sorted.
    std::vector<uint8_t> staged(static_cast<size_t>(m) * m * kChunkVertexBytes);
    uint8_t* out = staged.data();
    const float x0 = nodeBox.GetMin().x, z0 = nodeBox.GetMin().z;
    const float step = (nodeBox.GetMax().x - nodeBox.GetMin().x) / static_cast<float>(n - 1);
    const float worldSize = static_cast<float>(height_field_->getWidth() - 1) * height_field_->getVertexSpacing();
    // Deep enough for the height a coarser neighbour's straight edge can miss this one's samples by.
    const float drop = skirtDrop(step);
    std::vector<uint8_t> vertexLayers(static_cast<size_t>(m) * m, 0);
    constexpr int cellSteps = (n - 1) / TerrainChunkMesh::kCells;
    static_assert(cellSteps * TerrainChunkMesh::kCells == n - 1, "the chunk's squares split its grid evenly");
    // Low starts above and high starts below every height, so the first vertex sets both.
    std::fill(std::begin(chunk.cell_low), std::end(chunk.cell_low), FLT_MAX);
    std::fill(std::begin(chunk.cell_high), std::end(chunk.cell_high), -FLT_MAX);
    for (int j = -1; j <= n; ++j) {
        for (int i = -1; i <= n; ++i) {
            // Clamping gives a ring vertex the x and z of the nearest edge sample, so the skirt
            // wall stands straight below the edge.
            const int ci = std::clamp(i, 0, n - 1), cj = std::clamp(j, 0, n - 1);
            const bool skirt = ci != i || cj != j;
            const float x = x0 + step * static_cast<float>(ci), z = z0 + step * static_cast<float>(cj);
            float y = 0.0f;
            Point3D normal(0.0f, 1.0f, 0.0f);
            chunkGround(x, z, y, normal);
            float value[4];
            // Where the material map gives no answer, off its cells or without a map, channel 0
            // gets the full weight.
            uint8_t weights[4] = {255, 0, 0, 0};
            if (getMaterialMapValue(x, z, value)) {
                for (int c = 0; c < 4; ++c) weights[c] = static_cast<uint8_t>(value[c]);
            }
            // The skirt stays out of the chunk's box: it only hangs below what the box already holds.
            if (!skirt) {
                chunk.box.ExpandBy(Point3D(x, y, z));
                // A vertex on a square's edge bounds the squares on both sides.
                for (int cz = std::max(0, (j - 1) / cellSteps);
                     cz <= std::min(TerrainChunkMesh::kCells - 1, j / cellSteps); ++cz) {
                    // With 8 steps to a square, vertex 8 gives the range 7 / 8 = 0 to 8 / 8 = 1
                    // and counts for both squares, while vertex 5 counts only for square 0.
                    for (int cx = std::max(0, (i - 1) / cellSteps);
                         cx <= std::min(TerrainChunkMesh::kCells - 1, i / cellSteps); ++cx) {
                        const int cell = cz * TerrainChunkMesh::kCells + cx;
                        chunk.cell_low[cell] = std::min(chunk.cell_low[cell], y);
                        chunk.cell_high[cell] = std::max(chunk.cell_high[cell], y);
                    }
                }
            }
            // Lowered only after the box and the squares' bounds were taken, so both describe the
            // ground without its skirt.
            if (skirt) y -= drop;
            // Eight floats followed by four weight bytes make 36 bytes, an order that has to agree
            // with chunkVertexDescription. The last two floats grow by 64 over the width of the
            // height grid.
            const float attributes[8] = {
                x, y, z, normal.x, normal.y, normal.z, x / worldSize * 64.0f, z / worldSize * 64.0f};
            uint8_t* vertex = out + (static_cast<size_t>(j + 1) * m + static_cast<size_t>(i + 1)) * kChunkVertexBytes;
            std::memcpy(vertex, attributes, sizeof attributes);
            std::memcpy(vertex + sizeof attributes, weights, 4);
            uint8_t weighed = 0;
            for (int c = 0; c < 4; ++c) {
                // Sets bit c for every channel with any weight; groupTrianglesByLayers forms its
                // sets from these bits.
                if (weights[c] != 0) weighed |= static_cast<uint8_t>(1u << c);
            }
            vertexLayers[static_cast<size_t>(j + 1) * m + static_cast<size_t>(i + 1)] = weighed;
            chunk.layers |= weighed;
        }
    }
    std::vector<uint16_t> list;
    list.reserve(6 * static_cast<size_t>(cells));
    // The cells in the order of the runs' parts (LayerRun::parts): the sort by layers keeps it within each run.
    for (int part = 0; part < kChunkParts; ++part) {
        // The whole grid is walked once for each part and the cells of other parts are passed
        // over, which leaves the list ordered by part.
        for (int j = 0; j + 1 < m; ++j) {
            for (int i = 0; i + 1 < m; ++i) {
                // The ring's corner cells would join two skirt walls across the corner: none is drawn.
                if ((i == 0 || i == m - 2) && (j == 0 || j == m - 2)) continue;
                if (chunkCellPart(i, j, m) != part) continue;
                const auto d = static_cast<uint16_t>(j * m + i);
                // Two triangles that share the diagonal from d + 1 to d + m, both turning the same
                // way.
                const uint16_t cell[6] = {d,
                                          static_cast<uint16_t>(d + m),
                                          static_cast<uint16_t>(d + 1),
                                          static_cast<uint16_t>(d + 1),
                                          static_cast<uint16_t>(d + m),
                                          static_cast<uint16_t>(d + m + 1)};
                list.insert(list.end(), cell, cell + 6);
            }
        }
    }
    std::vector<TriangleLayerRun> runs = groupTrianglesByLayers(list, vertexLayers, kMinRunTriangles);
    // Each run's parts, counted over the grid's list before the runs are numbered anew (the order stays).
    std::vector<std::array<uint32_t, 6>> runParts(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
        uint32_t counts[kChunkParts] = {};
        // The sort by layers was stable, so each run still has its triangles in part order, and
        // counting them is enough to find where each part begins.
        for (uint32_t t = runs[r].first; t + 2 < runs[r].end; t += 3) ++counts[triangleCellPart(&list[t], m)];
        runParts[r][0] = 0;
        // Running sums in indices, counted from the run's own start: 10, 10, 200, 10 and 10
        // triangles give 0, 30, 60, 660, 690 and 720.
        for (int part = 0; part < kChunkParts; ++part) runParts[r][part + 1] = runParts[r][part] + 3 * counts[part];
    }
    const auto grid = static_cast<unsigned>(m * m);
    if (!chunk.vertices->Allocate(grid) || !chunk.indices->Allocate(static_cast<unsigned>(list.size())) ||
        !fillChunkBuffers(*chunk.vertices, *chunk.indices, staged, nullptr, list)) {
        return nullptr;
    }
    // This geometry covers the whole grid with all its skirts; createDrawCommand uses it when the
    // runs are not drawn.
    chunk.geometry = new GeoChunk();
    chunk.geometry->setVertices(chunk.vertices.get(), 0);
    chunk.geometry->setIndices(chunk.indices.get());
    chunk.geometry->setEffect(base_effect_);
    // A chunk of one set of layers draws its run from the grid's buffers; the runs of several from vertices of their
    // own.
    if (runs.size() == 1) {
        TerrainChunkMesh::LayerRun drawn;
        drawn.layers = runs[0].layers;
        drawn.geometry = new GeoChunk();
        drawn.geometry->setVertices(chunk.vertices.get(), 0);
        drawn.geometry->setIndices(chunk.indices.get());
        drawn.geometry->setEffect(base_effect_);
        drawn.geometry->setRange(runs[0].first, runs[0].end);
        for (int p = 0; p < 6; ++p) drawn.parts[p] = runs[0].first + runParts[0][p];
        chunk.runs.push_back(std::move(drawn));
    } else if (runs.size() > 1) {
        std::vector<uint16_t> runList;
        // Rewrites the runs to ranges in runList. runParts counts from each run's start and the
        // triangles keep their order, so it remains valid.
        const std::vector<uint16_t> copies = separateRunVertices(list, runs, runList);
        chunk.run_vertices = renderer->createVertexBuffer(VertexBuffer::USAGE_DEVICE, "TerrainRunVB", false, 0);
        chunk.run_indices =
            renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 0, "TerrainRunIB");
        if (!chunk.run_vertices || !chunk.run_indices) return nullptr;
        chunk.run_vertices->setVertexDescription(&chunkVertexDescription());
        chunk.run_vertices->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
        if (!chunk.run_vertices->Allocate(static_cast<unsigned>(copies.size())) ||
            !chunk.run_indices->Allocate(static_cast<unsigned>(runList.size())) ||
            !fillChunkBuffers(*chunk.run_vertices, *chunk.run_indices, staged, &copies, runList)) {
            return nullptr;
        }
        for (size_t r = 0; r < runs.size(); ++r) {
            const TriangleLayerRun& run = runs[r];
            TerrainChunkMesh::LayerRun drawn;
            drawn.layers = run.layers;
            drawn.geometry = new GeoChunk();
            drawn.geometry->setVertices(chunk.run_vertices.get(), 0);
            drawn.geometry->setIndices(chunk.run_indices.get());
            drawn.geometry->setEffect(base_effect_);
            drawn.geometry->setRange(run.first, run.end);
            for (int p = 0; p < 6; ++p) drawn.parts[p] = run.first + runParts[r][p];
            chunk.runs.push_back(std::move(drawn));
        }
    }
    // Stored only here, with every buffer filled, so a chunk found in the map is complete.
    return &chunks_.emplace(node, std::move(chunk)).first->second;
}

void ChunkedTerrain::RenderPrepass() {
    if (shadow_blur_effect_ != nullptr) shadow_blur_effect_->Prepass();
}

bool ChunkedTerrain::submitsDecals(int pass) const {
    // Without a cache the decals are drawn in passes 0, 1 and 7. With one, they are baked in
    // passes 4 to 6 instead, and only while the job's bounds are narrower than
    // kCacheJobDecalWidth.
    if (!texture_cache_->hasCache()) return pass == 0 || pass == 1 || pass == 7;
    if (pass != 4 && pass != 5 && pass != 6) return false;
    if (isCullingDisabled() || Effect::Tools() == nullptr) return false;
    const AABB* job = Effect::Tools()->getJobBounds();
    return job != nullptr && job->GetMax().x - job->GetMin().x < kCacheJobDecalWidth;
}

void ChunkedTerrain::drawDecals(const AbstractCamera& camera, int pass) {
    // Pass 5 reuses the list that pass 4 has just gathered. UpdateFromCamera sets the flag after
    // pass 4 and clears it after any other pass, so a list is reused once at most.
    if (pass != 5 || !visible_decals_of_cache_job_) {
        // The cache's jobs look down on their node from far above.
        const float reach = texture_cache_->hasCache() ? kCachedDecalReach : 1.0f;
        std::list<DecalObject*> visible;
        for (DecalScene* scene : {aligned_decal_scene_})
            scene->queryVisible(&camera, scene->getFarDistanceScale() * reach, visible);
        for (DecalScene* scene : additional_aligned_decal_scenes_) {
            if (scene->getCount() > 0) scene->queryVisible(&camera, scene->getFarDistanceScale() * reach, visible);
        }
        visible_decals_.assign(visible.begin(), visible.end());
        // Drawn by type, in list order within a type.
        std::stable_sort(
            visible_decals_.begin(), visible_decals_.end(),
            [](const DecalObject* a, const DecalObject* b) { return a->getRenderType() < b->getRenderType(); });
    }
    const Point3D eye = camera.getPosition();
    // The cache's jobs bake the decals at strength: their camera stands far above the node by construction, and
    // the baked ground is seen from anywhere.
    const bool baked = pass == 4 || pass == 5 || pass == 6;
    for (DecalObject* decal : visible_decals_) {
        if (baked) {
            decal->createRenderCommands(0, 0.0f);
            continue;
        }
        // The fade runs from 0 at the decal to 1 at its far distance, so a
        // decal in range is drawn at strength.
        const AABB& box = decal->getBound();
        Point3D nearest;
        // Clamping the eye to the box gives the box's nearest point; from inside the box the
        // distance is 0.
        for (int a = 0; a < 3; ++a) nearest[a] = std::max(box.GetMin()[a], std::min(eye[a], box.GetMax()[a]));
        // A decal 50 units away with a far distance of 200 gets 0.25; anything beyond the far
        // distance stays at 1.
        const float f = std::min(1.0f, std::sqrt(nearest.dist2(eye)) / decal->getFarDistance());
        decal->createRenderCommands(0, f);
    }
}

void ChunkedTerrain::UpdateFromCamera(const AbstractCamera* camera) {
    const int pass = Effect::getEffectType();
    // Main passes are counted in slot 0 and the others in slot 1, so a shadow or cache pass does
    // not overwrite the count of the view.
    visible_chunk_count_[isMainPass(pass) ? 0 : 1] = 0;
    if (camera == nullptr || !height_field_) return;
    // Pass 5 selects nothing itself and draws the nodes left in drawn_nodes_ by the call before
    // it. With lodUpdateEnabled off each pass does so, which freezes the selection.
    if (lodUpdateEnabled && pass != 5) {
        // The smaller factor lowers the screen factor in these passes, so they get by with coarser
        // chunks.
        const float distanceFactor = (pass == 2 || pass == 3 || pass == 7 || isCullingDisabled()) ? 0.33f : 1.0f;
        int width = 1280, height = 720;
        if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
            // The viewport is a share of the screen: the metric wants its pixels.
            width = std::max(
                1, static_cast<int>(static_cast<float>(renderer->getScreenWidth()) * renderer->getViewport().width));
            height = std::max(
                1, static_cast<int>(static_cast<float>(renderer->getScreenHeight()) * renderer->getViewport().height));
        }
        float factor = 0.0f;
        // Emptied before the factor is known, so a view for which none can be computed draws no
        // ground instead of the last view's.
        drawn_nodes_.clear();
        if (chunkScreenFactor(camera->getFOV(), width, height, distanceFactor, factor)) {
            // Only the cache's nodes reach the deeper levels: chunks finer than the shallow depth would sample the
            // height grid between its vertices and spend the selection's node budget round the camera, leaving
            // the far ground undrawn.
            setTerrainQuadtreeDepth(std::min(lodLevelCount, kChunkLevelCount));
            std::vector<ChunkSelection> selection;
            selectChunkNodes(0, *camera, factor, threshold_, 1.0f, selection);
            for (const ChunkSelection& s : selection) drawn_nodes_.push_back(s.node);
            // The eye's selection, no finer than a sun cascade's texels hold.
            const auto* sun = pass == Effect::TT_SHADOW_DEPTH ? dynamic_cast<const ShadowCascadeCam*>(camera) : nullptr;
            if (sun && sun->getTexelSize() > 0.0f)
                drawn_nodes_ = coarsenChunkNodes(drawn_nodes_, kShadowCellTexels * sun->getTexelSize());
        }
        // The depth is a setting shared by the quadtree functions. It is reduced just for the
        // selection and put back at once, because the cache's nodes reach deeper.
        setTerrainQuadtreeDepth(lodLevelCount);
    }
    if (submitsDecals(pass)) {
        drawDecals(*camera, pass);
        visible_decals_of_cache_job_ = pass == 4;
    } else {
        visible_decals_.clear();
        visible_decals_of_cache_job_ = false;
    }
    // A level without a terrain keeps the module's flat grid at height 0, which would cover (and fight the depth
    // of) any ground a level lays there itself.
    if (base_effect_ == nullptr || !heights_loaded_) return;
    terrain_world_size_ = static_cast<float>(height_field_->getWidth() - 1) * height_field_->getVertexSpacing();
    // The ground is opaque: drawn nearest chunk first, the depth test turns away the ground hidden behind a hill
    // before it is shaded, and the picture is the one any order draws.
    std::vector<std::pair<float, uint32_t>>& visible = drawn_order_;
    visible.clear();
    const Point3D eye = camera->getPosition();
    drawn_eye_ = eye;
    // A sun cascade is read only round its slice of the view: ground whose shadow falls elsewhere is not drawn.
    const auto* cascade = pass == Effect::TT_SHADOW_DEPTH ? dynamic_cast<const ShadowCascadeCam*>(camera) : nullptr;
    for (uint32_t node : drawn_nodes_) {
        const TerrainChunkMesh* chunk = getChunk(node);
        // getChunk may build the mesh here. The node is then tested by the real heights of its
        // vertices, which bound the ground more closely than its quadtree box.
        if (chunk == nullptr || camera->AABBInFrustum(chunk->box) == AbstractCamera::CULL_OUTSIDE) continue;
        if (cascade && !cascade->mayShadowSlice(withSkirt(*chunk))) continue;
        const AABB& box = chunk->box;
        Point3D nearest;
        // The distance goes to the nearest point of the box, so a large chunk the eye stands over
        // sorts before small ones further off.
        for (int a = 0; a < 3; ++a) nearest[a] = std::max(box.GetMin()[a], std::min(eye[a], box.GetMax()[a]));
        visible.emplace_back(nearest.dist2(eye), node);
    }
    std::stable_sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The same nodes in ascending order, for the binary search in chunkSkirtEdges. This is filled
    // before the hidden chunks are left out.
    drawn_sorted_.clear();
    for (const auto& entry : visible) drawn_sorted_.push_back(entry.second);
    std::sort(drawn_sorted_.begin(), drawn_sorted_.end());
    // The colour passes leave out the chunks hidden under nearer ground; the skirts still see every chunk above
    // as drawn, so those beside a hidden one stay as they were.
    const bool occluding = occlusionCullingEnabled && (pass == Effect::TT_FORWARD || pass == Effect::TT_DEFERRED) &&
                           buildOcclusion(*camera);
    // Other passes leave the list alone, so it keeps the result of the last colour pass.
    if (pass == Effect::TT_FORWARD || pass == Effect::TT_DEFERRED) hidden_nodes_.clear();
    for (const auto& [distance, node] : visible) {
        // The entry exists, because getChunk returned a mesh for every node that entered the list.
        TerrainChunkMesh& chunk = chunks_[node];
        if (occluding) {
            // Nearest first, each chunk against the earth of those drawn before it: a hidden chunk's own earth lies
            // beyond what hides it, and adds nothing.
            if (hiddenChunk(chunk)) {
                // The texture cache still hears of the chunk, so that it stands ready as it comes into sight.
                setCachedTextures(node, chunk, chunk.geometry->getEffectParams());
                hidden_nodes_.push_back(node);
                continue;
            }
            // Added after the chunk's own test, so a chunk is never checked against its own earth.
            addChunkEarth(chunk);
        }
        ++visible_chunk_count_[isMainPass(pass) ? 0 : 1];
        createDrawCommand(node, chunk);
    }
}

bool ChunkedTerrain::hiddenChunk(const TerrainChunkMesh& chunk) const {
    // Whole, then square by square, each between its own lowest and highest vertex, its skirt's depth below:
    // tighter than the chunk's box over a slope.
    const AABB& box = chunk.box;
    const AABB whole = withSkirt(chunk);
    // The cheap test for the whole chunk comes first; the squares are tried only when it fails.
    if (occlusion_.hides(whole)) return true;
    // The skirt's depth is taken back from the two boxes, so each square can be lowered by the
    // same amount.
    const float drop = box.GetMin().y - whole.GetMin().y;
    const float sx = (box.GetMax().x - box.GetMin().x) / static_cast<float>(TerrainChunkMesh::kCells);
    const float sz = (box.GetMax().z - box.GetMin().z) / static_cast<float>(TerrainChunkMesh::kCells);
    for (int cz = 0; cz < TerrainChunkMesh::kCells; ++cz) {
        for (int cx = 0; cx < TerrainChunkMesh::kCells; ++cx) {
            const int cell = cz * TerrainChunkMesh::kCells + cx;
            const float x0 = box.GetMin().x + sx * static_cast<float>(cx);
            const float z0 = box.GetMin().z + sz * static_cast<float>(cz);
            // The last square ends on the box's own edge, so rounding in sx leaves no strip of the
            // chunk untested.
            const float x1 = cx + 1 == TerrainChunkMesh::kCells ? box.GetMax().x : x0 + sx;
            const float z1 = cz + 1 == TerrainChunkMesh::kCells ? box.GetMax().z : z0 + sz;
            if (!occlusion_.hides(
                    AABB(Point3D(x0, chunk.cell_low[cell] - drop, z0), Point3D(x1, chunk.cell_high[cell], z1)))) {
                // One square that may be in sight is enough to draw the whole chunk.
                return false;
            }
        }
    }
    return true;
}

void ChunkedTerrain::addChunkEarth(const TerrainChunkMesh& chunk) {
    constexpr int kCells = TerrainChunkMesh::kCells;
    const AABB& box = chunk.box;
    const float sx = (box.GetMax().x - box.GetMin().x) / static_cast<float>(kCells);
    const float sz = (box.GetMax().z - box.GetMin().z) / static_cast<float>(kCells);
    for (int cz = 0; cz < kCells; ++cz) {
        for (int cx = 0; cx < kCells; ++cx) {
            const float x0 = box.GetMin().x + sx * static_cast<float>(cx);
            const float z0 = box.GetMin().z + sz * static_cast<float>(cz);
            // The last square ends on the box's own edge, where the neighbour's begins.
            const float x1 = cx + 1 == kCells ? box.GetMax().x : x0 + sx;
            const float z1 = cz + 1 == kCells ? box.GetMax().z : z0 + sz;
            // Each square rises only to its lowest vertex, so the block lies inside the earth even
            // on a slope. It reaches down to the lowest ground of the drawn chunks, which closes
            // the view below it.
            occlusion_.addColumn(x0, z0, x1, z1, chunk.cell_low[cz * kCells + cx], occlusion_floor_);
        }
    }
}

// Prepares the picture for this camera and returns false when the method does not apply; the
// caller then draws all chunks. drawn_order_ must already be filled, since the floor is taken from
// its chunks.
bool ChunkedTerrain::buildOcclusion(const AbstractCamera& camera) {
    const Point3D eye = camera.getPosition();
    // The earth hides only what lies beyond the ground from an eye above it: over the drawn square the eye stands
    // on, above its highest vertex.
    for (uint32_t node : drawn_nodes_) {
        auto found = chunks_.find(node);
        if (found == chunks_.end()) continue;
        const TerrainChunkMesh& chunk = found->second;
        const AABB& box = chunk.box;
        if (eye.x < box.GetMin().x || eye.x > box.GetMax().x || eye.z < box.GetMin().z || eye.z > box.GetMax().z)
            continue;
        // The chunk's ground there lies below the highest of the four grid vertices round the eye.
        const float step = (box.GetMax().x - box.GetMin().x) / static_cast<float>(kChunkSide - 1);
        const auto vertexOf = [step](float at, float from) {
            // Held at kChunkSide - 2 so that the vertex one step further still belongs to the
            // chunk, even for an eye exactly on its far edge.
            const int c = step > 0.0f ? static_cast<int>((at - from) / step) : 0;
            return std::clamp(c, 0, kChunkSide - 2);
        };
        const int i = vertexOf(eye.x, box.GetMin().x), j = vertexOf(eye.z, box.GetMin().z);
        for (int k = 0; k < 4; ++k) {
            float height = 0.0f;
            Point3D normal;
            // The two bits of k step through the four corners of the grid cell under the eye.
            chunkGround(box.GetMin().x + step * static_cast<float>(i + (k & 1)),
                        box.GetMin().z + step * static_cast<float>(j + (k >> 1)), height, normal);
            // An eye at or under the ground could look through the earth from below, where nearer
            // ground hides nothing, so the culling is given up for this view.
            if (!(eye.y > height)) return false;
        }
    }
    // ahead is the forward vector negated, so points in front of the eye get a positive depth in
    // GroundOcclusion.
    Point3D side = camera.getSideways(), up = camera.getUpward(), ahead = -camera.getForward();
    side.normalize();
    up.normalize();
    ahead.normalize();
    // The picture holds the view's frustum, as its projection gives it, and a little more. Only a view whose
    // corners lie on rays from the eye, near and far alike, sees along the rays the picture is made of.
    Point3D corners[12];
    camera.GetFrustumPoints(corners);
    float tanX = 0.0f, tanY = 0.0f;
    for (int k = 0; k < 4; ++k) {
        float along[2][2];
        // Corners 0 to 3 and 4 to 7 are compared as pairs, corner k of one quad with corner k of
        // the other.
        for (int quad = 0; quad < 2; ++quad) {
            const Point3D d = corners[4 * quad + k] - eye;
            const float depth = d.dot(ahead);
            if (!(depth > 0.0f)) return false;
            along[quad][0] = d.dot(side) / depth;
            along[quad][1] = d.dot(up) / depth;
        }
        for (int a = 0; a < 2; ++a) {
            const float spread = std::max(std::fabs(along[0][a]), std::fabs(along[1][a]));
            // Both corners must lie on one ray from the eye: at a tangent of 0.5 they may differ
            // by 0.0051. A parallel projection fails, because its tangents shrink with the
            // distance.
            if (!(std::fabs(along[0][a] - along[1][a]) <= 0.01f * spread + 1e-4f)) return false;
        }
        tanX = std::max({tanX, std::fabs(along[0][0]), std::fabs(along[1][0])});
        tanY = std::max({tanY, std::fabs(along[0][1]), std::fabs(along[1][1])});
    }
    if (!std::isfinite(tanX) || !std::isfinite(tanY) || tanX <= 0.0f || tanY <= 0.0f) return false;
    // The picture is a tenth larger than the view on each side, so a box that only just reaches
    // into view is still checked against real cells.
    occlusion_.begin(eye, side, up, ahead, 1.1f * tanX, 1.1f * tanY);
    occlusion_floor_ = FLT_MAX;
    for (const auto& entry : drawn_order_) {
        const TerrainChunkMesh& chunk = chunks_[entry.second];
        // The lowest square of all listed chunks becomes the common floor of the blocks that
        // addChunkEarth raises.
        for (float low : chunk.cell_low) occlusion_floor_ = std::min(occlusion_floor_, low);
    }
    return true;
}

void ChunkedTerrain::setCachedTextures(uint32_t node, TerrainChunkMesh& chunk, EffectParams& params) {
    // The parameters stay with the chunk between frames, so textures from a cache that has since
    // been released must be cleared.
    if (!texture_cache_->hasCache()) {
        params.Set(EffectParams::TEXTURE_PARAM_4, static_cast<ManagedTexture2*>(nullptr));
        params.Set(EffectParams::TEXTURE_PARAM_7, static_cast<ManagedTexture2*>(nullptr));
        return;
    }
    ref_ptr<ManagedTexture2> color, color2, third, height, parentHeight;
    Point4D rect(kWholeTerrainOrigin, kWholeTerrainOrigin, kWholeTerrainExtent, kWholeTerrainExtent);
    Point4D parentRect = rect;
    LitObjectHandle* lit = nullptr;
    int level = 0;
    // Only chunks over the height grid are baked; a coarse one that lies partly over it is (its centre may lie
    // off the grid), or the part of the ground it covers would go without its colour and normals.
    const float half = static_cast<float>(height_field_->getWidth() - 1) * height_field_->getVertexSpacing() * 0.5f;
    const AABB& box = chunk.box;
    // The chunk needs only some overlap with the grid's square around the origin; one that merely
    // touches its edge does not count.
    const bool overGrid =
        box.GetMin().x < half && box.GetMax().x > -half && box.GetMin().z < half && box.GetMax().z > -half;
    if (overGrid) {
        texture_cache_->getTexturesForChunkNode(node, color, color2, third, height, rect, parentHeight, parentRect,
                                                &lit, level);
    }
    if (!color) {
        // Nothing cached on the way to the root: the whole terrain's picture.
        rect = Point4D(kWholeTerrainOrigin, kWholeTerrainOrigin, kWholeTerrainExtent, kWholeTerrainExtent);
        parentRect = rect;
        // lit and level may have been written by the lookup above even though it found no colour,
        // so they are set back with the rectangles.
        lit = nullptr;
        level = 0;
    }
    // This terrain keeps no picture of its own: a chunk without a cached texture is drawn with the technique's
    // fallback over the whole-terrain rectangle.
    params.Set(EffectParams::TEXTURE_PARAM_4, color.get());
    params.Set(EffectParams::TEXTURE_PARAM_5, height.get());
    params.Set(EffectParams::TEXTURE_PARAM_6, parentHeight.get());
    params.Set(EffectParams::TEXTURE_PARAM_7, color2.get());
    // A rectangle has four values and the point parameter three, so the fourth travels in a float
    // parameter of its own.
    params.Set(EffectParams::POINT3D_PARAM_0, Point3D(rect.x, rect.y, rect.z));
    params.Set(EffectParams::FLOAT_PARAM_2, rect.w);
    params.Set(EffectParams::POINT3D_PARAM_2, Point3D(parentRect.x, parentRect.y, parentRect.z));
    params.Set(EffectParams::FLOAT_PARAM_5, parentRect.w);
    params.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(lit));
    // The blend can only grow: level 7 lifts it to 0.3 and level 0 to 1, and a later, higher level
    // does not take it down again.
    if (color) chunk.blend = std::max(chunk.blend, static_cast<float>(10 - level) * 0.1f);
    params.Set(EffectParams::FLOAT_PARAM_4, std::min(1.0f, chunk.blend));
}

void ChunkedTerrain::createDrawCommand(uint32_t node, TerrainChunkMesh& chunk) {
    // These parameters belong to the chunk and are changed in place, so values set in one pass
    // remain until another pass sets them.
    EffectParams& params = chunk.geometry->getEffectParams();
    if (isMainPass(Effect::getEffectType())) setCachedTextures(node, chunk, params);
    // The chunk's own rectangle: x and z origin, x and z extent.
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
               Point3D(chunk.box.GetMin().x, chunk.box.GetMin().z, chunk.box.GetMax().x - chunk.box.GetMin().x));
    params.Set(EffectParams::FLOAT_PARAM_3, chunk.box.GetMax().z - chunk.box.GetMin().z);
    params.setRecord(TerrainMaterialBlendingTechnique::ChunkLayers{chunk.layers});
    // Only a technique that blends the layers the runs name draws the runs; the depth passes, the cache's batch
    // techniques and the environment pass draw the chunk whole.
    const auto* blending = dynamic_cast<const TerrainMaterialBlendingTechnique*>(
        base_effect_->getSupportedTechnique(Effect::getEffectType()));
    // The cast also gives null when the effect has no technique for this pass; the chunk is then
    // submitted whole.
    if (!chunk.runs.empty() && blending && blending->blendsChunkLayers()) {
        // The view's colour pass leaves out the skirts that cannot show (beside a neighbour of their level, or
        // turned from the eye); the other passes draw them all.
        const bool view = isMainPass(Effect::getEffectType());
        // A skirt is kept only where both tests agree: no neighbour of the same level on that
        // side, and the eye beyond that side. 15 is all four sides.
        const uint32_t edges =
            view ? chunkSkirtEdges(node, drawn_sorted_) & chunkFacingSkirts(chunk.box, drawn_eye_) : 15u;
        for (TerrainChunkMesh::LayerRun& run : chunk.runs) {
            uint32_t first = 0, end = 0;
            chunkRunSpan(run.parts, edges, first, end);
            // A run may consist only of skirts that this view leaves out.
            if (first >= end) continue;
            run.geometry->setRange(first, end);
            EffectParams& own = run.geometry->getEffectParams();
            // The run starts from a copy of the chunk's parameters and then replaces only the
            // layer record, so everything the runs share must be set before this loop.
            own = params;
            own.setRecord(TerrainMaterialBlendingTechnique::ChunkLayers{run.layers});
            base_effect_->addDrawCommand(run.geometry.get(), own);
        }
    } else {
        base_effect_->addDrawCommand(chunk.geometry.get(), params);
    }
    if (debugDrawChunkBounds) {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr) {
            const int pass = Effect::getEffectType();
            const RGBA_float colour = isMainPass(pass)       ? RGBA_float(1.0f, 0.0f, 0.0f, 0.5f)
                                      : pass == kRenderStage ? RGBA_float(0.0f, 1.0f, 0.0f, 0.5f)
                                                             : RGBA_float(0.0f, 0.0f, 1.0f, 0.5f);
            primitives->drawAABB(chunk.box, colour, false);
        }
    }
}

// ---------------------------------------------------------------------------
// Light and sections

void ChunkedTerrain::getGlobalIllumination(GlobalIlluminationObject* object) const {
    if (object == nullptr) return;
    // Without a grid nothing can stand in the way, so all three values are full. A position off an
    // existing grid leaves the object unchanged.
    if (!height_field_) {
        object->horizon_visibility_ = object->shadow_ = object->direct_light_ = 1.0f;
        return;
    }
    float lx, lz;
    if (!toLocal(object->position_.x, object->position_.z, lx, lz, false)) return;
    const AbstractHeightField& f = *height_field_;
    const float s = f.getVertexSpacing();
    const int cx = static_cast<int>(std::floor(lx / s)), cz = static_cast<int>(std::floor(lz / s));
    Point3D n(0.0f, 1.0f, 0.0f);
    f.getDiscreteNormal(static_cast<uint32_t>(cx), static_cast<uint32_t>(cz), n);
    // A visibility the object is told to keep is computed only while it still reads 1; the shadow
    // and direct light below are renewed on every call.
    if (!object->keep_visibility_ || object->horizon_visibility_ == 1.0f) {
        constexpr float kHalfPi = 1.57079632679f;
        const float h0 = 0.25f * f.getHeightAt(static_cast<uint32_t>(cx), static_cast<uint32_t>(cz));
        // The scan keeps to the grid's own vertices, whatever its size.
        const int lastX = static_cast<int>(f.getWidth()) - 1, lastZ = static_cast<int>(f.getHeight()) - 1;
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) {
            const float a = static_cast<float>(k) * kHalfPi;
            // Starting so low means that a direction leaving the grid at the first step adds
            // nearly pi, as though the land fell away there.
            float largest = -1000.0f;
            // The distance doubles from 1 to 256 cells, so nine samples cover each direction,
            // dense near the position and sparse further out.
            for (int step = 1; step < 512; step *= 2) {
                const int i = static_cast<int>(static_cast<float>(cx) + std::sin(a) * static_cast<float>(step));
                const int j = static_cast<int>(static_cast<float>(cz) + std::cos(a) * static_cast<float>(step));
                if (i < 0 || j < 0 || i > lastX || j > lastZ) break;
                const float slope = (0.25f * f.getHeightAt(static_cast<uint32_t>(i), static_cast<uint32_t>(j)) - h0) /
                                    static_cast<float>(step);
                largest = std::max(largest, slope);
            }
            sum += kHalfPi - std::atan(largest);
        }
        // 0.63661975 is 2 / pi. Level ground adds pi / 2 in each direction, so the average becomes
        // 1 and the result 1.3.
        object->horizon_visibility_ = sum / 4.0f * 0.63661975f * 1.3f;
    }
    Environment* environment = Environment::Instance();
    const Point3D sun = environment != nullptr ? environment->GetSunLightDirectionStatic() : Point3D(0.0f, -1.0f, 0.0f);
    const Point3D light = -sun;
    const float main = std::max(std::fabs(light.x), std::fabs(light.z));
    // The direction is scaled to one cell per full step as in getShadow. A sun straight overhead
    // has no horizontal part and leaves the position lit.
    object->shadow_ = main > 0.0f ? f.getShadowValueDiscreteHeight(static_cast<float>(cx), object->position_.y,
                                                                   static_cast<float>(cz), light * (1.0f / main), 0.25f)
                                  : 1.0f;
    object->direct_light_ = std::max(0.0f, n.dot(light)) * object->shadow_;
}

bool ChunkedTerrain::getTerrainSection(float x, float z, int n, Point3D* points) const {
    float lx, lz;
    // points must have room for 2n * 2n entries.
    if (!height_field_ || points == nullptr || n <= 0 || !toLocal(x, z, lx, lz, true)) return false;
    const AbstractHeightField& f = *height_field_;
    const float s = f.getVertexSpacing();
    const float halfX = static_cast<float>(f.getWidth() - 1) * s * 0.5f,
                halfZ = static_cast<float>(f.getHeight() - 1) * s * 0.5f;
    for (int i = -n; i < n; ++i) {
        for (int j = -n; j < n; ++j) {
            const int column = static_cast<int>(lx / s + static_cast<float>(j));
            const int row = static_cast<int>(lz / s + static_cast<float>(i));
            // Tested before truncation counts, because the casts above turn -0.5 into 0 and would
            // take a position outside for the first row or column. Entries off the grid are left
            // as the caller had them.
            if (lx / s + static_cast<float>(j) < 0.0f || lz / s + static_cast<float>(i) < 0.0f ||
                column >= static_cast<int>(f.getWidth()) || row >= static_cast<int>(f.getHeight())) {
                continue;
            }
            // Fills rows of 2n: with n = 2, i = j = -2 is entry 0 and i = j = 1 is entry 3 * 4 + 3
            // = 15. x and z are measured from the grid's middle.
            points[(i + n) * 2 * n + (j + n)] =
                Point3D(static_cast<float>(column) * s - halfX,
                        f.getHeightAt(static_cast<uint32_t>(column), static_cast<uint32_t>(row)),
                        static_cast<float>(row) * s - halfZ);
        }
    }
    return true;
}

bool ChunkedTerrain::getNormalMapBytes(uint8_t*& data, int& width, int& height) {
    const uint32_t cells = cellCount();
    if (cells == 0 || normal_map_data_.size() != static_cast<size_t>(cells) * kNormalBytes) {
        data = nullptr;
        width = height = 0;
        return false;
    }
    // Hands out the live array, not a copy, so the pointer holds only until the map is assigned
    // anew.
    data = normal_map_data_.data();
    width = static_cast<int>(height_field_->getWidth()) - 1;
    height = static_cast<int>(height_field_->getHeight()) - 1;
    // The caller may write through the pointer, so the texture is marked for rebuilding in
    // advance. Bytes changed after the next getNormalMap reach the texture only when the flag is
    // set again.
    normal_map_stale_.store(true);
    return true;
}

namespace {
// A one-level texture holding a map's bytes; none without a renderer, logged when the renderer refuses it.
ref_ptr<Texture2> mapTexture(Texture::EFormat format, unsigned width, unsigned height, int texelBytes, const void* data,
                             size_t size, const char* name) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer || width == 0 || height == 0) return {};
    TextureDesc::Level levels[TextureDesc::kMaxLevels];
    levels[0].row_pitch = static_cast<int32_t>(width) * texelBytes;
    levels[0].data = const_cast<void*>(data);
    levels[0].size = static_cast<int32_t>(size);
    ref_ptr<Texture2> texture = renderer->createTexture(format, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D, width,
                                                        height, levels, 1, name, false);
    if (!texture) LOG_ERROR(Log::GFX, std::string("the ") + name + " could not be made");
    return texture;
}
}  // namespace

ref_ptr<Texture> ChunkedTerrain::getNormalMap() const {
    // The flag is cleared even if no texture can be made, so a failed attempt is not repeated on
    // every call.
    if (normal_map_stale_.exchange(false)) {
        normal_map_ = nullptr;
        const uint32_t cells = cellCount();
        if (cells != 0 && normal_map_data_.size() == static_cast<size_t>(cells) * kNormalBytes) {
            normal_map_ =
                mapTexture(Texture::FORMAT_RGBA8_DEFAULT, height_field_->getWidth() - 1, height_field_->getHeight() - 1,
                           kNormalBytes, normal_map_data_.data(), normal_map_data_.size(), "terrain normal map");
        }
    }
    return ref_ptr<Texture>(normal_map_.get());
}

ManagedTexture2* ChunkedTerrain::getDetailMaterialMap() const {
    // One flag covers both textures, so they are always dropped and made together.
    if (detail_maps_stale_.exchange(false)) {
        detail_material_map_ = detail_material_index_map_ = nullptr;
        // Both arrays must have their full size, or neither texture is made.
        const bool whole = detail_material_map_data_.size() == size_t{kDetailSide} * kDetailSide * 4 &&
                           detail_material_index_data_.size() == size_t{kDetailIndexSide} * kDetailIndexSide;
        if (isDetailMaterialMapEnabled() && whole) {
            ref_ptr<Texture2> weights =
                mapTexture(Texture::FORMAT_RGBA8_DEFAULT, kDetailSide, kDetailSide, 4, detail_material_map_data_.data(),
                           detail_material_map_data_.size(), "terrain detail material map");
            ref_ptr<Texture2> indices = mapTexture(
                Texture::FORMAT_L16, kDetailIndexSide, kDetailIndexSide, 2, detail_material_index_data_.data(),
                detail_material_index_data_.size() * 2, "terrain detail material index map");
            if (weights) detail_material_map_ = new ManagedTexture2(ref_ptr<Texture>(weights.get()));
            if (indices) detail_material_index_map_ = new ManagedTexture2(ref_ptr<Texture>(indices.get()));
        }
    }
    return detail_material_map_.get();
}

ManagedTexture2* ChunkedTerrain::getDetailMaterialIndexMap() const {
    // Called for its side effect: it renews both maps when they are stale.
    getDetailMaterialMap();
    return detail_material_index_map_.get();
}

bool ChunkedTerrain::loadBaseTexture(const std::string& path) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    ref_ptr<Texture> texture = resources ? resources->loadTexture(path, TextureLoadDesc()) : ref_ptr<Texture>();
    if (!texture) {
        LOG_ERROR(Log::LOADING, "the terrain's base texture \"" + path + "\" did not load; the base map stays");
        return false;
    }
    base_map_ = new ManagedTexture2(texture);
    return true;
}

// ---------------------------------------------------------------------------
// Colours

void ChunkedTerrain::setColorBlend(const Point3D colours[3], float lowSlope, float highSlope) {
    for (int k = 0; k < 3; ++k) blend_colours_[k] = colours[k];
    blend_slopes_[0] = lowSlope;
    blend_slopes_[1] = highSlope;
}

bool ChunkedTerrain::getColor(float x, float z, Point3D& colour) const {
    Point3D n;
    if (!getNormal(x, z, n)) return false;
    // FLT_MAX in x marks a colour that was not set; taking it as a number would overflow the
    // blend.
    const auto unsetBlack = [](const Point3D& c) { return c.x == FLT_MAX ? Point3D(0.0f, 0.0f, 0.0f) : c; };
    const auto factor = [&](float threshold) {
        // The factor rises from 0 at the threshold to 1 at 0.1 above it: with 0.7, an n.y of 0.75
        // gives 0.5. An unset threshold switches its blend off.
        return threshold == FLT_MAX ? 0.0f : clamp01((n.y - threshold) * 10.0f);
    };
    const Point3D c0 = unsetBlack(blend_colours_[0]), c1 = unsetBlack(blend_colours_[1]),
                  c2 = unsetBlack(blend_colours_[2]);
    const float t = factor(blend_slopes_[0]), f = factor(blend_slopes_[1]);
    // The first slope moves from colour 0 to colour 1, and the second moves that result on to
    // colour 2, which therefore covers the others on the flattest ground.
    const Point3D first = c0 + (c1 - c0) * t;
    colour = first + (c2 - first) * f;
    return true;
}

bool ChunkedTerrain::getColorShaded(const Point3D& base, float x, float z, Point3D& colour) {
    float h = 0.0f;
    Point3D n(0.0f, 1.0f, 0.0f);
    if (!getHeight(x, z, h, n)) return false;
    Environment* environment = Environment::Instance();
    const Point3D sun = environment != nullptr ? environment->GetSunLightDirectionStatic() : Point3D(0.0f, -1.0f, 0.0f);
    const Point3D light = -sun;
    // The march starts half a unit above the ground, so that the surface at the position does not
    // shade itself.
    const float shadow = getShadow(Point3D(x, h + 0.5f, z), light, false);
    const float diffuse = std::max(0.0f, n.dot(light));
    // The dot product with the light mirrored in x and z, a weak fill from the opposite side. It
    // enters at 0.5 * 1.2 = 0.6 and is not reduced by the shadow.
    const float back = std::max(0.0f, n.y * light.y - n.x * light.x - n.z * light.z);
    const float k = diffuse * shadow + back * 0.5f * 1.2f;
    const Point3D direct = environment != nullptr ? environment->GetDiffuseColor() : Point3D(1.0f, 1.0f, 1.0f);
    const Point3D ambient = environment != nullptr ? environment->GetAmbientColor() : Point3D(0.0f, 0.0f, 0.0f);
    // The result is not clamped: with k and the direct colour at 1 and no ambient light, the base
    // colour comes out 1.2 times as bright.
    for (int a = 0; a < 3; ++a) colour[a] = base[a] * (k * direct[a] + ambient[a] * 1.2f) * 1.2f;
    return true;
}

bool ChunkedTerrain::getColorShaded(float x, float z, Point3D& colour) {
    Point3D base;
    if (!getColor(x, z, base)) return false;
    return getColorShaded(base, x, z, colour);
}

// ---------------------------------------------------------------------------
// Detail material maps

namespace {

constexpr uint32_t kDetailPart = 1u << 24;
constexpr uint32_t kDetailIndexPart = 1u << 20;

bool readPrefix(const std::string& path, uint32_t size, uint8_t* out) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (io == nullptr ||
        io->readEntireFileBlocking(path, bytes, std::max<uint64_t>(size, IOEngine::kDefaultReadLimit)) != IOSTATUS_OK ||
        bytes.size() < size)
        return false;
    std::memcpy(out, bytes.data(), size);
    return true;
}

}  // namespace

void ChunkedTerrain::enableDetailMaterialMap(bool enabled) {
    // The base class comes first, because createDetailMaterialMap does nothing while the switch is
    // still off. Switching off keeps the bytes and only drops the textures when they are next
    // asked for.
    AbstractTerrain::enableDetailMaterialMap(enabled);
    detail_maps_stale_.store(true);
    if (enabled) createDetailMaterialMap();
}

void ChunkedTerrain::createDetailMaterialMap() {
    if (!isDetailMaterialMapEnabled()) return;
    detail_maps_stale_.store(true);
    // Only empty arrays are filled, so loading and saving can call this each time without losing
    // what is there.
    if (detail_material_map_data_.empty()) detail_material_map_data_.assign(size_t{kDetailSide} * kDetailSide * 4, 0);
    if (detail_material_index_data_.empty()) {
        detail_material_index_data_.assign(size_t{kDetailIndexSide} * kDetailIndexSide, 0);
    }
}

// Turns "maps/ground.raw" into "maps\ground_indices.raw". Loading and saving both take the name
// from here, which keeps the two files paired.
std::string ChunkedTerrain::detailIndexName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos) base = base.substr(0, dot);
    return folder + "\\" + base + "_indices.raw";
}

bool ChunkedTerrain::loadDetailMaterialMap(const std::string& path) {
    if (!isDetailMaterialMapEnabled() || path.empty()) return false;
    createDetailMaterialMap();
    uint32_t size = 0;
    const std::string found = findMapFile(path, size);
    if (found.empty()) return false;
    // A file may hold fewer parts than the array. Its bytes then replace the start of the array,
    // and the rest keeps what it had.
    if (size % kDetailPart != 0 || size > detail_material_map_data_.size()) {
        LOG_ERROR(Log::LOADING, "the detail material map " + path + " is refused: " + std::to_string(size) +
                                    " bytes are no whole 16 MiB parts of at most 64 MiB");
        return false;
    }
    detail_maps_stale_.store(true);
    if (!readPrefix(found, size, detail_material_map_data_.data())) return false;
    uint32_t indexSize = 0;
    const std::string indices = findMapFile(detailIndexName(path), indexSize);
    // The index file is optional: when it is missing or refused, the weights just loaded still
    // count as success and the old indices stay.
    if (indices.empty()) return true;
    if (indexSize % kDetailIndexPart != 0 || indexSize > detail_material_index_data_.size() * 2) {
        LOG_ERROR(Log::LOADING, "the detail index map " + indices + " is refused: " + std::to_string(indexSize) +
                                    " bytes are no whole 1 MiB parts of at most 2 MiB");
        return true;
    }
    readPrefix(indices, indexSize, reinterpret_cast<uint8_t*>(detail_material_index_data_.data()));
    return true;
}

bool ChunkedTerrain::saveDetailMaterialMap(const std::string& path) {
    if (!isDetailMaterialMapEnabled()) return false;
    createDetailMaterialMap();
    // Both results are stored before they are combined, so the index file is written even when the
    // first write fails.
    const bool weights = writeMapFile(detail_material_map_data_.data(), kDetailSide, kDetailSide, 4, path);
    const bool indices = writeMapFile(reinterpret_cast<const uint8_t*>(detail_material_index_data_.data()),
                                      kDetailIndexSide, kDetailIndexSide, 2, detailIndexName(path));
    return weights && indices;
}
