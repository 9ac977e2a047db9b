/*
 * Keeps the static and dynamic lights of a scene and finds those that touch a box or are seen by a
 * camera. Static lights go through a binary tree of bounds, which is dropped when the static list
 * changes and rebuilt by ensureTree when next needed; dynamic lights are tested one by one. Each
 * rebuild raises the lit version, by which light handles learn that their lists are stale. The
 * last camera answer is cached with its matrix and may be served again until the matrix changes or
 * culling_dirty_ is set. Static lights can also be written to and read from a versioned binary
 * file.
 */
#include "Graphics/gfx/LightScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/FrameTime.h"
#include "Kernel/Frustum.h"
#include "Kernel/Log.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/SpotLight.h"

namespace {

// Touching boxes overlap.
bool boxesOverlap(const AABB& a, const AABB& b) {
    for (int i = 0; i < 3; ++i) {
        const float ca = (a.GetMin()[i] + a.GetMax()[i]) * 0.5f;
        const float cb = (b.GetMin()[i] + b.GetMax()[i]) * 0.5f;
        const float ea = a.GetMax()[i] - a.GetMin()[i];
        const float eb = b.GetMax()[i] - b.GetMin()[i];
        // Compares the distance of the centres with half the summed extents: 0..2 and 2..4 give 2
        // <= 2 and overlap. Written as a negated <= so that a NaN counts as no overlap.
        if (!(std::fabs(ca - cb) <= (ea + eb) * 0.5f)) return false;
    }
    return true;
}

// Squared distance from a point to the nearest point of a box, 0 inside.
float distance2ToBox(const AABB& box, const Point3D& p) {
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Clamping the point to the box gives its nearest point. For a box of 0..2 on each axis
        // and the point (5, 1, 1) only x differs, by 3, so the result is 9.
        const float v = std::clamp(p[i], box.GetMin()[i], box.GetMax()[i]);
        d2 += (p[i] - v) * (p[i] - v);
    }
    return d2;
}

// distance > limit, for a limit that may be negative.
bool beyond(float distance2, float limit) { return limit < 0.0f || distance2 > limit * limit; }

// Covers order[first] up to but not including order[last]; order holds indices into lights, which
// itself stays unsorted.
AABB unionOf(const std::vector<ref_ptr<Light>>& lights, const uint32_t* order, uint32_t first, uint32_t last) {
    AABB box;
    for (uint32_t i = first; i < last; ++i) box.ExpandBy(lights[order[i]]->getBound());
    return box;
}

// One camera walk: the camera, its position, the reach factor and, for a
// sorted query, the squared distance beyond which a light's position is
// dropped anyway (so a branch whose positions all lie beyond it is skipped).
struct CameraWalk {
    // The camera and the output list are held by reference, so a walk must not outlive the query
    // that made it.
    const AbstractCamera& camera;
    Point3D eye;
    float x;
    float positionCut2;
    std::vector<ref_ptr<Light>>& out;

    // Skips a branch without losing a light: a node's boxes enclose those of its children and its
    // far distance is their largest, so what fails here would fail at each leaf below it too.
    bool tooFar(const LightTreeNode* node) const {
        return beyond(distance2ToBox(node->bound_, eye), node->far_distance_ * x) ||
               distance2ToBox(node->position_bound_, eye) > positionCut2;
    }

    // Leaves, in tree order.
    void distanceOnly(const LightTreeNode* node) const {
        while (node) {
            if (node->light_) {
                const float reach = node->far_distance_ * x;
                // The reach must be above zero before it is squared, and the comparison is strict:
                // a light exactly at its reach is left out.
                if (reach > 0.0f && distance2ToBox(node->light_->getBound(), eye) < reach * reach &&
                    eye.dist2(node->light_->getPosition()) <= positionCut2) {
                    out.push_back(node->light_);
                }
                return;
            }
            if (tooFar(node)) return;
            // Recursing left and looping right keeps the leaves in tree order, and the halving in
            // LightTree::fill keeps the recursion shallow.
            distanceOnly(node->left_.get());
            node = node->right_.get();
        }
    }

