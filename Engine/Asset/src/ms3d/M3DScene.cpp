/*
 * Holds the placed objects of a scene and turns a camera into render commands. Static objects go
 * into a bound tree that is built on demand and dropped when the static list changes; dynamic ones
 * are filed in a flat grid that FrameMoveNoPhysic keeps up to date. UpdateFromCamera culls both
 * into visible_ with distances scaled for field of view and viewport count, then draws that list.
 * The tree, grid and visible list refer to objects the two instance lists keep alive, so removals
 * must clean them too. Ray casts, triangle gathering, light bounds and statistics build on the
 * same data.
 */
#include "Asset/ms3d/M3DScene.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Kernel/RadixSort.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/EffectTools.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GraphicsRunningHost.h"

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Asset/ms3d/M3DInstance.h"

namespace {

// Indexed by the number of active viewports, 0 to kMaxViewports; from one viewport upwards more
// views mean a smaller distance factor.
constexpr float kViewportWeights[M3DScene::kMaxViewports + 1] = {70.0f, 1.0f, 0.45f, 0.4f, 0.25f};
constexpr uint16_t kNoCell = M3DSceneObject::kNoGridCell;

// Compares centre distance with half the summed extents on each axis, so boxes that only touch
// still overlap. On one axis, 0 to 2 and 2 to 4 have centres 2 apart and a limit of 2, which
// passes.
bool overlapsTouching(const AABB& a, const AABB& b) {
    const Point3D ca = a.GetCenter(), cb = b.GetCenter();
    const Point3D ea = a.GetMax() - a.GetMin(), eb = b.GetMax() - b.GetMin();
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(ca[i] - cb[i]) > (ea[i] + eb[i]) * 0.5f) return false;
    }
    return true;
}

// Removes every entry for the object, duplicates included, and tells whether there was one.
template <typename T>
bool eraseAll(std::vector<ref_ptr<T>>& list, const M3DSceneObject* object) {
    const size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [object](const ref_ptr<T>& e) { return e.get() == object; }),
               list.end());
    return list.size() != before;
}

}  // namespace

// ---- grid -------------------------------------------------------------------

void M3DSceneGrid::init(const AABB& bounds, int cellsPerAxis) {
    // Replaces all cells, so objects filed before must have their grid ids reset by the caller.
    cells_ = std::make_unique<M3DSceneGridCell[]>(static_cast<size_t>(cellsPerAxis) * cellsPerAxis);
    bounds_ = bounds;
    cells_per_axis_ = cellsPerAxis;
    // One cell size, taken from the x extent, serves both x and z, so the bounds should be square
    // in that plane.
    cell_size_ = (bounds.GetMax().x - bounds.GetMin().x) / static_cast<float>(cellsPerAxis);
}

// Both range tests come before the cast because converting a float outside the int range is
// undefined. With origin -100 and cell size 10, position 37 gives 13.7 and so column 13.
int M3DSceneGrid::column(float v, float origin) const {
    const float t = std::trunc((v - origin) / cell_size_);
    // Far-off and non-finite positions land in the border cells.
    if (!(t >= 0.0f)) return 0;
    if (t >= static_cast<float>(cells_per_axis_ - 1)) return cells_per_axis_ - 1;
    return static_cast<int>(t);
}

// An object belongs to the one cell that holds its centre, however large it is. The index is x
// times the cells per axis plus z, and cull must use the same formula.
int M3DSceneGrid::cellOf(const AABB& b) const {
    const Point3D c = b.GetCenter();
    return column(c.x, bounds_.GetMin().x) * cells_per_axis_ + column(c.z, bounds_.GetMin().z);
}

void M3DSceneGrid::file(M3DSceneObject* object) {
    const int id = cellOf(object->getBound());
    M3DSceneGridCell& cell = cells_[id];
    // The cell box is the union of its objects' boxes and can reach beyond the cell's own square.
    cell.bounds_.ExpandBy(object->getBound());
    cell.objects_.push_back(object);
    cell.max_far_distance_ = std::max(cell.max_far_distance_, object->getLODDistanceFar());
    // Ids are stored in 16 bits, so the grid must have few enough cells that none gets the id
    // reserved for no cell.
    object->setGridID(static_cast<uint16_t>(id));
}

