/*
 * Keeps trails in one list per track type and, for a camera and pass, copies those that reach into
 * the frustum to a visible list of the same type. Beam and terrain culls each remember the frustum
 * corners they last used, so a repeat with an unmoved camera reuses its visible list until the
 * caches are cleared. Drawing goes from Render through both createRenderCommands overloads to the
 * cull and then to the visible beams. The dirty queries read the terrain tracks' bounds and change
 * nothing.
 */
#include "ParticleModule/VertexTrailManager.h"

#include <algorithm>
#include <cmath>

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "ParticleModule/ParticleEngineHost.h"

namespace {
constexpr int kVertexTrailDynamicUsage = 1;
constexpr int kVertexTrailMemoryMode = 2;
constexpr float kOnTrackDistance = 1.0f;

template <size_t N>
bool sameCorners(const std::array<Point3D, N>& a, const std::array<Point3D, N>& b) {
    // The comparison is exact, with no tolerance, so the smallest camera movement leads to a new
    // cull.
    for (size_t i = 0; i < N; ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    }
    return true;
}
}  // namespace

VertexTrailManager::VertexTrailManager() : AbstractEntity("VertexTrailManager") { instance_ = this; }

VertexTrailManager::~VertexTrailManager() {
    // Tracks held elsewhere take no more points once their manager is gone.
    for (TrackList& list : tracks_) {
        for (ref_ptr<TerrainTrack>& track : list) track->setActive(false);
    }
    // A manager constructed later has already taken over instance_, and clearing it
    // unconditionally would lose that one.
    if (instance_ == this) instance_ = nullptr;
}

void VertexTrailManager::Init(const char*) {
    terrain_track_effect_ = gfx::GetEffect(kTerrainTrackEffectName);
    beam_effect_ = gfx::GetEffect(kBeamEffectName);
    beam_color_variance_effect_ = gfx::GetEffect(kBeamColorVarianceEffectName);
    cascades_ = nullptr;
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        // The probe buffer is held only by this local reference, which is dropped at the end of
        // the block.
        ref_ptr<VertexBuffer> probe =
            renderer->createVertexBuffer(static_cast<VertexBuffer::EUsage>(kVertexTrailDynamicUsage),
                                         TerrainTrack::kBufferName, false, kVertexTrailMemoryMode);
        if (probe) probe->setVertexDescription(TerrainTrack::vertexDescription());
    }
}

// The textures are held by value and go with the call.
ref_ptr<TerrainTrack> VertexTrailManager::createTrack(int32_t, float, ref_ptr<ManagedTexture2>,
                                                      ref_ptr<ManagedTexture2>, TerrainTrack::TrackType) {
    return {};
}

void VertexTrailManager::removeTrack(ref_ptr<TerrainTrack> track) {
    if (!track) return;
    // index() maps a type outside the valid range to list 0, so the array access stays in bounds.
    TrackList& list = tracks_[index(track->getType())];
    const auto found = std::find(list.begin(), list.end(), track);
    if (found != list.end()) {
        list.erase(found);
    } else {
        visible_[index(track->getType())].clear();
    }
}

bool VertexTrailManager::onTrack(const Point3D& point) const {
    for (const ref_ptr<TerrainTrack>& track : tracks_[TerrainTrack::TERRAIN_TRACK]) {
        // dist2 is a squared distance, and the limit of 1 is its own square. A last point off by
        // 0.6 on two axes gives 0.72 and counts, while 0.8 on two axes gives 1.28 and does not.
        if (track->getBound().Contains(point) && track->getLastPoint().dist2(point) < kOnTrackDistance) return true;
    }
    return false;
}

bool VertexTrailManager::boxesOverlap(const AABB& a, const AABB& b) {
    // Boxes that just touch count as overlapping. With extents of 4 and 2 on an axis the limit is
    // 3, so centres exactly 3 apart still pass on that axis.
    const Point3D d = a.GetCenter() - b.GetCenter();
    return std::fabs(d.x) <= 0.5f * (a.GetExtentX() + b.GetExtentX()) &&
           std::fabs(d.y) <= 0.5f * (a.GetExtentY() + b.GetExtentY()) &&
           std::fabs(d.z) <= 0.5f * (a.GetExtentZ() + b.GetExtentZ());
}

