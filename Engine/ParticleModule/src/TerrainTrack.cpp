/*
 * Keeps a ribbon of vertex pairs in a fixed ring and draws it as one triangle strip, either as a
 * track on the terrain or as a beam. addPoint stretches the newest pair or pushes new vertices and
 * marks the buffer stale; draw then has upload copy the ring, newest first, into the vertex buffer
 * before it issues the command. The ring's size is set at construction, and once full the oldest
 * vertices are overwritten. Distance, direction and alpha are held as members that writeVertex
 * stamps into each vertex, so they must be set before it is called.
 */
#include "ParticleModule/TerrainTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/AbstractTerrain.h"
#include "ParticleModule/VertexTrailManager.h"

namespace {
constexpr int kDynamicUsage = 1;
constexpr int kMemoryMode = 2;
constexpr unsigned kTriangleStrip = 5;
// The buffer keeps room beyond the ring for the strip's ends.
constexpr int kExtraBufferVertices = 3;
// The terrain's region touched around each tyre point.
constexpr float kTouchedHalfSize = 0.1f;
// The pending bound is widened by this around the new vertices.
constexpr float kBoundMargin = 2.0f;
// A point too close to stretch the strip still moves the texture this far.
constexpr float kShortStep = 1.0f;
// The first vertex of a strip points nowhere.
constexpr uint8_t kFirstDirection[3] = {0, 128, 128};
}  // namespace

// The elements are static because the description is given their addresses. Their order and
// formats must stay in step with TrackVertex, since upload copies whole vertices byte for byte.
const VertexDescription* TerrainTrack::vertexDescription() {
    static const VertexElement position("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_FLOAT3,
                                        0);
    static const VertexElement values("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT4,
                                      0);
    static const VertexElement direction("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_UBYTE4N, 0);
    static const VertexDescription d = [] {
        VertexDescription v;
        v.addElement(&position);
        v.addElement(&values);
        v.addElement(&direction);
        return v;
    }();
    return &d;
}

// Maps -1 to 0 and 0 to 128; 1 would give 256, which does not fit a byte, so it is capped at 255.
// The negated test also sends NaN to 0.
uint8_t TerrainTrack::packDirection(float d) {
    const float packed = (d + 1.0f) * 128.0f;
    if (!(packed > 0.0f)) return 0;
    return static_cast<uint8_t>(std::min(packed, 255.0f));
}

TerrainTrack::TerrainTrack(int32_t maxVertices, float minSpacing, ref_ptr<ManagedTexture2> textureA,
                           ref_ptr<ManagedTexture2> textureB, TrackType type)
    : points_(static_cast<size_t>(std::max(maxVertices, 0))),
      min_spacing_(minSpacing),
      texture_a_(std::move(textureA)),
      texture_b_(std::move(textureB)),
      type_(type) {
    switch (type_) {
    case BEAM:
        effect_ = VertexTrailManager::beam_effect_;
        // These slots hold the starting colours and intensity; setFirstColor, setSecondColor and
        // setIntensity write to the same ones.
        effect_params_.Set(EffectParams::POINT3D_PARAM_0, Point3D(1.0f, 1.0f, 1.0f));
        effect_params_.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(1.0f, 0.7f, 0.49f));
        effect_params_.Set(EffectParams::FLOAT_PARAM_2, 10.0f);
        effect_params_.Set(EffectParams::FLOAT_PARAM_3, 0.2f);
        effect_params_.Set(EffectParams::FLOAT_PARAM_4, 0.2f);
        break;
    case BEAM_COLOR_VARIANCE:
        effect_ = VertexTrailManager::beam_color_variance_effect_;
        effect_params_.Set(EffectParams::POINT3D_PARAM_0, Point3D(2.0f, 0.0f, 0.0f));
        effect_params_.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.0f, 1.0f, 0.0f));
        effect_params_.Set(EffectParams::FLOAT_PARAM_2, 0.0f);
        effect_params_.Set(EffectParams::FLOAT_PARAM_3, 0.5f);
        effect_params_.Set(EffectParams::FLOAT_PARAM_4, 1.0f);
        break;
    default: effect_ = VertexTrailManager::terrain_track_effect_; break;
    }
    createVertexBuffer();
}

