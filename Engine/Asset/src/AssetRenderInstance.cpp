/*
 * Turns the model levels of an asset definition into loaded models and, per placed copy, into a
 * group of level instances registered with the M3D scene. AssetRenderResourceM3D loads the models
 * once; createRenderInstance then builds an AssetRenderInstanceM3D from them and sets each level's
 * distances and flags. The instance forwards poses, animation and visibility to its levels, with
 * level 0 answering most questions for the group. Its static or dynamic state must match the scene
 * list it is registered in, so the methods that change one change the other.
 */
#include "Asset/AssetRenderInstance.h"

#include <algorithm>
#include <bit>

#include "Asset/ms3d/M3DAnimationController.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/VertexBuffer.h"
#include "Scene/FrameClock.h"

namespace {
// Stands in for a negative far distance in a level definition.
constexpr float kDefaultFar = 300.0f;
constexpr float kCullSizeCapFactor = 80.0f;  // no level is kept beyond 80 bound radii
// Separate bits, combined with OR into the loader's flags by load().
constexpr uint32_t kLoadOverrideEffect = 0x1;
constexpr uint32_t kLoadResetPivots = 0x2;
constexpr uint32_t kLoadNoAnimation = 0x4;
constexpr uint32_t kLoadNoTextureCompression = 0x80;
constexpr uint32_t kLoadStreamed = 0x800;

// Can be null, which is why callers test it before registering or removing an object.
M3DScene* scene() { return M3DScene::getInstance(); }

// Translates the switches of one level definition into instance flag bits. A lod_type_ other than
// 1 or 2 sets neither type bit.
uint32_t levelFlags(const AssetDefinitionFileElementM3D& d) {
    uint32_t flags = 0;
    if (d.no_dynamic_shadow_) flags |= M3DI_NO_SHADOW_DEPTH;
    if (d.disable_terrain_occlusion_) flags |= M3DI_NO_OCCLUSION;
    if (d.cast_static_shadow_) flags |= M3DI_STATIC_SHADOW_CASTER;
    if (d.static_light_bound_) flags |= 0x200;
    if (d.disable_fetch_terrain_shadow_) flags |= M3DI_HIGHLIGHT_1;
    if (d.lod_overlap_) flags |= M3DI_LOD_ALSO_FINER;
    if (d.lod_type_ == 2) flags |= M3DI_LOD_TYPE_2;
    if (d.lod_type_ == 1) flags |= M3DI_LOD_TYPE_1;
    return flags;
}
}  // namespace

// Null models and models that give no instance are skipped, so every level in the group can be
// used without a null test. The group is registered after its levels are added and posed, and also
// when it ends up empty.
AssetRenderInstanceM3D::AssetRenderInstanceM3D(std::vector<ref_ptr<M3DBase>> models, const matrix_t& pose,
                                               bool isStatic)
    : AssetRenderInstance(ASSET_RENDER_INSTANCE_M3D), m3d_instance_(new M3DInstanceLoded()), is_static_(isStatic) {
    for (ref_ptr<M3DBase>& model : models) {
        if (!model) continue;
        ref_ptr<M3DInstance> level = model->createInstance();
        if (!level) continue;
        level->setPose(pose);
        m3d_instance_->addLodInstance(level);
    }
    if (M3DScene* s = scene()) {
        if (is_static_)
            s->addInstanceStatic(ref_ptr<M3DSceneObject>(m3d_instance_.get()));
        else
            s->addInstanceDynamic(ref_ptr<M3DSceneObject>(m3d_instance_.get()));
    }
}

// Removes the group from the list that is_static_ names, which is why that flag has to follow
// every move between the lists.
AssetRenderInstanceM3D::~AssetRenderInstanceM3D() {
    if (M3DScene* s = scene()) {
        const ref_ptr<M3DSceneObject> object(m3d_instance_.get());
        if (is_static_)
            s->removeInstanceStatic(object);
        else
            s->removeInstanceDynamic(object);
    }
}

// Poses all levels, then settles the scene side. A static object moved with movable set becomes
// dynamic for good; without it, it stays static and the scene is told that it moved. A dynamic
// object needs no such notice here.
void AssetRenderInstanceM3D::setMatrix(const matrix_t& pose, bool recomputeMeshPoses, bool movable) {
    if (getNumLods() == 0) return;
    for (const ref_ptr<M3DInstance>& level : getLodInstances()) {
        level->setPose(pose);
        if (recomputeMeshPoses) level->calculateMeshPoses(true);
    }
    if (!is_static_) return;
    M3DScene* s = scene();
    if (movable) {
        if (s) s->staticInstanceToDynamic(ref_ptr<M3DSceneObject>(m3d_instance_.get()));
        is_static_ = false;
    } else if (s) {
        s->staticInstanceMoved(ref_ptr<M3DSceneObject>(m3d_instance_.get()));
    }
}

