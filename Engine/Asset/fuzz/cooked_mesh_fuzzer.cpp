// Reads the input as a whole cooked mesh file, once with the flags and scale
// it claims and once accepting any, with a headless reference renderer for
// its buffers. A file that loads must hand out buffers that agree with its
// summary and indices that name its vertices.

#include <d3d9_platform.h>

#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "RendererDX9/RendererXBox.h"

#include "Asset/ms3d/CookedM3D.h"
#include "Asset/ms3d/M3DVertexLayouts.h"
#include "ModelReaderFuzzing.h"

using fuzz_support::check;

namespace {

void checkLoaded(CookedM3D& file) {
    ref_ptr<M3DFileInfoContent> info = file.getFileInfo();
    check(info != nullptr);
    const VertexDescription* layout = assetLayoutForMask(info->component_mask);
    ref_ptr<VertexBuffer> vb = layout ? file.buildVertexBuffer(*layout) : nullptr;
    if (info->num_vertices == 0) return;
    check(vb != nullptr && static_cast<uint32_t>(vb->GetNumVertices()) == info->num_vertices);
    ref_ptr<IndexBuffer> ib = file.buildMeshIndexBuffer();
    if (!ib) return;
    const void* indices = ib->LockIndices();
    for (int i = 0; indices && i < ib->GetNumIndices(); ++i) {
        const uint32_t v = ib->GetType() == IndexBuffer::INDEX_32 ? static_cast<const uint32_t*>(indices)[i]
                                                                  : static_cast<const uint16_t*>(indices)[i];
        check(v < info->num_vertices);
    }
    ib->UnlockIndices();
    if (ref_ptr<M3DSkeleton> s = file.buildSkeleton()) check(s->hasValidParents());
}

}  // namespace

// The reference renderer of the model readers, released at the end of the run.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return initialiseModelReaderFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    for (int pass = 0; pass < 2; ++pass) {
        CookedM3D file("fuzz.m3d");
        ByteReader reader(data, static_cast<uint32_t>(size), false);
        const M3DLoadingFlags flags = pass == 0 ? 0 : static_cast<M3DLoadingFlags>(M3D_LOAD_ANY);
        if (file.loadFromBuffer(reader, 0, 0, 1.0f, flags, "fuzz.m3d")) checkLoaded(file);
    }
    model_reader_fuzzing::deleteReleasedBuffers();
    return 0;
}
