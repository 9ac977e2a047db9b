/*
 * Places one copy of a shared mesh base in the scene, animates it, draws it and casts rays against
 * it. Changes of pose or controllers raise stale flags, and calculateMeshPoses later rebuilds the
 * mesh poses, the bound and the light handle. update() marks the instance culled and
 * createRenderCommands clears the mark, so the next update can put off work for an instance that
 * was not drawn. Draw chunks and ray trees are made per mesh on demand and dropped by
 * onBaseChanged.
 */
#include "Asset/ms3d/M3DInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/gfx/LightScene.h"

#include "Asset/ms3d/M3DScene.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Intersection.h"

namespace {

constexpr float kFadeSlope = 5.0f;

// Compares the bits of the first 15 floats, so 0.0 and -0.0 count as different, while a change in
// the sixteenth alone goes unnoticed.
bool sameIgnoringLast(const matrix_t& a, const matrix_t& b) { return std::memcmp(a.m, b.m, sizeof(float) * 15) == 0; }

uint32_t readIndex(const void* indices, IndexBuffer::EType width, uint32_t i) {
    switch (width) {
    case IndexBuffer::INDEX_8: return static_cast<const uint8_t*>(indices)[i];
    case IndexBuffer::INDEX_16: return static_cast<const uint16_t*>(indices)[i];
    default: return static_cast<const uint32_t*>(indices)[i];
    }
}

// An invalid (empty) box is returned as it is, because transforming its corners would give
// meaningless values.
AABB transformed(const AABB& box, const matrix_t& m) {
    AABB out = box;
    if (out.IsValid()) out.Transform(m);
    return out;
}

}  // namespace

// Appends one mesh's triangles to the output, in the mesh's own space when the pose is null and
// transformed by it otherwise. Positions are taken from the first 12 bytes of each vertex. When it
// fails on a bad index, the triangles appended before that stay in the output.
bool readMeshTriangles(const M3DBase& base, int mesh, const matrix_t* pose, std::vector<IndexedTriangle>& out) {
    VertexBuffer* vb = base.getVertexBuffer();
    IndexBuffer* ib = base.getIndexBuffer();
    if (!vb || !ib || mesh < 0 || mesh >= base.getNumMeshes()) return false;
    const int stride = vb->GetVertexDescription().getStride();
    const uint32_t numVertices = static_cast<uint32_t>(std::max(vb->GetNumVertices(), 0));
    const uint32_t numIndices = static_cast<uint32_t>(std::max(ib->GetNumIndices(), 0));
    if (stride < static_cast<int>(sizeof(float) * 3)) return false;
    const M3DMesh* m = base.getMesh(mesh);
    // Held in 64 bits so that the range check can't wrap: 0xFFFFFFF0 + 0x20 would be 0x10 in 32
    // bits and pass.
    const uint64_t first = m->getFirstIndex();
    const uint64_t count = m->getIndexCount();
    if (first + count > numIndices) return false;

    bool lockedVertices = false;
    // A copy in main memory is preferred; the vertex buffer is locked only without one, and
    // lockedVertices remembers whether an unlock is owed.
    const uint8_t* vertices = static_cast<const uint8_t*>(vb->getCpuVertices());
    if (!vertices) {
        vertices = static_cast<const uint8_t*>(vb->LockVertices("M3DInstance::readMeshTriangles"));
        lockedVertices = vertices != nullptr;
    }
    const void* indices = vertices ? ib->LockIndices() : nullptr;
    bool ok = vertices && indices;
    if (ok) {
        auto corner = [&](uint32_t v) {
            Point3D p;
            std::memcpy(&p.x, vertices + static_cast<size_t>(v) * stride, sizeof(float) * 3);
            return pose ? (*pose) * p : p;
        };
        // Leftover indices that make no whole triangle are ignored: a count of 8 gives two
        // triangles.
        for (uint64_t t = 0; t + 3 <= count; t += 3) {
            const uint32_t a = readIndex(indices, ib->GetType(), static_cast<uint32_t>(first + t));
            const uint32_t b = readIndex(indices, ib->GetType(), static_cast<uint32_t>(first + t + 1));
            const uint32_t c = readIndex(indices, ib->GetType(), static_cast<uint32_t>(first + t + 2));
            // An index past the vertices would read outside the buffer.
            if (a >= numVertices || b >= numVertices || c >= numVertices) {
                ok = false;
                break;
            }
            IndexedTriangle tri;
            tri.p0 = corner(a);
            tri.p1 = corner(b);
            tri.p2 = corner(c);
            // Numbers the triangle within the whole index buffer, not within the mesh: first index
            // 30 and t = 6 give 12.
            tri.index = static_cast<int32_t>((first + t) / 3);
            out.push_back(tri);
        }
    }
    if (indices) ib->UnlockIndices();
    if (lockedVertices) vb->UnlockVertices();
    return ok;
}

