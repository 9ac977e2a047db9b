/*
 * Copies, deletes and draws a piece of geometry, where the vertex buffer of stream 0 carries the
 * draw and a second stream is bound only around it.
 */
#include "Renderer/GeoChunk.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/VertexBuffer.h"

// The Referenced base starts afresh and the assignment leaves it out, so nothing of the source's
// base state is carried over.
GeoChunk::GeoChunk(const GeoChunk& other) : Referenced() { *this = other; }

GeoChunk& GeoChunk::operator=(const GeoChunk& other) {
    streams_[0] = other.streams_[0];
    streams_[1] = other.streams_[1];
    indices_ = other.indices_;
    effect_ = other.effect_;
    params_ = other.params_;
    material_ = other.material_;
    range_start_ = other.range_start_;
    range_end_ = other.range_end_;
    return *this;
}

bool GeoChunk::customReferencedDelete() const {
    if (!AbstractRenderer::getCurrentRenderer()) return false;
    AbstractRenderer::addDeferredResourceDelete(this);
    return true;
}

void GeoChunk::setVertices(VertexBuffer* vertices, unsigned stream) {
    if (stream < 2) streams_[stream] = vertices;
}

void GeoChunk::draw() {
    VertexBuffer* vertices = streams_[0];
    if (!vertices) return;
    if (indices_) vertices->SetIndexBuffer(indices_);
    // Ranges 0 to 0 and 8 to 3 draw the whole buffer, while 5 to 5 still goes to drawRange.
    if (range_end_ == 0 || range_end_ < range_start_) {
        vertices->Render();
    } else {
        vertices->drawRange(range_start_, range_end_);
    }
}

void GeoChunk::drawMultipleStreams(unsigned streamCount) {
    for (unsigned s = 1; s < streamCount && s < 2; ++s) {
        if (streams_[s]) streams_[s]->bindStream(s);
    }
    // Without stream 0 this draws nothing, yet the unbinding below still runs.
    draw();
    for (unsigned s = 1; s < streamCount && s < 2; ++s) {
        if (streams_[s]) streams_[s]->unbindStream(s);
    }
}