bool M3DSceneGrid::leave(int id, M3DSceneObject* object) {
    M3DSceneGridCell& cell = cells_[id];
    // A union cannot be shrunk, so the box and the far distance are rebuilt from the objects that
    // stay. The object's own grid id is left to the caller.
    cell.bounds_.Reset();
    cell.max_far_distance_ = 0.0f;
    bool found = false;
    std::vector<M3DSceneObject*> kept;
    kept.reserve(cell.objects_.size());
    for (M3DSceneObject* o : cell.objects_) {
        if (o == object) {
            found = true;
            continue;
        }
        kept.push_back(o);
        cell.bounds_.ExpandBy(o->getBound());
        cell.max_far_distance_ = std::max(cell.max_far_distance_, o->getLODDistanceFar());
    }
    cell.objects_.swap(kept);
    return found;
}

void M3DSceneGrid::move(M3DSceneObject* object) {
    const int id = cellOf(object->getBound());
    if (id == object->getGridID()) {
        // Within the same cell the box only grows; it tightens again when an object leaves the
        // cell.
        cells_[id].bounds_.ExpandBy(object->getBound());
        return;
    }
    // The object must already be filed, since its id is used as a cell index. leave has to run
    // first because file overwrites that id.
    leave(object->getGridID(), object);
    file(object);
}

void M3DSceneGrid::cull(const AbstractCamera* camera, float distance, std::vector<M3DSceneObject*>& out) const {
    const AABB f = camera->calculateFrustumAABB(distance);
    const int n = cells_per_axis_;
    // Widened by one cell on each side because objects are filed by centre and can reach into a
    // neighbouring cell, then clamped to the grid.
    auto range = [&](float lo, float hi, float origin, int& a, int& b) {
        a = std::clamp(column(lo, origin) - 1, 0, n - 1);
        b = std::clamp(column(hi, origin) + 1, 0, n - 1);
    };
    int x0, x1, z0, z1;
    range(f.GetMin().x, f.GetMax().x, bounds_.GetMin().x, x0, x1);
    range(f.GetMin().z, f.GetMax().z, bounds_.GetMin().z, z0, z1);
    const Point3D p = camera->getPosition();
    for (int x = x0; x <= x1; ++x) {
        for (int z = z0; z <= z1; ++z) {
            const M3DSceneGridCell& cell = cells_[x * n + z];
            if (cell.objects_.empty()) continue;
            if (cell.bounds_.DistanceToPoint(p) > cell.max_far_distance_) continue;
            const AbstractCamera::CullResult r = camera->AABBInFrustum(cell.bounds_);
            // A cell fully in view passes its objects on untested, invisible ones included;
            // UpdateFromCamera filters those out later.
            if (r == AbstractCamera::CULL_INSIDE) {
                out.insert(out.end(), cell.objects_.begin(), cell.objects_.end());
            } else if (r == AbstractCamera::CULL_INTERSECT) {
                for (M3DSceneObject* o : cell.objects_) {
                    if (!o->isInvisible() && camera->AABBInFrustum(o->getBound()) != AbstractCamera::CULL_OUTSIDE) {
                        out.push_back(o);
                    }
                }
            }
        }
    }
}

// ---- light bounds -----------------------------------------------------------

LightBoundNode::~LightBoundNode() {
    std::vector<LightBoundNode*> pending;
    if (left_) pending.push_back(left_);
    if (right_) pending.push_back(right_);
    while (!pending.empty()) {
        LightBoundNode* n = pending.back();
        pending.pop_back();
        if (n->left_) pending.push_back(n->left_);
        if (n->right_) pending.push_back(n->right_);
        // Children are detached before the delete, so the nested destructor finds none and the
        // tree comes down without recursion.
        n->left_ = n->right_ = nullptr;
        delete n;
    }
}

