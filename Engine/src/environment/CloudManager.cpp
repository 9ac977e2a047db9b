/*
 * Keeps the sky's clouds and sheets, each held by a reference, and turns them into quads for a
 * single vertex buffer. advance stores the frame's drift, and updateFromCamera applies it, moves,
 * culls and sorts the visible clouds, writes the quads to a copy in memory and uploads it. Sheets
 * take the front of the buffer and clouds follow, so layer_vertex_count_ and cloud_vertex_end_ are
 * the two marks render needs. updateWeather decides separately which clouds are visible and how
 * opaque the sheets are.
 */
#include "Engine/environment/CloudManager.h"

#include <algorithm>
#include <cstring>

#include "Core/Renderer/AbstractPrimitives.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/VertexBuffer.h"
#include "Core/Renderer/VertexDescription.h"
#include "Core/Renderer/VertexElement.h"
#include "Engine/cameras/AbstractCamera.h"
#include "Engine/environment/Cloud.h"
#include "Engine/environment/CloudRenderer.h"
#include "Engine/environment/Environment.h"

// Static, so shared between managers; the constructor replaces both and render skips a null one.
CloudRendererBuffy* CloudManager::buffy_renderer_ = nullptr;
CloudRendererLayer* CloudManager::layer_renderer_ = nullptr;
Point3D CloudManager::sort_point_{0.0f, 0.0f, 0.0f};
bool CloudManager::draw_switch_ = true;

// The elements are static because the description is given their addresses. Their sizes add up to
// cloud_vertex::kFloats, 3 + 2 + 2 + 4 = 11, and must stay in step with what fillVertices writes.
const VertexDescription* CloudManager::vertexLayout() {
    static const VertexElement position("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_FLOAT3,
                                        0);
    static const VertexElement corner("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT2,
                                      0);
    static const VertexElement uv("TexCoord", 1, VertexElement::COMPONENT_TEXCOORD1, VertexElement::FORMAT_FLOAT2, 0);
    static const VertexElement params("TexCoord", 2, VertexElement::COMPONENT_TEXCOORD2, VertexElement::FORMAT_FLOAT4,
                                      0);
    static const VertexDescription layout = [] {
        VertexDescription d;
        d.addElement(&position);
        d.addElement(&corner);
        d.addElement(&uv);
        d.addElement(&params);
        return d;
    }();
    return &layout;
}

namespace {

// Gives an empty pointer if there is no renderer or if creation or allocation fails; upload then
// returns early while the rest of the manager keeps working.
ref_ptr<VertexBuffer> createQuadBuffer() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return {};
    ref_ptr<VertexBuffer> buffer(renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "CloudManager", true, 2));
    if (!buffer) return {};
    buffer->setVertexDescription(CloudManager::vertexLayout());
    buffer->SetPrimitive(VertexBuffer::PRIMITIVE_QUADS);
    if (!buffer->Allocate(CloudManager::kMaxVertices)) return {};
    return buffer;
}

// The rising and falling edges of a weather range: 0 outside, 1 in the middle.
bool trapezoid(float r, float lo, float hi, float& value) {
    // Both ends count as outside. The test is negated so that a NaN factor also ends up here, with
    // value 0.
    if (!(lo < r && r < hi)) {
        value = 0.0f;
        return false;
    }
    const float t = (r - lo) / (hi - lo);
    // Each edge takes a fifth of the range. For -2 to 0.2, r = -1.78 gives t = 0.1 and value 0.5;
    // t = 0.9 gives 0.5 again on the way down.
    value = t < 0.2f ? 5.0f * t : (t > 0.8f ? 1.0f - 5.0f * (t - 0.8f) : 1.0f);
    return true;
}

struct Range {
    float lo, hi;
};
// Ranges are in the unscaled weather factor, which may be negative. Group 2 has its own rule in
// updateWeather; other groups without a range, such as the default -1, are left alone by the
// weather.
bool rangeOfGroup(int group, Range& range) {
    switch (group) {
    case 0: range = {-2.0f, 0.2f}; return true;
    case 1: range = {-1.0f, 0.2f}; return true;
    case 4: range = {-0.5f, 0.7f}; return true;
    case 5: range = {-3.0f, -0.8f}; return true;
    default: return false;
    }
}
}  // namespace