    void walk(const LightTreeNode* node) const {
        while (node) {
            if (tooFar(node)) return;
            const AbstractCamera::CullResult cull = camera.AABBInFrustum(node->bound_);
            if (cull == AbstractCamera::CULL_OUTSIDE) return;
            // Once a node lies wholly inside the frustum its children do too, so only the distance
            // tests remain. A leaf that is merely cut by the frustum also goes there, as it has no
            // children to refine the answer.
            if (cull == AbstractCamera::CULL_INSIDE || node->light_) {
                distanceOnly(node);
                return;
            }
            walk(node->left_.get());
            node = node->right_.get();
        }
    }
};

void boxWalk(const LightTreeNode* node, const AABB& box, std::vector<ref_ptr<Light>>& out) {
    while (node) {
        if (!boxesOverlap(node->bound_, box)) return;
        // A leaf has no children, so after this the recursion and the loop both end on null.
        if (node->light_) out.push_back(node->light_);
        boxWalk(node->left_.get(), box, out);
        node = node->right_.get();
    }
}

// A flat box, with equal minimum and maximum, is usable; an inverted one is not.
bool boxIsUsable(const AABB& box) {
    for (int i = 0; i < 3; ++i) {
        // Also false for a NaN on either side.
        if (!(box.GetMax()[i] >= box.GetMin()[i])) return false;
    }
    return true;
}

}  // namespace

// ---- LightTree ----

void LightTree::build(const std::vector<ref_ptr<Light>>& lights) {
    root_ = std::make_unique<LightTreeNode>();
    // fill empties the list it is given, so it works on a copy and the scene keeps its own.
    std::vector<ref_ptr<Light>> all(lights);
    // The count is added to, not set: a tree is meant to be built once, and buildStaticLightScene
    // makes a new one each time.
    light_count_ += static_cast<int32_t>(all.size());
    fill(*root_, all);
}

// Splits the lights into two halves until one light is left per leaf, then gathers bounds on the
// way back up. Five lights split into 2 and 3, and from two lights on neither half is empty. Only
// an empty scene reaches the zero case; its root then holds no light, and the queries stop at the
// light count.
void LightTree::fill(LightTreeNode& node, std::vector<ref_ptr<Light>>& lights) {
    const uint32_t n = static_cast<uint32_t>(lights.size());
    if (n == 0) return;
    if (n == 1) {
        node.bound_.ExpandBy(lights[0]->getBound());
        node.position_bound_.ExpandBy(lights[0]->getPosition());
        node.far_distance_ = lights[0]->getFarDistance();
        node.light_ = lights[0];
        return;
    }

    // One split per axis by the centres of the bounds; the cheapest wins,
    // ties going to the earlier axis.
    const uint32_t half = n / 2;
    std::vector<uint32_t> best;
    float bestCost = 0.0f;
    keys_.resize(n);
    for (int axis = 0; axis < 3; ++axis) {
        for (uint32_t i = 0; i < n; ++i) {
            const AABB& b = lights[i]->getBound();
            keys_[i] = (b.GetMin()[axis] + b.GetMax()[axis]) * 0.5f;
        }
        const uint32_t* ranks = sorter_.sortFloats(keys_.data(), n).getRanks();
        // The cost of a split is the sum of the radii of its halves' bounds, so the axis that
        // gives the two tightest groups is taken.
        const float cost = unionOf(lights, ranks, 0, half).Radius() + unionOf(lights, ranks, half, n).Radius();
        if (axis == 0 || cost < bestCost) {
            bestCost = cost;
            // The ranks are copied because the next axis sorts with the same sorter.
            best.assign(ranks, ranks + n);
        }
    }

    std::vector<ref_ptr<Light>> lower, upper;
    lower.reserve(half);
    upper.reserve(n - half);
    for (uint32_t i = 0; i < n; ++i) (i < half ? lower : upper).push_back(lights[best[i]]);
    // Drops this level's list before going deeper, so that a deep build does not hold a copy of
    // the lights for each level above.
    lights.clear();
    lights.shrink_to_fit();

    node.left_ = std::make_unique<LightTreeNode>();
    node.right_ = std::make_unique<LightTreeNode>();
    node.left_->parent_ = &node;
    node.right_->parent_ = &node;
    // Both children must be finished first, as the node's own boxes and far distance are built
    // from theirs. With children reaching 10 and 40 the node reaches 40.
    fill(*node.left_, lower);
    fill(*node.right_, upper);
    node.bound_.ExpandBy(node.left_->bound_);
    node.bound_.ExpandBy(node.right_->bound_);
    node.position_bound_.ExpandBy(node.left_->position_bound_);
    node.position_bound_.ExpandBy(node.right_->position_bound_);
    node.far_distance_ = std::max(node.left_->far_distance_, node.right_->far_distance_);
}