M3DInstance::M3DInstance(ref_ptr<M3DBase> base) : M3DSceneObject(M3D_SCENE_OBJECT_INSTANCE), base_(base) {
    // Raised before onBaseChanged, which computes the bound and through it creates the light
    // handle if this flag is set.
    if (LightScene::isLightHandleEnabled()) raiseFlag(M3DI_LIT_OBJECT_HANDLE);
    onBaseChanged();
}

M3DInstance::~M3DInstance() = default;

bool M3DInstance::isBaseLoaded(const M3DBase* base) {
    return base && base->getVertexBuffer() && base->getIndexBuffer();
}

// Must run whenever the base or its mesh count changes, since poses, ray trees and draw chunks are
// all indexed by mesh. Chunks and trees are only dropped here and come back when next needed.
void M3DInstance::onBaseChanged() {
    mesh_poses_.clear();
    mesh_trees_.clear();
    mesh_trees_built_ = false;
    draw_chunks_.clear();
    if (base_) {
        for (int i = 0; i < base_->getNumMeshes(); ++i) mesh_poses_.push_back(base_->getMesh(i)->getDesc().pose);
    }
    calculateMeshPoses(true);
}

void M3DInstance::update(double time, const char* caller) {
    // When updateAnimation was already called directly for this frame, its flag keeps the
    // controllers from advancing twice. The flag is then cleared for the next frame.
    if (!readFlag(M3DI_ANIMATED_THIS_FRAME)) updateAnimation(time, caller);
    clearFlag(M3DI_ANIMATED_THIS_FRAME);
    // Presumes the instance unseen until createRenderCommands says otherwise.
    raiseFlag(M3DI_CULLED);
}

M3DInstance::AnimationState& M3DInstance::animationState() {
    if (!anim_) anim_ = std::make_unique<AnimationState>();
    return *anim_;
}

// Replaces the mesh controllers with a single new one and applies it at the start time. A null
// animation, or one that yields no controller, leaves the present controllers running.
void M3DInstance::setAnimation(ref_ptr<M3DAnimation>& animation, double startTime, float speed, bool loop,
                               int startFrame, int endFrame, bool keepWhenFinished) {
    if (!animation) return;
    ref_ptr<M3DAnimationController> c = animation->createController(startTime, startFrame, endFrame, keepWhenFinished);
    if (!c) return;
    c->setLoop(loop);
    c->setTimeScale(speed);
    AnimationState& a = animationState();
    a.animations.clear();
    a.animations.push_back(c);
    update(startTime, "M3DInstance::setAnimation");
}

void M3DInstance::setAnimationFromController(ref_ptr<M3DAnimationController>& controller) {
    AnimationState& a = animationState();
    a.animations.clear();
    if (controller) a.animations.push_back(controller);
}

