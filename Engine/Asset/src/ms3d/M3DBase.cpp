/*
 * Moves a mesh base between a summary-only state and a fully built one, and back. A streamed
 * request raises the loader's priority and queues it; a later request finds the file read and
 * builds buffers, animations and skeleton from it on the calling thread. Blocking callers come
 * through ensureLoaded, which waits for a queued load or runs the loader's stages itself. Once
 * built, a base can join the streamed set, whose tick counts idle updates and unbuilds it when the
 * count runs out. load_state_ steers all of these paths, and each base remembers what it added to
 * the shared byte counters so that the same amount is subtracted later.
 */
#include "Asset/ms3d/M3DBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"
#include "Renderer/Effect.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/MaterialManager.h"

#include "Asset/ms3d/M3DBaseLayouts.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DVertexLayouts.h"
#include "Asset/ms3d/StreamedM3DFileLoader.h"

// The four totals are shared by all bases and changed with atomic adds and subtracts, so they need
// no lock.
std::atomic<int> M3DBase::num_m3d_bases_{0};
std::atomic<int> M3DBase::num_loaded_m3d_bases_{0};
std::atomic<int64_t> M3DBase::num_vbib_bytes_allocated_{0};
std::atomic<int64_t> M3DBase::num_vbib_bytes_pending_{0};

namespace {

constexpr const char* kM3DBaseVoidMaterial = "void";
constexpr float kPriorityScale = 100.0f;
constexpr float kPriorityBase = 50.0f;

// Both pointers are plain and not owned here, so whoever sets one must set it back to null before
// the object goes away.
std::atomic<MaterialManager*> g_material_manager{nullptr};
std::atomic<M3DStreamedBaseSet*> g_streamed_set{nullptr};

}  // namespace

// ---- streamed set ----

void M3DStreamedBaseSet::add(M3DBase* base) {
    std::lock_guard<std::mutex> guard(lock_);
    // A base that is already listed is not added again. buildAllResources adds the base after
    // every rebuild, and a second entry would count its idle updates twice as fast.
    if (std::find(bases_.begin(), bases_.end(), base) == bases_.end()) bases_.push_back(base);
}

void M3DStreamedBaseSet::remove(M3DBase* base) {
    std::lock_guard<std::mutex> guard(lock_);
    // Removing a base that is not in the set does nothing, which lets the destructor call this
    // without checking first.
    bases_.erase(std::remove(bases_.begin(), bases_.end(), base), bases_.end());
}

bool M3DStreamedBaseSet::contains(const M3DBase* base) const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::find(bases_.begin(), bases_.end(), base) != bases_.end();
}

size_t M3DStreamedBaseSet::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return bases_.size();
}

size_t M3DStreamedBaseSet::tick() {
    // The copy holds references, so a base that its other owners let go of during the loop lives
    // until the copy is destroyed.
    std::vector<ref_ptr<M3DBase>> copy;
    {
        std::lock_guard<std::mutex> guard(lock_);
        copy.reserve(bases_.size());
        for (M3DBase* b : bases_) copy.emplace_back(b);
    }
    // A base added while this loop runs is not in the copy and gets its first update on the next
    // tick.
    for (const ref_ptr<M3DBase>& b : copy) {
        if (!b->update()) remove(b.get());
    }
    // The count includes the bases that have just left the set: with five listed and two dropped,
    // the answer is 5.
    return copy.size();
}

// ---- statics ----

void M3DBase::setMaterialManager(MaterialManager* manager) { g_material_manager.store(manager); }
MaterialManager* M3DBase::getMaterialManager() { return g_material_manager.load(); }
void M3DBase::setStreamedBaseSet(M3DStreamedBaseSet* set) { g_streamed_set.store(set); }
M3DStreamedBaseSet* M3DBase::getStreamedBaseSet() { return g_streamed_set.load(); }

// ---- life ----

M3DBase::M3DBase() : summary_(new M3DFileInfoContent()) {
    shareable_ = true;
    num_m3d_bases_.fetch_add(1);
}