void LightTree::queryBox(const AABB& box, std::vector<ref_ptr<Light>>& out) const {
    if (light_count_ == 0) return;
    boxWalk(root_.get(), box, out);
}

// Adds to the output without clearing it. A light's reach is its far distance times the tree's
// distance scale and the culling distance. A position cut of FLT_MAX in effect switches the cut by
// position off.
void LightTree::queryCamera(const AbstractCamera& camera, float cullingDistance, std::vector<ref_ptr<Light>>& out,
                            float positionCut2) const {
    if (light_count_ == 0 || !root_) return;
    const CameraWalk w{camera, camera.getPosition(), distance_scale_ * cullingDistance, positionCut2, out};
    w.walk(root_.get());
}

// ---- LightScene ----

LightScene::LightScene() { instance_ = this; }

LightScene::~LightScene() {
    // A scene made later has taken over the instance, and an older one going away must not clear
    // it.
    if (instance_ == this) instance_ = nullptr;
}

// Null and directional lights are ignored. A static light costs a rebuild of the tree at its next
// use, whereas a dynamic one leaves the tree standing, which suits lights that come and go often.
void LightScene::addLight(ref_ptr<Light> light, bool dynamic) {
    if (!light || light->getType() == Light::LT_DIRECTIONAL) return;
    if (!dynamic) tree_.reset();
    light->setDynamic(dynamic);
    if (dynamic) {
        dynamic_lights_.push_back(light);
    } else {
        static_lights_.push_back(light);
    }
    // Wipes the matrix of the cached camera answer, so that the next camera query no longer
    // matches it and picks up the new light.
    std::memset(camera_key_.m, 0, sizeof camera_key_.m);
}

// Matches by pointer and takes out each entry of the light, should it have been added twice.
void LightScene::removeLight(Light* light) {
    if (!light) return;
    auto same = [light](const ref_ptr<Light>& l) { return l.get() == light; };
    // A light whose class keeps no dynamic flag (a probe) may still have been
    // added as dynamic: a static-looking light is looked for in both places.
    dynamic_lights_.remove_if(same);
    if (!light->isDynamic()) {
        // Happens even if the light was not in the static list. The rebuild that follows raises
        // the lit version, so handles that list the light are refilled.
        tree_.reset();
        static_lights_.erase(std::remove_if(static_lights_.begin(), static_lights_.end(), same), static_lights_.end());
    }
    culling_dirty_ = true;
}

void LightScene::clearStaticLightScene() {
    static_lights_.clear();
    tree_.reset();
    // The cached answer names lights that are gone.
    culling_dirty_ = true;
}

// Keeps the static list. The next ensureTree builds from it again, reading each light's bound
// afresh, which is what a static light changed in place needs.
void LightScene::invalidateStaticLightScene() { tree_.reset(); }

void LightScene::buildStaticLightScene() {
    tree_ = std::make_unique<LightTree>();
    tree_->build(static_lights_);
    // LightListCache::getLights compares versions, so this step is what makes handles filled from
    // the former tree query again.
    ++lit_version_;
}

void LightScene::ensureTree() {
    if (!tree_) buildStaticLightScene();
}

