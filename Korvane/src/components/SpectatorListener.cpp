/*
 * Animates a crowd whose members dodge a passing object. Bone animations are baked into textures,
 * and each created instance becomes a member with a tile of the atlas. Creating or releasing an
 * instance drops the clusters, and the next update groups the members again. avoidObject makes
 * nearby members react and marks their clusters active; update advances those and returns clusters
 * not marked again to idle. A member's animation id and frame are packed into its first uniform,
 * and its tile goes into the second.
 */
#include "Korvane/components/SpectatorListener.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Asset/ms3d/M3DSkeleton.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/ResourceLoader.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/Texture2.h"
#include "EngineCore/GameEngine.h"
#include "win32/win32_crt.h"
#include "win32/win32_render_rand.h"

namespace korvane {

// The constructor fills the animation list in this order: the idle scene first, then the four
// reactions that reactInstanceToTarget picks as ids 1 to 4. Moving an entry would put another
// movement behind an id.
const char* const SpectatorListener::kAnimationScenes[5] = {
    "spectators/spectator_animations.fbx", "spectators/sp_avoid_02.fbx", "spectators/sp_avoid_02_right.fbx",
    "spectators/sp_avoid_01.fbx", "spectators/sp_avoid_01_right.fbx"};

namespace {

constexpr uint32_t kNoUpdateOfItsOwn = 0x40;
constexpr float kSceneScale = 0.01f;
constexpr uint32_t kSceneLoadFlags = 0x100;
constexpr float kGridCell = 10.0f;
constexpr float kGridCellReciprocal = 0.1f;
constexpr float kQueryReachFactor = 0.01f;
constexpr float kTileScale = 0.0625f;
constexpr int kTexelsPerBone = 3;
constexpr int kAtlasDetail = 10;

// One matrix as three RGBA texels: the x, then y, then z components of the
// three axes and the translation, each mapped from [-2, 2) onto a byte.
void packMatrix(const matrix_t& m, uint8_t* out) {
    // Elements 3, 7, 11 and 15 are left out: in an affine matrix with its translation in 12 to 14
    // they are constant and need no texels.
    static const int order[12] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
    for (int i = 0; i < 12; ++i) {
        // A value of -2 gives 0, 0 gives 128 and 1 gives 192, while 2 gives 256 and is held at
        // 255. The cast drops the fraction, so one byte step stands for 1/64.
        const float v = (m.m[order[i]] * 0.5f + 1.0f) * 128.0f;
        // Values below -2 would wrap; they are held at 0 as those above are held at 255.
        out[i] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TextureAnimation animationFrom(const ref_ptr<ManagedTexture2>& managed) {
    TextureAnimation animation;
    animation.texture = managed;
    const Texture2* texture = managed ? dynamic_cast<const Texture2*>(managed->getTexture().get()) : nullptr;
    if (texture != nullptr) {
        // The length is worked out from the texture height alone, so a cached texture and a fresh
        // bake give the same result. If a row stood for 4 frames, 50 frames would make 50 / 4 + 1
        // = 13 rows and a length of 12 * 4 = 48.
        animation.length = static_cast<float>(static_cast<int>(texture->getHeight()) - 1) *
                           static_cast<float>(SpectatorListener::kFramesPerRow);
    }
    return animation;
}

void setInstanceAnim(M3DInstanceLoded* instance, uint32_t id, bool clearOverride) {
    // Starts the animation at frame 0. Clearing the override lets the member draw with the effect
    // of its mesh again.
    instance->setUniform0f(SpectatorListener::createAnimFrameUniform(id, 0.0f));
    if (clearOverride) instance->setEffectOverride(nullptr);
}

Point3D positionOf(const M3DInstanceLoded* instance) {
    if (instance->getLevels().empty()) return Point3D();
    const matrix_t& pose = instance->getLevels().front()->getPose();
    return Point3D(pose.m[12], pose.m[13], pose.m[14]);
}

}  // namespace

// ---- construction ----

SpectatorListener::SpectatorListener() {
    if (this_ != nullptr) {
        LOG_WARNING(Log::LOADING, "a second crowd listener replaces the first; the crowd animations are made anew");
    }
    this_ = this;
    // One list for the one live listener, whichever was made last.
    effect_animation_container_.clear();
    // A scene that cannot be built still adds an empty entry, so the scenes after it keep their
    // positions in the list.
    for (const char* scene : kAnimationScenes) effect_animation_container_.push_back(buildTextureAnimation(scene));
    current_idle_animation_ = 0;
    needs_clustering_ = false;
    idle_effect_ = gfx::GetEffect(kIdleEffectName);
    active_effect_ = gfx::GetEffect(kActiveEffectName);
    setAtlasTexture(IO_MEDIA_PREFIX + kDefaultAtlas);
    animation_speed_ = 1.0f;
}

SpectatorListener::~SpectatorListener() {
    dropClusters();
    // A listener that was replaced is no longer this_ and must leave the list alone, since the
    // newer one has refilled it.
    if (this_ == this) {
        this_ = nullptr;
        effect_animation_container_.clear();
    }
}

void SpectatorListener::deleteInstance() {
    SpectatorListener* live = this_;
    if (live == nullptr) return;
    // Held by reference elsewhere (the asset entity) it goes when they let go.
    live->ref();
    // Cleared before unref, which may run the destructor. The destructor then finds that it is not
    // the live listener and skips its own cleanup, so the list is emptied here.
    this_ = nullptr;
    effect_animation_container_.clear();
    live->unref();
}

// ---- animations ----

std::string SpectatorListener::getAnimationCacheName(const std::string& scenePath) {
    const std::string source = IO_MEDIA_PREFIX + scenePath;
    const uint32_t hash =
        oneAtATimeHash(reinterpret_cast<const uint8_t*>(source.data()), static_cast<uint32_t>(source.size()), 0);
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", hash);
    // The path's hash keeps apart scenes of one file name in different folders.
    return IO_PMEDIA_PREFIX + "textures/" + fileNameOf(scenePath) + "." + tag + ".dds";
}

ref_ptr<Texture2> SpectatorListener::bakeAnimationTexture(M3DBase& scene) {
    scene.ensureLoaded();
    M3DAnimation* animation = scene.getNumBoneAnimations() > 0 ? scene.getBoneAnimation(0) : nullptr;
    M3DSkeleton* skeleton = scene.getSkeleton();
    if (animation == nullptr || skeleton == nullptr) return ref_ptr<Texture2>();
    // bakeFrames takes the inverse bind matrices, so they have to be computed before it runs.
    skeleton->computeInverseBindMatrices();
    animation->bakeFrames(skeleton->inverse_bind_matrices_);
    const int tracks = animation->getNumTracks();
    const int frames = static_cast<int>(animation->baked_frames_.size());
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (tracks <= 0 || frames <= 0 || resources == nullptr) return ref_ptr<Texture2>();
    TextureDesc desc("AnimMap");
    desc.format = Texture::FORMAT_RGBA8;
    desc.target = Texture::TARGET_2D;
    desc.width = static_cast<uint32_t>(kTexelsPerBone * tracks);
    // A row stands for kFramesPerRow frames, and the added one makes room for the remainder of the
    // division. animationFrom takes that one off again when it derives the length.
    desc.height = static_cast<uint32_t>(frames / kFramesPerRow + 1);
    desc.num_levels = 1;
    ref_ptr<Texture2> texture = resources->createRawTexture(desc);
    if (!texture || !texture->lock(0, true)) return ref_ptr<Texture2>();
    const Texture2Data locked = texture->getLockedData(0);
    for (int row = 0; row * kFramesPerRow < frames; ++row) {
        // Rows are found through the pitch the lock reports, as it may be larger than the bytes of
        // the texels in a row.
        uint8_t* out = locked.data + static_cast<size_t>(row) * static_cast<size_t>(locked.row_pitch);
        // Only the first frame of each group of kFramesPerRow is stored; the frames between have
        // no row of their own.
        const std::vector<matrix_t>& matrices = animation->baked_frames_[static_cast<size_t>(row * kFramesPerRow)];
        // Each track fills 12 bytes, which is three texels of four bytes. Track 2 therefore starts
        // at byte 24, or texel 6.
        for (int track = 0; track < tracks; ++track) packMatrix(matrices[static_cast<size_t>(track)], out + 12 * track);
    }
    texture->unlock(0);
    return texture;
}

TextureAnimation SpectatorListener::buildTextureAnimation(const std::string& scenePath) {
    IOEngine* io = IOEngine::getInstance();
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (io == nullptr || resources == nullptr) return TextureAnimation();
    const std::string cache = getAnimationCacheName(scenePath);
    const std::string source = IO_MEDIA_PREFIX + scenePath;
    // The cache counts only while it is at least as new as its scene, so an edited scene is baked
    // again. A cache that fails to load also falls through to the bake.
    if (io->doesFileExist(cache) && io->getLastFileWriteTime(cache) >= io->getLastFileWriteTime(source)) {
        TextureLoadDesc options;
        if (ref_ptr<Texture> cached = resources->loadTexture(cache, options)) {
            return animationFrom(ref_ptr<ManagedTexture2>(new ManagedTexture2(cached)));
        }
    }
    ResourceLoaderParams params;
    params.flags_ = kSceneLoadFlags;
    params.floatParams_["scale"] = kSceneScale;
    params.stringParams_["default_material"] = "skinned_asset";
    ref_ptr<M3DBase> scene = resources->loadAs<M3DBase>(source, true, &params);
    if (!scene) {
        LOG_ERROR(Log::LOADING, "crowd animation " + source + " could not be loaded");
        return TextureAnimation();
    }
    ref_ptr<Texture2> baked = bakeAnimationTexture(*scene);
    if (!baked) {
        LOG_ERROR(Log::LOADING, "crowd animation " + source + " has no bone animation to bake");
        return TextureAnimation();
    }
    // The bake serves this run whether or not its cache is written. The cache goes through the file engine, which
    // knows where its storage lies on disk; its native names are the storage's own, not the system's.
    unsigned size = 0;
    const std::unique_ptr<unsigned char[]> dds(baked->getFileInMemory(Texture::FILE_DDS, size));
    io->createFoldersFor(cache);
    if (!dds || size == 0 || io->writeEntireFileBlocking(cache, dds.get(), size) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "crowd animation cache " + cache + " could not be written");
    }
    return animationFrom(ref_ptr<ManagedTexture2>(new ManagedTexture2(ref_ptr<Texture>(baked.get()))));
}

void SpectatorListener::setAtlasTexture(const std::string& path) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (resources == nullptr) return;
    ManagedTextureLoadDesc options;
    ref_ptr<ManagedTexture2> atlas = resources->loadManagedTexture(path, options);
    // Asking again for the atlas already in use changes nothing here. Another one replaces it for
    // later registrations, and atlases_ lists each atlas once.
    if (atlas.get() != atlas_texture_.get()) {
        atlas_texture_ = atlas;
        if (atlas && std::find(atlases_.begin(), atlases_.end(), atlas) == atlases_.end()) atlases_.push_back(atlas);
    }
    // Made permanent only when the crowd has members at the time of the call.
    if (atlas_texture_ && !instances_.empty()) atlas_texture_->setPermanent(true, kAtlasDetail);
}

// ---- types and members ----

void SpectatorListener::onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) {
    if (base == nullptr) return;
    std::string atlas;
    if (getParamValueFromKey(params, "atlas_texture", atlas)) {
        // A definition may name only a texture inside the media storage, with or without its prefix.
        const bool prefixed = atlas.compare(0, IO_MEDIA_PREFIX.size(), IO_MEDIA_PREFIX) == 0;
        // The prefix is cut off for the check only; the loader gets the path as the definition
        // wrote it.
        if (IOEngine::isContainedRelativeName(prefixed ? atlas.substr(IO_MEDIA_PREFIX.size()) : atlas)) {
            setAtlasTexture(atlas);
        } else {
            LOG_ERROR(Log::LOADING, "crowd atlas \"" + atlas + "\" lies outside the media and is not loaded");
        }
    }
    // The effect and atlas are put on the meshes themselves, so the renderable has to be loaded
    // before the loop below. A resource of another kind has no such meshes and is not recorded.
    if (!base->getRenderResource()) base->loadRenderable();
    auto* resource = dynamic_cast<AssetRenderResourceM3D*>(base->getRenderResource().get());
    if (resource == nullptr) return;
    for (const ref_ptr<M3DBase>& model : resource->getModels()) {
        for (int m = 0; m < model->getNumMeshes(); ++m) {
            GeoChunk* chunk = model->getMesh(m)->getGeoChunk().get();
            if (chunk == nullptr) continue;
            // The idle effect belongs to the mesh chunk that the model holds. A reacting member
            // gets its active effect as an override on its own instance, which leaves the others
            // idle.
            chunk->setEffect(idle_effect_);
            chunk->getEffectParams().Set(EffectParams::TEXTURE_PARAM_0, atlas_texture_.get());
        }
    }
    addSpectatorBase(resource, params);
}

