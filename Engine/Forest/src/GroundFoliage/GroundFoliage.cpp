/*
 * Keeps ground plants in a square grid of cells, each with its own vertex buffer of quads. Plants
 * come from generateFoliage, whose instances bakeCell packs into vertices, or from a file whose
 * cells stream in near the camera. Cell states tie the frame together: FrameMove marks streamed
 * cells unseen, UpdateFromCamera claims back those in reach and fills visible_cells_, and Render
 * draws from that list. Lighting and occlusion work on the packed vertices, so they run after
 * baking or loading and need no instances.
 */
#include "Forest/GroundFoliage/GroundFoliage.h"

#include "win32/win32_render_rand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/AbstractHeightField.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/environment/Environment.h"
#include "Forest/GroundFoliage/FoliageCellStreamer.h"

namespace {

constexpr float kQuantMax = 32767.0f;
constexpr float kByteMax = 255.0f;
// Half widths reach at most 127, so the corners stay between 0 and 254 around this centre.
constexpr int kCornerCentre = 127;
constexpr float kLightLevels = 31.0f;
constexpr int kPositionFormat = VertexElement::FORMAT_SHORT4N;
constexpr int kTexCoordFormat = VertexElement::FORMAT_UBYTE4N;
// The fewest vertices of a cell worth a draw: one whole plant.
constexpr int32_t kMinDrawnVertices = 4;

// Copies the bytes, so p needs no 2-byte alignment.
void store16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

// NaN fails every comparison, so a position with a NaN coordinate counts as out of range.
bool FoliageInstance::isInQuantisedRange(const Point3D& p) {
    return std::fabs(p.x) <= MAX_POSITION_XZ && std::fabs(p.z) <= MAX_POSITION_XZ && std::fabs(p.y) <= MAX_POSITION_Y;
}

// Packs the plant into four vertices that share position and light and differ only in corner and
// texture bytes. The position must pass isInQuantisedRange, or the casts to int16_t do not hold
// it, and type_ must be an index into types.
void FoliageInstance::FillVertexBufferObject(uint8_t* vertices, int first,
                                             const std::vector<FoliageType>& types) const {
    const FoliageType& type = types[static_cast<size_t>(type_)];
    // With a limit of 2048, x = 1024 gives 16383.5 and is stored as 16383; one step is about 0.06
    // units.
    const int16_t x = static_cast<int16_t>(position_.x / MAX_POSITION_XZ * kQuantMax);
    const int16_t y = static_cast<int16_t>(position_.y / MAX_POSITION_Y * kQuantMax);
    const int16_t z = static_cast<int16_t>(position_.z / MAX_POSITION_XZ * kQuantMax);
    const uint16_t light = bakeLighting(colour_.x, colour_.y, colour_.z);
    const float w = std::min(type.width * scale_, MAX_BILLBOARD_SIZE);
    const float hgt = std::min(type.height * scale_, MAX_BILLBOARD_SIZE);
    // This is half the width, as it is applied to both sides of the centre. A plant half as wide
    // as MAX_BILLBOARD_SIZE gives 63, so its corners lie at 64 and 190.
    const int h = static_cast<int>(w / MAX_BILLBOARD_SIZE * kByteMax * 0.5f);
    const int t = static_cast<int>(hgt / MAX_BILLBOARD_SIZE * kByteMax);
    const int u0 = static_cast<int>(type.u * kByteMax);
    // The right edge may pass 255 and wraps when stored: u = 0.5 and u_size = 0.75 give 127 + 191
    // = 318, which is written as 62.
    const int u1 = u0 + static_cast<int>(type.u_size * kByteMax);
    const int vTop = static_cast<int>(type.v * kByteMax);
    const int vBottom = vTop + static_cast<int>(type.v_size * kByteMax);
    const int left = flipped_ ? u0 : u1, right = flipped_ ? u1 : u0;
    // bottom-left, bottom-right, top-right, top-left
    const int cornerX[4] = {kCornerCentre - h, kCornerCentre + h, kCornerCentre + h, kCornerCentre - h};
    const int cornerY[4] = {0, 0, t, t};
    const int us[4] = {left, right, right, left};
    const int vs[4] = {vBottom, vBottom, vTop, vTop};
    for (int k = 0; k < kVerticesPerPlant; ++k) {
        uint8_t* v = vertices + static_cast<size_t>(first + k) * kVertexBytes;
        store16(v, x);
        store16(v + 2, y);
        store16(v + 4, z);
        std::memcpy(v + 6, &light, 2);
        v[8] = static_cast<uint8_t>(cornerX[k]);
        v[9] = static_cast<uint8_t>(cornerY[k]);
        v[10] = static_cast<uint8_t>(us[k]);
        v[11] = static_cast<uint8_t>(vs[k]);  // bytes wrap
    }
}

// Packs three levels of 0 to 31 into 15 bits, red highest, and leaves the top bit clear. Inputs
// are clamped to 0 to 1 and rounded down: (1, 0.5, 0) becomes 31 * 1024 + 15 * 32 + 0 = 32224.
uint16_t FoliageInstance::bakeLighting(float r, float g, float b) {
    const auto level = [](float c) { return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * kLightLevels); };
    return static_cast<uint16_t>(level(r) * 1024u + level(g) * 32u + level(b));
}

