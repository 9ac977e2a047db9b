// One drawable piece of geometry: its buffers (not owned: the builder keeps
// them alive), its draw range, effect, material and effect parameters.
#pragma once

#include "Kernel/Referenced.h"
#include "Renderer/EffectParams.h"

class VertexBuffer;
class IndexBuffer;
class Effect;
class MaterialConfig;

class GeoChunk : public Referenced {
public:
    GeoChunk() = default;
    GeoChunk(const GeoChunk& other);
    GeoChunk& operator=(const GeoChunk& other);

    // Deleted on the rendering side, or at once when there is no renderer.
    bool customReferencedDelete() const override;

    void setVertices(VertexBuffer* vertices, unsigned stream);
    VertexBuffer* getVertices(unsigned stream) const { return stream < 2 ? streams_[stream] : nullptr; }
    void setIndices(IndexBuffer* indices) { indices_ = indices; }
    IndexBuffer* getIndices() const { return indices_; }
    void setEffect(Effect* effect) { effect_ = effect; }
    Effect* getEffect() const { return effect_; }
    void setMaterial(MaterialConfig* material) { material_ = material; }
    MaterialConfig* getMaterial() const { return material_; }
    void setEffectParams(const EffectParams& params) { params_ = params; }
    EffectParams& getEffectParams() { return params_; }
    const EffectParams& getEffectParams() const { return params_; }
    void setRange(unsigned start, unsigned end) {
        range_start_ = start;
        range_end_ = end;
    }
    int getRangeStart() const { return static_cast<int>(range_start_); }
    int getRangeEnd() const { return static_cast<int>(range_end_); }

    // Draws stream 0: its range, or the whole buffer when the range is empty.
    void draw();
    // Binds the further streams around the draw of stream 0.
    void drawMultipleStreams(unsigned streamCount);

protected:
    ~GeoChunk() override = default;

private:
    VertexBuffer* streams_[2] = {nullptr, nullptr};
    IndexBuffer* indices_ = nullptr;
    Effect* effect_ = nullptr;
    EffectParams params_;
    MaterialConfig* material_ = nullptr;
    unsigned range_start_ = 0;
    unsigned range_end_ = 0;
};