// Splits the boxes top down with an explicit work list and fills the inner boxes afterwards. Call
// it on a fresh node. Leaves keep pointers to the given boxes, which must outlive the tree.
void LightBoundNode::build(const std::vector<const AABB*>& bounds) {
    std::vector<std::pair<LightBoundNode*, std::vector<const AABB*>>> work{{this, bounds}};
    std::vector<LightBoundNode*> inner;
    while (!work.empty()) {
        auto [node, list] = std::move(work.back());
        work.pop_back();
        const uint32_t n = static_cast<uint32_t>(list.size());
        if (n == 0) continue;
        if (n == 1) {
            node->light_bound_ = list[0];
            node->box_.ExpandBy(*list[0]);
            continue;
        }
        std::vector<const AABB*> lower[3], upper[3];
        float cost[3];
        // Each axis is tried: sort by box centre, cut at the middle, and add the radii of the two
        // halves' boxes. Five boxes split into two and three, so with two or more boxes neither
        // half is empty.
        for (int axis = 0; axis < 3; ++axis) {
            std::vector<float> keys(n);
            for (uint32_t i = 0; i < n; ++i) keys[i] = list[i]->GetCenter()[axis];
            RadixSort sorter;
            const uint32_t* ranks = sorter.sortFloats(keys.data(), n).getRanks();
            AABB lo, hi;
            for (uint32_t i = 0; i < n; ++i) {
                const AABB* b = list[ranks[i]];
                (i < n / 2 ? lower[axis] : upper[axis]).push_back(b);
                (i < n / 2 ? lo : hi).ExpandBy(*b);
            }
            cost[axis] = lo.Radius() + hi.Radius();
        }
        // The smallest sum wins and ties go to the earlier axis: costs 5, 4, 4 choose axis 1.
        int win = 2;
        if (cost[0] <= cost[1] && cost[0] <= cost[2]) {
            win = 0;
        } else if (cost[1] <= cost[2]) {
            win = 1;
        }
        node->left_ = new LightBoundNode();
        node->right_ = new LightBoundNode();
        inner.push_back(node);
        work.emplace_back(node->right_, std::move(upper[win]));
        work.emplace_back(node->left_, std::move(lower[win]));
    }
    // Parents were recorded before their children, so going backwards guarantees that both child
    // boxes are complete before they are merged.
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) {
        (*it)->box_.ExpandBy((*it)->left_->box_);
        (*it)->box_.ExpandBy((*it)->right_->box_);
    }
}

void LightBoundNode::query(const Point3D& p, std::vector<const AABB*>& out) const {
    std::vector<const LightBoundNode*> stack{this};
    while (!stack.empty()) {
        const LightBoundNode* n = stack.back();
        stack.pop_back();
        // A node's box encloses everything below it, so a miss here drops the whole branch.
        if (!n->box_.Contains(p)) continue;
        if (n->light_bound_ && n->light_bound_->Contains(p)) out.push_back(n->light_bound_);
        if (n->right_) stack.push_back(n->right_);
        if (n->left_) stack.push_back(n->left_);
    }
}

// ---- scene ------------------------------------------------------------------

M3DScene::M3DScene() {
    instance_ = this;
    SetRenderStage(6);
    // From now on meshes load through the resource engine, which keeps the loader.
    file_loader_ = new M3DFileLoader();
    if (const ApplicationSettings* settings = graphics_host::settings()) {
        file_loader_->setImportDisabled(settings->disable_fbx_import_);
    }
    if (ResourceEngine* resources = ResourceEngine::getInstance()) resources->addLoader(file_loader_.get());
    // Mesh bases look their materials up in the running engine's manager and
    // join this scene's streamed set once built.
    GraphicsEngine* graphics = graphics_host::graphics();
    // A manager that is already set is left alone; the one installed here is remembered so the
    // destructor can withdraw it.
    if (graphics && !M3DBase::getMaterialManager()) {
        installed_materials_ = graphics->getMaterialManager();
        M3DBase::setMaterialManager(installed_materials_);
    }
    M3DBase::setStreamedBaseSet(&streamed_bases_);
    grid_.init(AABB(Point3D(0.0f, 0.0f, 0.0f), kGridSize, kGridSize, kGridSize), kGridCells);
}

M3DScene::~M3DScene() {
    clearAllInstances();
    // The shared pointers are cleared only while they still refer to this scene's objects, so
    // another scene that has taken them over keeps its own.
    if (M3DBase::getStreamedBaseSet() == &streamed_bases_) M3DBase::setStreamedBaseSet(nullptr);
    if (installed_materials_ && M3DBase::getMaterialManager() == installed_materials_) {
        M3DBase::setMaterialManager(nullptr);
    }
    if (instance_ == this) instance_ = nullptr;
}