// Adds to the bone controllers instead of replacing them. The inverse bind matrices are computed
// here because calculateBonePoses needs them to bake the animation's frames.
void M3DInstance::setBoneAnimation(ref_ptr<M3DAnimationController>& controller) {
    const bool fresh = !anim_;
    AnimationState& a = animationState();
    M3DSkeleton* skeleton = base_ ? base_->getSkeleton() : nullptr;
    if (fresh && skeleton) a.bone_poses.resize(static_cast<size_t>(skeleton->getNumBones()));
    if (skeleton && skeleton->inverse_bind_matrices_.empty()) skeleton->computeInverseBindMatrices();
    if (controller) a.bone_animations.push_back(controller);
}

// Only the mesh controllers go; bone controllers stay. The stale flag makes a later pose
// calculation put the meshes back to the poses of their base.
void M3DInstance::clearAllAnims() {
    if (!anim_ || anim_->animations.empty()) return;
    anim_->animations.clear();
    raiseFlag(M3DI_MESH_POSES_STALE);
}

// Returns whether any controller moved, which is what decides if poses must be recalculated.
// Finished controllers leave the set unless they are to be kept; a kept one is no longer advanced,
// but calculateMeshPoses still applies the pose it holds.
bool M3DInstance::updateGenericAnimationSet(ControllerSet& set, double time) {
    set.erase(std::remove_if(set.begin(), set.end(),
                             [](const ref_ptr<M3DAnimationController>& c) {
                                 return c->isFinished() && !c->getKeepWhenFinished();
                             }),
              set.end());
    if (set.empty()) return false;
    bool moved = false;
    for (const auto& c : set) {
        // The |= always evaluates the call, so each unfinished controller advances even after an
        // earlier one reported movement.
        if (!c->isFinished()) moved |= c->update(time);
    }
    return moved;
}

void M3DInstance::updateAnimation(double time, const char*) {
    if (hasAnimations()) {
        anim_->last_time = time;
        // Controllers of an undrawn instance stand still unless the flag asks otherwise; they are
        // given the absolute time again once it is drawn.
        if (!wasCulled() || readFlag(M3DI_ANIMATE_WHILE_CULLED)) {
            if (updateGenericAnimationSet(anim_->animations, time)) raiseFlag(M3DI_MESH_POSES_STALE);
            if (updateGenericAnimationSet(anim_->bone_animations, time)) raiseFlag(M3DI_BONE_POSES_STALE);
        }
        // While culled, the stale flag simply stays up, so the work is done at the first update
        // after the instance is drawn.
        if (readFlag(M3DI_MESH_POSES_STALE) && (!wasCulled() || readFlag(M3DI_POSES_WHILE_CULLED))) {
            calculateMeshPoses(true);
        }
        if (readFlag(M3DI_BONE_POSES_STALE) && !wasCulled()) calculateBonePoses();
        raiseFlag(M3DI_ANIMATED_THIS_FRAME);
        return;
    }
    // Without controllers the poses can still be stale, from setPose or clearAllAnims.
    if (readFlag(M3DI_MESH_POSES_STALE) && (!wasCulled() || readFlag(M3DI_POSES_WHILE_CULLED)))
        calculateMeshPoses(true);
}

// Works from the first bone controller in the list. The early returns leave the stale flag up, so
// the calculation is tried again at a later update.
void M3DInstance::calculateBonePoses() {
    if (!anim_ || anim_->bone_animations.empty()) return;
    M3DAnimationController& c = *anim_->bone_animations.front();
    M3DAnimation* animation = c.getAnimation();
    M3DSkeleton* skeleton = base_ ? base_->getSkeleton() : nullptr;
    if (!animation) return;
    // Baked once and kept in the animation itself, so later frames only look matrices up.
    if (animation->baked_frames_.empty() && skeleton) animation->bakeFrames(skeleton->inverse_bind_matrices_);
    const int f = c.getCurrentFrame();
    // A frame outside the baked range, as when nothing could be baked, keeps the previous bone
    // poses.
    if (f >= 0 && f < static_cast<int>(animation->baked_frames_.size())) {
        const std::vector<matrix_t>& frame = animation->baked_frames_[static_cast<size_t>(f)];
        anim_->bone_poses.resize(frame.size());
        for (size_t k = 0; k < frame.size(); ++k) anim_->bone_poses[k] = frame[k] * pose_;
    }
    clearFlag(M3DI_BONE_POSES_STALE);
}