void SpectatorListener::onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params,
                                                     uint32_t index) {
    (void)index;
    onRegisterComponentDefinition(base, params);
}

void SpectatorListener::addSpectatorBase(AssetRenderResourceM3D* resource, const ComponentParamList& params) {
    // A resource is recorded once. Registering it again keeps the first record, with its tile
    // range and its count of tiles already dealt out.
    for (const SpectatorBase& known : bases_) {
        if (known.resource == resource) return;
    }
    SpectatorBase record;
    record.resource = resource;
    for (const auto& [key, value] : params) {
        if (key == "start_tile") record.start_tile = std::atoi(value.c_str());
        if (key == "end_tile") record.end_tile = std::atoi(value.c_str());
    }
    // A range written backwards names the same tiles.
    if (record.end_tile < record.start_tile) std::swap(record.start_tile, record.end_tile);
    bases_.push_back(record);
}

bool SpectatorListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                                          uint32_t version) {
    (void)params;
    (void)reader;
    (void)version;
    if (instance == nullptr) return false;
    instance->raiseFlag(kNoUpdateOfItsOwn);
    // The member is the M3D instance inside the renderable, so one is created if the instance has
    // none yet. Without an M3D instance nothing joins the crowd and the call returns false.
    if (instance->getRenderInstance() == nullptr) instance->createRenderable();
    auto* render = dynamic_cast<AssetRenderInstanceM3D*>(instance->getRenderInstance());
    if (render == nullptr || !render->getM3DInstance()) return false;
    AssetRenderResourceM3D* resource =
        instance->getAssetBase()
            ? dynamic_cast<AssetRenderResourceM3D*>(instance->getAssetBase()->getRenderResource().get())
            : nullptr;
    addSpectatorFromInstance(render->getM3DInstance(), resource);
    // Only noted here: however many instances are created between two updates, they are grouped
    // once.
    needs_clustering_ = true;
    return true;
}

