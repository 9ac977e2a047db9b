// What the model reader fuzzers share: a headless reference renderer for the
// buffers, released at the end of the run so leak detection sees whatever
// the run leaves behind, and the checks on a file that loads: its
// indices name its vertices, its mesh ranges lie inside its indices and its
// animations keep to the frame limit. Each input is read with and without the
// flags 0x18.
#pragma once

#include <d3d9_platform.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Renderer/IndexBuffer.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/VertexBuffer.h"

#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DFile.h"
#include "Asset/ms3d/M3DVertexLayouts.h"

namespace model_reader_fuzzing {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// Frames a take of the binary readers may hold at most.
constexpr int kMaxFrames = 3000;

inline void checkLoaded(M3DFile& file, int maxFrames = kMaxFrames) {
    ref_ptr<VertexBuffer> vb = file.buildVertexBuffer(meshVertexDescription());
    check(vb != nullptr);
    const uint32_t vertices = static_cast<uint32_t>(vb->GetNumVertices());
    ref_ptr<IndexBuffer> ib = file.buildMeshIndexBuffer();
    check(ib != nullptr);
    const uint32_t count = static_cast<uint32_t>(ib->GetNumIndices());
    const void* indices = count ? ib->LockIndices() : nullptr;
    for (uint32_t i = 0; indices && i < count; ++i) {
        const uint32_t v = ib->GetType() == IndexBuffer::INDEX_32 ? static_cast<const uint32_t*>(indices)[i]
                                                                  : static_cast<const uint16_t*>(indices)[i];
        check(v < vertices);
    }
    if (indices) ib->UnlockIndices();
    for (int m = 0; m <= file.getNumMeshes(); ++m) {
        const M3DMeshDesc desc = file.getMeshDesc(m);
        check(static_cast<uint64_t>(desc.first_index) + desc.index_count <= count);
    }
    for (int a = 0; a <= file.getNumAnimations(); ++a) {
        ref_ptr<M3DAnimation> anim = file.buildAnimation(a);
        check((a < file.getNumAnimations()) == (anim != nullptr));
        if (anim) check(anim->getNumFrames() <= maxFrames);
    }
}

// The renderer the inputs' buffers are made on: made once and released when
// the run's main thread ends, so the leak check at the end sees everything
// the run left behind. Its holder is a thread-local made after the renderer,
// so it is torn down before the thread-locals and statics the renderer was
// made with, which are torn down after it in the reverse order of their making.
struct RendererHolder {
    std::unique_ptr<RendererXBox> renderer;
};

inline RendererHolder& rendererHolder() {
    static thread_local RendererHolder holder;
    return holder;
}

inline void makeRenderer() {
    auto made = std::make_unique<RendererXBox>();
    check(made->initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false, false));
    rendererHolder().renderer = std::move(made);
}

// The renderer deletes the buffers released to it at its next frame, and a
// run draws none: each input's buffers are deleted after it, or they pile up
// over the run and its end spends minutes taking them apart.
inline void deleteReleasedBuffers() {
    if (RendererXBox* renderer = rendererHolder().renderer.get()) renderer->processDeferredDeletes();
}

}  // namespace model_reader_fuzzing

inline int initialiseModelReaderFuzzing() {
    Log::getInstance().setOutputTargets(0);
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    model_reader_fuzzing::makeRenderer();
    return 0;
}

template <typename File>
int fuzzModelReader(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    for (M3DLoadingFlags flags : {0, 0x18}) {
        File file;
        ByteReader reader(data, static_cast<uint32_t>(size), false);
        if (file.loadFromBuffer(reader, 0, 0, 1.0f, flags, "fuzz")) model_reader_fuzzing::checkLoaded(file);
    }
    model_reader_fuzzing::deleteReleasedBuffers();
    return 0;
}