// Issues one draw command per mesh. The mark is cleared before the early returns, so an instance
// that is still loading, or that skips the shadow pass, counts as seen and goes on animating.
void M3DInstance::createRenderCommands(float nearDistance, float) {
    clearFlag(M3DI_CULLED);
    // The request keeps a streamed base from idling out and starts its load.
    if (base_) base_->buildAllResourcesStreamed(nearDistance);
    if (Effect::getEffectType() == Effect::TT_SHADOW_DEPTH && readFlag(M3DI_NO_SHADOW_DEPTH)) return;
    if (!isBaseLoaded(base_.get())) return;
    // A streamed base may have gained its meshes after this instance was made; the poses must be
    // sized anew before anything below indexes them.
    if (base_->getNumMeshes() != getNumMeshes()) onBaseChanged();
    const float radius = bound_.Radius();
    const bool highlight = readFlag(M3DI_HIGHLIGHT_0 | M3DI_IN_LIGHT_BOUND | M3DI_HIGHLIGHT_1);
    // Chunks belong to the instance, because each carries its own matrices and parameters, while
    // the vertex and index buffers are shared with the base.
    if (draw_chunks_.size() != mesh_poses_.size()) {
        draw_chunks_.clear();
        for (int i = 0; i < getNumMeshes(); ++i) {
            ref_ptr<GeoChunk> chunk = new GeoChunk();
            const M3DMesh* mesh = base_->getMesh(i);
            chunk->setVertices(base_->getVertexBuffer(), 0);
            chunk->setIndices(base_->getIndexBuffer());
            // The range is given as first index and end: first 30 with 12 indices becomes 30 to
            // 42.
            chunk->setRange(mesh->getFirstIndex(), mesh->getFirstIndex() + mesh->getIndexCount());
            // The mesh's textures and material values, under the instance's own values set below.
            chunk->setEffectParams(mesh->getGeoChunk()->getEffectParams());
            chunk->setMaterial(mesh->getGeoChunk()->getMaterial());
            if (!mesh->getEffectName().empty()) chunk->setEffect(gfx::GetEffect(mesh->getEffectName()));
            draw_chunks_.push_back(chunk);
        }
    }
    ensurePosesFresh();
    for (int i = 0; i < getNumMeshes(); ++i) {
        GeoChunk* chunk = draw_chunks_[i].get();
        matrix4_array matrices;
        if (anim_ && !anim_->bone_animations.empty()) {
            // With a bone animation every mesh gets the same whole set of bone matrices instead of
            // its own single pose.
            matrices.matrices_ = anim_->bone_poses.data();
            matrices.count_ = static_cast<uint32_t>(anim_->bone_poses.size());
        } else if (readFlag(M3DI_DRAW_FROM_POSE_COPY)) {
            if (!pose_copy_) pose_copy_ = std::make_unique<std::vector<matrix_t>>(mesh_poses_.size());
            // The parameters keep addresses into this vector, so it has to reach its full size
            // before the first address is taken; later passes of the loop find the size right and
            // don't move it.
            if (pose_copy_->size() != mesh_poses_.size()) pose_copy_->resize(mesh_poses_.size());
            (*pose_copy_)[i] = mesh_poses_[i];
            // The copy is written only in this function, so recalculating mesh_poses_ afterwards
            // does not change what these parameters point at.
            matrices.matrices_ = &(*pose_copy_)[i];
        } else {
            matrices.matrices_ = &mesh_poses_[i];
        }
        if (!anim_ || anim_->bone_animations.empty()) matrices.count_ = 1;
        EffectParams& params = chunk->getEffectParams();
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrices);
        params.Set(EffectParams::FLOAT_PARAM_2, uniform0_);
        params.Set(EffectParams::FLOAT_PARAM_3, uniform1_);
        params.Set(EffectParams::FLOAT_PARAM_4, morph_);
        // The ratio of bounding radius to distance: radius 2 at distance 50 gives 0.04. A distance
        // of exactly 0 takes a fixed value instead of dividing by it.
        params.Set(EffectParams::FLOAT_PARAM_5, nearDistance == 0.0f ? kNearZeroRadiusRatio : radius / nearDistance);
        // The techniques read it back as a LitObject, so it is stored as one.
        params.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(this)));
        params.setFlag(EffectParams::FLAG_1, highlight);
        // The instance's override wins over the mesh's own effect; a mesh with neither is not
        // drawn.
        Effect* effect = effect_override_ ? effect_override_ : chunk->getEffect();
        if (!effect) continue;
        if (params_overlay_) {
            effect->addDrawCommand(chunk, params, *params_overlay_);
        } else {
            effect->addDrawCommand(chunk, params);
        }
    }
}