// Yields the scale that UpdateFromCamera divides distances by, so a larger factor makes objects
// count as nearer. Two viewports at half the reference field of view give 0.45 times 2, or 0.9,
// before the extra factor for shadow depth.
float M3DScene::distanceFactor(float fovDeg, int viewports, int techniqueType) {
    const int v = std::clamp(viewports, 0, kMaxViewports);
    // A zero or broken field of view would divide by zero.
    const float fov = fovDeg > AbstractCamera::kMinFov ? fovDeg : AbstractCamera::kMinFov;
    float d = kViewportWeights[v] * (kReferenceFov / fov);
    if (techniqueType == Effect::TT_SHADOW_DEPTH) d *= kShadowDepthFactor;
    return d;
}

void M3DScene::addInstanceStatic(const ref_ptr<M3DSceneObject>& object) {
    if (!object) return;
    static_instances_.push_back(object);
    // The tree is only dropped here; the next camera update or ray cast rebuilds it, so adding
    // many objects in a row costs one build.
    destroyStaticSceneStructure();
    ++num_static_scene_changes_;
}

void M3DScene::addInstanceStatic(const ref_ptr<M3DInstance>& instance) {
    addInstanceStatic(ref_ptr<M3DSceneObject>(instance.get()));
}

void M3DScene::addInstanceDynamic(const ref_ptr<M3DSceneObject>& object) {
    if (!object) return;
    dynamic_instances_.push_back(object);
    grid_.file(object.get());
}

void M3DScene::addInstanceDynamic(const ref_ptr<M3DInstance>& instance) {
    addInstanceDynamic(ref_ptr<M3DSceneObject>(instance.get()));
}

bool M3DScene::removeInstanceStatic(const ref_ptr<M3DSceneObject>& object) {
    // Only an actual removal counts, whether or not the object is filed in a cell.
    if (!object || !eraseAll(static_instances_, object.get())) return false;
    destroyStaticSceneStructure();
    // The visible list may still name the object, so it is emptied rather than searched; the next
    // camera update fills it again.
    visible_.clear();
    ++num_static_scene_changes_;
    return true;
}

bool M3DScene::removeInstanceStatic(const ref_ptr<M3DInstance>& instance) {
    return removeInstanceStatic(ref_ptr<M3DSceneObject>(instance.get()));
}

void M3DScene::leaveGrid(M3DSceneObject* object) {
    if (object->getGridID() == kNoCell) return;
    // The id is cleared only if the cell really held the object.
    if (grid_.leave(object->getGridID(), object)) object->setGridID(kNoCell);
}

bool M3DScene::removeInstanceDynamic(const ref_ptr<M3DSceneObject>& object) {
    if (!object || dynamic_instances_.empty()) return false;
    // Held while the list lets go, so the object outlives its grid removal.
    ref_ptr<M3DSceneObject> keep = object;
    if (!eraseAll(dynamic_instances_, object.get())) return false;
    visible_.clear();
    leaveGrid(object.get());
    return true;
}

bool M3DScene::removeInstanceDynamic(const ref_ptr<M3DInstance>& instance) {
    return removeInstanceDynamic(ref_ptr<M3DSceneObject>(instance.get()));
}

bool M3DScene::hasInstance(M3DSceneObject* object) const {
    auto is = [object](const ref_ptr<M3DSceneObject>& e) { return e.get() == object; };
    return std::any_of(static_instances_.begin(), static_instances_.end(), is) ||
           std::any_of(dynamic_instances_.begin(), dynamic_instances_.end(), is);
}

void M3DScene::staticInstanceMoved(ref_ptr<M3DSceneObject> object) {
    // Taken out and put back so the tree files it under its present bound. Without a tree nothing
    // is needed, as a later build reads the bound then.
    if (object && object->getGridID() == kNoCell && static_tree_) {
        static_tree_->removeContent(object.get());
        static_tree_->addContent(object.get());
    }
    ++num_static_scene_changes_;
}

