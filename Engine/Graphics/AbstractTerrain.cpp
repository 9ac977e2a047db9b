/*
 * Keeps the decals that lie on a terrain and answers which material or surface height they give at
 * a point. Decal files are parsed into objects and split by isAlignedDecal between two main
 * scenes, or into an extra pair of scenes when a file is added on top; point queries gather
 * candidates from these scenes and pick a winner. Dynamic decals live both in the main aligned
 * scene and in a list that times them. One that leaves goes to a retired list, and its vertex
 * buffer then waits behind a frame number before it is pooled for reuse. updateDynamicDecals
 * drives that whole chain, so retired decals and waiting buffers pile up until it is called.
 */
#include "Graphics/AbstractTerrain.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <windows.h>
#include "win32/win32_render_rand.h"

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Kernel/Thread.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Renderer/EffectParams.h"
#include "Renderer/IlluminationBound.h"
#include "Graphics/DecalObject.h"
#include "Graphics/DynamicDecalObject.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/SeaWaterLevel.h"

namespace {
// A level's decal objects with their baked strips.
constexpr uint64_t kMaxDecalFileBytes = uint64_t{256} << 20;

// Below this first word a decal file is the older raw layout.
constexpr int32_t kFirstFramedVersion = 1000;
// Starting value of the search in highestRaisedDecal, so a decal at or below this height never
// wins; it is also the height reported when no decal is found.
constexpr float kLowestDecalHeight = -1000.0f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kQuarterTurn = 1.57079632679489661923f;

}  // namespace

// Both main scenes exist from here to the destructor, and the other methods use them without a
// null test. The material id keeps its initial value when there is no physics engine or material
// manager yet.
AbstractTerrain::AbstractTerrain(const std::string& name) : AbstractEntity(name) {
    aligned_decal_scene_ = new DecalScene();
    unaligned_decal_scene_ = new DecalScene();
    PhysicEngine* physics = graphics_host::physics();
    if (physics != nullptr && physics->getPhysicMaterialManager() != nullptr) {
        terrain_physic_material_id_ =
            static_cast<int32_t>(physics->getPhysicMaterialManager()->getMaterialID("terrain"));
    }
}

// The order matters: clearMainDecalScenes needs both scenes and moves the live dynamic decals to
// the retired list, so that list is emptied after it and the scenes are deleted last.
AbstractTerrain::~AbstractTerrain() {
    clearAdditionalDecals();
    clearMainDecalScenes();
    if (current_terrain_ == this) current_terrain_ = nullptr;
    for (auto& [decal, frame] : retired_dynamic_decals_) delete decal;
    retired_dynamic_decals_.clear();
    delete aligned_decal_scene_;
    delete unaligned_decal_scene_;
    if (illumination_bound_scene_ != nullptr) illumination_bound_scene_->clear(true);
    delete illumination_bound_scene_;
}

// Decides which scene a decal belongs to, for loading and for lookup alike. A decal with
// alignment_ 1 but RENDER_TYPE_3 counts as unaligned, so the unaligned scenes hold more than the
// decals with alignment_ 0.
bool AbstractTerrain::isAlignedDecal(const DecalObject* decal) {
    const DecalDataDescription& d = decal->getDescription();
    return d.alignment_ == 1 && DecalObject::getDecalRenderTypeFromId(d.effect_id_) != DecalObject::RENDER_TYPE_3;
}

AbstractTerrain::DecalScene* AbstractTerrain::getDecalScene(DecalObject* decal) const {
    if (decal == nullptr) return nullptr;
    return isAlignedDecal(decal) ? aligned_decal_scene_ : unaligned_decal_scene_;
}

// ---------------------------------------------------------------------------
// Decal files

bool AbstractTerrain::readDecalFile(const std::string& path, std::vector<DecalObject*>& aligned,
                                    std::vector<DecalObject*>& unaligned) {
    // Both lists are only appended to, and they stay untouched on every path that returns false.
    // The decals are handed over as raw pointers, so the caller must put them in a scene that will
    // delete them.
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr) return false;
    std::string content;
    if (io->readEntireFileBlockingSearchPackage(path, content, kMaxDecalFileBytes) != IOSTATUS_OK || content.size() < 4)
        return false;
    // The raw layout takes the size as an int, which a larger value would turn negative.
    if (content.size() > 0x7fffffffu) {
        LOG_ERROR(Log::LOADING, "decal file " + path + " refused: it is too large");
        return false;
    }
    // The first word picks the parser: 999 or less, negatives included, is read as the raw layout,
    // 1000 or more as the framed one. Both parsers get the content from its first byte, this word
    // included.
    int32_t first = 0;
    std::memcpy(&first, content.data(), 4);
    std::vector<std::string> textureNames;
    std::vector<DecalObject*> decals;
    if (first < kFirstFramedVersion) {
        decals = DecalObject::createDecalsFromData(content.data(), static_cast<int>(content.size()), textureNames);
    } else {
        ByteReader reader(content.data(), static_cast<uint32_t>(content.size()), false);
        int version = 0;
        DecalObject::createDecalsFromReader(reader, textureNames, decals, version);
    }
    for (DecalObject* decal : decals) (isAlignedDecal(decal) ? aligned : unaligned).push_back(decal);
    return true;
}