// Null for an index out of range, and for any index until createRenderCommands has built the
// chunks.
const GeoChunk* M3DInstance::getDrawChunk(int mesh) const {
    if (mesh < 0 || mesh >= static_cast<int>(draw_chunks_.size())) return nullptr;
    return draw_chunks_[mesh].get();
}

float M3DInstance::getLodFadeValue(float distance) const {
    // Without a far distance there is nothing to fade in: fully out.
    if (!(lod_far_ > 0.0f)) return 0.0f;
    // Full for the first four fifths of the range, then falling in a line: with a far distance of
    // 100, 80 gives 1, 90 gives 0.5 and 100 gives 0. Beyond that the value turns negative, 120
    // giving -1.
    return std::min(1.0f, (1.0f - distance / lod_far_) * kFadeSlope);
}

// Type 1 wins when both flags are set.
M3DLODType M3DInstance::getLODType() const {
    if (readFlag(M3DI_LOD_TYPE_1)) return M3D_LOD_TYPE_1;
    if (readFlag(M3DI_LOD_TYPE_2)) return M3D_LOD_TYPE_2;
    return M3D_LOD_NONE;
}

// Which LOD type hides the instance depends on how its poses were made: type 2 while they are set
// by hand, type 1 otherwise.
bool M3DInstance::isInvisible() const {
    if (readFlag(M3DI_INVISIBLE)) return true;
    if (readFlag(M3DI_MESH_POSES_BY_HAND)) return readFlag(M3DI_LOD_TYPE_2);
    return readFlag(M3DI_LOD_TYPE_1);
}

const char* M3DInstance::getName() const { return base_ ? base_->getFileName().c_str() : ""; }

// A single instance reports just itself. The count is written in every case and is 0 when there is
// no room for the entry.
void M3DInstance::getM3DInstances(M3DInstance** out, int capacity, int& count, float, float) {
    count = 0;
    if (out && capacity > 0) {
        out[0] = this;
        count = 1;
    }
}

void M3DInstance::setPose(const matrix_t& pose) {
    // Setting the same pose again costs nothing and does not count as a move.
    if (sameIgnoringLast(pose, pose_)) return;
    pose_ = pose;
    raiseFlag(M3DI_MESH_POSES_STALE);
    // Normally the mesh poses wait for the next update; this flag is for instances whose poses and
    // bound must be right as soon as setPose returns.
    if (readFlag(M3DI_POSES_ON_SET_POSE)) calculateMeshPoses(true);
    setHasMoved(true);
}

// The index is not checked and must be below the mesh count. The reference points into
// mesh_poses_, so it ends when onBaseChanged rebuilds that vector.
const matrix_t& M3DInstance::getMeshPose(uint32_t mesh) {
    ensurePosesFresh();
    return mesh_poses_[mesh];
}