void SpectatorListener::addSpectatorFromInstance(const ref_ptr<M3DInstanceLoded>& instance,
                                                 AssetRenderResourceM3D* resource) {
    if (!instance) return;
    // The old clusters do not contain the new member, so they go before it is added.
    dropClusters();
    float tile = 0.0f;
    for (SpectatorBase& record : bases_) {
        if (record.resource != resource) continue;
        // The range is at least 1, because addSpectatorBase puts the ends in order; the remainder
        // below therefore never divides by 0.
        const int32_t range = record.end_tile - record.start_tile + 1;
        // Tiles are dealt out in turn, with a random part from 0 to 1 added. For tiles 4 to 7,
        // next_index 5 and a random part of 0.5, this gives (4 + 5 % 4 + 0.5) * 0.0625 = 0.34375.
        // A resource without a record leaves the tile at 0.
        tile = (static_cast<float>(record.start_tile + record.next_index % range) +
                static_cast<float>(crt_render_rand()) / static_cast<float>(CRT_RAND_MAX)) *
               kTileScale;
        ++record.next_index;
        break;
    }
    instance->setUniform0f(createAnimFrameUniform(0, 0.0f));
    instance->setUniform1f(tile);
    // The crowd drives its members; the scene no longer updates them each frame.
    instance->setCallUpdate(false);
    instance->clearInstanceFlag(M3DI_LIT_OBJECT_HANDLE);
    instances_.push_back(instance);
}

