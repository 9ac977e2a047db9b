// A trail of points on the ground or in the air: a tyre track pressed into the
// terrain or a particle system's beam. The points live in a ring of vertices,
// two per point (the left and the right edge), drawn newest first as one
// triangle strip that fades out over the oldest fifth of the ring. Its owner
// marks it when the trail is broken (a wheel leaving the ground), so the next
// point starts a new strip.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"

class Effect;
class VertexDescription;

class TerrainTrack : public Referenced {
public:
    enum TrackType : int32_t {
        TERRAIN_TRACK = 0,
        BEAM = 1,
        BEAM_COLOR_VARIANCE = 2,
    };
    static constexpr int32_t kTrackTypeCount = 3;
    // A step longer than this leaves a gap instead of bridging it.
    static constexpr float kGapDistance = 4.0f;
    static constexpr const char* kBufferName = "TerrainTrack";

    // 32 bytes, the layout of the shared track vertex description.
    struct TrackVertex {
        float position[3];
        float side;      // 0 the left edge, 1 the right
        float distance;  // along the track
        float value;     // alpha or intensity
        float unused;
        uint8_t direction[3];  // (d + 1) x 128 per component
        uint8_t alpha;
    };
    static_assert(sizeof(TrackVertex) == 32, "track vertices are 32 bytes");

    // The description every track buffer uses.
    static const VertexDescription* vertexDescription();
    // (d + 1) x 128, truncated; a component of 1 (or more) keeps to 255.
    static uint8_t packDirection(float d);

    TerrainTrack(int32_t maxVertices, float minSpacing, ref_ptr<ManagedTexture2> textureA,
                 ref_ptr<ManagedTexture2> textureB, TrackType type);

    // Adds a point while the track is active (width and value as the type reads them).
    void addPoint(const Point3D& position, float width, float value);
    // The trail is broken here: the next point starts a new strip. Cleared when a gap is written.
    void markTrailDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }

    void setFirstColor(float r, float g, float b);
    void setSecondColor(float r, float g, float b);
    void setIntensity(float intensity);

    // Lets the ring go; the track takes no further points.
    void reset();
    // Copies the ring, newest first, into the drawn vertices (and the vertex buffer when there is one).
    void upload();
    // Draws the strip with the track's effect; false when nothing was drawn.
    bool draw();

    void setActive(bool active) { active_ = active; }
    bool isActive() const { return active_; }
    bool isUploaded() const { return uploaded_; }

    TrackType getType() const { return type_; }
    int32_t getMaxVertices() const { return static_cast<int32_t>(points_.size()); }
    float getMinSpacing() const { return min_spacing_; }
    const ref_ptr<ManagedTexture2>& getTextureA() const { return texture_a_; }
    const ref_ptr<ManagedTexture2>& getTextureB() const { return texture_b_; }
    const EffectParams& getEffectParams() const { return effect_params_; }
    Effect* getEffect() const { return effect_; }

    const AABB& getBound() const { return bound_; }
    const AABB& getPendingBound() const { return pending_bound_; }
    const Point3D& getLastPoint() const { return last_point_; }
    int32_t getHead() const { return head_; }
    int32_t getCount() const { return count_; }
    int32_t getPendingVertices() const { return pending_vertices_; }
    float getDistance() const { return distance_; }
    // The i-th vertex in use counted back from the newest (0); i below getCount().
    const TrackVertex& getVertex(int32_t i) const;
    // The vertices as last uploaded, newest first.
    const std::vector<TrackVertex>& getUploadedVertices() const { return uploaded_vertices_; }
    const ref_ptr<VertexBuffer>& getVertexBuffer() const { return vertex_buffer_; }

protected:
    ~TerrainTrack() override = default;

private:
    TrackVertex& push();
    void writeVertex(TrackVertex& v, const Point3D& p, float side, float value) const;
    void createVertexBuffer();

    AABB bound_;
    AABB pending_bound_;
    Point3D last_point_;
    Point3D last_stretch_point_;
    std::vector<TrackVertex> points_;
    int32_t head_ = -1;
    int32_t count_ = 0;
    float min_spacing_;
    ref_ptr<VertexBuffer> vertex_buffer_;
    EffectParams effect_params_;
    ref_ptr<ManagedTexture2> texture_a_;
    ref_ptr<ManagedTexture2> texture_b_;
    Effect* effect_ = nullptr;
    int32_t pending_vertices_ = 0;
    float distance_ = 0.0f;
    bool dirty_ = false;
    bool active_ = true;
    bool uploaded_ = false;
    TrackType type_;
    // Written into each vertex of the point being added.
    uint8_t packed_direction_[3] = {128, 128, 128};
    uint8_t alpha_byte_ = 0;
    Point3D last_direction_{1.0f, 0.0f, 0.0f};
    std::vector<TrackVertex> uploaded_vertices_;
};