// written_ has room for as many vertices as the buffer, so a quad that passes the kMaxVertices
// checks fits in both.
CloudManager::CloudManager() : vertices_(createQuadBuffer()), written_(kMaxVertices * cloud_vertex::kFloats, 0.0f) {
    // A second manager takes the renderers over from the first.
    if (buffy_renderer_) buffy_renderer_->unref();
    if (layer_renderer_) layer_renderer_->unref();
    buffy_renderer_ = new CloudRendererBuffy();
    buffy_renderer_->ref();
    layer_renderer_ = new CloudRendererLayer();
    layer_renderer_->ref();
    buffy_renderer_->setVertexBuffer(vertices_.get());
    layer_renderer_->setVertexBuffer(vertices_.get());
}

CloudManager::~CloudManager() {
    if (buffy_renderer_) buffy_renderer_->unref();
    if (layer_renderer_) layer_renderer_->unref();
    buffy_renderer_ = nullptr;
    layer_renderer_ = nullptr;
    vertices_ = nullptr;
    for (Cloud* c : clouds_) c->unref();
    for (CloudLayer* l : layers_) l->unref();
}

// Takes a reference that removeCloud or the destructor gives back. The list must be marked stale
// by hand, since adding a cloud does not change the visibility counter.
void CloudManager::addCloud(Cloud* cloud) {
    if (!cloud) return;
    cloud->ref();
    clouds_.push_back(cloud);
    visible_stale_ = true;
    cloud->updateBounds();
}

bool CloudManager::removeCloud(Cloud* cloud) {
    const auto it = std::find(clouds_.begin(), clouds_.end(), cloud);
    if (it == clouds_.end()) return false;
    clouds_.erase(it);
    visible_stale_ = true;
    // The draw list holds plain pointers, so the cloud has to leave it before unref may destroy
    // it. The visible list is rebuilt before its next use.
    draw_list_.remove(cloud);
    cloud->unref();
    return true;
}

bool CloudManager::removeCloudsInside(const AABB& box) {
    const auto inside = [&box](const Cloud* c) {
        const AABB& b = c->getBounds();
        // The whole box has to fit, touching faces included; a cloud that merely overlaps the box
        // stays.
        return b.GetMin().x >= box.GetMin().x && b.GetMin().y >= box.GetMin().y && b.GetMin().z >= box.GetMin().z &&
               b.GetMax().x <= box.GetMax().x && b.GetMax().y <= box.GetMax().y && b.GetMax().z <= box.GetMax().z;
    };
    // The clouds taken out are released rather than left behind unowned.
    for (Cloud* c : clouds_) {
        if (!inside(c)) continue;
        draw_list_.remove(c);
        c->unref();
    }
    clouds_.erase(std::remove_if(clouds_.begin(), clouds_.end(), inside), clouds_.end());
    visible_stale_ = true;
    return false;
}

void CloudManager::addLayer(CloudLayer* layer) {
    if (!layer) return;
    layer->ref();
    layers_.push_back(layer);
    layer->updateBounds();
}

bool CloudManager::removeLayer(CloudLayer* layer) {
    const auto it = std::find(layers_.begin(), layers_.end(), layer);
    if (it == layers_.end()) return false;
    layers_.erase(it);
    layer->unref();
    return true;
}

void CloudManager::updateBounds() {
    for (Cloud* c : clouds_) c->updateBounds();
    for (CloudLayer* l : layers_) l->updateBounds();
}