// Adds to the output without clearing it; both callers that refill a handle clear its list first.
// Static lights come first, in tree order, then the dynamic ones in the order of their list.
void LightScene::getInvolvedLights(const AABB& box, std::vector<ref_ptr<Light>>& out) {
    ensureTree();
    tree_->queryBox(box, out);
    for (const ref_ptr<Light>& light : dynamic_lights_) {
        if (boxesOverlap(light->getBound(), box)) out.push_back(light);
    }
}

// Replaces the output, unlike the box query. Unsorted, it gives the visible lights in the order
// found; sorted, it gives them nearest first and without those whose position lies beyond the
// culling distance.
void LightScene::getInvolvedLights(const AbstractCamera* camera, std::vector<ref_ptr<Light>>& out, bool sorted) {
    if (!camera) {
        out.clear();
        return;
    }
    matrix_t key;
    MatrixMultiply(key, camera->GetCameraMatrix(), camera->GetProjectionMatrix());
    // The cached list serves again if the matrix is the same byte for byte and nothing was marked
    // dirty. A list made for a sorted query already lacks far lights, so it cannot answer an
    // unsorted one; the other way round works, because the sorted path drops far lights itself.
    const bool reuse =
        std::memcmp(key.m, camera_key_.m, sizeof key.m) == 0 && !culling_dirty_ && (sorted || !cache_cut_);
    const Point3D eye = camera->getPosition();
    if (!reuse) {
        ensureTree();
        visible_lights_.clear();
        // A sorted answer drops every light beyond the culling distance, so
        // the tree need not walk where all positions lie beyond it.
        tree_->queryCamera(*camera, kLightCullingDistance, visible_lights_,
                           sorted ? kSquaredLightCullingDistance : FLT_MAX);
        cache_cut_ = sorted;
        // Dynamic lights are tested against the frustum alone here. Those too far away are dropped
        // by the sorted path below, not by this loop.
        for (const ref_ptr<Light>& light : dynamic_lights_) {
            if (camera->AABBInFrustum(light->getBound()) != AbstractCamera::CULL_OUTSIDE) {
                visible_lights_.push_back(light);
            }
        }
        camera_key_ = key;
        far_count_ = 0;
        // An empty list of distances marks the ranks as not yet made; its size is compared with
        // the number of visible lights below.
        distances_.clear();
        if (visible_lights_.empty()) {
            out.clear();
            return;
        }
    } else if (visible_lights_.empty()) {
        out.clear();
        return;
    }

    const uint32_t n = static_cast<uint32_t>(visible_lights_.size());
    if (!sorted) {
        out = visible_lights_;
        if (!reuse) culling_dirty_ = false;
        return;
    }
    // The ranks are made once per recomputed list; a reused list that was
    // first asked for unsorted gets them now.
    if (distances_.size() != n) {
        distances_.resize(n);
        far_count_ = 0;
        for (uint32_t i = 0; i < n; ++i) {
            distances_[i] = eye.dist2(visible_lights_[i]->getPosition());
            // Lights beyond the limit end up last in the ranking, so counting them is enough to
            // cut them off: of 5 lights with 2 too far, the first 3 ranks are returned.
            if (distances_[i] > kSquaredLightCullingDistance) ++far_count_;
        }
        sorter_.sortFloats(distances_.data(), n);
    }
    culling_dirty_ = false;
    // On a reused list these are the ranks of an earlier call, so the scene's sorter must not be
    // used for anything else in between.
    const uint32_t* ranks = sorter_.getRanks();
    out.resize(n - far_count_);
    for (uint32_t i = 0; i < n - far_count_; ++i) out[i] = visible_lights_[ranks[i]];
}