// The pose stored in the base, before any animation or placement of this instance.
const matrix_t& M3DInstance::getMeshPoseLocal(uint32_t mesh) {
    ensurePosesFresh();
    return base_->getMesh(static_cast<int>(mesh))->getDesc().pose;
}

// Takes the poses as they stand without refreshing them, since updateBounds calls it in the middle
// of calculateMeshPoses, while the stale flag is still up.
AABB M3DInstance::getMeshBound(uint32_t mesh) const {
    return transformed(base_->getMesh(static_cast<int>(mesh))->getDesc().bounds, mesh_poses_[mesh]);
}

// Combines the given matrix with the mesh's stored pose; the instance's own pose_ does not enter.
// The value lasts until the next calculateMeshPoses, which overwrites it and clears the by-hand
// flag. The bound is not updated here.
void M3DInstance::setMeshPose(int mesh, const matrix_t& m) {
    if (mesh < 0 || mesh >= getNumMeshes()) return;
    mesh_poses_[mesh] = base_->getMesh(mesh)->getDesc().pose * m;
    raiseFlag(M3DI_MESH_POSES_BY_HAND);
}

// As setMeshPose, but the matrix is taken as the final pose, without the mesh's stored one.
void M3DInstance::setMeshPoseAbsolute(int mesh, const matrix_t& m) {
    if (mesh < 0 || mesh >= getNumMeshes()) return;
    mesh_poses_[mesh] = m;
    raiseFlag(M3DI_MESH_POSES_BY_HAND);
}

void M3DInstance::calculateMeshPoses(bool alsoBounds) {
    // Starts again from the stored poses each time, so that nothing accumulates from frame to
    // frame and a mesh no controller writes to keeps its stored pose.
    for (int i = 0; i < getNumMeshes(); ++i) mesh_poses_[i] = base_->getMesh(i)->getDesc().pose;
    if (anim_) {
        // A mesh animation has one track per mesh; a later controller wins.
        for (const auto& c : anim_->animations) {
            if (!c->hasPose()) continue;
            for (int i = 0; i < getNumMeshes(); ++i) c->getTrackMatrix(i, false, mesh_poses_[i]);
        }
    }
    // A mesh's own pose acts first, in the model's frame, then the instance's pose places the model.
    for (int i = 0; i < getNumMeshes(); ++i) mesh_poses_[i] = pose_ * mesh_poses_[i];
    // Must come after the poses are final, as the bound may be built from them.
    if (alsoBounds) updateBounds();
    clearFlag(M3DI_MESH_POSES_STALE | M3DI_MESH_POSES_BY_HAND);
    setHasMoved(true);
}

// Animated meshes can leave the base's box, so their bounds are transformed one by one and merged.
// Otherwise the base's single box is moved by the instance's pose, which is cheaper. The light
// state follows from the new bound and is brought up to date last.
void M3DInstance::updateBounds() {
    if (!base_) {
        bound_.Reset();
        return;
    }
    if (hasAnimations() || readFlag(M3DI_BOUND_FROM_MESHES)) {
        bound_.Reset();
        for (int i = 0; i < getNumMeshes(); ++i) {
            const AABB b = getMeshBound(static_cast<uint32_t>(i));
            if (b.IsValid()) bound_.ExpandBy(b);
        }
    } else {
        bound_ = transformed(base_->getBounds(), pose_);
    }
    M3DScene* scene = M3DScene::getInstance();
    if (readFlag(M3DI_TRACK_LIGHT_BOUND) && scene) {
        setFlag(M3DI_IN_LIGHT_BOUND, scene->pointInLightBound(bound_.GetCenter()));
    }
    updateLitObjectHandle();
}

