// The one mesh scene of the engine: it owns every placed mesh object of the
// level, static ones in a bounding tree and dynamic ones in a uniform grid
// over the ground plane, and culls them for every recorded render job.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Intersection.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEntity.h"

#include "Asset/AOFScene.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DBoundNode.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Asset/ms3d/M3DSceneObject.h"

// Forward declarations suffice here because the class uses these types only through pointers,
// references and smart pointers.
class AbstractCamera;
class M3DFileLoader;
class M3DInstance;
class M3DMesh;

// The cell holds raw pointers and no references. The scene's ref_ptr lists keep the objects alive,
// so an object has to be out of its cell before its last reference goes.
struct M3DSceneGridCell {
    AABB bounds_;
    std::vector<M3DSceneObject*> objects_;
    float max_far_distance_ = 0.0f;
};

// Divides x and z only; y plays no part in where an object is filed.
class M3DSceneGrid {
public:
    void init(const AABB& bounds, int cellsPerAxis);
    int cellOf(const AABB& objectBound) const;
    void file(M3DSceneObject* object);
    // Whether the cell held the object.
    bool leave(int cell, M3DSceneObject* object);
    void move(M3DSceneObject* object);
    void cull(const AbstractCamera* camera, float distance, std::vector<M3DSceneObject*>& out) const;

    const AABB& getBounds() const { return bounds_; }
    int getCellsPerAxis() const { return cells_per_axis_; }
    float getCellSize() const { return cell_size_; }
    // There is no range check. The array pointer starts null and carries no length, so i must be
    // below the square of the cells per axis, and init() has to come first.
    const M3DSceneGridCell& getCell(int i) const { return cells_[i]; }

private:
    int column(float v, float origin) const;

    AABB bounds_;
    int32_t cells_per_axis_ = 0;
    float cell_size_ = 0.0f;
    std::unique_ptr<M3DSceneGridCell[]> cells_;
};

// A binary tree over boxes that belong to someone else. build() takes pointers, so those boxes
// must stay at the same address for as long as the tree is used.
class LightBoundNode {
public:
    LightBoundNode() = default;
    ~LightBoundNode();
    // The children are raw pointers, so a memberwise copy would leave two nodes pointing at the
    // same subtrees.
    LightBoundNode(const LightBoundNode&) = delete;
    LightBoundNode& operator=(const LightBoundNode&) = delete;

    void build(const std::vector<const AABB*>& bounds);
    void query(const Point3D& p, std::vector<const AABB*>& out) const;

private:
    const AABB* light_bound_ = nullptr;
    LightBoundNode* left_ = nullptr;
    LightBoundNode* right_ = nullptr;
    AABB box_;
};

class M3DScene : public AbstractEntity {
public:
    static constexpr float kGridSize = 2048.0f;
    // 32 cells on each of two axes make 1024 cells, numbered 0 to 1023, well clear of the 0xFFFF
    // that marks an object without a cell. With kGridSize as the full side, a cell is 2048 / 32 =
    // 64 units wide.
    static constexpr int kGridCells = 32;
    static constexpr float kDefaultCullMultiplier = 1.1f;
    static constexpr float kReferenceFov = 70.0f;
    static constexpr float kGridCullDistance = 500.0f;
    static constexpr float kShadowDepthFactor = 0.15f;
    static constexpr int kMaxViewports = 4;
    static constexpr size_t kMaxSceneTriangles = 5000000;
    static constexpr int kMaxInstancesPerObject = 32;

    using InstanceFilter = std::function<bool(const M3DInstance*, bool isStatic)>;
    using MeshFilter = std::function<bool(const M3DMesh*)>;

    M3DScene();

    ENTITY_TYPE_OPERATIONS(M3DScene)
    void Init(const char*) override {}
    // This override, Render() and RenderDepth() are empty, so calling them changes nothing.
    // Per-frame work has to go through FrameMoveNoPhysic() and UpdateFromCamera().
    void FrameMove(const FrameContext&) override {}
    void Render() override {}
    void RenderDepth() override {}
    void FrameMoveNoPhysic(const FrameContext& frame) override;
    void UpdateFromCamera(const AbstractCamera* camera) override;

    // Null until a scene has been stored in instance_, so callers that may run early must test it.
    static M3DScene* getInstance() { return instance_; }
    static bool lodSelectionPass() { return lod_selection_pass_; }

    void addInstanceStatic(const ref_ptr<M3DSceneObject>& object);
    void addInstanceStatic(const ref_ptr<M3DInstance>& instance);
    void addInstanceDynamic(const ref_ptr<M3DSceneObject>& object);
    void addInstanceDynamic(const ref_ptr<M3DInstance>& instance);
    bool removeInstanceStatic(const ref_ptr<M3DSceneObject>& object);
    bool removeInstanceStatic(const ref_ptr<M3DInstance>& instance);
    bool removeInstanceDynamic(const ref_ptr<M3DSceneObject>& object);
    bool removeInstanceDynamic(const ref_ptr<M3DInstance>& instance);
    bool hasInstance(M3DSceneObject* object) const;
    // The object is taken by value, unlike in the add and remove calls. The copy holds a reference
    // for the whole call, so the object survives even if the scene's own list lets go of it
    // meanwhile.
    void staticInstanceMoved(ref_ptr<M3DSceneObject> object);
    void staticInstanceToDynamic(ref_ptr<M3DSceneObject> object);
    void clearAllInstances();
    void buildStaticSceneStructure();