// Finds the lights of the whole view once, then tests each against the tiles' frusta. A light that
// spans several tiles is listed in each of them, and the tiles keep the order of the full list,
// nearest first when sorted. A null camera or a count below 1 gives no tiles.
void LightScene::getInvolvedLightsTiled(const AbstractCamera* camera, std::vector<std::vector<ref_ptr<Light>>>& out,
                                        int count1, int count2, bool sorted) {
    getInvolvedLights(camera, tiled_lights_, sorted);
    if (!camera || count1 <= 0 || count2 <= 0) {
        out.clear();
        return;
    }
    std::vector<Frustum> tiles;
    camera->getFrustum().slice(count1, count2, tiles);
    out.resize(tiles.size());
    for (size_t k = 0; k < tiles.size(); ++k) {
        // The outer list is only resized, so the inner ones may still hold lights from the
        // previous call.
        out[k].clear();
        for (const ref_ptr<Light>& light : tiled_lights_) {
            if (tiles[k].AABBInFrustum(light->getBound()) != Frustum::CULL_OUTSIDE) out[k].push_back(light);
        }
    }
}

Point3D LightScene::getLighting(const Point3D& position, const Point3D& normal) {
    ensureTree();
    Point3D sum;
    // Sums over both whole lists, not the tree: no light is left out by its bound, and limiting
    // its effect is up to its own getLighting.
    for (const ref_ptr<Light>& light : static_lights_) sum += light->getLighting(position, normal);
    for (const ref_ptr<Light>& light : dynamic_lights_) sum += light->getLighting(position, normal);
    return sum;
}

// The caller receives a plain pointer from new and owns it. Only the bound is set here; the light
// list is filled later, by LightListCache::getLights or updateLitObjectHandleBound.
LitObjectHandle* LightScene::createLitObjectHandle(const AABB& box) {
    if (!enable_light_handles_) return nullptr;
    LitObjectHandle* handle = new LitObjectHandle;
    handle->bound_ = box;
    return handle;
}

void LightScene::updateLitObjectHandleBound(LitObjectHandle* handle, const AABB& box) {
    // An inverted or NaN box leaves the handle with its former bound and lights.
    if (!enable_light_handles_ || !handle || !boxIsUsable(box)) return;
    handle->lights_.clear();
    handle->bound_ = box;
    // The handle's version is not touched, so getLights still decides by itself whether to query
    // again.
    getInvolvedLights(box, handle->lights_);
}

void LightScene::update(float frameTimeMs) {
    ensureTree();
    // Commits come before any camera query that follows, so that the dynamic lights' bounds are
    // tested in their new state.
    for (const ref_ptr<Light>& light : dynamic_lights_) light->commitChanges();
    // A committed move changes what a camera sees, even a camera that did not move.
    if (!dynamic_lights_.empty()) culling_dirty_ = true;
    light_anim_time_ += clampFrameTimeMs(frameTimeMs);
}

void LightScene::debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const {
    for (const ref_ptr<Light>& light : dynamic_lights_) light->debugDraw(enabled, bound, disabled);
    for (const ref_ptr<Light>& light : static_lights_) light->debugDraw(enabled, bound, disabled);
}

// ---- the static-light file ----