bool VertexTrailManager::isRegionDirty(const AABB& box) const {
    for (const ref_ptr<TerrainTrack>& track : tracks_[TerrainTrack::TERRAIN_TRACK]) {
        if (track->getPendingBound().IsValid() && boxesOverlap(track->getPendingBound(), box)) return true;
    }
    return false;
}

bool VertexTrailManager::isVBDirty(const AABB& box) const {
    for (const ref_ptr<TerrainTrack>& track : tracks_[TerrainTrack::TERRAIN_TRACK]) {
        // A track with nothing waiting is skipped whatever its bounds. Otherwise either bound is
        // enough, since the waiting points and the uploaded ones may lie in different places.
        if (track->getPendingVertices() <= 0) continue;
        const bool near = (track->getPendingBound().IsValid() && boxesOverlap(track->getPendingBound(), box)) ||
                          (track->getBound().IsValid() && boxesOverlap(track->getBound(), box));
        if (near) return true;
    }
    return false;
}

void VertexTrailManager::clearFrustumCaches() { frustum_cached_ = {false, false}; }

void VertexTrailManager::UpdateFromCamera(const AbstractCamera*) {
    const int pass = Effect::getEffectType();
    // In passes other than shadow and depth, both caches are dropped, so the next cull of each
    // kind rebuilds its list even if the camera stands still.
    if (pass != kShadowPass && pass != kDepthPass) clearFrustumCaches();
}

// Forward and deferred passes cull beams into cache slot 0; the remaining passes that reach here
// cull terrain tracks into slot 1. Separate slots keep a shadow camera from displacing the corners
// of the beam cull.
void VertexTrailManager::cull(const AbstractCamera* camera, int pass) {
    const bool beams = pass == kForwardPass || pass == kDeferredPass;
    const size_t cache = beams ? 0 : 1;
    const TerrainTrack::TrackType type = beams ? TerrainTrack::BEAM : TerrainTrack::TERRAIN_TRACK;
    std::array<Point3D, kFrustumPoints> corners;
    camera->GetFrustumPoints(corners.data());
    if (frustum_cached_[cache] && sameCorners(corners, frustum_cache_[cache])) return;
    TrackList& visible = visible_[index(type)];
    visible.clear();
    for (const ref_ptr<TerrainTrack>& track : tracks_[index(type)]) {
        // Pending and uploaded points have separate bounds, and one of them in view is enough. An
        // invalid bound is not tested against the frustum.
        const bool pending = track->getPendingBound().IsValid() &&
                             camera->AABBInFrustum(track->getPendingBound()) != AbstractCamera::CULL_OUTSIDE;
        const bool uploaded =
            track->getBound().IsValid() && camera->AABBInFrustum(track->getBound()) != AbstractCamera::CULL_OUTSIDE;
        if (pending || uploaded) visible.push_back(track);
    }
    // The corners are stored once the list has been rebuilt for them, so a set flag means that the
    // visible list belongs to these corners.
    frustum_cache_[cache] = corners;
    frustum_cached_[cache] = true;
}

void VertexTrailManager::createRenderCommands(const AbstractCamera* camera) {
    createRenderCommands(camera, Effect::getEffectType());
}

void VertexTrailManager::createRenderCommands(const AbstractCamera* camera, int pass) {
    if (!camera) return;
    // The terrain cache pass leaves visible lists and caches as they were.
    if (pass != kNoCullPass) cull(camera, pass);
    // Terrain tracks have been culled by now but are not drawn here; their result is read through
    // getVisibleTracks.
    if (pass != kForwardPass && pass != kDeferredPass) return;
    for (const ref_ptr<TerrainTrack>& track : visible_[TerrainTrack::BEAM]) track->draw();
}

void VertexTrailManager::Render() {
    CameraEngine* cameras = particle_host::cameras();
    if (!cameras) return;
    createRenderCommands(cameras->GetViewportCamera(0).get());
}