// Gives the frame number stamped on a retired decal. Without a running render thread it is -1,
// which updateDynamicDecals takes as nothing to wait for.
int32_t AbstractTerrain::recordedRenderFrame() const {
    GraphicsEngine* graphics = GraphicsEngine::current();
    if (graphics == nullptr || !graphics->isRenderThreadRunning()) return -1;
    return graphics->getFrameRecorded();
}

// Counterpart of recordedRenderFrame. INT32_MAX lets every waiting buffer through if the render
// thread has stopped since the buffer was stamped.
int32_t AbstractTerrain::renderedRenderFrame() const {
    GraphicsEngine* graphics = GraphicsEngine::current();
    if (graphics == nullptr || !graphics->isRenderThreadRunning()) return INT32_MAX;
    return graphics->getFrameRendered();
}

// Only queues the decal with the current frame; taking it out of the scene and the live list is
// the caller's job. The object stays valid until the next updateDynamicDecals, a second entry for
// it would delete it twice.
void AbstractTerrain::retire(DynamicDecalObject* decal) {
    retired_dynamic_decals_.emplace_back(decal, recordedRenderFrame());
}

void AbstractTerrain::clearMainDecalScenes() {
    // The aligned scene would delete the live dynamic decals and leave the
    // live list pointing at them; they are taken out and retired instead.
    for (DynamicDecalObject* decal : dynamic_decals_) {
        aligned_decal_scene_->remove(decal);
        retire(decal);
    }
    dynamic_decals_.clear();
    // Only decals that are not on the retired list are left in the scene by now, so this deleting
    // clear cannot free one that the retired list will delete later.
    aligned_decal_scene_->clear(true);
    unaligned_decal_scene_->clear(true);
}

// The old decals, dynamic and additional ones included, go before the file is read, so a failed
// load leaves the terrain without decals.
bool AbstractTerrain::loadDecalsFromFile(const std::string& path) {
    StopWatch watch("AbstractTerrain_loadDecalsFromFile", __FILE__, __LINE__);
    clearAdditionalDecals();
    clearMainDecalScenes();
    std::vector<DecalObject*> aligned, unaligned;
    if (!readDecalFile(path, aligned, unaligned)) return false;
    unaligned_decal_scene_->insertList(unaligned);
    aligned_decal_scene_->insertList(aligned);
    return true;
}

// Takes the first .bin file that can be read and ignores those after it. The result is true even
// when none was found or readable. Folder and file name are joined as they are, with no separator
// put between them.
bool AbstractTerrain::loadDecalsFromFolder(const std::string& folder) {
    StopWatch watch("AbstractTerrain_loadDecalsFromFolder", __FILE__, __LINE__);
    clearAdditionalDecals();
    clearMainDecalScenes();
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr) return true;
    for (const std::string& name : io->listFilesInDirectory(folder, ".bin", "")) {
        std::vector<DecalObject*> aligned, unaligned;
        if (!readDecalFile(folder + name, aligned, unaligned)) continue;
        unaligned_decal_scene_->insertList(unaligned);
        aligned_decal_scene_->insertList(aligned);
        break;
    }
    return true;
}

// Adds to what is loaded instead of replacing it. The scenes are created only after the read has
// succeeded, and one of each kind is pushed even if its list is empty, so the two vectors stay the
// same length.
bool AbstractTerrain::addDecalFromFile(const std::string& path) {
    StopWatch watch("AbstractTerrain_addDecalFromFile", __FILE__, __LINE__);
    std::vector<DecalObject*> aligned, unaligned;
    if (!readDecalFile(path, aligned, unaligned)) return false;
    auto* alignedScene = new DecalScene();
    auto* unalignedScene = new DecalScene();
    alignedScene->insertList(aligned);
    unalignedScene->insertList(unaligned);
    additional_aligned_decal_scenes_.push_back(alignedScene);
    additional_unaligned_decal_scenes_.push_back(unalignedScene);
    return true;
}