namespace {

// The file version from which a spot record holds each field. A version 3 spot has the shadow and
// specular flags but no cone or cookie fields, which then keep the defaults set in readSpot.
constexpr int32_t kVersionShadowCaster = 2;
constexpr int32_t kVersionSpecular = 3;
constexpr int32_t kVersionConeVisualization = 4;
constexpr int32_t kVersionConeIntensity = 5;
constexpr int32_t kVersionCookie = 6;
// Every record holds at least its type word.
constexpr uint32_t kMinRecordBytes = 4;
constexpr float kDefaultConeFalloff = 0.5f;
constexpr float kDefaultConeIntensity = 1.0f;

// A string must end in its NUL inside the buffer.
bool readTerminatedString(ByteReader& reader, std::string& s) {
    const uint32_t before = reader.getIter();
    if (!reader.readString(s)) return false;
    // Reading "ab" must advance by 3, two characters and the NUL. Any other advance means that the
    // string was not properly ended.
    return reader.getIter() == before + s.size() + 1;
}

// Reads fields in the order writeStaticLights puts them, older fields first. The light is made
// only after the last field has been read, so a short record returns false with nothing to free.
bool readSpot(ByteReader& r, int32_t version, Light*& made) {
    Point3D colour;
    float range = 0.0f, inner = 0.0f, outer = 0.0f;
    matrix_t pose;
    bool shadow = false, specular = false, cone = true, useTexture = false;
    float falloff = kDefaultConeFalloff, intensity = kDefaultConeIntensity;
    std::string path;
    if (!r.readPoint3D(colour) || !r.readFloat(range) || !r.readFloat(inner) || !r.readFloat(outer) ||
        !r.readMatrix(pose)) {
        return false;
    }
    if (version >= kVersionShadowCaster && !r.readBool(shadow)) return false;
    if (version >= kVersionSpecular && !r.readBool(specular)) return false;
    if (version >= kVersionConeVisualization && (!r.readBool(cone) || !r.readFloat(falloff))) return false;
    if (version >= kVersionConeIntensity && !r.readFloat(intensity)) return false;
    if (version >= kVersionCookie && (!r.readBool(useTexture) || !readTerminatedString(r, path))) return false;
    made = new SpotLight(pose, range, colour, inner, outer, shadow, specular, cone, falloff, intensity, useTexture,
                         path, Light::AXIS_FORWARD);
    return true;
}

// Returns false only when a read fails. A type without a case here succeeds and leaves made null,
// which the caller takes as a record to skip.
bool readRecord(ByteReader& r, int32_t version, int32_t type, Light*& made) {
    made = nullptr;
    switch (type) {
    case Light::LT_POINT: {
        Point3D position, colour;
        float radius = 0.0f;
        bool specular = false;
        if (!r.readPoint3D(position) || !r.readPoint3D(colour) || !r.readFloat(radius)) return false;
        if (version >= kVersionSpecular && !r.readBool(specular)) return false;
        made = new PointLight(position, radius, colour, specular);
        return true;
    }
    case Light::LT_SPOT: return readSpot(r, version, made);
    case Light::LT_HEMISPHERE: {
        matrix_t pose;
        Point3D colour;
        float radius = 0.0f;
        int32_t axis = 0;
        bool specular = false;
        if (!r.readMatrix(pose) || !r.readPoint3D(colour) || !r.readFloat(radius) || !r.readInt(axis) ||
            !r.readBool(specular)) {
            return false;
        }
        made = new HemisphereLight(pose, radius, colour, specular, static_cast<Light::eOrientationAxis>(axis));
        return true;
    }
    case Light::LT_AMBIENT_BLOB: {
        Point3D position, colour;
        float radius = 0.0f;
        if (!r.readPoint3D(position) || !r.readPoint3D(colour) || !r.readFloat(radius)) return false;
        made = new AmbientBlobLight(position, radius, colour);
        return true;
    }
    default:
        // Other types carry nothing after their type.
        return true;
    }
}

// For lights fresh from new that no ref_ptr holds yet: taking one reference and dropping it lets
// the count free them, as their destructors need not be public.
void destroy(std::vector<Light*>& lights) {
    for (Light* light : lights) {
        light->ref();
        light->unref();
    }
    lights.clear();
}

}  // namespace