// Without a renderer, or when creation or allocation fails, vertex_buffer_ stays null. Points are
// still gathered then, but draw returns false.
void TerrainTrack::createVertexBuffer() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer || points_.empty()) return;
    vertex_buffer_ =
        renderer->createVertexBuffer(static_cast<VertexBuffer::EUsage>(kDynamicUsage), kBufferName, false, kMemoryMode);
    if (!vertex_buffer_) return;
    vertex_buffer_->SetPrimitive(kTriangleStrip);
    vertex_buffer_->setVertexDescription(vertexDescription());
    if (!vertex_buffer_->Allocate(static_cast<unsigned>(points_.size()) + kExtraBufferVertices))
        vertex_buffer_ = nullptr;
}

void TerrainTrack::setFirstColor(float r, float g, float b) {
    effect_params_.Set(EffectParams::POINT3D_PARAM_0, Point3D(r, g, b));
}

void TerrainTrack::setSecondColor(float r, float g, float b) {
    effect_params_.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(r, g, b));
}

void TerrainTrack::setIntensity(float intensity) { effect_params_.Set(EffectParams::FLOAT_PARAM_4, intensity); }

// Moves head_ to the next slot and returns it for overwriting. With head_ at -1, as reset leaves
// it, the first vertex lands in slot 0. The ring must have at least one slot, or the modulo
// divides by zero.
TerrainTrack::TrackVertex& TerrainTrack::push() {
    const int32_t size = static_cast<int32_t>(points_.size());
    head_ = (head_ + 1) % size;
    // The ring never holds more than it has slots, so never more than the buffer.
    count_ = std::min(count_ + 1, size);
    return points_[static_cast<size_t>(head_)];
}

void TerrainTrack::writeVertex(TrackVertex& v, const Point3D& p, float side, float value) const {
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
    v.side = side;
    v.distance = distance_;
    v.value = value;
    v.unused = 0.0f;
    std::memcpy(v.direction, packed_direction_, sizeof(v.direction));
    v.alpha = alpha_byte_;
}

// Counts back from the newest vertex, i = 0. The second modulo brings a negative index round: with
// 10 slots and head_ 2, i = 5 gives -3 and then slot 7.
const TerrainTrack::TrackVertex& TerrainTrack::getVertex(int32_t i) const {
    const int32_t size = static_cast<int32_t>(points_.size());
    return points_[static_cast<size_t>(((head_ - i) % size + size) % size)];
}

void TerrainTrack::addPoint(const Point3D& position, float width, float value) {
    if (!active_ || points_.empty()) return;
    uploaded_ = false;
    AbstractTerrain* terrain = AbstractTerrain::current();
    float halfWidth = width;
    float pointValue = value;
    alpha_byte_ = 0;
    if (type_ == TERRAIN_TRACK) {
        halfWidth = VertexTrailManager::track_width_ * width;
        // Narrow tracks are also weaker: from width 0.5 up the value is kept whole, at 0.25 it is
        // halved and at 0 it vanishes.
        pointValue = value * (1.0f - 2.0f * std::max(0.5f - width, 0.0f));
        if (terrain) {
            const Point3D half(kTouchedHalfSize, kTouchedHalfSize, kTouchedHalfSize);
            terrain->updateTerrainDetailTexture(AABB(position - half, position + half));
        }
    } else if (type_ == BEAM) {
        // A beam takes width as opacity, not size. Both vertices of a pair sit on the same point
        // and differ in side alone.
        halfWidth = 0.0f;
        alpha_byte_ = static_cast<uint8_t>(255.0f * std::clamp(width, 0.0f, 1.0f));
    }

    if (count_ == 0) {
        // A strip begins with one vertex at its first point.
        last_point_ = position;
        dirty_ = false;
        TrackVertex& v = push();
        writeVertex(v, position, 0.0f, pointValue);
        v.distance = 0.0f;
        std::memcpy(v.direction, kFirstDirection, sizeof(v.direction));
        v.alpha = 0;
        return;
    }

    const Point3D travel = position - last_point_;
    float step = std::sqrt(travel.magsquared());
    // last_point_ stays put while the newest pair is stretched, so small moves add up. With a
    // spacing of 0.5, points at 0.2 and 0.4 drag the pair along and one at 0.6 starts a new pair.
    if (step < min_spacing_) {
        // A broken strip is not stretched back over its break.
        if (!dirty_ && count_ > 3 && head_ != 0) {
            const Point3D moved = position - last_stretch_point_;
            for (int32_t i : {head_, head_ - 1}) {
                TrackVertex& v = points_[static_cast<size_t>(i)];
                v.position[0] += moved.x;
                v.position[1] += moved.y;
                v.position[2] += moved.z;
            }
            last_stretch_point_ = position;
            pending_vertices_ += 2;
            return;
        }
        step = kShortStep;
    }
    const Point3D previous = last_point_;
    last_point_ = position;
    last_stretch_point_ = position;
    distance_ += step;

    // A repeated position has no direction of its own and reuses the last one, which avoids
    // normalizing a zero vector.
    Point3D direction = travel;
    if (direction.magsquared() > 0.0f) {
        direction.normalize();
        last_direction_ = direction;
    } else {
        direction = last_direction_;
    }
    // Up serves as the normal when there is no terrain. If the travel runs along the normal, side
    // stays zero and the pair collapses onto the centre line.
    Point3D normal(0.0f, 1.0f, 0.0f);
    if (terrain) terrain->getNormal(position.x, position.z, normal);
    Point3D side = direction.cross(normal);
    if (side.magsquared() > 0.0f) side.normalize();
    packed_direction_[0] = packDirection(direction.x);
    packed_direction_[1] = packDirection(direction.y);
    packed_direction_[2] = packDirection(direction.z);

    Point3D first, second;
    if (step > kGapDistance || dirty_) {
        // Invisible vertices at both ends, so the strip does not bridge the break.
        const Point3D ends[4] = {previous, previous, position, position};
        // Each end is doubled, so the triangles across the break have no area, and their value is
        // 0. The visible ribbon resumes with the pair the next point adds.
        for (int i = 0; i < 4; ++i) writeVertex(push(), ends[i], static_cast<float>(i % 2), 0.0f);
        pending_vertices_ += 4;
        dirty_ = false;
        first = second = previous;
    } else {
        first = position - side * halfWidth;
        second = position + side * halfWidth;
        writeVertex(push(), first, 0.0f, pointValue);
        writeVertex(push(), second, 1.0f, pointValue);
        pending_vertices_ += 2;
    }
    const Point3D margin(kBoundMargin, kBoundMargin, kBoundMargin);
    pending_bound_.ExpandBy(first + margin);
    pending_bound_.ExpandBy(second - margin);
}