// Reverses bakeLighting up to its rounding: 32224 gives back 1, 15 / 31 = 0.484 and 0.
void FoliageInstance::unbakeLighting(uint16_t packed, float& r, float& g, float& b) {
    r = static_cast<float>(packed >> 10) / kLightLevels;
    g = static_cast<float>((packed >> 5) & 31) / kLightLevels;
    b = static_cast<float>(packed & 31) / kLightLevels;
}

GroundFoliage::GroundFoliage() : AbstractEntity(kTypeName, kRenderStage), effect_(gfx::GetEffect("FoliageEffect")) {}

// Streamers use the cells and the file handle, so they finish first, then the file closes and the
// cells go.
GroundFoliage::~GroundFoliage() {
    finishStreaming();
    closeFile();
    freeCells();
    foliage_texture_ = nullptr;
}

void GroundFoliage::finishStreaming() {
    if (MemoryManager* memory = MemoryManageable::memory_manager_.load(std::memory_order_acquire))
        memory->finishAllOneShots();
}

// Setting file_ to null makes a second call harmless and stops further streaming, since the
// streaming methods test it.
void GroundFoliage::closeFile() {
    if (file_ != nullptr && IOEngine::getInstance() != nullptr) IOEngine::getInstance()->closeFile(file_);
    file_ = nullptr;
}

// streamed_cells_ points into cells_ and visible_cells_ indexes it, so the three are emptied
// together. The grid dimensions keep their values.
void GroundFoliage::freeCells() {
    cells_.clear();
    cells_.shrink_to_fit();
    visible_cells_.clear();
    streamed_cells_.clear();
}

// Makes an empty grid and drops the old one, even when the new size is refused. A world smaller
// than its cell count is refused because the integer cell size would be zero.
bool GroundFoliage::buildStructur(int32_t cellsPerSide, int32_t worldSize) {
    freeCells();
    if (cellsPerSide <= 0 || cellsPerSide > kMaxCellsPerSide || worldSize < cellsPerSide) {
        LOG_ERROR(Log::LOADING, "ground foliage: a grid of " + std::to_string(cellsPerSide) + " cells over " +
                                    std::to_string(worldSize) + " units is refused");
        cells_per_side_ = world_size_ = cell_size_ = 0;
        return false;
    }
    cells_per_side_ = cellsPerSide;
    cell_size_ = worldSize / cellsPerSide;
    // The world size is rounded down to whole cells: 1000 units over 16 cells give cells of 62 and
    // a world of 992.
    world_size_ = cell_size_ * cellsPerSide;
    cells_.resize(static_cast<size_t>(cellsPerSide) * static_cast<size_t>(cellsPerSide));
    return true;
}