void M3DScene::staticInstanceToDynamic(ref_ptr<M3DSceneObject> object) {
    if (!object || !eraseAll(static_instances_, object.get())) return;
    // The object is taken out of the existing tree instead of dropping the tree, so no rebuild is
    // needed. The by-value reference keeps it alive between the two lists.
    if (static_tree_) static_tree_->removeContent(object.get());
    dynamic_instances_.push_back(object);
    grid_.file(object.get());
    ++num_static_scene_changes_;
}

void M3DScene::clearAllInstances() {
    destroyStaticSceneStructure();
    // The light tree points into the stored boxes, so it goes before they are cleared.
    invalidateLightBounds();
    static_light_bounds_.clear();
    // Objects may live on elsewhere: they must not claim a cell of the new grid.
    for (const auto& o : dynamic_instances_) o->setGridID(kNoCell);
    for (const auto& o : static_instances_) o->setGridID(kNoCell);
    dynamic_instances_.clear();
    static_instances_.clear();
    visible_.clear();
    grid_candidates_.clear();
    // Same bounds and size, but fresh cells, which drops the plain object pointers the old ones
    // held.
    grid_.init(grid_.getBounds(), grid_.getCellsPerAxis());
    ++num_static_scene_changes_;
}

void M3DScene::buildStaticSceneStructure() {
    static_tree_ = std::make_unique<M3DBoundNode>();
    // An empty scene still gets a tree object, so the callers can use it without a null test.
    if (static_instances_.empty()) return;
    std::vector<M3DSceneObject*> list;
    list.reserve(static_instances_.size());
    for (const auto& o : static_instances_) list.push_back(o.get());
    static_tree_->addContent(list);
}

// Runs once per frame before the camera passes: updates the dynamic objects, brings the grid in
// line with them and rolls over the render counters.
void M3DScene::FrameMoveNoPhysic(const FrameContext& frame) {
    const double t = frame.clock;
    for (size_t i = 0; i < dynamic_instances_.size(); ++i) {
        M3DSceneObject* o = dynamic_instances_[i].get();
        if (o->callUpdate()) o->update(t, "M3DScene::FrameMoveNoPhysic");
        // Invisible objects are kept out of the grid altogether; they are filed again in the first
        // frame that finds them visible with a valid bound.
        if (o->isInvisible()) {
            leaveGrid(o);
        } else if (o->getGridID() == kNoCell) {
            // Skipping here also leaves the moved flag set until the object can be filed.
            if (!o->getBound().IsValid()) continue;
            grid_.file(o);
        } else if (o->hasMoved()) {
            grid_.move(o);
        }
        o->setHasMoved(false);
    }
    updateStreamedM3DBases();
    // UpdateFromCamera overwrites the counters instead of adding to them, so these keep the
    // figures of the last camera pass that culled.
    last_rendered_static_ = num_rendered_static_;
    last_rendered_dynamic_ = num_rendered_dynamic_;
    num_rendered_static_ = 0;
    num_rendered_dynamic_ = 0;
}