void AbstractTerrain::clearAdditionalDecals() {
    for (std::vector<DecalScene*>* scenes : {&additional_aligned_decal_scenes_, &additional_unaligned_decal_scenes_}) {
        for (DecalScene* scene : *scenes) {
            scene->clear(true);
            delete scene;
        }
        scenes->clear();
    }
}

// ---------------------------------------------------------------------------
// Decal queries

void AbstractTerrain::collect(float x, float z, bool aligned, bool additional, std::list<DecalObject*>& out) const {
    const DecalScene* main = aligned ? aligned_decal_scene_ : unaligned_decal_scene_;
    // The list is not cleared here, so callers pass an empty one and the hits of all scenes gather
    // in it.
    main->query(x, z, out);
    if (!additional) return;
    for (const DecalScene* scene : aligned ? additional_aligned_decal_scenes_ : additional_unaligned_decal_scenes_) {
        scene->query(x, z, out);
    }
}

// The first control point's height is the default, 0 without control points. Only for alignment_ 0
// can contains replace it with the height at (x, z); its result is not tested, so the default
// stands if it writes nothing.
float AbstractTerrain::decalHeight(DecalObject* decal, float x, float z) {
    const DecalDataDescription& d = decal->getDescription();
    float h = d.control_points_.empty() ? 0.0f : d.control_points_.front().y;
    if (d.alignment_ == 0) decal->contains(x, z, h);
    return h;
}

// Considers only decals strictly above the ground, which counts as 0 outside the grid. On equal
// heights the larger render_order_ wins, and on equal orders the earlier one stays. With ground 10
// and decals at 9, 12 (order 1) and 12 (order 3), the first is skipped, the second becomes best
// and the third replaces it.
DecalObject* AbstractTerrain::highestRaisedDecal(const std::list<DecalObject*>& decals, float x, float z,
                                                 float& height) const {
    float terrain = 0.0f;
    if (!getHeight(x, z, terrain)) terrain = 0.0f;
    DecalObject* best = nullptr;
    float bestHeight = kLowestDecalHeight;
    for (DecalObject* decal : decals) {
        const float h = decalHeight(decal, x, z);
        // Written as a negation so that a NaN height is skipped too.
        if (!(h > terrain)) continue;
        if (h > bestHeight || (best != nullptr && h == bestHeight &&
                               decal->getDescription().render_order_ > best->getDescription().render_order_)) {
            best = decal;
            bestHeight = h;
        }
    }
    height = bestHeight;
    return best;
}

// Among the aligned decals the largest render_order_ wins, the first one on a tie, and an order
// below 0 never does. The hits go into the member aligned_query_, so two calls must not overlap.
// The result is -1 when no decal applies.
int AbstractTerrain::getMaxDecalMaterialId(const Point3D& p) {
    aligned_query_.clear();
    collect(p.x, p.z, true, true, aligned_query_);
    int result = -1;
    int32_t bestPriority = -1;
    for (DecalObject* decal : aligned_query_) {
        if (decal->getDescription().render_order_ > bestPriority) {
            bestPriority = decal->getDescription().render_order_;
            result = decal->getDescription().material_id_;
        }
    }
    std::list<DecalObject*> unaligned;
    collect(p.x, p.z, false, true, unaligned);
    if (!unaligned.empty()) {
        float height = 0.0f;
        // A raised unaligned decal lies over the ground, so it overrides the aligned result
        // whatever their render orders are.
        if (DecalObject* best = highestRaisedDecal(unaligned, p.x, p.z, height)) {
            result = best->getDescription().material_id_;
        }
    }
    return result;
}

// Only the highest raised decal is tested, with no fallback to a lower one. If it lies at 7 with
// material 3, a point at y 5 gets 3 and a point at y 8 gets -1.
int AbstractTerrain::getMaxDecalMaterialIdYAccurate(const Point3D& p) {
    std::list<DecalObject*> unaligned;
    collect(p.x, p.z, false, true, unaligned);
    if (unaligned.empty()) return -1;
    float height = 0.0f;
    DecalObject* best = highestRaisedDecal(unaligned, p.x, p.z, height);
    if (best == nullptr || best->getDescription().material_id_ <= 0 || !(height > p.y)) return -1;
    return best->getDescription().material_id_;
}

