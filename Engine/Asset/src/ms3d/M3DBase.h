// A shared mesh base: the meshes of one file with their one vertex buffer and
// one index buffer, textures and materials, animations and skeleton. Built at
// once (blocking) or streamed: first from the file's summary without GPU
// data, then filled in the background when it is first asked for, and given
// back after 61 frames without a request.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FileIO/Resource.h"
#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/VertexBuffer.h"

#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Asset/ms3d/M3DFile.h"
#include "Asset/ms3d/M3DFileInfoContent.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Asset/ms3d/M3DSkeleton.h"

class Effect;
class MaterialManager;
class M3DBase;
class M3DInstance;
class StreamedM3DFileLoader;

// The read-back record of a vertex: position, normal, three zero floats and
// the texture coordinate as two floats (44 bytes).
struct Vertex {
    Point3D position;
    Point3D normal;
    float zero[3] = {0.0f, 0.0f, 0.0f};
    float tex_coord[2] = {0.0f, 0.0f};
};
static_assert(sizeof(Vertex) == 44, "the read-back vertex is 44 bytes");

// The set of streamed bases that get their per-frame upkeep. The set is
// guarded by its own lock; a tick copies it under the lock and updates the
// bases outside it, so an update that unbuilds a base (and so leaves the
// set) never runs into the lock it is called under.
class M3DStreamedBaseSet {
public:
    void add(M3DBase* base);
    void remove(M3DBase* base);
    bool contains(const M3DBase* base) const;
    size_t size() const;
    // Calls update on every base; a base whose update answers false leaves
    // the set. Answers how many bases were updated.
    size_t tick();

private:
    mutable std::mutex lock_;
    std::vector<M3DBase*> bases_;
};

class M3DBase : public Resource {
public:
    enum LoadState : int32_t { LOAD_NOT_BUILT = 0, LOAD_PENDING = 1, LOAD_DONE = 2, LOAD_FAILED = 3 };
    // Updates without a request after which a streamed base gives back its
    // buffers.
    static constexpr int32_t kMaxIdleUpdates = 60;
    // Free memory a streamed load must leave.
    static constexpr uint32_t kStreamingReserveBytes = 4194304u;
    // The longest single wait for a loader stage, in milliseconds; the wait
    // goes on until the loader is done.
    static constexpr uint32_t kStageWaitMs = 50;

    M3DBase();

    // Takes the pieces of a finished reader in the reader calling order.
    // False when the reader has no index buffer, or meshes but no vertex
    // buffer in the layout asked for.
    bool buildFromFile(M3DFile& file, M3DLoadingFlags flags);
    // Runs the loader's stages inline on this thread when it has not run
    // yet, then builds from its reader. False when the load failed.
    bool buildFromLoader(StreamedM3DFileLoader& loader);

    // Holds the loader; with readSummary, builds meshes, bounds and textures
    // from the file's summary. False when the summary is refused.
    bool initializeStreaming(ref_ptr<StreamedM3DFileLoader> loader, bool readSummary);
    bool buildAllResources(bool registerAsStreamed);
    // True only when loaded; otherwise starts or waits for a background load.
    bool buildAllResourcesStreamed(float distance);
    // Per-frame upkeep of a streamed base; false drops it from the streamed set.
    bool update();
    bool unbuildAllResources();
    void releaseResources();
    void releaseFileLoader();
    void makeGeometryPermanent() { idle_counter_ = -1; }
    bool isPending() const { return load_state_ == LOAD_PENDING; }
    bool isLoaded() const { return load_state_ == LOAD_DONE; }
    bool loadError() const { return load_state_ == LOAD_FAILED; }
    int32_t getLoadState() const { return load_state_; }
    int32_t getIdleCounter() const { return idle_counter_; }
    StreamedM3DFileLoader* getFileLoader() const { return loader_.get(); }

    unsigned int getByteSize() const override;
    const M3DFileInfoContent& getFileInfo() const { return *summary_; }
    M3DFileInfoContent& getFileInfo() { return *summary_; }
    VertexBuffer* getVertexBuffer() const { return vertex_buffer_.get(); }
    IndexBuffer* getIndexBuffer() const { return index_buffer_.get(); }
    // Load the base first.
    VertexBuffer* getLoadedVertexBuffer() const;
    IndexBuffer* getLoadedIndexBuffer() const;
    void setVertexBuffer(ref_ptr<VertexBuffer> buffer) { vertex_buffer_ = buffer; }
    const AABB& getBounds() const { return bounds_; }
    const AABB& getLocalBound() const { return bounds_; }
    float getScale() const { return scale_; }
    float getFileScale() const { return scale_; }
    int getNumMeshes() const { return static_cast<int>(meshes_.size()); }
    M3DMesh* getMesh(int i) const { return meshes_[i].get(); }
    std::vector<M3DMesh*> getMeshes() const;
    int getMeshID(const std::string& name) const;
    int getNumAnimations() const { return static_cast<int>(animations_.size()); }
    int getNumBoneAnimations() const { return static_cast<int>(bone_animations_.size()); }
    M3DAnimation* getAnimation(int i) const { return animations_[i].get(); }
    M3DAnimation* getBoneAnimation(int i) const { return bone_animations_[i].get(); }
    M3DSkeleton* getSkeleton() const { return skeleton_.get(); }
    // Load the base first; null for an index out of range.
    ref_ptr<M3DAnimation> getLoadedAnimation(int i) const;
    ref_ptr<M3DAnimation> getLoadedBoneAnimation(int i) const;
    int getLoadedNumBoneAnimations() const;
    ref_ptr<M3DSkeleton> getLoadedSkeleton() const;
    void setEffect(Effect* effect);
    // A new placed copy that holds a reference to this base.
    ref_ptr<M3DInstance> createInstance();
    // The size cap of every mesh's managed texture in the slot (0: the default).
    void setTextureSizeCap(EffectParams::ETextureParam slot, uint32_t cap);
    void loadTexturesBlocking(EffectParams::ETextureParam slot);
    void makeTexturesPermanent(EffectParams::ETextureParam slot, bool permanent);