// The world is centred on the origin. With 1024 units and 16 cells, x = 100 gives 612 / 1024 * 16
// = 9.56 and so cell 9, while x = 600 gives 17 and is clamped to 15. The grid must not be empty,
// because world_size_ is a divisor.
void GroundFoliage::getCellCoordFromPos(const Point3D& p, int32_t& cx, int32_t& cz) const {
    const auto coord = [this](float v) {
        const float c = std::floor((v + static_cast<float>(world_size_) * 0.5f) / static_cast<float>(world_size_) *
                                   static_cast<float>(cells_per_side_));
        // NaN and far positions clamp like any other outside position.
        if (!(c >= 0.0f)) return 0;
        return static_cast<int32_t>(std::min(c, static_cast<float>(cells_per_side_ - 1)));
    };
    cx = coord(p.x);
    cz = coord(p.z);
}

// Cells lie row by row along x: in a grid of 16 per side, cell (3, 2) has index 2 * 16 + 3 = 35.
FoliageCell* GroundFoliage::getCell(int32_t cx, int32_t cz) {
    if (cx < 0 || cz < 0 || cx >= cells_per_side_ || cz >= cells_per_side_) return nullptr;
    return &cells_[static_cast<size_t>(cz) * static_cast<size_t>(cells_per_side_) + static_cast<size_t>(cx)];
}

// Positions outside the world yield the nearest border cell; null comes back only for an empty
// grid.
FoliageCell* GroundFoliage::getCellFromPos(const Point3D& position) {
    if (cells_.empty()) return nullptr;
    int32_t cx, cz;
    getCellCoordFromPos(position, cx, cz);
    return getCell(cx, cz);
}

// Scatters plants of one type over the area as instances in their cells. Nothing becomes drawable
// until buildBuffer or buildIndividualCell bakes them. The result is true even if every attempt
// was rejected by the terrain limits.
bool GroundFoliage::generateFoliage(int32_t type, const AABB& area, float density, float maxScale, float minScale,
                                    float maxSlope, float minSlope, float maxHeight, float minHeight,
                                    const Point4D& colour) {
    if (type < 0 || static_cast<size_t>(type) >= types_.size() || cells_.empty()) return false;
    const Point3D& lo = area.GetMin();
    const Point3D& hi = area.GetMax();
    // The vertices hold x and z within +-2048 and y within +-512; a plant
    // outside would wrap to the far side of the level.
    if (!FoliageInstance::isInQuantisedRange(Point3D(lo.x, 0.0f, lo.z)) ||
        !FoliageInstance::isInQuantisedRange(Point3D(hi.x, 0.0f, hi.z)) || !(hi.x >= lo.x) || !(hi.z >= lo.z)) {
        LOG_ERROR(Log::LOADING, "ground foliage: the placement area leaves the +-" +
                                    std::to_string(static_cast<int>(FoliageInstance::MAX_POSITION_XZ)) +
                                    " units the plant vertices can hold");
        return false;
    }
    // Density is attempts per square unit, so 100 by 50 units at 0.25 make 1250. The cap keeps the
    // conversion to int in range, and a NaN product gives no attempts.
    const double attempts = static_cast<double>(hi.x - lo.x) * static_cast<double>(hi.z - lo.z) * density;
    const int n = attempts > 0.0 ? static_cast<int>(std::min(attempts, 1e9)) : 0;
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    AbstractHeightField* field = terrain ? terrain->getHeightField() : nullptr;
    int outOfRange = 0;
    for (int k = 0; k < n; ++k) {
        const float x = lo.x + static_cast<float>(crt_render_rand()) / 32767.0f * (hi.x - lo.x);
        const float z = lo.z + static_cast<float>(crt_render_rand()) / 32767.0f * (hi.z - lo.z);
        // Without a terrain the plants stand at the bottom of the area, and the slope and height
        // limits do not apply.
        float y = lo.y;
        if (terrain != nullptr) {
            Point3D normal(0.0f, 1.0f, 0.0f);
            float h = 0.0f;
            if (field != nullptr) field->getHeight(x, z, h);
            terrain->getNormal(x, z, normal);
            y = h;
            // Zero is level ground, and a unit normal tilted by 60 degrees gives 0.5.
            const float slope = 1.0f - normal.y;
            if (slope < minSlope || slope > maxSlope || y < minHeight || y > maxHeight) continue;
        }
        // Scale and flip are drawn only for attempts that passed the terrain test, so changing the
        // limits also changes the random values of later plants.
        const float scale = static_cast<float>(crt_render_rand()) / 32767.0f * (maxScale - minScale) + minScale;
        const bool flipped = crt_render_rand() % 2 == 0;
        const Point3D position(x, y, z);
        if (!FoliageInstance::isInQuantisedRange(position)) {
            ++outOfRange;
            continue;
        }
        // The cell pointer cannot be null here: the grid was found non-empty above and the
        // coordinates are clamped.
        getCellFromPos(position)->instances_.emplace_back(type, position, colour, scale, flipped);
    }
    if (outOfRange > 0) {
        LOG_WARNING(Log::LOADING, "ground foliage: " + std::to_string(outOfRange) +
                                      " plants above or below the +-512 units the vertices can hold were dropped");
    }
    return true;
}