AABB AssetRenderInstanceM3D::getAABB() {
    // A group without levels has no bound to ask for, so a fixed box at the origin is returned.
    if (getNumLods() == 0) return AABB(Point3D(0.0f, 0.0f, 0.0f), 1.0f, 1.0f, 1.0f);
    return m3d_instance_->getBound();
}

matrix_t AssetRenderInstanceM3D::getMatrix() { return getNumLods() == 0 ? matrix_t() : level0()->getPose(); }

int AssetRenderInstanceM3D::getNumMeshes(int level) const {
    return hasLevel(level) ? getLodInstances()[static_cast<size_t>(level)]->getNumMeshes() : 0;
}

unsigned AssetRenderInstanceM3D::getNumMeshes() {
    return getNumLods() == 0 ? 0u : static_cast<unsigned>(level0()->getNumMeshes());
}

matrix_t AssetRenderInstanceM3D::getMeshMatrix(unsigned mesh) {
    if (getNumLods() == 0) return matrix_t();
    const ref_ptr<M3DInstance>& level = level0();
    // Mesh poses are brought up to date only on demand: the stale flag is checked before the pose
    // is read, otherwise a matrix from before the last change could be returned.
    if (level->readFlag(M3DI_MESH_POSES_STALE)) level->calculateMeshPoses(true);
    if (mesh >= static_cast<unsigned>(level->getNumMeshes())) return matrix_t();
    return level->getMeshPoseConst(mesh);
}

std::string AssetRenderInstanceM3D::getMeshName(unsigned mesh, unsigned level) {
    if (level >= static_cast<unsigned>(getNumLods())) return std::string();
    const ref_ptr<M3DInstance>& instance = getLodInstances()[level];
    if (mesh >= static_cast<unsigned>(instance->getNumMeshes())) return std::string();
    return instance->getMeshName(static_cast<int>(mesh));
}

// Moves the object from the static to the dynamic list. Nothing in this class turns it back, so
// repeated calls stop at the first test.
void AssetRenderInstanceM3D::becomeDynamic() {
    if (!is_static_) return;
    if (M3DScene* s = scene()) {
        const ref_ptr<M3DSceneObject> object(m3d_instance_.get());
        s->removeInstanceStatic(object);
        s->addInstanceDynamic(object);
    }
    is_static_ = false;
}

// Both indices are checked before becomeDynamic, so a rejected call does not cost the object its
// static place. The bound flag is raised and the pose written before updateBounds, which needs
// both to be in place.
void AssetRenderInstanceM3D::setLevelMeshPose(int level, int mesh, const matrix_t& m, bool absolute) {
    if (!hasLevel(level)) return;
    const ref_ptr<M3DInstance>& instance = getLodInstances()[static_cast<size_t>(level)];
    if (mesh < 0 || mesh >= instance->getNumMeshes()) return;  // no pose slot to write
    becomeDynamic();
    instance->raiseFlag(M3DI_BOUND_FROM_MESHES);
    if (absolute)
        instance->setMeshPoseAbsolute(mesh, m);
    else
        instance->setMeshPose(mesh, m);
    instance->updateBounds();
}

void AssetRenderInstanceM3D::setMeshMatrix(int level, int mesh, const matrix_t& m) {
    setLevelMeshPose(level, mesh, m, false);
}

void AssetRenderInstanceM3D::setMeshMatrixAbsolute(int level, int mesh, const matrix_t& m) {
    setLevelMeshPose(level, mesh, m, true);
}

int AssetRenderInstanceM3D::getNumLods() const { return static_cast<int>(getLodInstances().size()); }

// Judges by the controllers of level 0. A looping controller counts as active even when finished;
// a one-shot counts until it finishes. One finished one-shot beside one loop therefore gives true.
void AssetRenderInstanceM3D::recalcIsAnimationActive() {
    animation_active_ = false;
    if (getNumLods() == 0) return;
    const M3DInstance::ControllerSet* controllers = level0()->getActiveAnimations();
    if (!controllers) return;
    for (const ref_ptr<M3DAnimationController>& c : *controllers) {
        if (c && (c->getLoop() || !c->isFinished())) {
            animation_active_ = true;
            return;
        }
    }
}