// Uses two forms of the factor: r is unscaled and drives the group ranges and the sheets, while b
// is clamped and drives the brightness and the size limit.
void CloudManager::updateWeather() {
    if (clouds_.empty() && layers_.empty()) return;
    const Environment* e = Environment::Instance();
    const float r = e ? e->GetBadWeatherFactorUnscale() : 0.0f;
    const float b = Cloud::badWeather();
    Cloud::brightness_ = 1.0f - 0.5f * b;

    // Climbs to 0.8 at r = 0.2, then falls to 0.5 at r = 1: r = 0.1 gives 0.4 and r = 0.6 gives
    // 0.65. The pieces meet, so nothing jumps.
    const float curve = r <= 0.0f ? 0.0f : (r >= 1.0f ? 0.5f : (r <= 0.2f ? 4.0f * r : 0.8f - 0.375f * (r - 0.2f)));
    // Jumps from 0 to just over 0.25 once b is positive, then grows to 0.85: b = 0.425 gives 0.55.
    const float limit = b > 0.85f ? 0.85f : (b > 0.0f ? 0.25f + 0.6f * b / 0.85f : 0.0f);
    for (Cloud* c : clouds_) {
        const int group = c->getFadeGroup();
        Range range{};
        if (rangeOfGroup(group, range)) {
            float value = 0.0f;
            c->setVisible(trapezoid(r, range.lo, range.hi, value));
            c->setWeatherVisibility(value);
        } else if (group == 2) {
            // Clouds above the size limit follow the curve. The others shrink by 0.92 a call and
            // keep their visible flag until they pass below 0.05, which takes 36 calls from 1.
            if (c->getSize() > size_threshold_ * limit) {
                c->setWeatherVisibility(curve);
                c->setVisible(r > 0.0f);
            } else {
                c->fadeWeatherVisibility();
            }
            if (c->getWeatherVisibility() < 0.05f) c->setVisible(false);
        }
    }
    // Between -3.5 and -3 the sheets fade in: r = -3.25 gives 0.5.
    const float opacity = r <= -3.5f ? 0.0f : (r >= -3.0f ? 1.0f : (r + 3.5f) / 0.5f);
    for (CloudLayer* l : layers_) l->setOpacity(opacity);
    refreshVisible();
}

// Two signals are needed: the flag covers clouds added or removed, the counter covers visibility
// changed on a cloud directly. Code reading visible_ must call this first.
void CloudManager::refreshVisible() {
    if (!visible_stale_ && visible_seen_ == Cloud::visibilityChanges()) return;
    visible_.clear();
    for (Cloud* c : clouds_)
        if (c->isVisible()) visible_.push_back(c);
    visible_seen_ = Cloud::visibilityChanges();
    visible_stale_ = false;
}

// Replaces the pending steps instead of adding to them. Frames longer than a second count as one
// second, and negative times as none.
void CloudManager::advance(float frameMilliseconds) {
    pending_steps_ = std::clamp(frameMilliseconds, 0.0f, 1000.0f) * (kStepsPerSecond / 1000.0f);
}

// Clearing the steps at the end is what stops a second camera update in the frame from drifting
// again. Hidden clouds do not drift.
void CloudManager::applyPendingMove() {
    if (pending_steps_ <= 0.0f) return;
    refreshVisible();
    for (Cloud* c : visible_) c->drift(pending_steps_);
    for (CloudLayer* l : layers_) l->drift(pending_steps_);
    pending_steps_ = 0.0f;
}

// Starts behind the sheets, so layer_vertex_count_ must already be set. When the next quad would
// pass limit, the rest of the draw list is left out.
void CloudManager::writeQuads(int limit) {
    int at = layer_vertex_count_;
    for (const Cloud* c : draw_list_) {
        if (at + cloud_vertex::kPerCloud > limit) break;
        c->fillVertices(written_.data(), at);
        at += cloud_vertex::kPerCloud;
    }
    cloud_vertex_end_ = at;
}

void CloudManager::upload() {
    if (!vertices_) return;
    auto* out = static_cast<float*>(vertices_->LockVertices("undefined"));
    if (!out) return;
    // Copies from vertex 0, so the sheets' quads go along with the clouds'.
    std::memcpy(out, written_.data(), sizeof(float) * static_cast<size_t>(cloud_vertex_end_) * cloud_vertex::kFloats);
    vertices_->UnlockVertices();
    vertices_->Upload(false);
}