// The elements and the layout are handed on by address, hence the statics. Four shorts and four
// bytes match the 12-byte vertex that FillVertexBufferObject writes.
const VertexDescription& GroundFoliage::vertexDescription() {
    static const VertexElement position("Position", 0, VertexElement::COMPONENT_POSITION, kPositionFormat, 0);
    static const VertexElement texCoord("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, kTexCoordFormat, 0);
    static const VertexDescription layout = [] {
        VertexDescription d;
        d.addElement(&position);
        d.addElement(&texCoord);
        return d;
    }();
    return layout;
}

// Makes an unlocked buffer of four vertices per plant for baking, loading and streaming. Callers
// must handle null, which comes back for a count outside 1 to kMaxPlantsPerCell, without a
// renderer, or when the allocation fails.
ref_ptr<VertexBuffer> GroundFoliage::createFoliageVertexbuffer(int32_t plants) {
    if (plants <= 0 || plants > kMaxPlantsPerCell) return nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer == nullptr) return nullptr;
    ref_ptr<VertexBuffer> buffer(renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, kTypeName, false, 2));
    if (!buffer) return nullptr;
    buffer->setVertexDescription(&vertexDescription());
    buffer->SetPrimitive(VertexBuffer::PRIMITIVE_QUADS);
    if (!buffer->Allocate(static_cast<unsigned>(plants * FoliageInstance::kVerticesPerPlant))) return nullptr;
    return buffer;
}

// Turns the cell's instances into a filled, uploaded buffer. The cell gets the new buffer only
// after the upload, and READY is set last. The instances are kept; clearing them is up to the
// caller.
bool GroundFoliage::bakeCell(FoliageCell& cell) {
    const int32_t n = static_cast<int32_t>(cell.instances_.size());
    ref_ptr<VertexBuffer> buffer = createFoliageVertexbuffer(n);
    if (!buffer) {
        cell.plant_count_ = 0;
        return false;
    }
    auto* vertices = static_cast<uint8_t*>(buffer->LockVertices("GroundFoliage bake"));
    for (int32_t i = 0; i < n; ++i) {
        const FoliageInstance& plant = cell.instances_[static_cast<size_t>(i)];
        plant.FillVertexBufferObject(vertices, i * FoliageInstance::kVerticesPerPlant, types_);
        // The bounds take in the plants' base positions, not the extent of their quads.
        cell.bounds_.ExpandBy(plant.getPosition());
    }
    buffer->UnlockVertices();
    buffer->Upload(false);
    cell.bounds_valid_ = true;
    cell.vertex_buffer_ = buffer;
    cell.plant_count_ = n;
    cell.state_ = FoliageCell::READY;
    return true;
}

