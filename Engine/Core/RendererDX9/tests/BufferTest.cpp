/*
 * Tests vertex and index buffers, vertex declarations and stream bindings against a Direct3D 9
 * layer that records locks, draws and call counts. A typical test makes a buffer through the
 * renderer, writes to its system memory copy, calls Sync or draws, and then compares the device's
 * bytes, lock ranges or draw records with numbers worked out from a 32-byte vertex. Memory and
 * buffer counters are shared statics, so tests compare them with a baseline instead of absolute
 * values. Others run threads against the same buffer or the render context to check the locking.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "RendererFixture.h"

#include "Kernel/Log.h"

#include "Renderer/GeoChunk.h"
#include "RendererDX9/IndexBufferSXBox.h"
#include "RendererDX9/VertexBufferSXBox.h"

namespace d3d = platform::d3d9;

namespace {
// Position and colour: 32 bytes a vertex.
const VertexDescription* layout32() {
    // Static, so the pointer stays valid for as long as a buffer may hold it. The elements are
    // added on the first call alone. That first call must not be made by several threads at once;
    // the threaded test below makes a buffer on the main thread before its workers come here.
    static VertexDescription d;
    if (d.getElements().empty()) {
        d.addElement(positionVertexElement());
        // Position takes 12 bytes and this single float 4, so the colour starts at byte 16.
        static const VertexElement pad("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT1,
                                       0);
        d.addElement(&pad);
        d.addElement(colorVertexElement());
    }
    return &d;
}

// Fixture with a started renderer, a baseline of the memory counters and helpers that make a
// filled-in buffer and record what a draw sends to the device.
class BufferTest : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        ASSERT_TRUE(start());
        // Taken after start(), so that buffers the renderer makes for itself, such as the shared
        // quad indices, are already in the baseline.
        stats_ = AbstractRenderer::getMemStats();
    }
    // The order of the calls matters. Allocate needs the layout to know the vertex size and fails
    // without one, and a quad buffer gets the shared index buffer in Allocate, so the primitive
    // code has to be set before it.
    ref_ptr<VertexBufferSXBox> make(VertexBuffer::EUsage usage, unsigned count, unsigned primitive = 4,
                                    bool doubleBuffered = false) {
        ref_ptr<VertexBufferSXBox> vb(
            static_cast<VertexBufferSXBox*>(renderer_->createVertexBuffer(usage, "test", doubleBuffered, 0)));
        vb->setVertexDescription(layout32());
        vb->SetPrimitive(primitive);
        EXPECT_TRUE(vb->Allocate(count));
        return vb;
    }
    std::vector<d3d::DrawRecord> drawInScene(VertexBuffer* vb, unsigned first, unsigned last) {
        d3d::keepDrawRecords(device(), true);
        // Throws away records left from earlier draws, so the returned list holds this scene's
        // draws alone.
        d3d::takeDrawRecords(device());
        renderer_->beginScene();
        vb->drawRange(first, last);
        renderer_->endScene(false);
        return d3d::takeDrawRecords(device());
    }
    RendererMemoryStats stats_;
};
}  // namespace

// The shared buffer holds 262140 / 6 = 43690 quads, which reach 43690 * 4 = 174760 vertices. Quad
// q uses the vertices 4q to 4q + 3 as two triangles, so the second quad starts with index 4.
TEST_F(BufferTest, QuadIndexBufferPattern) {
    ASSERT_TRUE(quadIndexBuffer);
    EXPECT_EQ(quadIndexBuffer->GetNumIndices(), 262140);
    auto* ib = static_cast<IndexBufferSXBox*>(quadIndexBuffer.get());
    // The indices reach the device buffer at Sync, so it must run before the bytes are read back.
    ib->Sync();
    const std::vector<BYTE> bytes = d3d::bufferBytes(ib->getDeviceBuffer());
    ASSERT_EQ(bytes.size(), 262140u * 4);
    uint32_t first[12];
    std::memcpy(first, bytes.data(), sizeof first);
    const uint32_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(first[i], expected[i]) << i;
}

// Allocating the same count again differs by buffer kind: a vertex buffer keeps its copy and
// contents, while an index buffer starts again from zeroes. The byte written as 42 must therefore
// survive, and the index written as 7 must not.
TEST_F(BufferTest, AllocateKeepsOrRenewsTheCopy) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 10);
    auto* v = static_cast<unsigned char*>(vb->LockVertices("fill"));
    ASSERT_NE(v, nullptr);
    v[5] = 42;
    vb->UnlockVertices();
    EXPECT_STREQ(vb->getLockLabel(), "unlocked");
    EXPECT_TRUE(vb->Allocate(10));
    EXPECT_EQ(static_cast<unsigned char*>(vb->getCpuVertices())[5], 42);
    // 10 vertices of 32 bytes are 320, counted once although Allocate ran twice.
    EXPECT_EQ(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, stats_.used_ib_vb_sysmem_ + 320);

    ref_ptr<IndexBuffer> ib(renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_16, 0, "ib"));
    ib->Allocate(4);
    static_cast<uint16_t*>(ib->LockIndices())[1] = 7;
    ib->UnlockIndices();
    EXPECT_TRUE(ib->isDirty());
    ib->Allocate(4);
    EXPECT_EQ(static_cast<uint16_t*>(ib->LockIndices())[1], 0);
    ib->UnlockIndices();

    // Too many vertices: refused, and the buffer stays as it was.
    EXPECT_FALSE(vb->Allocate(0x7FFFFFFFu));
    // That many vertices at 32 bytes would come to almost 64 GiB. The refusal has to come before
    // the old copy is touched, which the count and the byte 42 confirm.
    EXPECT_EQ(vb->GetNumVertices(), 10);
    EXPECT_EQ(static_cast<unsigned char*>(vb->getCpuVertices())[5], 42);
    // Without a layout there is no vertex size to multiply by, so Allocate refuses.
    ref_ptr<VertexBuffer> noLayout(renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "bare", false, 0));
    EXPECT_FALSE(noLayout->Allocate(4));
}

// A new buffer is dirty from end to end, Subload widens the range to cover old and new parts, and
// Upload marks the whole buffer again.
TEST_F(BufferTest, DirtyRanges) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 100);
    EXPECT_EQ(vb->getDirtyStart(), 0u);
    EXPECT_EQ(vb->getDirtyEnd(), 100u);
    vb->Sync();
    EXPECT_FALSE(vb->IsDirtyBuffer());
    // The empty range is start = count and end = 0. Merging by minimum and maximum then works
    // without a special case: the next Subload(10, 20) gives min(100, 10) = 10 and max(0, 20) =
    // 20.
    EXPECT_EQ(vb->getDirtyStart(), 100u);
    EXPECT_EQ(vb->getDirtyEnd(), 0u);
    vb->Subload(10, 20);
    vb->Subload(5, 12);
    // 10 to 20 joined with 5 to 12 gives min 5 and max 20. One range is kept, so two distant parts
    // would also include the gap between them.
    EXPECT_EQ(vb->getDirtyStart(), 5u);
    EXPECT_EQ(vb->getDirtyEnd(), 20u);
    vb->Sync();
    vb->Subload(30, 40);
    vb->Upload(false);
    EXPECT_EQ(vb->getDirtyStart(), 0u);
    EXPECT_EQ(vb->getDirtyEnd(), 100u);
    EXPECT_EQ(vb->GetComponentMask(), 0);
}

// Vertices 10 to 20 lie at byte 10 * 32 = 320 and take 10 * 32 = 320 bytes, so the copy must cover
// bytes 320 to 639.
TEST_F(BufferTest, PartialSyncLocksOnlyTheRange) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 100);
    vb->Sync();
    IDirect3DVertexBuffer9* device = vb->getCurrentDeviceBuffer();
    ASSERT_NE(device, nullptr);
    // The whole copy changes while just ten vertices are marked, so an upload that is too wide
    // would show up as 0x11 outside the range.
    std::memset(vb->getCpuVertices(), 0x11, 3200);
    vb->Subload(10, 20);
    vb->Sync();
    const auto locks = d3d::lockHistory(device);
    // The first lock is the full upload before the change, the second the partial one.
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_EQ(locks[1].offset, 320u);
    EXPECT_EQ(locks[1].size, 320u);
    const auto bytes = d3d::bufferBytes(device);
    EXPECT_NE(bytes[319], 0x11);
    EXPECT_EQ(bytes[320], 0x11);
    EXPECT_EQ(bytes[639], 0x11);
    EXPECT_NE(bytes[640], 0x11);
}

// A static buffer gives up its system memory copy, 8 * 32 = 256 bytes, once it has been uploaded.
// From then on it is sealed: there is no copy to read and both forms of LockVertices return null,
// so callers must test the result.
TEST_F(BufferTest, StaticBuffersSealAfterTheirFirstUpload) {
    auto vb = make(VertexBuffer::USAGE_STATIC, 8);
    EXPECT_EQ(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, stats_.used_ib_vb_sysmem_ + 256);
    vb->Sync();
    EXPECT_TRUE(vb->isSealed());
    EXPECT_EQ(vb->getCpuVertices(), nullptr);
    EXPECT_EQ(vb->LockVertices("again"), nullptr);
    // An unlock after a refused lock must be harmless, since the buffer was never locked.
    vb->UnlockVertices();
    EXPECT_EQ(vb->LockVertices(0, 4), nullptr);
    EXPECT_EQ(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, stats_.used_ib_vb_sysmem_);
    EXPECT_EQ(AbstractRenderer::getMemStats().created_vb_, stats_.created_vb_ + 1);

    // A USAGE_DEVICE buffer adds nothing to the system memory counter. What is written between
    // lock and unlock must be in the device buffer right after the unlock, with no Sync; byte 255
    // is the last of the 256.
    auto gpu = make(VertexBuffer::USAGE_DEVICE, 8);
    EXPECT_EQ(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, stats_.used_ib_vb_sysmem_);
    void* memory = gpu->LockVertices("write");
    ASSERT_NE(memory, nullptr);
    std::memset(memory, 0x22, 256);
    gpu->UnlockVertices();
    EXPECT_EQ(d3d::bufferBytes(gpu->getCurrentDeviceBuffer())[255], 0x22);
}

// A double-buffered vertex buffer owns two device buffers, here 16 * 32 = 512 bytes apiece. After
// growing to 32 vertices the counters must show two buffers of 1024 bytes, not four buffers,
// because the old pair is taken off the counts when it is replaced.
TEST_F(BufferTest, ReallocationReplacesTheDeviceBuffers) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 16, 4, true);
    vb->Sync();
    EXPECT_EQ(AbstractRenderer::getMemStats().created_vb_, stats_.created_vb_ + 2);
    EXPECT_EQ(AbstractRenderer::getMemStats().used_vb_vmem_, stats_.used_vb_vmem_ + 2 * 512);
    vb->Allocate(32);
    vb->Sync();
    EXPECT_EQ(AbstractRenderer::getMemStats().created_vb_, stats_.created_vb_ + 2);
    EXPECT_EQ(AbstractRenderer::getMemStats().used_vb_vmem_, stats_.used_vb_vmem_ + 2 * 1024);
}

// The first upload goes to buffer A and the next one switches to B. B receives just the dirty
// vertices 2 and 3, bytes 64 to 127; the rest of the first upload is not carried over from A, so
// B's other bytes stay zero. A keeps its old 0x33 for draws already using it.
TEST_F(BufferTest, DoubleBufferedRefillCopiesOnlyTheRange) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 10, 4, true);
    std::memset(vb->getCpuVertices(), 0x33, 320);
    vb->Sync();
    EXPECT_EQ(vb->getCurrentDeviceBuffer(), vb->getDeviceBufferA());
    std::memset(vb->getCpuVertices(), 0x44, 320);
    vb->Subload(2, 4);
    vb->Sync();
    ASSERT_EQ(vb->getCurrentDeviceBuffer(), vb->getDeviceBufferB());
    const auto b = d3d::bufferBytes(vb->getDeviceBufferB());
    EXPECT_EQ(b[64], 0x44);
    EXPECT_EQ(b[127], 0x44);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[128], 0);
    EXPECT_EQ(d3d::bufferBytes(vb->getDeviceBufferA())[64], 0x33);
}

// Ten vertices make 10 points, 10 / 2 = 5 separate lines, 10 - 1 = 9 strip lines, 10 / 3 = 3
// separate triangles or 10 - 2 = 8 triangles of a strip or fan. Code 2 draws as a triangle list,
// so it also gives 3.
TEST_F(BufferTest, DrawCountsFollowThePrimitive) {
    struct Case {
        unsigned primitive;
        D3DPRIMITIVETYPE type;
        UINT count;
    } cases[] = {
        {5, D3DPT_TRIANGLESTRIP, 8}, {3, D3DPT_LINESTRIP, 9},   {0, D3DPT_POINTLIST, 10},   {1, D3DPT_LINELIST, 5},
        {4, D3DPT_TRIANGLELIST, 3},  {6, D3DPT_TRIANGLEFAN, 8}, {2, D3DPT_TRIANGLELIST, 3},
    };
    for (const Case& c : cases) {
        auto vb = make(VertexBuffer::USAGE_DYNAMIC, 10, c.primitive);
        const auto records = drawInScene(vb.get(), 0, 10);
        ASSERT_EQ(records.size(), 1u) << c.primitive;
        EXPECT_FALSE(records[0].indexed);
        EXPECT_EQ(records[0].primitiveType, c.type) << c.primitive;
        EXPECT_EQ(records[0].primitiveCount, c.count) << c.primitive;
    }
    // A strip of one vertex makes no triangle: nothing is drawn, nothing fails.
    auto strip = make(VertexBuffer::USAGE_DYNAMIC, 10, 5);
    EXPECT_TRUE(drawInScene(strip.get(), 3, 4).empty());
    EXPECT_TRUE(drawInScene(strip.get(), 5, 5).empty());
    // A range past the end is cut to the vertices there are.
    const auto cut = drawInScene(strip.get(), 4, 50);
    // 4 to 50 is cut to 4 to 10, which leaves 6 vertices and so 6 - 2 = 4 triangles.
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].startVertex, 4u);
    EXPECT_EQ(cut[0].primitiveCount, 4u);
    EXPECT_TRUE(checkReports().empty());

    // A locked buffer draws nothing and stays locked.
    strip->LockVertices("busy");
    EXPECT_TRUE(drawInScene(strip.get(), 0, 10).empty());
    // The draw must not end the lock, because the code that took it may still be writing through
    // its pointer.
    EXPECT_TRUE(strip->isLocked());
    strip->UnlockVertices();
}

// The range is given in vertices and turned into indices at 6 for every 4. Starting at vertex 8
// means index 8 / 4 * 6 = 12, and the 392 vertices left are 98 quads or 196 triangles.
TEST_F(BufferTest, QuadsDrawThroughTheSharedIndexBuffer) {
    auto quads = make(VertexBuffer::USAGE_DYNAMIC, 400, 7);
    EXPECT_EQ(quads->GetIndexBuffer(), quadIndexBuffer.get());
    const auto records = drawInScene(quads.get(), 8, 400);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].indexed);
    EXPECT_EQ(records[0].startIndex, 12u);
    EXPECT_EQ(records[0].primitiveCount, 196u);
    EXPECT_EQ(records[0].vertexNumbers[0], 8u);
    // The six indices of quad 2 are 8, 9, 10, 8, 10, 11, so the last one is 11.
    EXPECT_EQ(records[0].vertexNumbers[5], 11u);

    // Set after Allocate, the code draws a plain triangle list.
    ref_ptr<VertexBufferSXBox> late(
        static_cast<VertexBufferSXBox*>(renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "late", false, 0)));
    late->setVertexDescription(layout32());
    late->Allocate(12);
    late->SetPrimitive(7);
    // The shared index buffer is attached in Allocate, which ran before the code was known to be
    // quads. The 12 vertices therefore draw as 12 / 3 = 4 triangles without indices.
    EXPECT_EQ(late->GetIndexBuffer(), nullptr);
    const auto plain = drawInScene(late.get(), 0, 12);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].indexed);
    EXPECT_EQ(plain[0].primitiveCount, 4u);
}

namespace {
// Global because the log takes a plain function pointer, which cannot carry a test's local state.
// The test clears it before use.
std::vector<std::string> g_warnings;
void collectWarning(const std::string&, const std::string&, Log::Logtype type, const char*, const char*, int,
                    const std::string& text, unsigned int) {
    if (type == Log::LT_WARNING) g_warnings.push_back(text);
}
}  // namespace

TEST_F(BufferTest, QuadRangesBeyondTheSharedBufferAreCapped) {
    // 174760 is the number of vertices the shared indices reach, so the last 400 vertices, or 100
    // quads, have no indices.
    const unsigned vertices = 174760 + 400;
    auto quads = make(VertexBuffer::USAGE_DYNAMIC, vertices, 7);
    Log& log = Log::getInstance();
    // Log is a singleton, so its channels are saved here and put back. The callback is removed
    // before the first ASSERT, as a failing one leaves the test early and would keep it installed
    // for later tests.
    const int channels = log.activeChannels();
    log.activateRuntimeOutput(Log::GFX);
    log.setExternalLogFunc(collectWarning);
    g_warnings.clear();
    const auto records = drawInScene(quads.get(), 0, vertices);
    log.setExternalLogFunc(nullptr);
    log.activateRuntimeOutput(channels);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_NE(g_warnings[0].find("reach past the quad index buffer"), std::string::npos);
    ASSERT_EQ(records.size(), 1u);
    // Capped to the entire index buffer: 262140 / 3 = 87380 triangles.
    EXPECT_EQ(records[0].primitiveCount, 262140u / 3);
    EXPECT_TRUE(checkReports().empty());
    // Starts at the first vertex the shared indices do not reach, so no triangle is left.
    const auto none = drawInScene(quads.get(), 174760, vertices);
    EXPECT_TRUE(none.empty());
}

// Device contents must be the same on each run even if nobody writes the buffer. Both a first
// allocation and a change of size have to clear the copy, since memory from the heap may hold old
// bytes.
TEST_F(BufferTest, NewCopiesHoldZeroesUntilWritten) {
    // Freed memory of the right size first, so the new copies are likely to land on old bytes.
    for (int k = 0; k < 4; ++k) {
        void* junk = std::malloc(320);
        std::memset(junk, 0xA5, 320);
        std::free(junk);
    }
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 10);
    vb->Sync();
    ASSERT_NE(vb->getCurrentDeviceBuffer(), nullptr);
    const std::vector<BYTE> vertexBytes = d3d::bufferBytes(vb->getCurrentDeviceBuffer());
    ASSERT_EQ(vertexBytes.size(), 320u);
    EXPECT_EQ(std::count(vertexBytes.begin(), vertexBytes.end(), BYTE{0}), 320);
    // A new size starts from zeroes as well.
    ASSERT_TRUE(vb->Allocate(20));
    vb->Sync();
    const std::vector<BYTE> grown = d3d::bufferBytes(vb->getCurrentDeviceBuffer());
    ASSERT_EQ(grown.size(), 640u);
    EXPECT_EQ(std::count(grown.begin(), grown.end(), BYTE{0}), 640);

    ref_ptr<IndexBuffer> ib(renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_16, 0, "ib"));
    ASSERT_TRUE(ib->Allocate(30));
    ib->Sync();
    auto* device = static_cast<IndexBufferSXBox*>(ib.get())->getDeviceBuffer();
    ASSERT_NE(device, nullptr);
    const std::vector<BYTE> indexBytes = d3d::bufferBytes(device);
    // 30 indices of 2 bytes each are 60 bytes.
    EXPECT_EQ(std::count(indexBytes.begin(), indexBytes.end(), BYTE{0}), 60);
}

TEST_F(BufferTest, QuadRangesStopAtTheLastWholeTriangleOfTheVertices) {
    struct Case {
        unsigned vertices, first, last, startIndex, triangles;
    };
    // Quad q is the triangles (4q, 4q+1, 4q+2) and (4q, 4q+2, 4q+3); none may name a vertex the buffer lacks.
    const Case cases[] = {
        {10, 0, 40, 0, 4},  {10, 0, 10, 0, 4}, {11, 0, 11, 0, 5},      {11, 0, 400, 0, 5},
        {12, 4, 400, 6, 4}, {16, 0, 16, 0, 8}, {400, 8, 400, 12, 196},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertices) + " vertices drawn " + std::to_string(c.first) + " to " +
                     std::to_string(c.last));
        auto quads = make(VertexBuffer::USAGE_DYNAMIC, c.vertices, 7);
        // Cleared for each case, so a report found below belongs to the case named in the trace.
        checkReports().clear();
        const auto records = drawInScene(quads.get(), c.first, c.last);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].startIndex, c.startIndex);
        EXPECT_EQ(records[0].primitiveCount, c.triangles);
        EXPECT_TRUE(checkReports().empty());
    }
    // A range that starts at or past the last whole triangle draws nothing.
    auto twelve = make(VertexBuffer::USAGE_DYNAMIC, 12, 7);
    EXPECT_TRUE(drawInScene(twelve.get(), 12, 400).empty());
    auto ten = make(VertexBuffer::USAGE_DYNAMIC, 10, 7);
    // Vertices 8 and 9 exist, but the first triangle of quad 2 also needs vertex 10.
    EXPECT_TRUE(drawInScene(ten.get(), 8, 40).empty());
    EXPECT_TRUE(checkReports().empty());
}

// Direct3D 9 has 16-bit and 32-bit index formats but none for 8 bits, so these indices can never
// reach the device. The draw must be dropped as a whole; falling back to a draw without indices
// would show other triangles than the caller asked for.
TEST_F(BufferTest, ADrawWithIndicesTheDeviceCannotHoldIsSkipped) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 10);
    ref_ptr<IndexBuffer> bytes(renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_8, 0, "b"));
    bytes->Allocate(6);
    auto* idx = static_cast<uint8_t*>(bytes->LockIndices());
    ASSERT_NE(idx, nullptr);
    for (uint8_t k = 0; k < 6; ++k) idx[k] = k;
    bytes->UnlockIndices();
    vb->SetIndexBuffer(bytes.get());
    EXPECT_TRUE(drawInScene(vb.get(), 0, 6).empty());
    EXPECT_TRUE(checkReports().empty());
    // Nothing stays bound that a later draw could pick up.
    vb->SetIndexBuffer(nullptr);
    const auto plain = drawInScene(vb.get(), 0, 6);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].indexed);
    EXPECT_TRUE(checkReports().empty());
}

// With an index buffer set, the range counts indices and not vertices. Of the 60 asked for there
// are 6, which make 2 triangles; starting at index 3 leaves 3 indices and 1 triangle, and starting
// at 6 leaves none.
TEST_F(BufferTest, IndexedDrawsAreShortenedToTheIndices) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 10);
    ref_ptr<IndexBuffer> ib(renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_16, 0, "ib"));
    ib->Allocate(6);
    auto* idx = static_cast<uint16_t*>(ib->LockIndices());
    const uint16_t values[6] = {0, 1, 2, 3, 4, 5};
    std::memcpy(idx, values, sizeof values);
    ib->UnlockIndices();
    vb->SetIndexBuffer(ib.get());
    const auto records = drawInScene(vb.get(), 0, 60);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].indexed);
    EXPECT_EQ(records[0].primitiveCount, 2u);
    // A range starting inside the indices reads no further than their end.
    const auto tail = drawInScene(vb.get(), 3, 60);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].startIndex, 3u);
    EXPECT_EQ(tail[0].primitiveCount, 1u);
    EXPECT_TRUE(drawInScene(vb.get(), 6, 60).empty());
    EXPECT_TRUE(checkReports().empty());

    // A dynamic index buffer copies all its indices after every unlock.
    auto* device = static_cast<IndexBufferSXBox*>(ib.get())->getDeviceBuffer();
    // Counted after the draws above have uploaded the indices, so the one extra lock comes from
    // the change below.
    const size_t before = d3d::lockHistory(device).size();
    static_cast<uint16_t*>(ib->LockIndices())[0] = 1;
    ib->UnlockIndices();
    drawInScene(vb.get(), 0, 6);
    const auto locks = d3d::lockHistory(device);
    ASSERT_EQ(locks.size(), before + 1);
    EXPECT_EQ(locks.back().offset, 0u);
    // One index changed, yet 6 * 2 = 12 bytes are copied: the index buffer is uploaded whole.
    EXPECT_EQ(locks.back().size, 12u);

    ref_ptr<IndexBuffer> bytes(renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_8, 0, "b"));
    bytes->Allocate(3);
    bytes->Sync();
    // No device format fits 8-bit indices, so even an explicit Sync makes no device buffer.
    // Callers must expect null here.
    EXPECT_EQ(static_cast<IndexBufferSXBox*>(bytes.get())->getDeviceBuffer(), nullptr);
}

// A chunk draws a part of a vertex buffer. An end of 0, or an end before the start, stands for the
// whole buffer: 30 vertices and 10 triangles from vertex 0, with the start ignored. The range 6 to
// 12 is a real one and gives 6 / 3 = 2 triangles from vertex 6.
TEST_F(BufferTest, ChunksDrawTheirRange) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 30);
    ref_ptr<GeoChunk> chunk(new GeoChunk());
    EXPECT_EQ(chunk->getRangeEnd(), 0);
    // A chunk without vertices must accept a draw and do nothing.
    chunk->draw();
    chunk->setVertices(vb.get(), 0);
    struct Case {
        unsigned start, end, first, count;
    } cases[] = {{0, 0, 0, 10}, {10, 5, 0, 10}, {6, 12, 6, 2}};
    for (const Case& c : cases) {
        chunk->setRange(c.start, c.end);
        d3d::keepDrawRecords(device(), true);
        d3d::takeDrawRecords(device());
        renderer_->beginScene();
        chunk->draw();
        renderer_->endScene(false);
        const auto records = d3d::takeDrawRecords(device());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].startVertex, c.first);
        EXPECT_EQ(records[0].primitiveCount, c.count);
    }
    // A copied chunk refers to the same vertex buffer, not to a duplicate, and takes over the
    // range last set.
    ref_ptr<GeoChunk> copy(new GeoChunk(*chunk));
    EXPECT_EQ(copy->getVertices(0), vb.get());
    EXPECT_EQ(copy->getRangeStart(), 6);
}

// Dropping the last reference queues the buffer for deletion instead of freeing it, so a frame
// still using it is not disturbed. The counters change when processDeferredDeletes runs:
// removed_vb_ goes up by one and created_vb_ falls back to the baseline.
TEST_F(BufferTest, DroppedBuffersWaitForTheFrameEnd) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 16);
    vb->Sync();
    IDirect3DVertexBuffer9* device = vb->getCurrentDeviceBuffer();
    // The test's own reference keeps the device object alive past the deferred delete; the Release
    // at the end gives it back.
    device->AddRef();
    vb = nullptr;
    EXPECT_EQ(AbstractRenderer::getMemStats().removed_vb_, stats_.removed_vb_);
    renderer_->processDeferredDeletes();
    EXPECT_EQ(AbstractRenderer::getMemStats().removed_vb_, stats_.removed_vb_ + 1);
    EXPECT_EQ(AbstractRenderer::getMemStats().created_vb_, stats_.created_vb_);
    device->Release();
}

// Sync leaves the buffer clean, so the dirty flag seen after beginScene can only come from the
// handover. At that point the full range, 0 to 4, is marked and the copy to the device is still to
// come.
TEST_F(BufferTest, BuffersHandedOverAreUploadedAtTheNextBegin) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 4);
    vb->Sync();
    renderer_->uploadVertexBufferOnBegin(vb);
    renderer_->beginScene();
    EXPECT_TRUE(vb->IsDirtyBuffer());
    EXPECT_EQ(vb->getDirtyEnd(), 4u);
    renderer_->endScene(false);
}

// Checks how a layout becomes a Direct3D declaration: offsets add up separately within each
// stream, usage indices count the elements of the same usage across the declaration, and equal
// layouts share one cached declaration.
TEST_F(BufferTest, DeclarationsFollowTheLayout) {
    VertexElement uv("TexCoord", 0, 0x10, VertexElement::FORMAT_FLOAT2, 0);
    VertexElement uv1("TexCoord", 1, 0x20, VertexElement::FORMAT_FLOAT2, 0);
    VertexElement second("Position", 1, 0x20000, VertexElement::FORMAT_FLOAT3, 1);
    VertexElement color("Color", 0, 0x4, VertexElement::FORMAT_COLOR, 1);
    auto elementsOf = [](IDirect3DVertexDeclaration9* decl) {
        UINT n = 0;
        // With a null array GetDeclaration returns the element count, which includes the closing
        // D3DDECL_END entry; that entry is popped below.
        decl->GetDeclaration(nullptr, &n);
        std::vector<D3DVERTEXELEMENT9> e(n);
        decl->GetDeclaration(e.data(), &n);
        e.pop_back();
        return e;
    };
    VertexDescription posUv;
    posUv.addElement(positionVertexElement());
    posUv.addElement(&uv);
    auto e = elementsOf(renderer_->createVertexDeclaration(posUv));
    ASSERT_EQ(e.size(), 2u);
    // The position's three floats take 12 bytes, and two more floats bring the stride to 20.
    EXPECT_EQ(e[1].Offset, 12);
    EXPECT_EQ(e[1].Type, D3DDECLTYPE_FLOAT2);
    EXPECT_EQ(e[1].Usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(posUv.getStride(), 20);

    VertexDescription twoUv;
    twoUv.addElement(&uv);
    twoUv.addElement(&uv1);
    e = elementsOf(renderer_->createVertexDeclaration(twoUv));
    EXPECT_EQ(e[0].UsageIndex, 0);
    EXPECT_EQ(e[1].UsageIndex, 1);
    EXPECT_EQ(e[1].Offset, 8);
    VertexDescription loneUv1;
    loneUv1.addElement(&uv1);
    // uv1 was built with index 1 but is the first texture coordinate here, so it gets usage index
    // 0. The number follows the place in the declaration, not the element's own index.
    EXPECT_EQ(elementsOf(renderer_->createVertexDeclaration(loneUv1))[0].UsageIndex, 0);

    VertexDescription morph;
    morph.addElement(positionVertexElement());
    morph.addElement(&second);
    e = elementsOf(renderer_->createVertexDeclaration(morph));
    EXPECT_EQ(e[1].Stream, 1);
    // The second position is in stream 1, where offsets start again from 0. The stride still sums
    // both streams: 12 + 12 = 24.
    EXPECT_EQ(e[1].Offset, 0);
    EXPECT_EQ(e[1].UsageIndex, 1);
    EXPECT_EQ(morph.getStride(), 24);

    VertexDescription colorLayout;
    colorLayout.addElement(&color);
    colorLayout.addElement(&uv1);
    // The place in the list gives the stream, so the second layout becomes stream 1. Its colour
    // takes 4 bytes, which puts uv1 at offset 4, and uv1 gets usage index 1 because the first
    // layout already has a texture coordinate.
    auto* multi = renderer_->createVertexDeclarationMultipleStreams("mesh+color", {&posUv, &colorLayout});
    EXPECT_EQ(renderer_->getVertexDeclarationMultipleStreams("mesh+color"), multi);
    e = elementsOf(multi);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[2].Stream, 1);
    EXPECT_EQ(e[2].Offset, 0);
    EXPECT_EQ(e[3].Offset, 4);
    EXPECT_EQ(e[3].UsageIndex, 1);

    // An equal layout in a separate object must find the existing declaration, so the lookup has
    // to go by contents and not by address.
    const size_t cached = renderer_->getVertexDeclarationCount();
    VertexDescription again;
    again.addElement(positionVertexElement());
    again.addElement(&uv);
    EXPECT_EQ(renderer_->createVertexDeclaration(again), renderer_->createVertexDeclaration(posUv));
    EXPECT_EQ(renderer_->getVertexDeclarationCount(), cached);

    // Same formats, mask and stride, usages in another order: two declarations.
    VertexElement normal("Normal", 0, 0x2, VertexElement::FORMAT_FLOAT3, 0);
    VertexElement binormal("Binormal", 0, 0x8000, VertexElement::FORMAT_FLOAT3, 0);
    VertexDescription nb, bn;
    nb.addElement(&normal);
    nb.addElement(&binormal);
    bn.addElement(&binormal);
    bn.addElement(&normal);
    IDirect3DVertexDeclaration9* nbDecl = renderer_->createVertexDeclaration(nb);
    IDirect3DVertexDeclaration9* bnDecl = renderer_->createVertexDeclaration(bn);
    ASSERT_NE(nbDecl, bnDecl);
    EXPECT_EQ(elementsOf(nbDecl)[0].Usage, D3DDECLUSAGE_NORMAL);
    EXPECT_EQ(elementsOf(bnDecl)[0].Usage, D3DDECLUSAGE_BINORMAL);

    // Differing only in one element's stream: two declarations as well.
    VertexElement uvStream1("TexCoord", 0, 0x10, VertexElement::FORMAT_FLOAT2, 1);
    VertexDescription onStream0, onStream1;
    onStream0.addElement(&uv);
    onStream1.addElement(&uvStream1);
    EXPECT_NE(renderer_->createVertexDeclaration(onStream0), renderer_->createVertexDeclaration(onStream1));
}

// Repeating a binding with the same buffer, stride and stream must not reach the device, so two
// calls count as 1. Stream 1 has its own entry and adds a call, and a changed stride adds another,
// which makes 3.
TEST_F(BufferTest, StreamBindingsAreCachedPerStream) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 4);
    vb->Sync();
    d3d::resetCallCounts(device());
    renderer_->setStreamSource(vb->getCurrentDeviceBuffer(), 32, 0);
    renderer_->setStreamSource(vb->getCurrentDeviceBuffer(), 32, 0);
    EXPECT_EQ(d3d::callCount(device(), "SetStreamSource"), 1);
    renderer_->setStreamSource(vb->getCurrentDeviceBuffer(), 32, 1);
    renderer_->setStreamSource(vb->getCurrentDeviceBuffer(), 16, 1);
    EXPECT_EQ(d3d::callCount(device(), "SetStreamSource"), 3);
    // Both streams are unbound before vb goes out of scope, so neither is left naming its buffer.
    renderer_->setStreamSource(nullptr, 0, 1);
    renderer_->setStreamSource(nullptr, 0, 0);
}

// Eight threads mark neighbouring tenths-long ranges of one buffer and allocate buffers of their
// own. A lost update would leave a dirty range short of 0 to 80 or a memory total below 80 * 32 +
// 8 * 320 = 5120 bytes.
TEST_F(BufferTest, FillingThreadsShareTheBookkeeping) {
    auto vb = make(VertexBuffer::USAGE_DYNAMIC, 80);
    vb->Sync();
    std::vector<std::thread> fillers;
    // Sized before the threads start, so each one writes its own slot and the vector never moves
    // its elements.
    std::vector<ref_ptr<VertexBuffer>> made(8);
    for (unsigned i = 0; i < 8; ++i) {
        fillers.emplace_back([&, i] {
            vb->Subload(i * 10, i * 10 + 10);
            made[i] = renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "worker", false, 0);
            made[i]->setVertexDescription(layout32());
            made[i]->Allocate(10);
        });
    }
    for (std::thread& t : fillers) t.join();
    EXPECT_EQ(vb->getDirtyStart(), 0u);
    EXPECT_EQ(vb->getDirtyEnd(), 80u);
    EXPECT_EQ(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, stats_.used_ib_vb_sysmem_ + 80 * 32 + 8 * 320);
    made.clear();
    // Clearing the vector just queues the buffers; their memory leaves the counter here.
    renderer_->processDeferredDeletes();
    EXPECT_EQ(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, stats_.used_ib_vb_sysmem_ + 80 * 32);
}

namespace {
// Shared with the log callback below. The flag makes sure the promise is fulfilled once, since a
// second set_value would throw when the wait is logged again. g_waiting points at a local of the
// test and must be set before the callback is installed.
std::atomic<bool> g_waitReported{false};
std::promise<void>* g_waiting = nullptr;
void noteContextWait(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int,
                     const std::string& text, unsigned int) {
    if (text.find("render context held by") != std::string::npos && !g_waitReported.exchange(true)) {
        g_waiting->set_value();
    }
}
}  // namespace

// Guards against a deadlock between two locks. The frame thread holds the render context while the
// loader, building its own layout, waits for that context. If the loader kept a lock on the
// declarations during the wait, the frame could not build its layout and neither thread would go
// on.
TEST_F(BufferTest, ALayoutBuiltInAFrameDoesNotWaitForALoadingThread) {
    VertexElement uv("TexCoord", 0, 0x10, VertexElement::FORMAT_FLOAT2, 0);
    VertexElement normal("Normal", 0, 0x2, VertexElement::FORMAT_FLOAT3, 0);
    VertexDescription loaderLayout, frameLayout;
    loaderLayout.addElement(positionVertexElement());
    loaderLayout.addElement(&uv);
    frameLayout.addElement(positionVertexElement());
    frameLayout.addElement(&normal);

    std::promise<void> frameHolds, loaderWaits, frameDone;
    g_waitReported = false;
    g_waiting = &loaderWaits;
    Log& log = Log::getInstance();
    const int channels = log.activeChannels();
    log.activateRuntimeOutput(Log::GFX);
    log.setExternalLogFunc(noteContextWait);

    IDirect3DVertexDeclaration9* loaderDecl = nullptr;
    IDirect3DVertexDeclaration9* frameDecl = nullptr;
    std::shared_future<void> waiting = loaderWaits.get_future().share();
    std::thread frame([&] {
        renderer_->getRenderContext("frame");
        frameHolds.set_value();
        // Goes on when the loader is known to be waiting. The time limit keeps a missing log
        // message from hanging the test; g_waitReported is checked at the end for that case.
        waiting.wait_for(std::chrono::seconds(10));
        frameDecl = renderer_->createVertexDeclaration(frameLayout);
        frameDone.set_value();
        renderer_->releaseRenderContext();
    });
    // The loader may start only when the context is taken, or it could finish without having to
    // wait.
    frameHolds.get_future().wait();
    std::thread loader([&] { loaderDecl = renderer_->createVertexDeclaration(loaderLayout); });

    const bool finished = frameDone.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        // Both threads are stuck for good; nothing below could end.
        std::fputs("a frame building a layout waits for a loading thread that waits for the frame\n", stderr);
        // Joining would hang, and leaving the test would destroy joinable threads, which calls
        // std::terminate. _Exit ends the process without running destructors.
        std::_Exit(1);
    }
    frame.join();
    loader.join();
    // The callback is removed after both joins and before g_waiting is cleared, so no thread can
    // call it with a null promise.
    log.setExternalLogFunc(nullptr);
    log.activateRuntimeOutput(channels);
    g_waiting = nullptr;
    EXPECT_TRUE(g_waitReported.load());
    ASSERT_NE(frameDecl, nullptr);
    ASSERT_NE(loaderDecl, nullptr);
    EXPECT_NE(frameDecl, loaderDecl);
    // The loader's declaration must also have reached the cache, despite the wait in the middle of
    // building it.
    EXPECT_EQ(renderer_->createVertexDeclaration(loaderLayout), loaderDecl);
}

// Uses RendererFixture directly, so no renderer is started and there is no queue for deferred
// deletes. The buffers must then free their memory as soon as the last reference goes.
TEST_F(RendererFixture, BuffersDroppedWithoutARendererGoAtOnce) {
    ASSERT_EQ(AbstractRenderer::getCurrentRenderer(), nullptr);
    const int32_t before = AbstractRenderer::getMemStats().used_ib_vb_sysmem_;
    {
        ref_ptr<VertexBuffer> vb(new VertexBufferSXBox(VertexBuffer::USAGE_DYNAMIC, "orphan", false));
        vb->setVertexDescription(layout32());
        ASSERT_TRUE(vb->Allocate(10));
        ref_ptr<IndexBuffer> ib(new IndexBufferSXBox(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_16, "orphan"));
        ASSERT_TRUE(ib->Allocate(6));
        // 10 * 32 = 320 bytes of vertices and 6 * 2 = 12 bytes of indices.
        EXPECT_EQ(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, before + 10 * 32 + 12);
    }
    EXPECT_EQ(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, before);
}

// A failed creation must not be cached as null, or one short lack of memory would lose the layout
// for good. The injected failure hits the first call, and the second, with the same layout, has to
// ask the device again and succeed.
TEST_F(BufferTest, ARefusedDeclarationIsAskedForAgain) {
    VertexElement uv("TexCoord", 0, 0x10, VertexElement::FORMAT_FLOAT2, 0);
    VertexDescription layout;
    layout.addElement(positionVertexElement());
    layout.addElement(&uv);
    platform::d3d9::failCalls("CreateVertexDeclaration", E_OUTOFMEMORY);
    EXPECT_EQ(renderer_->createVertexDeclaration(layout), nullptr);
    EXPECT_NE(renderer_->createVertexDeclaration(layout), nullptr);
    platform::d3d9::clearFailures();
}