void M3DScene::UpdateFromCamera(const AbstractCamera* camera) {
    if (!camera) return;
    const int type = Effect::getEffectType();
    // The terrain passes draw no scene objects and leave the visible list and selection flag as
    // the previous pass set them.
    if (type == Effect::TT_TERRAIN_CACHE_0 || type == Effect::TT_TERRAIN_CACHE_1 || type == Effect::TT_TERRAIN_DECAL) {
        return;
    }
    const int viewports = Effect::Tools() ? Effect::Tools()->getActiveViewportCount() : 1;
    // Read by M3DInstanceLoded. Restricting it to the forward pass with one viewport keeps shadow
    // passes and extra views from advancing the fade counters.
    lod_selection_pass_ = type == Effect::TT_FORWARD && viewports == 1;
    const float d = distanceFactor(camera->getFOV(), viewports, type);
    // Level distances are divided by f. At one viewport, multiplier 1 and half the reference field
    // of view, f is 2, so an object 100 away is treated as 50 away.
    const float f = cull_distance_multiplier_ * cull_distance_multiplier_ * d;

    visible_.clear();
    if (!static_tree_) buildStaticSceneStructure();
    if (!static_tree_->isEmpty()) static_tree_->cullFrustum(camera, f, visible_);
    num_rendered_static_ = static_cast<int32_t>(visible_.size());

    grid_candidates_.clear();
    grid_.cull(camera, d * kGridCullDistance, grid_candidates_);
    const Point3D p = camera->getPosition();
    int32_t dynamicCount = 0;
    for (M3DSceneObject* o : grid_candidates_) {
        if (o->isInvisible()) continue;
        const AABB& b = o->getBound();
        // The exact distance: level-of-detail bands are compared against it.
        const float nearD = std::sqrt(b.ClosestPointOnAABB(p).dist2(p)) / f;
        const float farD = b.DistanceToPointMax(p) / f;
        // Keeps the object if its level range overlaps the stretch from its nearest to its
        // farthest point. A camera inside the box gives a near distance of zero.
        if (o->getLODDistanceFar() > nearD && o->getLODDistanceNear() <= farD) {
            visible_.emplace_back(o, std::make_pair(nearD, farD));
            ++dynamicCount;
        }
    }
    // Both render counts are taken before the cascade filter below, so they include objects it
    // removes.
    num_rendered_dynamic_ = dynamicCount;
    // A sun cascade is read only for points of its slice of the view: what casts its shadow elsewhere is not drawn.
    if (const auto* cascade = dynamic_cast<const ShadowCascadeCam*>(camera)) {
        visible_.erase(
            std::remove_if(visible_.begin(), visible_.end(),
                           [cascade](const auto& entry) { return !cascade->mayShadowSlice(entry.first->getBound()); }),
            visible_.end());
    }
    createRenderCommands();
    aof_scene_.createRenderCommands();
}

void M3DScene::createRenderCommands() {
    // The distances passed on are the scaled ones from culling, the same scale the level bands are
    // compared in.
    for (const auto& [object, distances] : visible_) {
        if (!object->isInvisible()) object->createRenderCommands(distances.first, distances.second);
    }
}

void M3DScene::addStreamedM3DBase(M3DBase* base) { streamed_bases_.add(base); }

void M3DScene::removeStreamedM3DBase(M3DBase* base) { streamed_bases_.remove(base); }

bool M3DScene::hasStreamedM3DBase(M3DBase* base) { return streamed_bases_.contains(base); }

// ---- queries ----------------------------------------------------------------

ref_ptr<M3DInstance> M3DScene::rayCastScene(const Ray& ray, Point3D& hit, Point3D& normal) {
    // Only the static tree is searched; dynamic objects are not hit.
    if (!static_tree_) buildStaticSceneStructure();
    M3DSceneObject* o = static_tree_->raycast(ray, hit, normal);
    // The type test is what makes the cast below valid. A hit on any other kind of object, such as
    // a level of detail group, comes back as null.
    if (!o || o->getType() != M3D_SCENE_OBJECT_INSTANCE) return ref_ptr<M3DInstance>();
    return ref_ptr<M3DInstance>(static_cast<M3DInstance*>(o));
}

bool M3DScene::rayCastScene(const Ray& ray) {
    if (!static_tree_) buildStaticSceneStructure();
    return static_tree_->raycast(ray);
}

// Collects triangles from static and dynamic objects into a new tree that the caller owns. The
// region selects whole instances and does not clip their triangles; an invalid region selects
// everything. Returns null when there are more than kMaxSceneTriangles.
M3DBoundNodeTriangleClass* M3DScene::buildSceneTriangleTree(const AABB& region, const InstanceFilter* instanceFilter,
                                                            const MeshFilter* meshFilter) {
    std::vector<IndexedTriangle> tris;
    M3DInstance* found[kMaxInstancesPerObject];
    auto gather = [&](const std::vector<ref_ptr<M3DSceneObject>>& list, bool isStatic) {
        for (const auto& o : list) {
            int count = 0;
            // The negative near distance makes a level of detail group list its levels instead of
            // stopping at the first match.
            o->getM3DInstances(found, kMaxInstancesPerObject, count, -1.0f, FLT_MAX);
            for (int i = 0; i < count; ++i) {
                M3DInstance* inst = found[i];
                if (region.IsValid() && !overlapsTouching(inst->getBound(), region)) continue;
                if (instanceFilter && *instanceFilter && !(*instanceFilter)(inst, isStatic)) continue;
                // Of those levels only the ones starting at distance zero or below contribute, so
                // an object's other levels are not added on top of them.
                if (inst->getLODDistanceNear() <= 0.0f) inst->getTriangles(tris, meshFilter);
            }
        }
    };
    gather(static_instances_, true);
    gather(dynamic_instances_, false);
    if (tris.size() > kMaxSceneTriangles) return nullptr;
    auto* tree = new M3DBoundNodeTriangleClass(nullptr);
    tree->addContentContainer(tris);
    return tree;
}

