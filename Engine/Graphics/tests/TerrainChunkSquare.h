// A flat chunk square of the compact chunk vertex for the terrain technique
// tests: the four corner vertices of the 65 x 65 cover, numbered as the chunk
// numbers them, at one height (its parent level's height the same). The
// holder keeps the buffers for the test's life. Also the blending vertex's
// ground quad and a picture of a drawn target.
#pragma once

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"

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

    // A 40 x 40 ground quad of the blending vertex at height 0 around the origin, its texture coordinates
    // 0 to 1 over it and every vertex with the given material weights.
    ref_ptr<GeoChunk> blendingQuad(AbstractRenderer& renderer, const uint8_t weights[4]) {
        uint8_t cornerWeights[4][4];
        for (auto& corner : cornerWeights) std::memcpy(corner, weights, 4);
        return blendingQuad(renderer, cornerWeights);
    }

    // The same quad with each corner's own weights (the bytes of layers 0 to 3), corners in the order
    // (-20, -20), (20, -20), (-20, 20), (20, 20).
    ref_ptr<GeoChunk> blendingQuad(AbstractRenderer& renderer, const uint8_t cornerWeights[4][4],
                                   bool underside = false) {
        ref_ptr<VertexBuffer> vb(renderer.createVertexBuffer(VertexBuffer::USAGE_DEVICE, "ground", false, 0));
        ref_ptr<IndexBuffer> ib(renderer.createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 0, "g"));
        vb->setVertexDescription(TerrainMaterialBlendingTechnique::chunkVertexLayout());
        EXPECT_TRUE(vb->Allocate(4));
        EXPECT_TRUE(ib->Allocate(6));
        auto* out = static_cast<uint8_t*>(vb->LockVertices("ground"));
        const float corners[4][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
        for (int k = 0; k < 4; ++k) {
            const float v[8] = {
                corners[k][0], 0, corners[k][1], 0, 1, 0, corners[k][0] / 40.0f + 0.5f, corners[k][1] / 40.0f + 0.5f};
            std::memcpy(out + 36 * k, v, sizeof(v));
            std::memcpy(out + 36 * k + 32, cornerWeights[k], 4);
        }
        return keepQuad(vb, ib, underside);
    }

    // The two triangles of a quad whose four vertices are locked and written in vb: both buffers uploaded,
    // made into a chunk and kept. The underside winds them the other way round: the quad as the camera would see
    // it from below.
    ref_ptr<GeoChunk> keepQuad(const ref_ptr<VertexBuffer>& vb, const ref_ptr<IndexBuffer>& ib,
                               bool underside = false) {
        const uint16_t top[6] = {0, 2, 1, 1, 2, 3};
        const uint16_t below[6] = {0, 1, 2, 1, 3, 2};
        return keepChunk(vb, ib, underside ? below : top, 6);
    }

    // A chunk of the vertices locked and written in vb and these indices (ib allocated for them): both buffers
    // uploaded, made into a chunk and kept.
    ref_ptr<GeoChunk> keepChunk(const ref_ptr<VertexBuffer>& vb, const ref_ptr<IndexBuffer>& ib,
                                const uint16_t* indices, size_t count) {
        vb->UnlockVertices();
        vb->Upload(true);
        std::memcpy(ib->LockIndices(), indices, count * sizeof(uint16_t));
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

// Writes a size x size picture read through `pixel(x, y)` (a colour of 0 to 1) as a PNG at the path an
// environment variable names; nothing when it names none.
template <class Pixel>
void writeTerrainPicture(const char* variable, int size, Pixel pixel) {
    const char* path = std::getenv(variable);
    if (!path) return;
    std::vector<unsigned char> rgba;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Point3D p = pixel(x, y);
            for (const float c : {p.x, p.y, p.z, 1.0f}) rgba.push_back(static_cast<unsigned char>(c * 255.0f));
        }
    }
    stbi_write_png(path, size, size, 4, rgba.data(), size * 4);
}