// Cells without instances are passed over, so buffers they already have from a file or an earlier
// bake stay in place.
void GroundFoliage::buildBuffer(bool clearInstances) {
    for (FoliageCell& cell : cells_) {
        if (!cell.instances_.empty()) bakeCell(cell);
        if (clearInstances) cell.instances_.clear();
    }
}

// Unlike buildBuffer, an empty instance list here removes the cell's plants.
void GroundFoliage::buildIndividualCell(FoliageCell* cell) {
    if (cell == nullptr) return;
    if (cell->instances_.empty()) {
        cell->vertex_buffer_ = nullptr;
        cell->plant_count_ = 0;
        return;
    }
    bakeCell(*cell);
}

void GroundFoliage::clearBuildContainer() {
    for (FoliageCell& cell : cells_) cell.instances_.clear();
}

// Counts from the buffers themselves, so a streamed cell adds nothing while it is unloaded,
// although its plant_count_ is set.
int GroundFoliage::getNumUsedVBBytes() const {
    int bytes = 0;
    for (const FoliageCell& cell : cells_) {
        if (cell.vertex_buffer_) bytes += cell.vertex_buffer_->GetNumVertices() * FoliageInstance::kVertexBytes;
    }
    return bytes;
}

int GroundFoliage::getNumPlants() const {
    int plants = 0;
    for (const FoliageCell& cell : cells_) {
        if (cell.vertex_buffer_) plants += cell.vertex_buffer_->GetNumVertices() / FoliageInstance::kVerticesPerPlant;
    }
    return plants;
}

// Ages streamed cells by one step per call. A READY cell becomes READY_UNSEEN, and
// UpdateFromCamera sets it back if it is in reach; a cell still unseen at the next call loses its
// buffer and must stream in again. LOADING cells stay untouched, and baked cells are not put on
// this list.
void GroundFoliage::FrameMove(const FrameContext&) {
    for (auto it = streamed_cells_.begin(); it != streamed_cells_.end();) {
        FoliageCell* cell = *it;
        if (cell->state_ == FoliageCell::READY_UNSEEN) {
            cell->vertex_buffer_ = nullptr;
            cell->state_ = FoliageCell::NOT_LOADED;
            it = streamed_cells_.erase(it);
            continue;
        }
        if (cell->state_ == FoliageCell::READY) cell->state_ = FoliageCell::READY_UNSEEN;
        ++it;
    }
}