M3DBase::~M3DBase() {
    // The set keeps bare pointers, so the base leaves it before anything is torn down.
    if (M3DStreamedBaseSet* set = getStreamedBaseSet()) set->remove(this);
    // This needs loader_ to stop and wait for a load that is still pending, which is why the
    // loader is dropped last.
    releaseResources();
    num_m3d_bases_.fetch_sub(1);
    num_vbib_bytes_pending_.fetch_sub(counted_pending_bytes_);
    counted_pending_bytes_ = 0;
    loader_ = nullptr;
}

// Vertex bytes plus the index bytes of each mesh's range: 1000 vertices of 32 bytes and 3000
// indices of 2 bytes give 32000 + 6000 = 38000. The index type's value serves as the width of one
// index. Without a vertex buffer the answer is 0, even if an index buffer exists.
unsigned int M3DBase::getByteSize() const {
    if (!vertex_buffer_) return 0;
    uint64_t bytes = static_cast<uint64_t>(vertex_buffer_->GetNumVertices()) *
                     static_cast<uint64_t>(vertex_buffer_->GetVertexDescription().getStride());
    const uint64_t width = index_buffer_ ? static_cast<uint64_t>(index_buffer_->GetType()) : 0;
    for (const ref_ptr<M3DMesh>& m : meshes_) {
        const ref_ptr<GeoChunk>& c = m->getGeoChunk();
        if (c->getIndices()) bytes += static_cast<uint64_t>(c->getRangeEnd() - c->getRangeStart()) * width;
    }
    // The sum is kept in 64 bits and clamped, so a total past 4294967295 gives that maximum
    // instead of wrapping to a small number.
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(bytes);
}

// The mesh and its description are appended together, which keeps an index from getMeshID valid
// for getMesh.
void M3DBase::addMesh(const M3DMeshDesc& desc) {
    ref_ptr<M3DMesh> mesh(new M3DMesh(desc));
    if (index_buffer_) {
        mesh->setIndexBuffer(index_buffer_, static_cast<int>(desc.first_index), static_cast<int>(desc.index_count));
    }
    mesh->setVertexStream(0, vertex_buffer_.get());
    meshes_.push_back(mesh);
    summary_->meshes.push_back(desc);
}

// With only one of the two buffers the load state stays as it was. The byte counters are not
// raised for these buffers; unbuilding subtracts only what a build recorded.
void M3DBase::setGeometry(ref_ptr<VertexBuffer> vertices, ref_ptr<IndexBuffer> indices) {
    vertex_buffer_ = vertices;
    index_buffer_ = indices;
    // Geometry handed over by hand is what a build would have made.
    if (vertex_buffer_ && index_buffer_) load_state_ = LOAD_DONE;
    for (ref_ptr<M3DMesh>& m : meshes_) {
        m->setIndexBuffer(index_buffer_, static_cast<int>(m->getFirstIndex()), static_cast<int>(m->getIndexCount()));
        m->setVertexStream(0, vertex_buffer_.get());
    }
}

std::vector<M3DMesh*> M3DBase::getMeshes() const {
    std::vector<M3DMesh*> out;
    out.reserve(meshes_.size());
    for (const ref_ptr<M3DMesh>& m : meshes_) out.push_back(m.get());
    return out;
}