// Creates, moves or drops the light scene's record of this instance to match the flag. When light
// handles are switched off altogether, the flag is cleared as well, so later bound changes stop at
// the first test.
void M3DInstance::updateLitObjectHandle() {
    if (!readFlag(M3DI_LIT_OBJECT_HANDLE)) {
        lit_handle_.reset();
        return;
    }
    LightScene* lights = LightScene::getInstance();
    if (lit_handle_) {
        if (lights) lights->updateLitObjectHandleBound(lit_handle_.get(), bound_);
        return;
    }
    if (!LightScene::isLightHandleEnabled()) {
        clearFlag(M3DI_LIT_OBJECT_HANDLE);
        return;
    }
    // Without a light scene there is nothing to record yet; the next bound
    // change tries again.
    if (lights) lit_handle_.reset(lights->createLitObjectHandle(bound_));
}

// The first match wins when names repeat; -1 means no such mesh or no base.
int M3DInstance::getMeshID(const std::string& name) const {
    if (!base_) return -1;
    for (int i = 0; i < base_->getNumMeshes(); ++i) {
        if (base_->getMesh(i)->getName() == name) return i;
    }
    return -1;
}

// Appends in mesh order without clearing the list first.
void M3DInstance::getMeshNames(std::vector<std::string>& out) const {
    if (!base_) return;
    for (int i = 0; i < base_->getNumMeshes(); ++i) out.push_back(base_->getMesh(i)->getName());
}

// Triangles are stored in each mesh's own space, so moving or animating the instance never
// requires a rebuild; the rays are transformed instead.
void M3DInstance::ensureMeshTrees() {
    if (mesh_trees_built_) return;
    mesh_trees_.clear();
    for (int i = 0; i < getNumMeshes(); ++i) {
        std::vector<IndexedTriangle> tris;
        auto tree = std::make_unique<M3DBoundNodeTriangleClass>(nullptr);
        // A mesh that can't be read whole still gets an empty tree, which keeps tree and mesh
        // indices equal; visitMeshesOnRay skips it.
        if (readMeshTriangles(*base_, i, nullptr, tris) && !tris.empty()) tree->addContentContainer(tris);
        mesh_trees_.push_back(std::move(tree));
    }
    // A base without geometry yet is read again at the next cast.
    mesh_trees_built_ = isBaseLoaded(base_.get());
}

namespace {

struct LocalRay {
    Ray ray;
    bool valid = false;
};

// Moves the ray by the inverse of the mesh pose. An inverse whose first element is NaN is refused,
// and the caller skips that mesh.
LocalRay toMeshSpace(const Ray& ray, const matrix_t& meshPose) {
    matrix_t inv = meshPose;
    inv.invert();
    LocalRay out;
    if (std::isnan(inv.m[0])) return out;
    out.ray.origin = inv * ray.origin;
    out.ray.direction = inv.transformNormal(ray.direction);
    out.valid = true;
    return out;
}

}  // namespace

// Calls the visitor for each mesh whose box the ray meets and stops as soon as it returns true.
// Poses and trees must be up to date beforehand, as both raycast functions see to.
template <typename Visit>
bool M3DInstance::visitMeshesOnRay(const Ray& ray, const Visit& visit) const {
    for (int i = 0; i < getNumMeshes(); ++i) {
        const M3DBoundNodeTriangleClass* tree = mesh_trees_[i].get();
        if (tree->isEmpty()) continue;
        const LocalRay local = toMeshSpace(ray, mesh_poses_[i]);
        if (!local.valid) continue;
        const AABB& meshBox = base_->getMesh(i)->getDesc().bounds;
        // The cheap box test comes before the tree; a mesh stored without a valid box uses the
        // bound of its triangles.
        if (!rayIntersectsAABB(local.ray, meshBox.IsValid() ? meshBox : tree->getBound())) continue;
        if (visit(i, *tree, local.ray)) return true;
    }
    return false;
}