void M3DScene::addStaticLightBound(const AABB& bound) {
    invalidateLightBounds();
    static_light_bounds_.push_back(std::make_unique<AABB>(bound));
}

void M3DScene::removeStaticLightBound(const AABB& bound) {
    const size_t before = static_light_bounds_.size();
    // Matches by exact equality and removes every equal box, so a bound added twice disappears
    // with one call.
    static_light_bounds_.erase(std::remove_if(static_light_bounds_.begin(), static_light_bounds_.end(),
                                              [&](const std::unique_ptr<AABB>& b) { return *b == bound; }),
                               static_light_bounds_.end());
    if (static_light_bounds_.size() != before) invalidateLightBounds();
}

bool M3DScene::pointInLightBound(const Point3D& p) {
    if (static_light_bounds_.empty()) return false;
    // The tree is built on the first query after a change, so a run of additions costs a single
    // build.
    if (!light_bound_tree_) {
        light_bound_tree_ = std::make_unique<LightBoundNode>();
        std::vector<const AABB*> all;
        for (const auto& b : static_light_bounds_) all.push_back(b.get());
        light_bound_tree_->build(all);
    }
    light_scratch_.clear();
    light_bound_tree_->query(p, light_scratch_);
    return !light_scratch_.empty();
}

// Counts what the visible list would draw. Meshes and triangles count once per instance, bases and
// bytes once per distinct base: two instances of one base with three meshes give 2 instances, 6
// meshes and 1 base. lastCount ends as the number found for the last object counted.
void M3DScene::calculatePerformanceStats(int& instances, int& meshes, int& bases, int& lastCount, int& triangles,
                                         int& bytes) {
    instances = meshes = bases = lastCount = triangles = bytes = 0;
    std::set<M3DBase*> distinct;
    M3DInstance* found[kMaxInstancesPerObject];
    for (const auto& [object, distances] : visible_) {
        if (object->isInvisible()) continue;
        lastCount = 0;
        object->getM3DInstances(found, kMaxInstancesPerObject, lastCount, distances.first, distances.second);
        instances += lastCount;
        for (int i = 0; i < lastCount; ++i) {
            M3DBase* base = found[i]->getBase().get();
            if (!base) continue;
            distinct.insert(base);
            meshes += base->getNumMeshes();
            for (int m = 0; m < base->getNumMeshes(); ++m) {
                triangles += static_cast<int>(base->getMesh(m)->getIndexCount() / 3);
            }
        }
    }
    for (M3DBase* b : distinct) bytes += static_cast<int>(b->getByteSize());
    bases = static_cast<int>(distinct.size());
}

void M3DScene::renderAABB() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (!primitives) return;
    static const RGBA_float kMeshColour(1.0f, 0.0f, 1.0f, 1.0f);
    for (const auto& o : dynamic_instances_) {
        const float n = o->getLODDistanceNear();
        // The colour shows the near switch distance: 0 gives pure green, 1 gives orange with red 1
        // and green 0.5.
        primitives->drawAABB(o->getBound(), RGBA_float(n, 1.0f - 0.5f * n, 0.0f, 1.0f), false);
        if (o->getType() != M3D_SCENE_OBJECT_INSTANCE) continue;
        auto* inst = static_cast<M3DInstance*>(o.get());
        // Mesh bounds are read just below, so stale mesh poses are recalculated first.
        if (inst->readFlag(M3DI_MESH_POSES_STALE)) inst->calculateMeshPoses(true);
        for (int m = 0; m < inst->getNumMeshes(); ++m) {
            const AABB b = inst->getMeshBound(static_cast<uint32_t>(m));
            if (b.IsValid()) primitives->drawAABB(b, kMeshColour, false);
        }
    }
}