// Rebuilds visible_cells_ for this camera, starts loading missing cells and keeps loaded ones
// alive. It belongs between FrameMove and Render, because collectDraws skips cells left in
// READY_UNSEEN. Effect types other than 0 and 1 return early and leave the previous list as it
// was.
void GroundFoliage::UpdateFromCamera(const AbstractCamera* camera) {
    if (cells_.empty() || camera == nullptr) return;
    if (Effect::getEffectType() != 0 && Effect::getEffectType() != 1) return;
    visible_cells_.clear();
    const matrix_t& m = camera->GetCameraMatrix();
    Point3D forward = -m.getForward();
    forward.normalize();
    const Point3D side = m.getSideways(), up = m.getUpward();
    const Point3D position = camera->getPosition();
    const float far = fade_start_ + fade_range_ - static_cast<float>(cell_size_ / 2);
    // The box around the view frustum gives a small range of cells to visit instead of the whole
    // grid.
    const AABB box = AbstractCamera::CalculateFrustumAABB(position, forward, side, up, camera->getFOV(),
                                                          camera->getAspectRatio(), 0.0f, far);
    int32_t x0, z0, x1, z1;
    getCellCoordFromPos(box.GetMin(), x0, z0);
    getCellCoordFromPos(box.GetMax(), x1, z1);
    MemoryManager* memory = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
    for (int32_t cz = z0; cz <= z1; ++cz) {
        for (int32_t cx = x0; cx <= x1; ++cx) {
            // The coordinates were clamped to the grid, so getCell does not return null here.
            FoliageCell& cell = *getCell(cx, cz);
            if (cell.plant_count_ < 1) continue;
            if (cell.state_ == FoliageCell::NOT_LOADED) {
                const uint64_t need =
                    static_cast<uint64_t>(cell.plant_count_) * FoliageInstance::kPlantBytes + kStreamingReserve;
                // A cell is requested only while free memory exceeds its vertex bytes plus the
                // reserve; otherwise it stays NOT_LOADED and is tried again at the next update.
                if (file_ != nullptr && memory != nullptr && memory->getFreeMemory() > need) {
                    streamed_cells_.push_back(&cell);
                    streamInCellNonBlocking(&cell);
                }
                continue;
            }
            if (cell.state_ == FoliageCell::LOADING) continue;
            // This comes before the frustum test, so a cell inside the box but out of view keeps
            // its buffer and need not be read again when the camera turns.
            if (cell.state_ == FoliageCell::READY_UNSEEN) cell.state_ = FoliageCell::READY;
            if (camera->AABBInFrustum(cell.bounds_) == AbstractCamera::CULL_OUTSIDE) continue;
            const float distance = std::sqrt(cell.bounds_.GetCenter().dist2(position));
            // Full up to fade_start_ and then falling linearly: with a start of 50 and a range of
            // 20, a distance of 60 gives 0.5, and 70 or more gives 0 and hides the cell.
            cell.fade_ = std::clamp(1.0f - (distance - fade_start_) / fade_range_, 0.0f, 1.0f);
            if (cell.fade_ > 0.0f) visible_cells_.push_back(cz * cells_per_side_ + cx);
        }
    }
}

// Pairs each drawable cell's index with the number of vertices to draw. State and buffer are
// checked again, because either can have changed since visible_cells_ was filled.
std::vector<std::pair<int32_t, int32_t>> GroundFoliage::collectDraws() const {
    std::vector<std::pair<int32_t, int32_t>> draws;
    for (int32_t index : visible_cells_) {
        const FoliageCell& cell = cells_[static_cast<size_t>(index)];
        if (cell.state_ != FoliageCell::READY || !cell.vertex_buffer_) continue;
        // Fading thins the plants by drawing only the front part of the buffer: 400 vertices at a
        // fade of 0.5 draw the first 200.
        const int32_t n =
            static_cast<int32_t>(std::floor(static_cast<float>(cell.vertex_buffer_->GetNumVertices()) * cell.fade_));
        if (n < kMinDrawnVertices) continue;
        draws.emplace_back(index, n);
    }
    return draws;
}

void GroundFoliage::Render() {
    if (cells_.empty() || visible_cells_.empty() || effect_ == nullptr) return;
    effect_->addDrawCommand(nullptr, effect_params_);
    for (const auto& [index, n] : collectDraws()) {
        FoliageCell& cell = cells_[static_cast<size_t>(index)];
        effect_params_.Set(EffectParams::FLOAT_PARAM_0, static_cast<float>(n));
        effect_params_.Set(EffectParams::FLOAT_PARAM_1, static_cast<float>(cell.vertex_buffer_->GetNumVertices()));
        // The foliage technique reads the atlas and the counts it renders and fades over.
        effect_params_.Set(EffectParams::VOID_PARAM_1, static_cast<void*>(foliage_texture_.get()));
        effect_params_.Set(EffectParams::FLOAT_PARAM_2, static_cast<float>(n));
        effect_params_.Set(EffectParams::FLOAT_PARAM_3, static_cast<float>(n));
        effect_->addDrawCommandLegacyVBParams(cell.vertex_buffer_.get(), 0, n, effect_params_);
    }
}