bool SpectatorListener::onReleaseComponentsFromInstance(AssetInstance* instance) {
    auto* render = instance ? dynamic_cast<AssetRenderInstanceM3D*>(instance->getRenderInstance()) : nullptr;
    if (render != nullptr) {
        const auto found = std::find(instances_.begin(), instances_.end(), render->getM3DInstance());
        if (found != instances_.end()) instances_.erase(found);
    } else {
        instances_.clear();
    }
    // Clusters are given plain pointers to the members, so they must not outlast the references
    // just removed from instances_.
    dropClusters();
    needs_clustering_ = true;
    return true;
}

void SpectatorListener::onReleaseComponentsFromLevel() {
    instances_.clear();
    bases_.clear();
    dropClusters();
}

void SpectatorListener::dropClusters() {
    if (cluster_scene_ != nullptr) {
        cluster_scene_->clear(true);
        delete cluster_scene_;
        cluster_scene_ = nullptr;
    }
    // Both sets point at clusters of the scene that has just been cleared, so they are emptied
    // together with it.
    reset_clusters_.clear();
    active_clusters_.clear();
}

// ---- clusters ----

void SpectatorListener::calculateCluster(float maxGap) {
    if (cluster_scene_ == nullptr) {
        cluster_scene_ = new ClusterScene();
    } else {
        cluster_scene_->clear(true);
    }
    // Greedy grouping in the order the members came.
    std::vector<SpectatorCluster*> clusters;
    // Each member joins the first cluster it is near, or starts one. The grouping depends on the
    // order, so two clusters may end up close enough to be one; the merging below settles that.
    for (const ref_ptr<M3DInstanceLoded>& member : instances_) {
        SpectatorCluster* home = nullptr;
        for (SpectatorCluster* c : clusters) {
            if (c->isNear(member.get())) {
                home = c;
                break;
            }
        }
        if (home != nullptr) {
            home->addObject(member.get());
        } else {
            clusters.push_back(new SpectatorCluster(maxGap, member.get()));
        }
    }
    // Merging, until a pass merges nothing.
    for (bool merged = true; merged;) {
        // One pass is not enough, because a cluster that has taken in another may now be near a
        // third it was apart from before.
        merged = false;
        std::vector<SpectatorCluster*> next;
        for (size_t k = 0; k < clusters.size(); ++k) {
            SpectatorCluster* a = clusters[k];
            if (a == nullptr) continue;
            for (size_t j = k + 1; j < clusters.size(); ++j) {
                SpectatorCluster* b = clusters[j];
                if (b == nullptr || !a->isNear(*b)) continue;
                // The joined cluster is a new object with the members of both. The two old ones
                // are deleted, and the slot of b is set to null so that the outer loop passes over
                // it.
                auto* joined = new SpectatorCluster(*a);
                for (M3DInstanceLoded* o : b->getObjects()) joined->addObject(o);
                delete b;
                clusters[j] = nullptr;
                delete a;
                a = joined;
                merged = true;
                // A cluster takes in at most one other in each pass; the merged flag brings
                // another pass for the rest.
                break;
            }
            clusters[k] = nullptr;
            next.push_back(a);
        }
        clusters.swap(next);
    }
    // Clusters wider than a grid cell are cut into cells over the ground plane.
    std::vector<SpectatorCluster*> cells;
    for (SpectatorCluster* c : clusters) {
        const AABB& box = c->getBound();
        // A box 25 wide gives ceil(2.5) = 3 cells, and one without width gives 0. Height plays no
        // part, as the cells lie over x and z.
        const int nx = static_cast<int>(std::ceil((box.GetMax().x - box.GetMin().x) * kGridCellReciprocal));
        const int nz = static_cast<int>(std::ceil((box.GetMax().z - box.GetMin().z) * kGridCellReciprocal));
        if (nx * nz == 1) {
            cells.push_back(new SpectatorCluster(*c));
        } else {
            // One cell more than counted in each direction gives a member on the far edge a place.
            // With a width of 20, nx is 2 and an offset of 20 falls into cell 2.
            std::vector<SpectatorCluster> grid(static_cast<size_t>(nx + 1) * static_cast<size_t>(nz + 1));
            for (M3DInstanceLoded* o : c->getObjects()) {
                const Point3D middle = o->getBound().GetCenter();
                const int gx =
                    std::clamp(static_cast<int>(std::floor((middle.x - box.GetMin().x) * kGridCellReciprocal)), 0, nx);
                const int gz =
                    std::clamp(static_cast<int>(std::floor((middle.z - box.GetMin().z) * kGridCellReciprocal)), 0, nz);
                // Cells lie column after column along x, each with nz + 1 entries. With nz at 2,
                // cell (1, 2) has the index 1 * 3 + 2 = 5.
                grid[static_cast<size_t>(gx) * static_cast<size_t>(nz + 1) + static_cast<size_t>(gz)].addObject(o);
            }
            for (const SpectatorCluster& cell : grid) {
                if (cell.getNumObjects() > 0) cells.push_back(new SpectatorCluster(cell));
            }
        }
        // Its members now live on in the copies made above, so the uncut cluster is no longer
        // needed.
        delete c;
    }
    cluster_scene_->insertList(cells);
}