    // This is the live list and not a copy. Adding or removing instances while looping over it can
    // invalidate the iterators.
    const std::vector<ref_ptr<M3DSceneObject>>& getStaticInstances() const { return static_instances_; }
    const std::vector<ref_ptr<M3DSceneObject>>& getDynamicInstances() const { return dynamic_instances_; }
    // Null while there is no tree. The pointer is borrowed and dangles once the tree is reset, so
    // fetch it anew after a change to the static scene.
    const M3DBoundNode* getSceneStaticTree() const { return static_tree_.get(); }
    const M3DSceneGrid& getGrid() const { return grid_; }
    const M3DBoundNode::CullList& getVisible() const { return visible_; }
    float getCullDistanceMutliplier() const { return cull_distance_multiplier_; }
    void setCullDistanceMutliplier(float m) { cull_distance_multiplier_ = m; }
    int32_t getNumStaticSceneChanges() const { return num_static_scene_changes_; }
    // Reads last_rendered_static_ and not num_rendered_static_, which is a separate counter. The
    // dynamic getter below follows the same rule.
    int32_t getNumRendererdStaticInstances() const { return last_rendered_static_; }
    int32_t getNumRendererdDynamicInstances() const { return last_rendered_dynamic_; }
    void printDebugInfo() {}

    void addStreamedM3DBase(M3DBase* base);
    void removeStreamedM3DBase(M3DBase* base);
    bool hasStreamedM3DBase(M3DBase* base);
    size_t getNumStreamedM3DBases() const { return streamed_bases_.size(); }
    AOFScene* getAOFScene() { return &aof_scene_; }
    // The mesh file loader this scene registered with the resource engine.
    M3DFileLoader* getFileLoader() const { return file_loader_.get(); }

    ref_ptr<M3DInstance> rayCastScene(const Ray& ray, Point3D& hit, Point3D& normal);
    bool rayCastScene(const Ray& ray);
    M3DBoundNodeTriangleClass* buildSceneTriangleTree(const AABB& region, const InstanceFilter* instanceFilter,
                                                      const MeshFilter* meshFilter);
    void addStaticLightBound(const AABB& bound);
    void removeStaticLightBound(const AABB& bound);
    bool pointInLightBound(const Point3D& p);
    // Boxes of the dynamic objects and of their meshes, on the current renderer.
    void renderAABB();
    void calculatePerformanceStats(int& instances, int& meshes, int& bases, int& lastCount, int& triangles, int& bytes);

    // The factor the dynamic candidates are scaled by for the current job.
    static float distanceFactor(float fovDeg, int viewports, int techniqueType);

protected:
    // Protected, so outside code can neither delete a scene directly nor put one on the stack.
    ~M3DScene() override;

private:
    void createRenderCommands();
    // Drops only the tree. static_instances_ keeps its objects, so the tree can be built again
    // from them.
    void destroyStaticSceneStructure() { static_tree_.reset(); }
    // The tree is discarded as a whole, while the boxes stay in static_light_bounds_. The tree
    // points into those boxes, so it must be reset before one of them is freed.
    void invalidateLightBounds() { light_bound_tree_.reset(); }
    void updateStreamedM3DBases() { streamed_bases_.tick(); }
    void leaveGrid(M3DSceneObject* object);

    static inline M3DScene* instance_ = nullptr;
    static inline bool lod_selection_pass_ = false;

    float cull_distance_multiplier_ = kDefaultCullMultiplier;
    std::vector<ref_ptr<M3DSceneObject>> static_instances_;
    // These references are what keeps gridded objects alive. The grid is declared later and is
    // therefore destroyed first, before the objects its cells point to.
    std::vector<ref_ptr<M3DSceneObject>> dynamic_instances_;
    std::unique_ptr<M3DBoundNode> static_tree_;
    M3DSceneGrid grid_;
    // Holds borrowed pointers. As a member it can keep its capacity from one cull to the next, but
    // its content must not outlive the objects.
    std::vector<M3DSceneObject*> grid_candidates_;
    M3DBoundNode::CullList visible_;
    // Guarded by its own lock; mesh bases join and leave it themselves.
    M3DStreamedBaseSet streamed_bases_;
    ref_ptr<M3DFileLoader> file_loader_;
    MaterialManager* installed_materials_ = nullptr;
    AOFScene aof_scene_;
    std::unique_ptr<LightBoundNode> light_bound_tree_;
    // Each box has its own allocation, so its address stays fixed when the vector grows. The light
    // tree's const AABB pointers depend on that.
    std::vector<std::unique_ptr<AABB>> static_light_bounds_;
    std::vector<const AABB*> light_scratch_;
    int32_t num_static_scene_changes_ = 0;
    int32_t num_rendered_static_ = 0;
    int32_t num_rendered_dynamic_ = 0;
    int32_t last_rendered_static_ = 0;
    int32_t last_rendered_dynamic_ = 0;
};
