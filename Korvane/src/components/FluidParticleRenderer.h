// The renderers of the fluid component's two particle systems. Each keeps
// per particle index the colour and turn the emitters gave it, and one
// dynamic vertex buffer of 32-byte vertices ("Position", "TexCoord" of four
// floats, "Color") built once for its capacity and rewritten every frame.
// Without a renderer the vertices are written to a copy of their own, so the
// particles are still counted and laid out.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/RadixSort.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Korvane/components/FluidBillboards.h"

class FluidParticleSystem;
class VertexDescription;

class FluidParticleRenderer {
public:
    static constexpr const char* kBufferName = "FluidParticleRenderer";
    static constexpr const char* kAtlasTexture = "particles/particles_atlas.png";

    FluidParticleRenderer(const FluidParticleRenderer&) = delete;
    FluidParticleRenderer& operator=(const FluidParticleRenderer&) = delete;
    virtual ~FluidParticleRenderer();

    virtual void render(const FluidParticleSystem& system) = 0;

    // Indices at or past the capacity are left alone: the systems may hand
    // out more indices than a renderer was built for.
    void setParticleInfo(uint32_t index, uint32_t colour, float angle);
    const std::vector<FluidParticleInfo>& getParticleInfo() const { return particle_info_; }
    int32_t getCapacity() const { return capacity_; }
    // What the last render wrote: particles, and frames that drew any.
    uint32_t getDrawnParticles() const { return drawn_particles_; }
    uint32_t getDrawnFrames() const { return drawn_frames_; }
    VertexBuffer* getVertexBuffer() const { return vertices_.get(); }
    // The vertices written last, from the device buffer's copy or the renderer's own.
    const FluidParticleVertex* getVertices() const;
    const EffectParams& getEffectParams() const { return params_; }

    static const VertexDescription* vertexDescription();

protected:
    FluidParticleRenderer();
    // Room for the vertices of capacity particles; the buffer is made only where a renderer exists.
    void allocate(int32_t capacity, uint32_t verticesPerParticle, unsigned primitive);
    // The particles worth looking at: up to the highest live index, within the capacity.
    uint32_t visibleRange(const FluidParticleSystem& system) const;
    FluidParticleVertex* lockVertices();
    void unlockVertices();
    // One draw of the first count vertices (or indices) of the buffer with the effect.
    void addDraw(const char* effectName, int32_t count);

    std::vector<FluidParticleInfo> particle_info_;
    int32_t capacity_ = 0;
    ref_ptr<VertexBuffer> vertices_;
    std::vector<FluidParticleVertex> own_vertices_;
    EffectParams params_;
    ref_ptr<ManagedTexture2> atlas_;
    uint32_t drawn_particles_ = 0;
    uint32_t drawn_frames_ = 0;
};

// The fluid as camera-facing quads, farthest first.
class BillboardFluidParticleRenderer : public FluidParticleRenderer {
public:
    static constexpr const char* kEffectName = "Particle2DFluidDust";
    static constexpr uint32_t kVerticesPerParticle = 4;

    explicit BillboardFluidParticleRenderer(int32_t capacity);
    void render(const FluidParticleSystem& system) override;

    void setParticleSize(float size) { particle_size_ = size; }
    float getParticleSize() const { return particle_size_; }

private:
    float particle_size_ = 3.0f;
    std::vector<float> sort_keys_;
    RadixSort sort_;
};

// The debris as small boxes of random size and shape, one per particle.
class MeshFluidParticleRenderer : public FluidParticleRenderer {
public:
    static constexpr const char* kEffectName = "ParticleDebris";
    static constexpr uint32_t kVerticesPerParticle = 8;
    static constexpr uint32_t kIndicesPerParticle = 36;

    struct Ranges {
        float size_min = 0.5f;
        float size_max = 1.2f;
        float noise_min = 0.2f;
        float noise_max = 2.0f;
        bool operator==(const Ranges&) const = default;
    };

    MeshFluidParticleRenderer(int32_t capacity, const Ranges& ranges);
    // Builds the boxes of capacity particles anew; the corner offsets come
    // from the component's random values.
    void init(int32_t capacity, const Ranges& ranges);
    void render(const FluidParticleSystem& system) override;

    const Ranges& getRanges() const { return ranges_; }
    IndexBuffer* getIndexBuffer() const { return indices_.get(); }
    // The 36 indices of particle p: twelve triangles over its eight corners.
    static void writeBoxIndices(uint32_t particle, uint32_t* out);

private:
    Ranges ranges_;
    ref_ptr<IndexBuffer> indices_;
};