void SpectatorListener::avoidObject(const Ray& ray) {
    if (cluster_scene_ == nullptr || cluster_scene_->getRoot() == nullptr || cluster_scene_->getCount() == 0) return;
    std::list<SpectatorCluster*> found;
    cluster_scene_->getRoot()->collectInRange(ray.origin, kQueryReachFactor, found);
    for (SpectatorCluster* cluster : found) {
        reactClusterToTarget(cluster, ray);
        // Marking the cluster active and taking it off the reset set go together: if it stayed in
        // both, the next update would set it to idle and cut its reaction short.
        active_clusters_.insert(cluster);
        reset_clusters_.erase(cluster);
    }
}

void SpectatorListener::reactClusterToTarget(SpectatorCluster* cluster, const Ray& ray) {
    for (M3DInstanceLoded* member : cluster->getObjects()) {
        // A member already reacting is left alone; otherwise repeated calls would put it back to
        // frame 0 and its movement would never get ahead.
        if (getAnimID(member->getUniform0f()) != 0) continue;
        // Squared distances are compared, which saves a root for each member. A cluster in reach
        // may still hold members too far away to react.
        if (positionOf(member).dist2(ray.origin) < kReactDistance * kReactDistance) {
            reactInstanceToTarget(member, ray);
        }
    }
}