// Answers 0 for a NaN coordinate or a call from another thread, while -1 means that no decal was
// found. The thread test also keeps other threads off aligned_query_.
int AbstractTerrain::GetDecalMaterial(const Point3D& p) {
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) return 0;
    if (findThreadSlot(GetCurrentThreadId()) != THREAD_MAIN) return 0;
    return getMaxDecalMaterialId(p);
}

// Highest of the ground (0 outside the grid), the unaligned decals of the main scene and an
// enabled sea; p.y plays no part. Ground 3, decal 5 and sea 4 give 5.
float AbstractTerrain::getMaxSurfaceHeight(const Point3D& p) {
    float h = 0.0f;
    if (!getHeight(p.x, p.z, h)) h = 0.0f;
    std::list<DecalObject*> decals;
    unaligned_decal_scene_->query(p.x, p.z, decals);
    for (DecalObject* decal : decals) h = std::max(h, decalHeight(decal, p.x, p.z));
    SeaWaterLevel* sea = SeaWaterLevel::current();
    if (sea != nullptr && sea->isEnabled() && sea->getLevelHeight() > h) h = sea->getLevelHeight();
    return h;
}

// ---------------------------------------------------------------------------
// Dynamic decals and their buffers

ref_ptr<IndexBuffer> AbstractTerrain::getPreBuildIndexBuffer(int indexCount) const {
    // Index buffers are shared: the entry stays in the list, and every decal with this index count
    // can use it at once.
    for (const auto& [count, buffer] : prebuilt_index_buffers_) {
        if (count == indexCount) return buffer;
    }
    return nullptr;
}

// Unlike an index buffer, a vertex buffer leaves the pool when handed out, because its contents
// belong to one decal. Null means that none of exactly this size is free.
ref_ptr<VertexBuffer> AbstractTerrain::getFreeVertexBuffer(int vertexCount) {
    for (auto& [count, buffers] : free_vertex_buffers_) {
        if (count != vertexCount) continue;
        if (buffers.empty()) return nullptr;
        ref_ptr<VertexBuffer> buffer = buffers.back();
        buffers.pop_back();
        return buffer;
    }
    return nullptr;
}

void AbstractTerrain::addFreeVertexBuffer(ref_ptr<VertexBuffer> buffer) {
    if (!buffer) return;
    const int32_t count = buffer->GetNumVertices();
    for (auto& [groupCount, buffers] : free_vertex_buffers_) {
        if (groupCount == count) {
            buffers.push_back(buffer);
            return;
        }
    }
    free_vertex_buffers_.emplace_back(count, std::vector<ref_ptr<VertexBuffer>>{buffer});
}

size_t AbstractTerrain::getFreeVertexBufferCount(int vertexCount) const {
    for (const auto& [count, buffers] : free_vertex_buffers_) {
        if (count == vertexCount) return buffers.size();
    }
    return 0;
}