// Searches the summary, so it answers without loading geometry. The first of several equal names
// wins, and an unknown name gives -1.
int M3DBase::getMeshID(const std::string& name) const {
    for (size_t i = 0; i < summary_->meshes.size(); ++i) {
        if (summary_->meshes[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// ---- materials and textures ----

MaterialConfig* M3DBase::chooseMaterial(const M3DMeshDesc& desc, bool full) const {
    // The mesh's own material is tried first, then the loader's default. With the default-only
    // flag a mesh asking for "steel" goes straight to the default, while one asking for "void" is
    // still looked up by that name.
    MaterialManager* manager = getMaterialManager();
    if (!manager) return nullptr;
    const M3DLoadingFlags flags = loader_ ? loader_->getFlags() : 0;
    const bool defaultOnly = hasLoadingFlag(flags, M3D_LOAD_DEFAULT_MATERIAL);
    MaterialConfig* found = nullptr;
    const bool lookUp = defaultOnly ? desc.material == kM3DBaseVoidMaterial : !desc.material.empty();
    if (lookUp) found = manager->getMaterial(desc.material).get();
    if (found) return found;
    const std::string fallback = loader_ ? loader_->getDefaultMaterial() : std::string();
    // A full build logs the miss, unless defaults were asked for, and requests the fallback even
    // when its name is empty. The summary pass stays quiet and gives null for an empty fallback.
    if (full) {
        if (!defaultOnly)
            manager->logInvalidMaterialRequest(desc.material, loader_ ? loader_->getPath() : getFileName());
        return manager->getMaterial(fallback).get();
    }
    return fallback.empty() ? nullptr : manager->getMaterial(fallback).get();
}

void M3DBase::buildMeshTextures(M3DMesh& mesh, const M3DMeshDesc& desc, M3DFile* file, const std::string& folder) {
    struct Slot {
        EffectParams::ETextureParam param;
        const std::string* name;
        bool normalMap;
    };
    const Slot slots[] = {{EffectParams::TEXTURE_PARAM_0, &desc.diffuse_texture, false},
                          {EffectParams::TEXTURE_PARAM_6, &desc.normal_texture, true},
                          {EffectParams::TEXTURE_PARAM_2, &desc.specular_texture, false},
                          {EffectParams::TEXTURE_PARAM_4, &desc.ambient_texture, false}};
    GeoChunk& chunk = *mesh.getGeoChunk();
    for (const Slot& s : slots) {
        ref_ptr<ManagedTexture2>& held = mesh.texture(s.param);
        // A slot that already holds a texture keeps it. Without a file nothing is loaded, but the
        // names below are still recorded.
        if (!held && !s.name->empty() && file) {
            // Compression is asked for only on the normal map, and only when the mesh already has
            // an effect that supports it, so the material must be set before this runs.
            const bool compress =
                s.normalMap && chunk.getEffect() &&
                chunk.getEffect()->DoesSupportNormalMapCompression(static_cast<Effect::TechniqueType>(0));
            held = file->loadTexture(folder, *s.name, compress, 0, 0);
        }
    }
    mesh.setScalar(desc.mesh_scalar);
    mesh.getDesc().diffuse_texture = desc.diffuse_texture;
    mesh.getDesc().normal_texture = desc.normal_texture;
    mesh.getDesc().specular_texture = desc.specular_texture;
    mesh.getDesc().ambient_texture = desc.ambient_texture;
    // The mesh constructor used by the builders is given no texture names and no index range, so
    // they are copied in here.
    mesh.getDesc().first_index = desc.first_index;
    mesh.getDesc().index_count = desc.index_count;
    if (mesh.getDesc().material.empty()) mesh.getDesc().material = desc.material;
    // A separate pass over the slots, so textures held from before are bound as well as those just
    // loaded.
    for (const Slot& s : slots) {
        if (ref_ptr<ManagedTexture2>& held = mesh.texture(s.param)) chunk.getEffectParams().Set(s.param, held.get());
    }
}

bool M3DBase::anyMeshFlag(EffectParams::EFlagParam flag) const {
    for (const ref_ptr<M3DMesh>& m : meshes_) {
        if (m->getGeoChunk()->getEffectParams().readFlag(flag)) return true;
    }
    return false;
}

// ---- building ----

bool M3DBase::initializeStreaming(ref_ptr<StreamedM3DFileLoader> loader, bool readSummary) {
    loader_ = loader;
    if (!loader_) return false;
    scale_ = loader_->getScale();
    if (!readSummary) return true;
    ref_ptr<M3DFileInfoContent> info = loader_->readFileInfo();
    if (!info) {
        // An empty summary replaces a refused one, because getFileInfo dereferences summary_
        // without a check.
        summary_ = new M3DFileInfoContent();
        return false;
    }
    // A copy: the meshes the builders append must not change the loader's.
    summary_ = new M3DFileInfoContent(*info);
    std::vector<M3DMeshDesc> descs;
    descs.swap(summary_->meshes);
    bounds_ = info->bounds;
    summary_->meshes = descs;
    buildEmptyMeshes();
    // These bytes stay in the pending total until the base is destroyed; building the buffers does
    // not subtract them.
    num_vbib_bytes_pending_.fetch_add(info->byte_size);
    counted_pending_bytes_ += info->byte_size;
    // This has to follow buildEmptyMeshes, which loads the textures through the loader's file.
    loader_->releaseFile();
    return true;
}

bool M3DBase::buildEmptyMeshes() {
    M3DFile* file = loader_ ? loader_->getFile() : nullptr;
    const std::string folder = loader_ ? loader_->getTextureFolder() : std::string();
    for (const M3DMeshDesc& d : summary_->meshes) {
        MaterialConfig* material = chooseMaterial(d, false);
        ref_ptr<M3DMesh> mesh(new M3DMesh(d.name, d.pose, d.bounds, material, d.material_properties.data(),
                                          d.getNumMaterialProperties()));
        if (d.bounds.IsValid()) {
            AABB box = d.bounds;
            // The pose carries the mesh's box into the space of the base before the boxes are
            // joined: x from -1 to 1 under a pose that shifts by 5 becomes 4 to 6.
            box.Transform(d.pose);
            bounds_.ExpandBy(box);
        }
        buildMeshTextures(*mesh, d, file, folder);
        meshes_.push_back(mesh);
    }
    // Reserves null slots, so getNumAnimations is right before any animation is loaded and
    // getAnimation may give null until then. The max keeps a negative count from turning into a
    // huge size.
    animations_.resize(static_cast<size_t>(std::max(0, summary_->num_animations)));
    return true;
}

bool M3DBase::buildMeshes(M3DFile& file, M3DLoadingFlags flags) {
    // A vertex buffer means the meshes are already built, so a repeated call changes nothing.
    if (vertex_buffer_) return true;
    if (!summary_) summary_ = new M3DFileInfoContent();
    // Header-only stops here only while there are no meshes; a base whose summary already made
    // some goes on to fill them.
    if (meshes_.empty() && hasLoadingFlag(flags, M3D_LOAD_HEADER_ONLY)) return true;
    ref_ptr<M3DFileInfoContent> info = file.getFileInfo();
    // The box is gathered afresh from the meshes below, so nothing of the summary's box lingers in
    // it.
    bounds_.Reset();
    index_buffer_ = file.buildMeshIndexBuffer();
    if (!index_buffer_) {
        LOG_ERROR(Log::LOADING, "mesh \"" + getFileName() + "\": the reader gave no index buffer");
        return false;
    }
    // Index width times index count, such as 2 * 3000 = 6000 bytes. It is stored so that
    // unbuilding subtracts the same figure after the buffer is gone.
    counted_index_bytes_ = static_cast<int64_t>(index_buffer_->GetType()) * index_buffer_->GetNumIndices();
    num_vbib_bytes_allocated_.fetch_add(counted_index_bytes_);
    const std::string folder = loader_ ? loader_->getTextureFolder() : std::string();
    const int meshCount = file.getNumMeshes();
    for (int i = 0; i < meshCount; ++i) {
        // Meshes made from the summary are kept and only filled. If the summary gave two and the
        // reader has three, just the one at index 2 is created here.
        if (i >= getNumMeshes()) {
            const M3DMeshDesc d = file.getMeshDesc(i);
            MaterialConfig* material = chooseMaterial(d, true);
            ref_ptr<M3DMesh> mesh(new M3DMesh(d.name, d.pose, d.bounds, material, d.material_properties.data(),
                                              d.getNumMaterialProperties()));
            buildMeshTextures(*mesh, d, &file, folder);
            if (static_cast<int>(summary_->meshes.size()) <= i) summary_->meshes.push_back(d);
            meshes_.push_back(mesh);
        }
        const M3DMeshDesc& d = summary_->meshes[i];
        meshes_[i]->setIndexBuffer(index_buffer_, static_cast<int>(d.first_index), static_cast<int>(d.index_count));
        // A mesh without a box adds nothing.
        if (d.bounds.IsValid()) {
            AABB box = d.bounds;
            box.Transform(d.pose);
            bounds_.ExpandBy(box);
        }
        if (morph_target_buffer_) meshes_[i]->setVertexStream(1, morph_target_buffer_.get());
    }
    if (info) summary_->flags = info->flags;
    // When no mesh had a valid box, the file's own box is used.
    if (!bounds_.IsValid() && info) bounds_ = info->bounds;
    const VertexDescription* layout = nullptr;
    // All meshes share one vertex buffer, so a single mesh can decide the layout for the whole
    // base. FLAG_4 is tested first: if one mesh has FLAG_3 and another FLAG_4, every mesh gets the
    // skinned layout.
    if (anyMeshFlag(EffectParams::FLAG_4)) {
        layout = &skinnedMeshVertexDescription();
    } else if (anyMeshFlag(EffectParams::FLAG_3)) {
        layout = &coloredMeshVertexDescription();
    } else {
        // No material asks for a layout: the one the file was made in.
        layout = info ? assetLayoutForMask(info->component_mask) : nullptr;
        if (!layout) layout = &meshVertexDescription();
    }
    // A file that reports zero vertices is not an error: no buffer is requested and the build
    // succeeds without one. Without file info, having any mesh at all means geometry is expected.
    const bool needsGeometry = info ? info->num_vertices != 0 : meshCount > 0;
    if (needsGeometry) vertex_buffer_ = file.buildVertexBuffer(*layout);
    if (needsGeometry && !vertex_buffer_) {
        LOG_ERROR(Log::LOADING,
                  "mesh \"" + getFileName() + "\": the reader gave no vertex buffer in the layout asked for");
        return false;
    }
    if (!vertex_buffer_) return true;
    // The buffer may have been built in a layout other than the file's, so the summary takes its
    // vertex count and component mask from the buffer itself.
    summary_->num_vertices = static_cast<uint32_t>(vertex_buffer_->GetNumVertices());
    summary_->component_mask = static_cast<uint32_t>(vertex_buffer_->GetVertexDescription().getComponentMask());
    counted_vertex_bytes_ =
        static_cast<int64_t>(vertex_buffer_->GetVertexDescription().getStride()) * vertex_buffer_->GetNumVertices();
    num_vbib_bytes_allocated_.fetch_add(counted_vertex_bytes_);
    for (int i = 0; i < meshCount && i < getNumMeshes(); ++i) meshes_[i]->setVertexStream(0, vertex_buffer_.get());
    // Unbuilding leaves static_lighting_ set, so a rebuilt vertex buffer must be given the
    // lighting declaration again.
    if (static_lighting_) vertex_buffer_->setDeclarationLayout(&lightingDeclarationVertexDescription());
    num_loaded_m3d_bases_.fetch_add(1);
    // Remembers that this base is in the loaded total. A build without vertices returns earlier
    // and is never counted.
    counted_loaded_ = true;
    return true;
}

void M3DBase::buildAnimations(M3DFile& file) {
    for (int i = 0; i < file.getNumAnimations(); ++i) {
        ref_ptr<M3DAnimation> a = file.buildAnimation(i);
        // An animation the reader cannot give leaves its reserved slot null, so the animations in
        // the other reserved slots keep their indices.
        if (!a) continue;
        if (i < getNumAnimations()) {
            animations_[i] = a;
        } else {
            animations_.push_back(a);
        }
    }
    for (int i = 0; i < file.getNumBoneAnimations(); ++i) {
        ref_ptr<M3DAnimation> a = file.buildBoneAnimation(i);
        if (!a) continue;
        // Unbuilding clears the entries but keeps the list's length, so a rebuild refills the same
        // slots instead of doubling the list.
        if (i < getNumBoneAnimations()) {
            bone_animations_[i] = a;
        } else {
            bone_animations_.push_back(a);
        }
    }
}

bool M3DBase::buildFromFile(M3DFile& file, M3DLoadingFlags flags) {
    if (!buildMeshes(file, flags)) return false;
    // On this path the flag leaves out the skeleton together with the animations.
    if (!hasLoadingFlag(flags, M3D_LOAD_NO_ANIMATIONS)) {
        buildAnimations(file);
        skeleton_ = file.buildSkeleton();
    }
    scale_ = file.getScale();
    summary_->num_animations = getNumAnimations();
    summary_->has_skeleton = skeleton_ != nullptr;
    // Needs the buffers and the meshes' index ranges in place, so it comes after buildMeshes.
    summary_->byte_size = getByteSize();
    setValid(true);
    load_state_ = LOAD_DONE;
    return true;
}

bool M3DBase::buildFromLoader(StreamedM3DFileLoader& loader) {
    // The stages run here only if the loader has neither a file nor a failure; a loader that
    // already ran is used as it is.
    if (!loader.getFile() && !loader.hasFailed()) loader.executeAllNow();
    M3DFile* file = loader.getFile();
    if (loader.hasFailed() || !file) {
        load_state_ = LOAD_FAILED;
        return false;
    }
    setFileName(loader.getPath());
    const bool built = buildFromFile(*file, loader.getFlags());
    // The reader is given back whether or not the build worked.
    loader.releaseFile();
    load_state_ = built ? LOAD_DONE : LOAD_FAILED;
    return built;
}

bool M3DBase::buildAllResources(bool registerAsStreamed) {
    if (load_state_ == LOAD_DONE) return true;
    if (!loader_) {
        LOG_ERROR(Log::LOADING, "mesh \"" + getFileName() + "\": no file loader to build from");
        load_state_ = LOAD_FAILED;
        return false;
    }
    if (loader_->hasFailed()) {
        load_state_ = LOAD_FAILED;
        return false;
    }
    // No background load has delivered the file, so the four stages run in order on this thread
    // and the call blocks until they are through.
    if (!loader_->getFile()) {
        loader_->streamedIOLoading();
        loader_->contextLocking();
        loader_->streamedFilling();
        loader_->contextUnlocking();
        if (loader_->hasFailed() || !loader_->getFile()) {
            load_state_ = LOAD_FAILED;
            return false;
        }
    }
    M3DFile& file = *loader_->getFile();
    scale_ = loader_->getScale();
    if (getFileName().empty()) setFileName(loader_->getPath());
    if (!buildMeshes(file, loader_->getFlags())) {
        load_state_ = LOAD_FAILED;
        return false;
    }
    // Here the flag leaves out only the animations; the skeleton is still built.
    if (!hasLoadingFlag(loader_->getFlags(), M3D_LOAD_NO_ANIMATIONS)) buildAnimations(file);
    if (loader_->getFile()) skeleton_ = file.buildSkeleton();
    // The summary may promise more animations than were built, and the larger count is kept.
    summary_->num_animations = std::max(summary_->num_animations, getNumAnimations());
    summary_->has_skeleton = skeleton_ != nullptr;
    summary_->byte_size = getByteSize();
    loader_->releaseFile();
    load_state_ = LOAD_DONE;
    setValid(true);
    M3DStreamedBaseSet* set = getStreamedBaseSet();
    // A base in the set keeps its loader, because it needs it to load again after idling out.
    // Otherwise the loader goes, and the base cannot be rebuilt from its file.
    if (registerAsStreamed && set) {
        set->add(this);
    } else {
        loader_ = nullptr;
    }
    return true;
}

void M3DBase::waitForFinishLoading() const {
    if (load_state_ != LOAD_PENDING || !loader_) return;
    MemoryManager* manager = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
    while (loader_->inProgress()) {
        // The event is reset before progress is checked again. In the opposite order, a stage
        // ending between the check and the reset would have its signal wiped, and the wait would
        // run its full time.
        loader_->resetStageEvent();
        // The context thread finishes the queued loads itself instead of sleeping on work that may
        // need this very thread.
        if (manager && manager->inContextThread()) manager->finishAllOneShots();
        if (!loader_->inProgress()) break;
        if (!manager) {
            LOG_ERROR(Log::LOADING, "mesh \"" + getFileName() + "\": loader busy with no memory manager to finish it");
            return;
        }
        loader_->waitForStage(kStageWaitMs);
    }
}

void M3DBase::ensureLoaded() const {
    // The getters that load on demand are const, so the state is changed through a cast.
    M3DBase* self = const_cast<M3DBase*>(this);
    if (load_state_ == LOAD_DONE) {
        // Only a positive count is reset; -1 marks permanent geometry and must survive.
        if (self->idle_counter_ > 0) self->idle_counter_ = 0;
        return;
    }
    if (!loader_) {
        LOG_ERROR(Log::LOADING, "mesh \"" + getFileName() + "\": asked for its geometry but has no file loader");
        self->load_state_ = LOAD_FAILED;
        return;
    }
    // Lets a queued load end first, so buildAllResources can use its file instead of starting a
    // second read.
    waitForFinishLoading();
    if (loader_->hasFailed()) {
        self->load_state_ = LOAD_FAILED;
        return;
    }
    self->load_state_ = self->buildAllResources(true) ? LOAD_DONE : LOAD_FAILED;
}

bool M3DBase::buildAllResourcesStreamed(float distance) {
    if (idle_counter_ > 0) idle_counter_ = 0;
    // The morph target's base is requested before the early returns below, so it also streams in,
    // and its idle count restarts, while this base is already loaded.
    if (morph_target_base_) morph_target_base_->buildAllResourcesStreamed(distance);
    if (load_state_ == LOAD_DONE) return true;
    if (load_state_ == LOAD_FAILED) return false;
    if (!loader_) {
        LOG_ERROR(Log::LOADING, "mesh \"" + getFileName() + "\": streamed request without a file loader");
        load_state_ = LOAD_FAILED;
        return false;
    }
    if (loader_->hasFailed()) {
        load_state_ = LOAD_FAILED;
        return false;
    }
    // Large and near bases go first: radius 10 at distance 9 gives 10 / 10 * 100 + 50 = 150, and
    // at distance 99 it gives 60. The added 1 avoids a division by zero at distance 0.
    const int priority = static_cast<int>(bounds_.Radius() / (distance + 1.0f) * kPriorityScale + kPriorityBase);
    // The priority is only raised here, so among several requests at different distances the
    // nearest one counts.
    if (loader_->getPriority() < priority) loader_->setPriority(priority);
    if (loader_->inProgress()) return false;
    // The background read has ended, so the buffers are built now, on the caller's thread.
    if (loader_->getFile()) return buildAllResources(true);
    MemoryManager* manager = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
    if (!manager) return false;
    // A summary of 1000000 bytes needs more than 5194304 bytes free. The sum is done in 64 bits so
    // it cannot wrap. When memory is short the state is unchanged and a later request tries again.
    if (static_cast<uint64_t>(manager->getFreeMemory()) <=
        static_cast<uint64_t>(summary_->byte_size) + kStreamingReserveBytes) {
        return false;
    }
    // Set before queueing, because waitForFinishLoading returns at once in any other state. If the
    // queue refuses the loader, the state goes back so that the next request can retry.
    load_state_ = LOAD_PENDING;
    if (!manager->addOneShotLoader(loader_.get())) {
        load_state_ = LOAD_NOT_BUILT;
        return false;
    }
    return false;
}

bool M3DBase::update() {
    if (load_state_ != LOAD_DONE) return false;
    // A count of -1 never moves, so permanent geometry is not unbuilt by idling. From 0, the 61st
    // update without a request makes the count 61, which exceeds 60 and unbuilds the base.
    if (idle_counter_ >= 0) ++idle_counter_;
    if (idle_counter_ > kMaxIdleUpdates) {
        unbuildAllResources();
        return false;
    }
    if (morph_target_base_ && !morph_target_buffer_ && morph_target_base_->isLoaded()) {
        // The morph base is already loaded at this point, so this call only restarts its idle
        // count.
        morph_target_base_->ensureLoaded();
        buildMorphTarget(morph_target_base_->getVertexBuffer());
    }
    return true;
}

bool M3DBase::unbuildAllResources() {
    if (loader_) {
        loader_->setPriority(0);
        // The abort flag is raised before the wait and lowered after the file is released, so the
        // same loader can serve a later load.
        loader_->setAbortLoading(true);
        // Must run while the state is still pending, as it returns at once otherwise; the state is
        // reset at the end of this method.
        waitForFinishLoading();
        loader_->releaseFile();
        loader_->setAbortLoading(false);
    }
    if (vertex_buffer_) {
        num_vbib_bytes_allocated_.fetch_sub(counted_vertex_bytes_);
        counted_vertex_bytes_ = 0;
        vertex_buffer_ = nullptr;
    }
    if (counted_loaded_) {
        num_loaded_m3d_bases_.fetch_sub(1);
        counted_loaded_ = false;
    }
    if (index_buffer_) {
        num_vbib_bytes_allocated_.fetch_sub(counted_index_bytes_);
        counted_index_bytes_ = 0;
        index_buffer_ = nullptr;
    }
    // The meshes themselves stay, with their textures and materials, and are only detached from
    // the buffers being given back.
    for (ref_ptr<M3DMesh>& m : meshes_) {
        m->setVertexStream(0, nullptr);
        m->setVertexStream(1, nullptr);
        m->setIndexBuffer(nullptr, 0, 0);
    }
    // Entries are cleared but the lists keep their length, so the animation counts still hold
    // while the base is unbuilt.
    for (ref_ptr<M3DAnimation>& a : animations_) a = nullptr;
    for (ref_ptr<M3DAnimation>& a : bone_animations_) a = nullptr;
    skeleton_ = nullptr;
    morph_target_buffer_ = nullptr;
    load_state_ = LOAD_NOT_BUILT;
    return true;
}

void M3DBase::releaseResources() {
    // Comes before the lists are cleared, since it detaches the buffers from each mesh.
    unbuildAllResources();
    meshes_.clear();
    animations_.clear();
    bone_animations_.clear();
}

void M3DBase::releaseFileLoader() {
    if (!loader_) return;
    loader_ = nullptr;
    // Without a loader the base could not be filled again, so it leaves the set and no later tick
    // can unbuild it for being idle.
    if (M3DStreamedBaseSet* set = getStreamedBaseSet()) set->remove(this);
}

// ---- loading access ----

VertexBuffer* M3DBase::getLoadedVertexBuffer() const {
    // This may block for the whole load. If the load fails, the result can be null.
    ensureLoaded();
    return vertex_buffer_.get();
}

IndexBuffer* M3DBase::getLoadedIndexBuffer() const {
    ensureLoaded();
    return index_buffer_.get();
}

ref_ptr<M3DAnimation> M3DBase::getLoadedAnimation(int i) const {
    ensureLoaded();
    // The range is checked after loading, because a build can add animations to the list.
    if (i < 0 || i >= getNumAnimations()) return nullptr;
    return animations_[i];
}

ref_ptr<M3DAnimation> M3DBase::getLoadedBoneAnimation(int i) const {
    ensureLoaded();
    if (i < 0 || i >= getNumBoneAnimations()) return nullptr;
    return bone_animations_[i];
}

int M3DBase::getLoadedNumBoneAnimations() const {
    ensureLoaded();
    return getNumBoneAnimations();
}

ref_ptr<M3DSkeleton> M3DBase::getLoadedSkeleton() const {
    ensureLoaded();
    return skeleton_;
}

void M3DBase::setEffect(Effect* effect) {
    // Loading comes first so that meshes created by the build receive the effect too.
    ensureLoaded();
    for (ref_ptr<M3DMesh>& m : meshes_) m->getGeoChunk()->setEffect(effect);
}

ref_ptr<M3DInstance> M3DBase::createInstance() { return ref_ptr<M3DInstance>(new M3DInstance(this)); }

void M3DBase::setTextureSizeCap(EffectParams::ETextureParam slot, uint32_t cap) {
    for (ref_ptr<M3DMesh>& m : meshes_) {
        // Reaches only the meshes present now and does not load the base; meshes with nothing in
        // the slot are skipped.
        if (ManagedTexture2* t = m->getGeoChunk()->getEffectParams().Get(slot)) t->setSizeCap(cap);
    }
}

void M3DBase::loadTexturesBlocking(EffectParams::ETextureParam slot) {
    for (ref_ptr<M3DMesh>& m : meshes_) {
        // The textures are loaded one after another, and the call returns when the last mesh has
        // been handled.
        if (ManagedTexture2* t = m->getGeoChunk()->getEffectParams().Get(slot)) t->loadBlocking();
    }
}

void M3DBase::makeTexturesPermanent(EffectParams::ETextureParam slot, bool permanent) {
    constexpr int kPinnedDetail = 10;
    for (ref_ptr<M3DMesh>& m : meshes_) {
        if (ManagedTexture2* t = m->getGeoChunk()->getEffectParams().Get(slot))
            t->setPermanent(permanent, kPinnedDetail);
    }
}