bool AssetRenderInstanceM3D::isAnimationActive() {
    // Only a true flag is checked again, which saves the walk for idle objects. A false one stays
    // false until startAnimation, setVisible(true) or recalcIsAnimationActive, so an animation set
    // directly on a level goes unnoticed until then.
    if (animation_active_) recalcIsAnimationActive();
    return animation_active_;
}

int AssetRenderInstanceM3D::getCurrentAnimationFrame(int track) {
    if (getNumLods() == 0) return 0;
    const M3DInstance::ControllerSet* controllers = level0()->getActiveAnimations();
    // A track that does not exist gives 0, which a caller cannot tell from a track standing at
    // frame 0.
    if (!controllers || track < 0 || static_cast<size_t>(track) >= controllers->size()) return 0;
    const ref_ptr<M3DAnimationController>& c = (*controllers)[static_cast<size_t>(track)];
    return c ? c->getCurrentFrame() : 0;
}

// Level 0 decides whether the request is valid: its model must be loaded and own the index,
// otherwise no level is touched.
void AssetRenderInstanceM3D::startAnimation(bool loop, int startFrame, int endFrame, int animationIndex) {
    if (getNumLods() == 0) return;
    const ref_ptr<M3DBase>& model = level0()->getBase();
    if (!model || animationIndex < 0 || animationIndex >= model->getNumAnimations() || !model->isLoaded()) return;
    // Read once and passed to every level, so that all levels start at the same time and stay in
    // step when the level of detail changes.
    const double now = FrameClock::frame().clock;
    for (const ref_ptr<M3DInstance>& level : getLodInstances()) {
        const ref_ptr<M3DBase>& own = level->getBase();
        if (!own || animationIndex >= own->getNumAnimations()) continue;  // a coarser level without it
        ref_ptr<M3DAnimation> animation(own->getAnimation(animationIndex));
        level->setAnimation(animation, now, 1.0f, loop, startFrame, endFrame, true);
    }
    animation_active_ = true;
}

void AssetRenderInstanceM3D::resetAnimation() {
    if (getNumLods() == 0) return;
    // Cleared before the update, so that the update at time 0 does not advance the old animations.
    level0()->clearAllAnims();
    level0()->updateAnimation(0.0, "resetAnimation");
    animation_active_ = false;
}

void AssetRenderInstanceM3D::updateAnimation(double time) {
    // Acts on static objects only; for a dynamic one the call does nothing.
    if (is_static_) m3d_instance_->update(time, "AssetRenderInstanceM3D::updateAnimation");
}

int AssetRenderInstanceM3D::getNumAnimations() {
    // -1 means there is no level or model to ask, while 0 means a model without animations.
    // hasAnimations treats both as false.
    if (getNumLods() == 0 || !level0()->getBase()) return -1;
    return level0()->getBase()->getNumAnimations();
}

bool AssetRenderInstanceM3D::hasAnimations() { return getNumAnimations() > 0; }

// Hiding reports the object as not animating but leaves its controllers alone, so showing it again
// can work the state out from them.
void AssetRenderInstanceM3D::setVisible(bool visible) {
    m3d_instance_->setInvisible(!visible);
    if (visible)
        recalcIsAnimationActive();
    else
        animation_active_ = false;
}

bool AssetRenderInstanceM3D::isCulled() const { return m3d_instance_->wasCulled(); }

void AssetRenderInstanceM3D::resetCulled() { m3d_instance_->cullAllLevels(); }

void AssetRenderInstanceM3D::setFlag(unsigned bits, bool on) {
    for (const ref_ptr<M3DInstance>& level : getLodInstances()) on ? level->raiseFlag(bits) : level->clearFlag(bits);
}

AssetRenderResourceM3D::AssetRenderResourceM3D(const std::vector<AssetDefinitionFileElementM3D>& levels)
    : levels_(levels) {}

AssetRenderResourceM3D::~AssetRenderResourceM3D() = default;

// Takes a quarter of the squared diagonal, whose square root is the half diagonal. A box of 6 by 8
// by 0 gives 100, then 25; inv comes out near 0.1997 and the result near 4.94 instead of the exact
// 5. Exact maths here would shift the level distances slightly.
float AssetRenderResourceM3D::estimateHalfDiagonal(const AABB& box) {
    const Point3D d = box.GetMax() - box.GetMin();
    const float quarter = d.magsquared() * 0.25f;
    // Written as a negated comparison so that NaN is caught along with zero; neither would survive
    // the bit tricks below.
    if (!(quarter > 0.0f)) return 0.0f;
    // Reciprocal square root: the bit-trick guess and one Newton step.
    float inv = std::bit_cast<float>(0x5f3759dfu - (std::bit_cast<uint32_t>(quarter) >> 1));
    inv = inv * (1.5f - 0.5f * quarter * inv * inv);
    // Its reciprocal: the bit-trick guess and one Newton step.
    float r = std::bit_cast<float>(0x7f000000u - std::bit_cast<uint32_t>(inv));
    r = r * (2.0f - inv * r);
    return r;
}