// Writes the header, the count and then one record per entry, always in the newest version and so
// with all fields. The order of the fields must match readRecord and readSpot, since the file
// holds no field names or record sizes.
void LightScene::writeStaticLights(ByteWriter& w, const std::vector<Light*>& lights) {
    w.writeBufferValidate(kStaticLightsType, kStaticLightsVersion);
    w.writeInt(static_cast<int32_t>(lights.size()));
    for (Light* light : lights) {
        // A null entry is written as type -1 and a type without a case below as its type word
        // alone. The count thus still matches the records, though reading gives no light back for
        // them.
        const int32_t type = light ? light->getType() : -1;
        w.writeInt(type);
        switch (type) {
        case Light::LT_POINT: {
            const PointLight* p = static_cast<const PointLight*>(light);
            w.writePoint3D(p->getPosition());
            w.writePoint3D(p->getColor());
            w.writeFloat(p->getRadius());
            w.writeBool(p->useSpecular());
            break;
        }
        case Light::LT_SPOT: {
            const SpotLight* s = static_cast<const SpotLight*>(light);
            w.writePoint3D(s->getColor());
            w.writeFloat(s->getRange());
            w.writeFloat(s->getInnerAngle());
            w.writeFloat(s->getOuterAngle());
            w.writeMatrix(s->getGlobalPose());
            w.writeBool(s->isShadowCaster());
            w.writeBool(s->useSpecular());
            w.writeBool(s->useConeVisualization());
            w.writeFloat(s->getConeVisualizationFalloff());
            w.writeFloat(s->getConeIntensity());
            w.writeBool(s->useTexture());
            w.writeString(s->getCookieTexturePath());
            break;
        }
        case Light::LT_HEMISPHERE: {
            const HemisphereLight* h = static_cast<const HemisphereLight*>(light);
            w.writeMatrix(h->getGlobalPose());
            w.writePoint3D(h->getColor());
            w.writeFloat(h->getRadius());
            w.writeInt(static_cast<int32_t>(h->getOrientationAxis()));
            w.writeBool(h->useSpecular());
            break;
        }
        case Light::LT_AMBIENT_BLOB: {
            const AmbientBlobLight* a = static_cast<const AmbientBlobLight*>(light);
            w.writePoint3D(a->getPosition());
            w.writePoint3D(a->getColor());
            w.writeFloat(a->getRadius());
            break;
        }
        default: break;
        }
    }
}

// Works as all or nothing: lights are added to the output only once the whole file has been read,
// after whatever it already held. They are plain pointers, held by no reference yet.
bool LightScene::readStaticLights(ByteReader& r, std::vector<Light*>& out) {
    int32_t version = 0;
    // The size is checked first, so that the header is not validated against a buffer too short to
    // hold it.
    if (r.getRemainingSize() < ByteReader::calculateHeaderSize(kStaticLightsType) ||
        r.validateBufferAnyVersion(kStaticLightsType, version) != HEADER_VALID) {
        LOG_ERROR(Log::NO_NAME, "not a static-light file");
        return false;
    }
    // Older versions are read with defaults, but a newer one may have fields of unknown length
    // that would shift all that follows.
    if (version > kStaticLightsVersion) {
        LOG_ERROR(Log::NO_NAME, "static-light file version " + std::to_string(version) + " is newer than " +
                                    std::to_string(kStaticLightsVersion));
        return false;
    }
    int32_t count = 0;
    // Bounds the count by the bytes left before memory is reserved for it: with 40 bytes left, at
    // most 10 records of 4 bytes fit.
    if (!r.readInt(count) || count < 0 || static_cast<uint32_t>(count) > r.getRemainingSize() / kMinRecordBytes) {
        LOG_ERROR(Log::NO_NAME, "static-light file holds a light count its size cannot hold");
        return false;
    }
    std::vector<Light*> made;
    made.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = -1;
        Light* light = nullptr;
        if (!r.readInt(type) || !readRecord(r, version, type, light)) {
            LOG_ERROR(Log::NO_NAME, "static-light file ends inside light " + std::to_string(i));
            // Frees the lights of the records already read, which nothing else refers to.
            destroy(made);
            return false;
        }
        if (light) made.push_back(light);
    }
    out.insert(out.end(), made.begin(), made.end());
    return true;
}

// Blocks until the file is written. Without an IOEngine it returns false and logs nothing.
bool LightScene::saveStaticLights(const std::string& path, const std::vector<Light*>& lights) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    ByteWriter writer;
    writeStaticLights(writer, lights);
    if (io->writeEntireFileBlocking(path, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::NO_NAME, "cannot write the static-light file " + path);
        return false;
    }
    return true;
}

// Blocks while reading. The lights are only handed to the caller; to light a scene they must still
// be passed to addLight.
bool LightScene::loadStaticLights(const std::string& path, std::vector<Light*>& out) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    ByteReader reader;
    if (io->readEntireFileBlocking(path, reader) != IOSTATUS_OK) {
        LOG_ERROR(Log::NO_NAME, "cannot read the static-light file " + path);
        return false;
    }
    return readStaticLights(reader, out);
}