void SpectatorListener::reactInstanceToTarget(M3DInstanceLoded* instance, const Ray& ray) {
    const Point3D rel = positionOf(instance) - ray.origin;
    // The sign tells on which side of the ray the member stands, seen over the ground plane. With
    // the ray at the origin along +z and a member at (2, 0, 5), it is 0 * 5 - 1 * 2 = -2.
    const float side = ray.direction.x * rel.z - ray.direction.z * rel.x;
    const matrix_t& pose = instance->getLevels().front()->getPose();
    // Positive when the member looks away from the ray's origin. The member at (2, 0, 5) looking
    // along +z gets 5 and, with side at -2, id 2; looking along -x it gets -2 and id 3. A value of
    // exactly 0 takes the lower branch of each choice.
    const float facing = pose.getForward().dot(rel);
    uint32_t id = 0;
    if (facing > 0.0f) {
        id = side > 0.0f ? 1 : 2;
    } else {
        id = side > 0.0f ? 4 : 3;
    }
    instance->setUniform0f(createAnimFrameUniform(id, 0.0f));
    instance->setEffectOverride(active_effect_);
}

void SpectatorListener::setClusterToAnim(SpectatorCluster* cluster, uint32_t id) {
    // Only id 0 clears the override, because the reactions need the active effect to stay on.
    for (M3DInstanceLoded* member : cluster->getObjects()) setInstanceAnim(member, id, id == 0);
}

void SpectatorListener::updateActiveCluster(SpectatorCluster* cluster, float frameTimeMs) {
    for (M3DInstanceLoded* member : cluster->getObjects()) {
        const float packed = member->getUniform0f();
        const uint32_t id = getAnimID(packed);
        if (id == 0) continue;
        // The frame is unpacked, moved on by the elapsed time and packed again, so the uniform is
        // the only place where a member's progress is kept.
        const float frame = getAnimFrame(packed) + frameTimeMs * static_cast<float>(kClockRate);
        const TextureAnimation* animation = getAnimation(id);
        // Near its end a reaction holds its pose.
        if (animation != nullptr && frame < animation->length - static_cast<float>(kFramesPerRow)) {
            member->setUniform0f(createAnimFrameUniform(id, frame));
        }
    }
}

void SpectatorListener::update(float frameTimeMs) {
    GameEngine* engine = GameEngine::getGameEngine();
    ::SpectatorListener::update(engine != nullptr ? engine->getCurrentFrameTime() : frameTimeMs);
    if (needs_clustering_) {
        // The sets are emptied before the regrouping, which clears the scene their clusters belong
        // to.
        reset_clusters_.clear();
        active_clusters_.clear();
        calculateCluster(kClusterGap);
        needs_clustering_ = false;
    }
    // The reactions play at most once an engine frame.
    if (engine != nullptr) {
        const int64_t frame = engine->getCurrentFrame();
        // A second pass in the same frame would find the clusters just moved to the reset set and
        // turn them idle, though avoidObject had no chance to mark them again.
        if (frame == last_update_frame_) return;
        last_update_frame_ = frame;
    }
    if (cluster_scene_ == nullptr) return;
    // The order matters. Clusters left in the reset set were active in the last pass and not
    // marked since, so they go idle; the active ones advance and then become the next candidates.
    // A cluster marked once plays in one pass and is idle after the next, while one marked before
    // every pass plays on.
    for (SpectatorCluster* cluster : reset_clusters_) setClusterToAnim(cluster, 0);
    for (SpectatorCluster* cluster : active_clusters_) updateActiveCluster(cluster, frameTimeMs);
    reset_clusters_ = active_clusters_;
    active_clusters_.clear();
}

}  // namespace korvane