void CloudManager::updateFromCamera(const AbstractCamera* camera) {
    // Only viewport 0 drives the clouds. Leaving here keeps the pending drift and the last quads.
    if (!camera || camera->GetViewportID() != 0) return;
    const Effect::TechniqueType type = Effect::getEffectType();
    if (type != 0 && type != 1) return;
    // Drifting happens once a frame, whatever the number of camera updates.
    applyPendingMove();

    // Farthest first; each distance is taken once, and the draw list keeps its nodes from frame to frame.
    sort_point_ = camera->getPosition();
    sorting_.clear();
    refreshVisible();
    const Environment* e = Environment::Instance();
    const Point3D light = e ? e->GetSunLightDirectionDynamic() : Point3D(0.0f, -1.0f, 0.0f);
    const float badWeather = Cloud::badWeather();
    // The frame's light and weather are looked up once, not once a cloud.
    for (Cloud* c : visible_) c->moveIn(light, badWeather);
    const Point3D eye = sort_point_;
    sorting_.resize(visible_.size());
    size_t kept = 0;
    for (Cloud* c : visible_) {
        const AABB& box = c->getBounds();
        if (camera->AABBInFrustum(box) == AbstractCamera::CULL_OUTSIDE) continue;
        // Squared distances sort in the same order as real ones and save the square root.
        sorting_[kept++] = std::pair<float, Cloud*>((box.GetCenter() - eye).magsquared(), c);
    }
    sorting_.resize(kept);
    // A stable sort keeps clouds at equal distance in list order, so they do not swap places
    // between frames.
    std::stable_sort(
        sorting_.begin(), sorting_.end(),
        [](const std::pair<float, Cloud*>& a, const std::pair<float, Cloud*>& b) { return a.first > b.first; });
    draw_list_.resize(sorting_.size());
    auto node = draw_list_.begin();
    // The list was just resized to the same length, so node cannot run past its end.
    for (const std::pair<float, Cloud*>& entry : sorting_) *node++ = entry.second;

    // Sheets first, highest first; they too stop where the buffer ends.
    layers_.sort([](const CloudLayer* a, const CloudLayer* b) { return a->getPosition().y > b->getPosition().y; });
    int at = 0;
    for (CloudLayer* l : layers_) {
        l->move();
        // Goes on instead of stopping, so sheets that find no room are still moved.
        if (at + cloud_vertex::kPerCloud > kMaxVertices) continue;
        l->fillVertices(written_.data(), at);
        at += cloud_vertex::kPerCloud;
    }
    // Must be stored before writeQuads, which starts the clouds at this vertex.
    layer_vertex_count_ = at;
    writeQuads(kMaxVertices);
    upload();
}

// Draws the puffs before the sheets although the sheets lie first in the buffer; the two ranges
// meet at layer_vertex_count_.
void CloudManager::render() {
    if (!draw_switch_) return;
    if (buffy_renderer_) buffy_renderer_->render(layer_vertex_count_, cloud_vertex_end_);
    if (layer_renderer_) layer_renderer_->render(0, layer_vertex_count_);
}

// Rebuilds the cloud quads without a camera: nothing is culled or sorted, and clouds keep their
// list order. The sheets' quads stay as the last camera update wrote them.
void CloudManager::refill() {
    applyPendingMove();
    draw_list_.clear();
    refreshVisible();
    for (Cloud* c : visible_) {
        c->move();
        draw_list_.push_back(c);
    }
    // The last quad may not start at vertex 4996 or later.
    writeQuads(kMaxVertices - cloud_vertex::kPerCloud);
    upload();
}

void CloudManager::drawCloudBounds(const Cloud& cloud) const {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (primitives) primitives->drawAABB(cloud.getBounds(), RGBA_float{1.0f, 1.0f, 0.0f, 1.0f}, false);
}
