/*
 * Turns 8-bit RGBA surfaces into DXT blocks and back through squish, which works on one 4x4 block
 * at a time. Both directions refuse a format for which squishFlags gives 0, then walk the surface
 * in steps of four texels, with a partial block at the right or bottom edge counted whole.
 * Compression shares rows of blocks out among threads when the surface is large enough;
 * decompression runs on the calling thread. The threads share only the read-only input and write
 * separate block rows, so they need no lock.
 */
#include "d3dximage/BlockCompression.h"

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace d3dximage {
namespace {

// Blocks one compression thread takes at least, and the most threads one image is shared out among.
constexpr uint64_t kBlocksPerCompressionThread = 1024;
constexpr uint32_t kMostCompressionThreads = 8;

// Zero doubles as the answer for formats without blocks, which is how both callers detect them.
int squishFlags(SurfaceFormat format) {
    switch (format) {
    case SurfaceFormat::DXT1: return squish::kDxt1;
    case SurfaceFormat::DXT2:
    case SurfaceFormat::DXT3: return squish::kDxt3;
    case SurfaceFormat::DXT4:
    case SurfaceFormat::DXT5: return squish::kDxt5;
    default: return 0;
    }
}

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool compressBlocks(const uint8_t* rgba, uint32_t rgbaPitch, uint32_t width, uint32_t height, SurfaceFormat format,
                    void* blocks, uint32_t blockPitch, std::string* error) {
    const int flags = squishFlags(format);
    if (!flags) return fail(error, std::string(formatName(format)) + " is not a block-compressed format");
    const uint32_t bytes = blockBytes(format);
    auto* out = static_cast<uint8_t*>(blocks);
    const auto compressRows = [&](uint32_t firstRow, uint32_t endRow) {
        for (uint32_t by = firstRow * 4; by < height && by < endRow * 4; by += 4) {
            uint8_t* blockRow = out + size_t(by / 4) * blockPitch;
            for (uint32_t bx = 0; bx < width; bx += 4) {
                // Starts at zero because a partial edge block fills only some of the 16 texels;
                // the mask tells squish which ones count.
                uint8_t texels[64] = {};
                int mask = 0;
                for (uint32_t y = 0; y < 4 && by + y < height; ++y)
                    for (uint32_t x = 0; x < 4 && bx + x < width; ++x) {
                        std::memcpy(texels + (y * 4 + x) * 4, rgba + size_t(by + y) * rgbaPitch + size_t(bx + x) * 4,
                                    4);
                        mask |= 1 << (y * 4 + x);
                    }
                // Texels outside a partial edge block are masked out so they do not pull the palette.
                squish::CompressMasked(texels, mask, blockRow + size_t(bx / 4) * bytes,
                                       flags | squish::kColourClusterFit);
            }
        }
    };
    // Each block is compressed on its own, so rows of blocks are shared out among threads with the same bytes as
    // one thread makes; a small image is not worth starting threads for.
    const uint32_t blockRows = (height + 3) / 4;
    const uint64_t blockCount = uint64_t(blockRows) * ((width + 3) / 4);
    // A 256x256 surface has 64 x 64 = 4096 blocks, which allows 4 threads; at 128x128 the 1024
    // blocks allow one. hardware_concurrency may return 0, hence the lower bound of 1.
    const uint32_t threads =
        std::min<uint32_t>({std::max(1u, std::thread::hardware_concurrency()), kMostCompressionThreads, blockRows,
                            static_cast<uint32_t>(std::max<uint64_t>(1, blockCount / kBlocksPerCompressionThread))});
    // An empty surface ends here too: no block rows give a count of 0, and compressRows has
    // nothing to visit.
    if (threads <= 1) {
        compressRows(0, blockRows);
        return true;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(threads);
    // Rounded up so that no row is left over: 10 rows on 4 threads give a share of 3, so the
    // ranges are 0-3, 3-6, 6-9 and 9-10.
    const uint32_t share = (blockRows + threads - 1) / threads;
    for (uint32_t t = 1; t < threads; ++t) {
        const uint32_t first = t * share;
        // Rounding up can use the rows before the threads: 9 rows on 8 threads give a share of 2,
        // and thread 5 would start at row 10.
        if (first >= blockRows) break;
        const uint32_t end = std::min(blockRows, first + share);
        try {
            helpers.emplace_back(compressRows, first, end);
        } catch (const std::system_error&) {
            // Without another thread this one does the rows itself.
            compressRows(first, end);
        }
    }
    compressRows(0, std::min(blockRows, share));
    // compressRows refers to this function's locals, so every helper has to finish before the
    // return.
    for (std::thread& helper : helpers) helper.join();
    return true;
}

bool decompressBlocks(const void* blocks, uint32_t blockPitch, SurfaceFormat format, uint32_t width, uint32_t height,
                      uint8_t* rgba, uint32_t rgbaPitch, std::string* error) {
    const int flags = squishFlags(format);
    if (!flags) return fail(error, std::string(formatName(format)) + " is not a block-compressed format");
    const uint32_t bytes = blockBytes(format);
    const auto* in = static_cast<const uint8_t*>(blocks);
    for (uint32_t by = 0; by < height; by += 4) {
        const uint8_t* blockRow = in + size_t(by / 4) * blockPitch;
        for (uint32_t bx = 0; bx < width; bx += 4) {
            uint8_t texels[64];
            // squish writes all 16 texels, so they land in a local buffer and only those inside
            // the surface are copied out; writing directly would overrun the rows at an edge.
            squish::Decompress(texels, blockRow + size_t(bx / 4) * bytes, flags);
            for (uint32_t y = 0; y < 4 && by + y < height; ++y)
                for (uint32_t x = 0; x < 4 && bx + x < width; ++x)
                    std::memcpy(rgba + size_t(by + y) * rgbaPitch + size_t(bx + x) * 4, texels + (y * 4 + x) * 4, 4);
        }
    }
    return true;
}

}  // namespace d3dximage