// Loads the cell before returning. On failure the streamer's destructor puts the cell back to
// NOT_LOADED, so callers check vertex_buffer_ afterwards.
void GroundFoliage::streamInCellBlocking(FoliageCell* cell) {
    if (cell == nullptr || cell->vertex_buffer_ || cell->plant_count_ < 1 || file_ == nullptr) return;
    ref_ptr<FoliageCellStreamer> streamer(new FoliageCellStreamer(cell, file_, file_version_));
    streamer->executeAllNow();
}

// The streamer's constructor already sets the cell to LOADING and creates its buffer here; only
// the reading is left to the memory manager.
void GroundFoliage::streamInCellNonBlocking(FoliageCell* cell) {
    MemoryManager* memory = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
    if (cell == nullptr || file_ == nullptr || memory == nullptr) return;
    memory->addOneShotLoader(new FoliageCellStreamer(cell, file_, file_version_));
}

void GroundFoliage::streamInAllCells() {
    if (file_ == nullptr) return;
    for (FoliageCell& cell : cells_) {
        if (cell.vertex_buffer_ || cell.plant_count_ < 1) continue;
        streamInCellBlocking(&cell);
        // Cells that loaded join the list, so FrameMove can release them again like those
        // requested by the camera.
        if (cell.vertex_buffer_) streamed_cells_.push_back(&cell);
    }
}

namespace {

int16_t load16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Reverses the position packing of FillVertexBufferObject. The cast there cut off the fraction, so
// a plant placed at x = 1024 comes back as about 1023.97.
Point3D decodePlantPosition(const uint8_t* vertex) {
    return Point3D(static_cast<float>(load16(vertex)) / kQuantMax * FoliageInstance::MAX_POSITION_XZ,
                   static_cast<float>(load16(vertex + 2)) / kQuantMax * FoliageInstance::MAX_POSITION_Y,
                   static_cast<float>(load16(vertex + 4)) / kQuantMax * FoliageInstance::MAX_POSITION_XZ);
}

}  // namespace

// Computes one light value per plant from the terrain under it and overwrites the light bytes in
// its four vertices. Without a terrain, height field or normal map the vertices keep the light
// they have. Each cell changed is uploaded again.
void GroundFoliage::buildLightingOnBuffer() {
    AbstractTerrain* terrain = AbstractTerrain::current();
    AbstractHeightField* field = terrain != nullptr ? terrain->getHeightField() : nullptr;
    uint8_t* map = nullptr;
    int width = 0, height = 0;
    if (field == nullptr || !terrain->getNormalMapBytes(map, width, height)) return;
    Environment* environment = Environment::Instance();
    const Point3D sun = environment != nullptr ? environment->GetSunLightDirectionStatic() : Point3D(0.0f, -1.0f, 0.0f);
    for (FoliageCell& cell : cells_) {
        if (!cell.vertex_buffer_ || cell.plant_count_ <= 0) continue;
        auto* vertices = static_cast<uint8_t*>(cell.vertex_buffer_->LockVertices("GroundFoliage lighting"));
        if (vertices == nullptr) continue;
        for (int32_t plant = 0; plant < cell.plant_count_; ++plant) {
            uint8_t* first = vertices + static_cast<size_t>(plant) * FoliageInstance::kPlantBytes;
            const Point3D p = decodePlantPosition(first);
            int i = 0, j = 0;
            field->worldToMap(p.x + 0.5f, p.z + 0.5f, i, j);
            float a = 1.0f, g = 1.0f;
            // Plants beyond the map keep the full values of 1 set above.
            if (i >= 0 && j >= 0 && i < width && j < height) {
                const uint8_t* texel =
                    map + (static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)) * 4;
                a = static_cast<float>(texel[3]) / 255.0f;
                g = static_cast<float>(texel[1]) / 255.0f;
            }
            Point3D n(0.0f, 1.0f, 0.0f);
            terrain->getNormal(p.x, p.z, n);
            // Half of the direct light stays even on ground turned away from the sun. Level ground
            // under a sun pointing straight down gives (1 + 1) * a * 0.5 = a.
            const float direct = (std::max(-n.dot(sun), 0.0f) + 1.0f) * a * 0.5f;
            const float back = std::max(sun.x * n.x - sun.y * n.y + sun.z * n.z, 0.0f);
            const uint16_t light = FoliageInstance::bakeLighting(direct, g, back);
            // The four vertices must agree, because bakeCell gave the plant a single light value
            // too; bytes 6 and 7 hold it.
            for (int k = 0; k < FoliageInstance::kVerticesPerPlant; ++k) {
                std::memcpy(first + k * FoliageInstance::kVertexBytes + 6, &light, 2);
            }
        }
        cell.vertex_buffer_->UnlockVertices();
        cell.vertex_buffer_->Upload(false);
    }
}