bool M3DInstance::raycast(const Ray& ray, Point3D& hit, Point3D& normal) {
    if (!base_) return false;
    // Comes first because it throws the trees away; the two refreshing calls below then work on
    // the right mesh count.
    if (base_->getNumMeshes() != getNumMeshes()) onBaseChanged();
    if (getNumMeshes() == 0) return false;
    ensurePosesFresh();
    ensureMeshTrees();
    bool found = false;
    float best = 0.0f;
    // Finds the nearest hit over all meshes, so the visitor returns false even after a hit to keep
    // the search going. Without a hit, the output parameters are left untouched.
    visitMeshesOnRay(ray, [&](int i, const M3DBoundNodeTriangleClass& tree, const Ray& local) {
        Point3D h, n;
        if (!tree.raycast(local, h, n)) return false;
        // Distances are compared in world space: mesh poses may scale differently.
        const Point3D worldHit = mesh_poses_[i] * h;
        const float d2 = worldHit.dist2(ray.origin);
        // Squared distances order the same way as distances, 9 before 25 for 3 and 5, and save the
        // root. On a tie the earlier mesh stays.
        if (found && !(d2 < best)) return false;
        found = true;
        best = d2;
        hit = worldHit;
        normal = mesh_poses_[i].transformNormal(n);
        // The pose may scale, which changes the normal's length.
        normal.normalize();
        return false;
    });
    return found;
}

// Answers only whether anything is hit, so it ends at the first mesh that reports one.
bool M3DInstance::raycast(const Ray& ray) {
    if (!base_) return false;
    if (base_->getNumMeshes() != getNumMeshes()) onBaseChanged();
    ensurePosesFresh();
    ensureMeshTrees();
    return visitMeshesOnRay(
        ray, [](int, const M3DBoundNodeTriangleClass& tree, const Ray& local) { return tree.raycast(local); });
}

// Appends triangles in world space, using the mesh poses as last calculated. A null or empty
// filter lets every mesh through.
void M3DInstance::getTriangles(std::vector<IndexedTriangle>& out,
                               const std::function<bool(const M3DMesh*)>* filter) const {
    if (!base_) return;
    // Bounded by both counts, because the base may have changed its number of meshes since the
    // poses were sized.
    for (int i = 0; i < getNumMeshes() && i < base_->getNumMeshes(); ++i) {
        if (filter && *filter && !(*filter)(base_->getMesh(i))) continue;
        readMeshTriangles(*base_, i, &mesh_poses_[i], out);
    }
}

// The caller owns the tree. It is a snapshot in world space and does not follow later moves,
// unlike the trees used for casting; without triangles it is still returned.
M3DBoundNodeTriangleClass* M3DInstance::buildTriangleTree() const {
    if (!base_) return nullptr;
    std::vector<IndexedTriangle> tris;
    getTriangles(tris, nullptr);
    auto* tree = new M3DBoundNodeTriangleClass(nullptr);
    tree->addContentContainer(tris);
    return tree;
}

// The lighting is computed for the meshes where they now stand, so the poses are refreshed first;
// moving the instance later does not bake again.
void M3DInstance::bakeStaticLighting(const M3DBase::LightingFunction& lighting) {
    if (!base_) return;
    ensurePosesFresh();
    static_lighting_buffer_ = base_->buildStaticLightingBuffer(lighting, mesh_poses_);
}

// Restores lighting from ready values, so no poses are needed.
void M3DInstance::bakeStaticLightingFromBuffer(const void* bytes, int size) {
    if (!base_) return;
    static_lighting_buffer_ = base_->buildStaticLightingBuffer(bytes, size);
}

// Hashes the raw bytes of all mesh poses as they stand, without refreshing them; two poses that
// are numerically equal but differ in bits, such as 0.0 and -0.0, give different input.
uint32_t M3DInstance::getPoseHash() const {
    return oneAtATimeHash(reinterpret_cast<const uint8_t*>(mesh_poses_.data()),
                          static_cast<uint32_t>(mesh_poses_.size() * sizeof(matrix_t)), 0);
}
