// A flat chunk square of the compact chunk vertex for the terrain technique
// tests: the four corner vertices of the 65 x 65 cover, numbered as the chunk
// numbers them, at one height (its parent level's height the same). The
// holder keeps the buffers for the test's life.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/GeoChunk.h"
#include "Core/Renderer/IndexBuffer.h"
#include "Core/Renderer/VertexBuffer.h"
#include "Engine/gfx/TerrainVertexDescription.h"

class TerrainChunkSquares {
public:
    ref_ptr<GeoChunk> make(AbstractRenderer& renderer, float height, float parentHeight) {
        ref_ptr<VertexBuffer> vb(renderer.createVertexBuffer(VertexBuffer::USAGE_DEVICE, "chunk", false, 0));
        ref_ptr<IndexBuffer> ib(renderer.createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 0, "c"));
        vb->setVertexDescription(terrainVertexDescription(true));
        EXPECT_TRUE(vb->Allocate(4));
        EXPECT_TRUE(ib->Allocate(6));
        auto* out = static_cast<uint8_t*>(vb->LockVertices("chunk"));
        const int rc[4][2] = {{0, 0}, {0, 64}, {64, 0}, {64, 64}};
        for (int k = 0; k < 4; ++k) {
            const float heights[2] = {height, parentHeight};
            const int16_t number[2] = {static_cast<int16_t>((rc[k][0] + 1) * 67 + rc[k][1] + 1), 0};
            std::memcpy(out + 12 * k, heights, 8);
            std::memcpy(out + 12 * k + 8, number, 4);
        }
        return keepQuad(vb, ib);
    }

    // The two triangles of a quad whose four vertices are locked and written in vb: both buffers uploaded,
    // made into a chunk and kept.
    ref_ptr<GeoChunk> keepQuad(const ref_ptr<VertexBuffer>& vb, const ref_ptr<IndexBuffer>& ib) {
        vb->UnlockVertices();
        vb->Upload(true);
        auto* idx = static_cast<uint16_t*>(ib->LockIndices());
        const uint16_t tris[6] = {0, 2, 1, 1, 2, 3};
        std::memcpy(idx, tris, sizeof tris);
        ib->UnlockIndices();
        ib->Upload(true);
        vb->SetIndexBuffer(ib.get());
        ref_ptr<GeoChunk> chunk(new GeoChunk());
        chunk->setVertices(vb.get(), 0);
        chunk->setIndices(ib.get());
        vertices_.push_back(vb);
        indices_.push_back(ib);
        return chunk;
    }

private:
    std::vector<ref_ptr<VertexBuffer>> vertices_;
    std::vector<ref_ptr<IndexBuffer>> indices_;
};
