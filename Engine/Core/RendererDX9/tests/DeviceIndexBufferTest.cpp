// Index buffers that live only on the device are read back through their
// lock: mesh read-back and cooked writes depend on it.
#include <vector>

#include "RendererFixture.h"

#include "Renderer/IndexBuffer.h"

namespace {

using DeviceIndexBufferTest = DeviceFixture;
INSTANTIATE_ON_BOTH_DEVICES(DeviceIndexBufferTest);

TEST_P(DeviceIndexBufferTest, DeviceOnlyIndicesReadBackWhatWasWritten) {
    ASSERT_TRUE(start());
    const IndexBuffer::EType widths[] = {IndexBuffer::INDEX_16, IndexBuffer::INDEX_32};
    for (IndexBuffer::EType width : widths) {
        SCOPED_TRACE(static_cast<int>(width));
        ref_ptr<IndexBuffer> ib(renderer_->createIndexBuffer(IndexBuffer::USAGE_DEVICE, width, 2, "device indices"));
        ASSERT_TRUE(ib);
        constexpr unsigned kCount = 300;
        ASSERT_TRUE(ib->Allocate(kCount));
        void* data = ib->LockIndices();
        ASSERT_NE(data, nullptr);
        for (unsigned i = 0; i < kCount; ++i) {
            // The range goes past 65535 so that the two widths differ: at i = 26 the value is
            // 205894 % 70000 = 65894, which a 16-bit index stores as 65894 - 65536 = 358.
            const uint32_t v = (i * 7919u) % 70000u;
            if (width == IndexBuffer::INDEX_32) {
                static_cast<uint32_t*>(data)[i] = v;
            } else {
                static_cast<uint16_t*>(data)[i] = static_cast<uint16_t>(v);
            }
        }
        ib->UnlockIndices();
        // The second lock must hand back the stored contents. A lock that discarded them or
        // returned fresh memory would fail the comparison below.
        const void* again = ib->LockIndices();
        ASSERT_NE(again, nullptr);
        for (unsigned i = 0; i < kCount; ++i) {
            const uint32_t v = (i * 7919u) % 70000u;
            const uint32_t read = width == IndexBuffer::INDEX_32 ? static_cast<const uint32_t*>(again)[i]
                                                                 : static_cast<const uint16_t*>(again)[i];
            // The expected value is computed again from i and cut to 16 bits for the narrow width,
            // matching the cast made when writing.
            ASSERT_EQ(read, width == IndexBuffer::INDEX_32 ? v : (v & 0xFFFFu)) << i;
        }
        ib->UnlockIndices();
        // Each lock was paired with an unlock, so none may remain open.
        EXPECT_FALSE(ib->isLocked());
    }
}

}  // namespace