    // For builders of bases that do not come from a reader (tools, tests).
    // The meshes are bound to the buffers as a build would bind them.
    void setGeometry(ref_ptr<VertexBuffer> vertices, ref_ptr<IndexBuffer> indices);
    void addMesh(const M3DMeshDesc& desc);
    void setBounds(const AABB& bounds) { bounds_ = bounds; }
    void setScale(float scale) { scale_ = scale; }
    void addAnimation(ref_ptr<M3DAnimation> a) { animations_.push_back(a); }
    void addBoneAnimation(ref_ptr<M3DAnimation> a) { bone_animations_.push_back(a); }
    void setSkeleton(ref_ptr<M3DSkeleton> s) { skeleton_ = s; }

    // Geometry services. Each loads the base first.
    void setMorphTarget(ref_ptr<M3DBase> morph);
    VertexBuffer* getMorphTarget(int) const;
    bool hasMorphTarget() const { return morph_target_buffer_ || morph_target_base_; }
    int getNumMorphTargets() const;
    bool buildMorphTarget(VertexBuffer* source);
    bool raycastMesh(uint32_t mesh, const Ray& ray, Point3D& hit, Point3D& normal);
    bool raycastMesh(uint32_t mesh, const Ray& ray);
    void getTriangles(uint32_t mesh, const matrix_t& transform, std::vector<IndexedTriangle>& out) const;
    void getTriangles(std::vector<IndexedTriangle>& out, const std::vector<matrix_t>& transforms,
                      const std::function<bool(const M3DMesh*)>& filter) const;
    M3DBoundNodeTriangleClass* buildTriangleTree(const std::vector<matrix_t>& transforms,
                                                 M3DBoundNodeTriangleClass* tree) const;
    void getVertices(int mesh, const matrix_t& transform, std::vector<Vertex>& vertices,
                     std::vector<int>& indices) const;
    using LightingFunction = std::function<Point4D(const Point3D& position, const Point3D& normal)>;
    ref_ptr<VertexBuffer> buildStaticLightingBuffer(const LightingFunction& lighting,
                                                    const std::vector<matrix_t>& transforms);
    ref_ptr<VertexBuffer> buildStaticLightingBuffer(const void* bytes, int size);
    bool hasStaticLighting() const { return static_lighting_; }

    // Where materials are looked up; none means every mesh draws with the
    // default effect.
    static void setMaterialManager(MaterialManager* manager);
    static MaterialManager* getMaterialManager();
    // The set that streamed bases join once built; none means they drop
    // their loader instead.
    static void setStreamedBaseSet(M3DStreamedBaseSet* set);
    static M3DStreamedBaseSet* getStreamedBaseSet();

    static int getNumM3DBases() { return num_m3d_bases_.load(); }
    static int getNumLoadedM3DBases() { return num_loaded_m3d_bases_.load(); }
    static int64_t getNumVBIBBytesAllocated() { return num_vbib_bytes_allocated_.load(); }
    static int64_t getNumVBIBBytesPending() { return num_vbib_bytes_pending_.load(); }

    // Loads a streamed base now; the static-lighting baker reads its vertices.
    void ensureLoaded() const;

protected:
    ~M3DBase() override;

private:
    // A lighting stream of one colour a vertex for the model, made on the current renderer and locked with colours
    // at its bytes; null (unlocked) without meshes, with a morph target, without a renderer or where it fails.
    ref_ptr<VertexBuffer> lockedLightingBuffer(uint8_t*& colours);
    void waitForFinishLoading() const;
    bool buildEmptyMeshes();
    bool buildMeshes(M3DFile& file, M3DLoadingFlags flags);
    void buildAnimations(M3DFile& file);
    MaterialConfig* chooseMaterial(const M3DMeshDesc& desc, bool logMiss) const;
    static void buildMeshTextures(M3DMesh& mesh, const M3DMeshDesc& desc, M3DFile* file, const std::string& folder);
    bool anyMeshFlag(EffectParams::EFlagParam flag) const;
    bool raycastMeshClosest(uint32_t mesh, const Ray& ray, Point3D& hit, Point3D& normal);

    ref_ptr<StreamedM3DFileLoader> loader_;
    ref_ptr<M3DFileInfoContent> summary_;
    ref_ptr<VertexBuffer> vertex_buffer_;
    ref_ptr<IndexBuffer> index_buffer_;
    std::vector<ref_ptr<M3DMesh>> meshes_;
    std::vector<ref_ptr<M3DAnimation>> animations_;
    std::vector<ref_ptr<M3DAnimation>> bone_animations_;
    ref_ptr<M3DSkeleton> skeleton_;
    ref_ptr<VertexBuffer> morph_target_buffer_;
    ref_ptr<M3DBase> morph_target_base_;
    AABB bounds_;
    float scale_ = 1.0f;
    int32_t load_state_ = LOAD_NOT_BUILT;
    int32_t idle_counter_ = 0;
    bool static_lighting_ = false;
    // What the counters were given for this base, taken back exactly.
    int64_t counted_vertex_bytes_ = 0;
    int64_t counted_index_bytes_ = 0;
    int64_t counted_pending_bytes_ = 0;
    bool counted_loaded_ = false;

    static std::atomic<int> num_m3d_bases_;
    static std::atomic<int> num_loaded_m3d_bases_;
    static std::atomic<int64_t> num_vbib_bytes_allocated_;
    static std::atomic<int64_t> num_vbib_bytes_pending_;
};