// The terrain owns the returned decal, and the pointer goes stale some time after the decal
// expires or is pushed out by a newer one. Null means that its geometry or buffers could not be
// made.
DynamicDecalObject* AbstractTerrain::addDynamicDecal(const Point3D& centre, float radius,
                                                     ref_ptr<ManagedTexture2> texture0,
                                                     ref_ptr<ManagedTexture2> texture1, Effect* effect,
                                                     float lifetime) {
    // At the limit the decal with the least time left makes room, which need not be the one added
    // first. This happens before the new decal is known to succeed.
    if (dynamic_decals_.size() >= static_cast<size_t>(kMaxDynamicDecals)) {
        DynamicDecalObject* oldest = dynamic_decals_.front();
        for (DynamicDecalObject* decal : dynamic_decals_) {
            if (decal->getTimeLeft() < oldest->getTimeLeft()) oldest = decal;
        }
        removeDynamicDecal(oldest);
    }
    auto* decal = new DynamicDecalObject(lifetime);
    DecalDataDescription& d = decal->getDescription();
    const float angle = static_cast<float>(crt_render_rand()) * (1.0f / 32767.0f) * kTwoPi;
    d.control_points_.resize(4);
    for (int k = 0; k < 4; ++k) {
        const float a = angle + static_cast<float>(k) * kQuarterTurn;
        // The corners lie on a circle, so radius is half the diagonal of the square, not half its
        // side. With angle 0 and radius 2 the x/z offsets are (0, 2), (2, 0), (0, -2) and (-2, 0).
        d.control_points_[static_cast<size_t>(k)] = {centre.x + radius * std::sin(a), centre.y,
                                                     centre.z + radius * std::cos(a), 1.0f};
    }
    d.type_ = DecalDataDescription::DECAL_QUAD;
    if (!d.bakeGeometry()) {
        delete decal;
        return nullptr;
    }
    // Two triangles per cell: 5 columns and 4 rows make 4 x 3 = 12 cells and 72 indices. The
    // product is taken in 64 bits so that it cannot overflow before the limit is checked.
    const int64_t cells = int64_t{d.columns_ - 1} * int64_t{d.rows_ - 1};
    const int64_t indexCount = cells < 1 ? 0 : cells * 6;
    if (indexCount < 1 || indexCount > DecalObject::kMaxIndices) {
        delete decal;
        return nullptr;
    }
    const int n = static_cast<int>(indexCount);
    ref_ptr<IndexBuffer> indices = getPreBuildIndexBuffer(n);
    ref_ptr<VertexBuffer> vertices = getFreeVertexBuffer(d.columns_ * d.rows_);
    if (!decal->buildBuffers(vertices.get(), indices.get(), true)) {
        // A pooled buffer stays in the pool.
        if (vertices) addFreeVertexBuffer(vertices);
        delete decal;
        return nullptr;
    }
    // The first decal of this index count leaves its index buffer for later ones to share.
    if (!indices) prebuilt_index_buffers_.emplace_back(n, decal->getIndexBuffer());
    d.releaseGeometry();
    decal->updateFromDesc();
    decal->setTexture(0, texture0);
    decal->setTexture(1, texture1);
    if (effect != nullptr) {
        decal->setEffect(effect);
    } else {
        decal->setEffect(kDynamicDecalEffectId);
    }
    decal->getChunk()->getEffectParams().Set(EffectParams::FLOAT_PARAM_4, 1.0f);
    aligned_decal_scene_->insert(decal);
    dynamic_decals_.push_back(decal);
    updateTerrainDetailTexture(decal->getBound());
    return decal;
}

void AbstractTerrain::removeDynamicDecal(DynamicDecalObject* decal) {
    for (auto it = dynamic_decals_.begin(); it != dynamic_decals_.end();) {
        if (*it != decal) {
            ++it;
            continue;
        }
        // Retiring only queues the decal, so it can still be taken out of the scene and asked for
        // its bound below. A pointer that is not in the live list changes nothing.
        retire(decal);
        aligned_decal_scene_->remove(decal);
        // The ground baked with the decal must be baked again without it.
        updateTerrainDetailTexture(decal->getBound());
        it = dynamic_decals_.erase(it);
    }
}

// Runs three passes: delete what was retired earlier, release waiting vertex buffers, then age the
// live decals. A decal that expires here is therefore deleted by the next call, not by this one.
void AbstractTerrain::updateDynamicDecals(float frameTime) {
    for (auto& [decal, frame] : retired_dynamic_decals_) {
        // The reference taken here keeps the vertex buffer alive after its decal is deleted.
        if (decal->getVertexBuffer()) fenced_vertex_buffers_.emplace_back(decal->getVertexBuffer(), frame);
        delete decal;
    }
    retired_dynamic_decals_.clear();
    // A buffer goes back to the pool once the render thread has drawn the
    // last frame recorded with it, so it is never refilled while drawn.
    for (auto it = fenced_vertex_buffers_.begin(); it != fenced_vertex_buffers_.end();) {
        // A buffer stamped with frame 120 waits while 119 is the last frame rendered and is
        // released at 120; a negative stamp is released at once.
        if (it->second >= 0 && renderedRenderFrame() < it->second) {
            ++it;
            continue;
        }
        addFreeVertexBuffer(it->first);
        it = fenced_vertex_buffers_.erase(it);
    }
    for (size_t k = 0; k < dynamic_decals_.size();) {
        DynamicDecalObject* decal = dynamic_decals_[k];
        decal->updateLifeTime(frameTime);
        // A baked copy of the decal in the terrain's cached textures follows its fade and goes with it: the
        // ground under it is baked again while it fades and once it has gone.
        const bool fading = frameTime > 0.0f && 2.0f * decal->getTimeLeft() < decal->getLifeTime();
        // With a lifetime of 10 the requests begin once less than 5 is left, and a frame time of 0
        // makes none.
        if (fading) updateTerrainDetailTexture(decal->getBound());
        if (decal->getTimeLeft() > 0.0f) {
            ++k;
            continue;
        }
        aligned_decal_scene_->remove(decal);
        retire(decal);
        // The next decal moves into slot k, so k is not advanced.
        dynamic_decals_.erase(dynamic_decals_.begin() + static_cast<std::ptrdiff_t>(k));
    }
}