// Loads the levels in order and appends them to models_, so unload must come before a second load
// or the models are listed twice. False means at least one level failed; those that loaded are
// kept and can still be drawn.
bool AssetRenderResourceM3D::load(float scale) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    bool all = true;
    for (const AssetDefinitionFileElementM3D& level : levels_) {
        ResourceLoaderParams params;
        // The two scales multiply: a level scale of 0.5 with an asset scale of 2 loads at 1.
        params.floatParams_["scale"] = level.scale_ * scale;
        params.stringParams_["default_material"] = level.default_effect_name_;
        if (level.override_) params.flags_ |= kLoadOverrideEffect;
        if (level.reset_pivots_) params.flags_ |= kLoadResetPivots;
        if (resource_streaming_) params.flags_ |= kLoadStreamed;
        if (!texture_compression_) params.flags_ |= kLoadNoTextureCompression;
        if (!level.load_animation_) params.flags_ |= kLoadNoAnimation;
        ref_ptr<M3DBase> model;
        // A name leaving the media storage is never opened.
        if (resources && IOEngine::isContainedRelativeName(level.model_path_) && !level.model_path_.empty())
            model = resources->loadAs<M3DBase>(IO_MEDIA_PREFIX + level.model_path_, resource_sharing_, &params);
        if (model)
            models_.push_back(model);
        else
            all = false;
    }
    return all;
}

bool AssetRenderResourceM3D::unload() {
    models_.clear();
    return true;
}

// Returns null without models. Otherwise the caller gets a bare pointer from new and has to delete
// it, since releaseRenderInstance does nothing.
AssetRenderInstance* AssetRenderResourceM3D::createRenderInstance(const matrix_t& pose, bool staticCulling,
                                                                  bool disableCullSizeCap) {
    if (models_.empty()) return nullptr;
    auto* instance = new AssetRenderInstanceM3D(models_, pose, staticCulling);
    const auto& lods = instance->getLodInstances();
    for (size_t i = 0; i < lods.size() && i < levels_.size(); ++i) {
        const AssetDefinitionFileElementM3D& d = levels_[i];
        // Negative distances mean unset: near becomes 0 and far the default of 300.
        float nearDistance = d.near_ < 0.0f ? 0.0f : d.near_;
        float farDistance = d.far_ < 0.0f ? kDefaultFar : d.far_;
        if (!disableCullSizeCap) {
            // The cap drops small objects early. A half diagonal of 2 gives about 160, cutting a
            // far distance of 300 to 160; one of 4.94 gives about 395 and leaves 300 alone.
            const float cap = kCullSizeCapFactor * estimateHalfDiagonal(lods[i]->getBound());
            nearDistance = std::min(nearDistance, cap);
            farDistance = std::min(farDistance, cap);
        }
        lods[i]->setLODDistances(nearDistance, farDistance);
        lods[i]->raiseFlag(levelFlags(d));
    }
    return instance;
}

void AssetRenderResourceM3D::releaseRenderInstance(AssetRenderInstance*) {}

// Counts vertex and index buffers only. A stride of 32 with 1000 vertices and 3000 indices of 2
// bytes gives 32000 + 6000 = 38000. A model used by two levels is counted twice.
unsigned int AssetRenderResourceM3D::getByteSize() {
    uint64_t bytes = 0;
    for (const ref_ptr<M3DBase>& model : models_) {
        if (!model) continue;
        if (const VertexBuffer* vb = model->getVertexBuffer())
            bytes += static_cast<uint64_t>(vb->GetVertexDescription().getStride()) *
                     static_cast<uint64_t>(std::max(vb->GetNumVertices(), 0));
        for (int m = 0; m < model->getNumMeshes(); ++m) {
            const M3DMesh* mesh = model->getMesh(m);
            // GetType is used as the number of bytes per index.
            if (mesh && model->getIndexBuffer())
                bytes += static_cast<uint64_t>(model->getIndexBuffer()->GetType()) * mesh->getIndexCount();
        }
    }
    // Clamped, so a sum beyond 32 bits reports the largest value instead of wrapping to a small
    // one.
    return static_cast<unsigned int>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}