// Darkens byte 1 of the normal map texels around each plant, more for taller and wider ones.
// buildLightingOnBuffer reads the same byte as its second light value. Each plant multiplies what
// is already there, so plants close together add to each other's shade.
void GroundFoliage::burnOcclusionToTerrain(float strength, float minimumHeight) {
    AbstractTerrain* terrain = AbstractTerrain::current();
    AbstractHeightField* field = terrain != nullptr ? terrain->getHeightField() : nullptr;
    uint8_t* map = nullptr;
    int width = 0, height = 0;
    if (field == nullptr || !terrain->getNormalMapBytes(map, width, height)) return;
    for (FoliageCell& cell : cells_) {
        if (!cell.vertex_buffer_ || cell.plant_count_ <= 0) continue;
        const auto* vertices = static_cast<const uint8_t*>(cell.vertex_buffer_->getCpuVertices());
        if (vertices == nullptr) continue;
        for (int32_t plant = 0; plant < cell.plant_count_; ++plant) {
            const uint8_t* first = vertices + static_cast<size_t>(plant) * FoliageInstance::kPlantBytes;
            // The top corner's height byte and the right corner's spread.
            const float h = static_cast<float>(first[2 * FoliageInstance::kVertexBytes + 9]) / 255.0f;
            const float wn =
                (static_cast<float>(first[1 * FoliageInstance::kVertexBytes + 8]) - 127.0f) * 2.0f / 255.0f;
            if (minimumHeight > 10.0f * h) continue;
            const Point3D p = decodePlantPosition(first);
            float u = 0.0f, v = 0.0f;
            field->worldToMapF(p.x, p.z, u, v);
            // floor, unlike a plain cast, takes -0.25 to -1, which keeps fu and fv between 0 and 1
            // left of the map as well.
            const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
            const float fu = u - static_cast<float>(i), fv = v - static_cast<float>(j);
            const float w = std::min(std::sqrt(std::max(0.0f, h * wn)) * 10.0f * strength, 1.0f);
            // The shade is shared among the four nearest texels: u = 10.25 and v = 4.5 give
            // weights of 0.375, 0.125, 0.375 and 0.125, which sum to 1.
            const float weights[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
            const int ti[4] = {i, i + 1, i, i + 1}, tj[4] = {j, j, j + 1, j + 1};
            for (int k = 0; k < 4; ++k) {
                // Each texel is tested on its own, so a plant at the border still darkens those
                // inside the map.
                if (ti[k] < 0 || tj[k] < 0 || ti[k] >= width || tj[k] >= height) continue;
                uint8_t& occlusion =
                    map[(static_cast<size_t>(tj[k]) * static_cast<size_t>(width) + static_cast<size_t>(ti[k])) * 4 + 1];
                // A byte of 200 with w = 0.35 and a weight of 0.375 becomes 173.75 and is stored
                // as 173. w is capped at 1, so the factor does not go below zero.
                occlusion = static_cast<uint8_t>(static_cast<float>(occlusion) * (1.0f - w * weights[k]));
            }
        }
    }
}