// The swap frees the ring's memory, which clear() would keep. With no slots left, addPoint and
// draw return at once.
void TerrainTrack::reset() {
    std::vector<TrackVertex>().swap(points_);
    head_ = -1;
    count_ = 0;
    pending_vertices_ = 0;
    bound_.Reset();
    pending_bound_.Reset();
}

// Works on copies, so the fades below never alter the ring and can be applied afresh each time.
void TerrainTrack::upload() {
    const int32_t size = static_cast<int32_t>(points_.size());
    uploaded_vertices_.resize(static_cast<size_t>(count_));
    bound_.Reset();
    const int32_t n = size - 1;
    const int32_t fadeLength = n / 5;
    for (int32_t i = 0; i < count_; ++i) {
        TrackVertex v = getVertex(i);
        // The oldest fifth of the ring fades out.
        if (fadeLength > 0) v.value *= std::min(static_cast<float>(n - i) / static_cast<float>(fadeLength), 1.0f);
        bound_.ExpandBy(Point3D(v.position[0], v.position[1], v.position[2]));
        uploaded_vertices_[static_cast<size_t>(i)] = v;
    }
    // The newest pair is zeroed too, so the ribbon fades in from its front end rather than
    // starting with a hard edge.
    if (count_ > 2) uploaded_vertices_[0].value = uploaded_vertices_[1].value = 0.0f;
    if (vertex_buffer_ && count_ > 0) {
        if (void* out = vertex_buffer_->LockVertices("TerrainTrack::upload")) {
            std::memcpy(out, uploaded_vertices_.data(), uploaded_vertices_.size() * sizeof(TrackVertex));
        }
        vertex_buffer_->UnlockVertices();
        vertex_buffer_->Upload(false);
    }
    pending_vertices_ = 0;
    // Later draws reuse the buffer until addPoint clears this flag.
    uploaded_ = true;
    pending_bound_.Reset();
}

bool TerrainTrack::draw() {
    if (points_.size() < 3) return false;
    if (!uploaded_) upload();
    // Tested after the upload, so bound_ is refreshed even when nothing can be drawn. Three
    // vertices are the least that form a triangle.
    if (count_ < 3 || !effect_ || !vertex_buffer_) return false;
    // The textures go into a copy, leaving effect_params_ with just the track's own settings.
    EffectParams params = effect_params_;
    params.Set(EffectParams::TEXTURE_PARAM_0, texture_b_.get());
    params.Set(EffectParams::TEXTURE_PARAM_6, texture_a_.get());
    return effect_->addDrawCommandLegacyVBParams(vertex_buffer_.get(), 0, count_, params);
}
