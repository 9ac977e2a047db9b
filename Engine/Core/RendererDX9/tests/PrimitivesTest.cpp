// The batcher on the GPU device: its meshes, queue limits, frame rotation,
// flush order, missing techniques, anti-aliased lines and progress bars.
#include <cmath>
#include <cstring>

#include "PrimitivesFixture.h"

namespace d3d = platform::d3d9;

namespace {

// Multiplies the row vector (x, y, z, 1) by the matrix and divides by w, so the translation sits
// in elements 12 to 14. The tests use it to follow a queued transform to clip space. The matrix
// must not give w = 0 for the point.
Point3D applyRow(const matrix_t& m, float x, float y, float z) {
    const float w = x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15];
    return Point3D((x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12]) / w,
                   (x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13]) / w,
                   (x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]) / w);
}

// Copies the indices out so that they can be read after the unlock. The buffer must hold 16-bit
// indices; if the lock gives null, the result keeps its size but is all zeros.
std::vector<uint16_t> indicesOf(IndexBuffer* ib) {
    std::vector<uint16_t> out(static_cast<size_t>(ib->GetNumIndices()));
    const void* p = ib->LockIndices();
    if (p) std::memcpy(out.data(), p, out.size() * sizeof(uint16_t));
    ib->UnlockIndices();
    return out;
}

const RGBA_float kRed(1, 0, 0, 1);

}  // namespace

using PrimitivesTest = PrimitivesFixture;

// Pins the vertex and index counts, the strides and some index values of the built-in meshes. Draw
// ranges and vertex layouts depend on these numbers, so a change in a mesh shows here first.
TEST_F(PrimitivesTest, TheBuiltInMeshesHaveTheirCounts) {
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->getSphereChunk());
    // 289 is 17 by 17 vertices, and the index count of 1632 is six for each of 272 quads.
    EXPECT_EQ(p->getSphereVertexBuffer()->GetNumVertices(), 289);
    EXPECT_EQ(p->getSphereChunk()->getIndices()->GetNumIndices(), 16 * 17 * 6);
    ASSERT_TRUE(p->getConeChunk());
    EXPECT_EQ(p->getConeChunk()->getVertices(0)->GetNumVertices(), 2 * 64 + 1);
    EXPECT_EQ(p->getConeChunk()->getRangeEnd(), 192);
    const std::vector<uint16_t> cone = indicesOf(p->getConeChunk()->getIndices());
    ASSERT_EQ(cone.size(), 192u);
    // First and last triangle both fit (2i, 2i + 1, 2i + 3) with the last index wrapped at 128:
    // for i = 63, 129 becomes 1, which closes the cone's side.
    EXPECT_EQ((std::vector<uint16_t>{cone[189], cone[190], cone[191]}), (std::vector<uint16_t>{126, 127, 1}));
    EXPECT_EQ((std::vector<uint16_t>{cone[0], cone[1], cone[2]}), (std::vector<uint16_t>{0, 1, 3}));
    EXPECT_EQ(p->getHighResConeChunk()->getIndices()->GetNumIndices(), 3 * 128);
    EXPECT_EQ(p->getUnitBoxChunk()->getIndices()->GetNumIndices(), 36);
    EXPECT_EQ(p->getUnitBoxChunk()->getVertices(0)->GetNumVertices(), 8);
    EXPECT_EQ(p->getCylinderChunk()->getVertices(0)->GetNumVertices(), 34);
    EXPECT_EQ(p->getCylinderChunk()->getIndices()->GetNumIndices(), 144);
    EXPECT_EQ(p->getPlaneChunk()->getIndices()->GetNumIndices(), 6);
    EXPECT_EQ(p->getPyramidChunk()->getIndices()->GetNumIndices(), 18);
    EXPECT_EQ(p->getSolidFrustumChunk()->getVertices(0)->GetNumVertices(), 8);
    EXPECT_EQ(p->getRectangleVertexbuffer()->GetNumVertices(), 4);
    // The 40 bytes are ten floats, the step used below to walk the grid's vertices.
    EXPECT_EQ(AbstractPrimitives::meshVertexLayout()->getStride(), 40);
    EXPECT_EQ(AbstractPrimitives::lineVertexLayout()->getStride(), 24);
    EXPECT_EQ(AbstractPrimitives::cornerFlagLayout()->getStride(), 16);
    EXPECT_EQ(AbstractPrimitives::positionColourLayout()->getStride(), 16);
    EXPECT_EQ(AbstractPrimitives::positionTexcoordLayout()->getStride(), 20);

    ref_ptr<VertexBuffer> vb;
    ref_ptr<IndexBuffer> ib;
    ref_ptr<GeoChunk> grid = p->createResolutionIncreasingGrid(140, 10, vb, ib);
    ASSERT_TRUE(grid);
    // A grid of 140 has 143 vertices a side, which span 142 by 142 cells. The 140 * 144 quads
    // expected next are 20160, four fewer than those 20164 cells.
    EXPECT_EQ(vb->GetNumVertices(), 143 * 143);
    EXPECT_EQ(ib->GetNumIndices(), 140 * 144 * 6);
    // The cells grow towards the border: the rim reaches 10 times the base spacing.
    const auto* v = static_cast<const float*>(vb->getCpuVertices());
    ASSERT_NE(v, nullptr);
    const int stride = 10;
    // Row 71 is the middle one of 0 to 142, and columns 72 and 73 lie just right of the centre.
    // The step must be positive: x grows with the column.
    const float centreStep = v[(71 * 143 + 73) * stride] - v[(71 * 143 + 72) * stride];
    EXPECT_GT(centreStep, 0.0f);
    // The expected rim is 70 * 10 * (20 / 140) = 100, while 71 even steps of the base spacing
    // would reach only about 10.
    EXPECT_NEAR(v[(71 * 143 + 142) * stride], 70.0f * 10.0f * (20.0f / 140.0f), 1e-2f);
    // The test's own references go first, so that it no longer holds the buffers when the renderer
    // works through its deferred deletes.
    grid = nullptr;
    vb = nullptr;
    ib = nullptr;
    renderer_->processDeferredDeletes();
}

// Read as an integer the colour is 0xAARRGGBB, which little-endian memory holds as blue first.
// Channels are cut and not rounded: 0.5 * 255 = 127.5 gives 0x7F.
TEST_F(PrimitivesTest, PackedColoursAreBlueGreenRedAlphaBytes) {
    EXPECT_EQ(AbstractPrimitives::packColour(RGBA_float(1, 0.5f, 0, 1)), 0xFFFF7F00u);
    EXPECT_EQ(AbstractPrimitives::packColour(RGBA_float(0, 0, 1, 0)), 0x000000FFu);
}

// One queue to overfill: the name picks the drawing call and the queue that is measured, and the
// cap is the size at which it must stop growing.
struct CapCase {
    const char* name;
    size_t cap;
};

// Puts one line more than the cap into each queue. For permanent lines it also checks which line
// was given up, since there the oldest makes room for the new one.
TEST_F(PrimitivesTest, QueuesStopAtTheirCapsAndPermanentLinesKeepTheNewest) {
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    const CapCase cases[] = {{"lines", 30001}, {"lines2D", 30001}, {"linesAA", 10001}, {"permanent", 3000}};
    for (const CapCase& c : cases) {
        p->clearPrimitives();
        // Permanent lines have a clear of their own; both are called so that each case starts from
        // empty queues.
        p->clearPermanentLines();
        const std::string name = c.name;
        for (size_t i = 0; i < c.cap + 1; ++i) {
            // The line's number becomes its x coordinate, which tells later which lines were kept.
            // Floats hold whole numbers of this size exactly.
            const float f = static_cast<float>(i);
            if (name == "lines") p->drawLine(Point3D(f, 0, 0), Point3D(f, 1, 0), kRed, 1, true);
            if (name == "lines2D") p->drawLine2D(Point2D(f, 0), Point2D(f, 1), kRed, 1);
            if (name == "linesAA") p->drawLine2DAA(Point2D(f, 0), Point2D(f, 1), 0, 1, kRed, 1);
            if (name == "permanent") p->drawLinePermanent(Point3D(f, 0, 0), Point3D(f, 1, 0), kRed, 1);
        }
        const auto& b = p->recordingBatch();
        const size_t size = name == "lines"     ? b.lines_.size()
                            : name == "lines2D" ? b.lines2D_.size()
                            : name == "linesAA" ? b.linesAA_.size()
                                                : b.permanentLines_.size();
        EXPECT_EQ(size, c.cap) << name;
        if (name == "lines") {
            // With the last argument true, a line goes into this second queue as well as into
            // lines_, so both must reach the same cap.
            EXPECT_EQ(b.linesZInverted_.size(), c.cap);
        }
        if (name == "permanent") {
            // The first line went; the last one stays.
            EXPECT_EQ(b.permanentLines_.front().from.x, 1.0f);
            EXPECT_EQ(b.permanentLines_.back().from.x, static_cast<float>(c.cap));
        }
    }
}

// A queued line sits in the recording batch until onFrameEnd hands that batch over for drawing.
// The three flushes therefore see 0, 1 and 0 lines.
TEST_F(PrimitivesTest, ALineQueuedInOneFrameIsDrawnInTheNextOnly) {
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    p->drawLine(Point3D(0, 0, 1), Point3D(1, 1, 1), kRed, 1, false);
    auto countLines = [](const std::vector<d3d::DrawRecord>& records) {
        int n = 0;
        // Adds up primitives and not draw calls, since one call can carry several lines.
        for (const auto& r : records) n += r.primitiveType == D3DPT_LINELIST ? static_cast<int>(r.primitiveCount) : 0;
        return n;
    };
    EXPECT_EQ(countLines(flush()), 0) << "frame N draws the batch of N-1";
    p->onFrameEnd();
    EXPECT_EQ(countLines(flush()), 1);
    p->onFrameEnd();
    EXPECT_EQ(countLines(flush()), 0);
}

// Unlike the queued lines, permanent ones must survive the change of batches. Each call of the
// helper runs two frames, so the line is followed over several changes before it is cleared.
TEST_F(PrimitivesTest, PermanentLinesAreDrawnEveryFrameUntilCleared) {
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    p->drawLinePermanent(Point3D(0, 0, 1), Point3D(1, 1, 1), kRed, 1);
    auto lines = [&] {
        // The first flush goes uncounted, because the batch it draws may date from before the
        // latest change to the permanent lines. Only the flush after onFrameEnd is measured.
        flush();
        p->onFrameEnd();
        int n = 0;
        for (const auto& r : flush()) n += r.primitiveType == D3DPT_LINELIST ? static_cast<int>(r.primitiveCount) : 0;
        p->onFrameEnd();
        return n;
    };
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(lines(), 1);
    p->clearPermanentLines();
    EXPECT_EQ(lines(), 0);
}

// Queues one item or more for five passes and compares the type and primitive count of each draw,
// in order. A pass that moves, splits or merges its draws changes the log.
TEST_F(PrimitivesTest, TheFlushDrawsInItsOrder) {
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    p->drawLine(Point3D(0, 0, 1), Point3D(1, 1, 1), kRed, 1, false);
    // This line joins the ordinary queue and the inverted one, which is why the log starts with a
    // draw of two lines and then one of a single line.
    p->drawLine(Point3D(0, 0, 2), Point3D(1, 1, 2), kRed, 1, true);
    p->drawAABBSolid(AABB(Point3D(0, 0, 0), Point3D(1, 1, 1)), kRed, false);
    p->drawLine2D(Point2D(0, 0), Point2D(10, 10), kRed, 1);
    p->drawLine2DAA(Point2D(10, 10), Point2D(50, 10), 0.5f, 4, kRed, 1);
    p->onFrameEnd();
    const auto records = flush();
    std::vector<std::pair<D3DPRIMITIVETYPE, UINT>> log;
    for (const auto& r : records) log.emplace_back(r.primitiveType, r.primitiveCount);
    // After the two 3-D line draws come the box, as 6 faces of 2 triangles, the 2-D line, and the
    // anti-aliased line as a strip of 2 triangles.
    const std::vector<std::pair<D3DPRIMITIVETYPE, UINT>> expected = {{D3DPT_LINELIST, 2},
                                                                     {D3DPT_LINELIST, 1},
                                                                     {D3DPT_TRIANGLELIST, 12},
                                                                     {D3DPT_LINELIST, 1},
                                                                     {D3DPT_TRIANGLESTRIP, 2}};
    EXPECT_EQ(log, expected);
    // Drawing also empties the chunk queue, so the solid box cannot show again when the batch is
    // reused.
    EXPECT_TRUE(p->drawingBatch().chunks_.empty());
}

// The first line is already in the drawing batch when the batcher is disabled, the second is
// queued afterwards. This covers both sides: new lines are refused, and the flush discards what
// was waiting.
TEST_F(PrimitivesTest, ADisabledBatcherQueuesNoLinesAndEmptiesBothBatches) {
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    p->drawLine(Point3D(0, 0, 1), Point3D(1, 1, 1), kRed, 1, false);
    p->onFrameEnd();
    p->disablePrimitivesRendering();
    p->drawLine(Point3D(0, 0, 1), Point3D(1, 1, 1), kRed, 1, false);
    EXPECT_TRUE(p->recordingBatch().lines_.empty());
    EXPECT_TRUE(flush().empty());
    EXPECT_TRUE(p->drawingBatch().lines_.empty());
    p->enablePrimitivesRendering();
}

TEST_F(PrimitivesTest, AMissingWireframeTechniqueEmptiesTheBatchesAndDrawsNothing) {
    // The technique must be renamed before startBatcher, which maps the media folder chosen here;
    // later, the original effects would already be in place.
    withoutTechnique("WireframeNoZ");
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    p->drawLine(Point3D(0, 0, 1), Point3D(1, 1, 1), kRed, 1, false);
    p->drawLine2D(Point2D(0, 0), Point2D(10, 10), kRed, 1);
    p->onFrameEnd();
    EXPECT_TRUE(flush().empty());
    // The queues are emptied even though nothing could be drawn; otherwise undrawn lines would
    // pile up from frame to frame.
    EXPECT_TRUE(p->drawingBatch().lines2D_.empty());
    EXPECT_TRUE(p->recordingBatch().lines_.empty());
}

// Shaders are created in a fixed order that ends at the first missing one of this kind. Losing the
// solid technique therefore also takes away the anti-aliased lines and the blits.
TEST_F(PrimitivesTest, AMissingSolidTechniqueLeavesTheLaterShadersUncreated) {
    withoutTechnique("SolidTransparentColor");
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    p->drawLine2DAA(Point2D(10, 10), Point2D(50, 10), 0.5f, 4, kRed, 1);
    p->onFrameEnd();
    EXPECT_TRUE(flush().empty());
    // The blits are among the later shaders: nothing draws.
    renderer_->beginScene();
    p->drawTexturedFullScreenQuad(ref_ptr<Texture2>(), false, false);
    renderer_->endScene(false);
    // The flush above switched recording on and took its own records, so anything found here would
    // come from the quad.
    EXPECT_TRUE(d3d::takeDrawRecords(device()).empty());
}

// In contrast to the missing WireframeNoZ, which stops the whole flush, a missing Wireframe2D
// costs only its own pass.
TEST_F(PrimitivesTest, APassWhoseShaderIsMissingIsSkippedAndTheOthersDraw) {
    withoutTechnique("Wireframe2D");
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    p->drawLine(Point3D(0, 0, 1), Point3D(1, 1, 1), kRed, 1, false);
    p->drawLine2D(Point2D(0, 0), Point2D(10, 10), kRed, 1);
    p->onFrameEnd();
    const auto records = flush();
    // Asserted, not just expected, because the lines below read the first record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].primitiveType, D3DPT_LINELIST);
    // The 3-D line, not the 2-D one, whose end lies at clip x -0.9375.
    float x1 = 0;
    // A line vertex takes 24 bytes, so this offset is the x of the second vertex, the line's end.
    std::memcpy(&x1, records[0].vertices[0].data() + 24, 4);
    EXPECT_EQ(x1, 1.0f);
}

// The conversion happens when the line is queued, not when it is drawn. On a 320 by 240 target x
// becomes x / 160 - 1 and y becomes 1 - y / 120, which turns the y axis upwards.
TEST_F(PrimitivesTest, ScreenPixelsBecomeClipSpace) {
    ASSERT_TRUE(startBatcher(320, 240));
    PrimitivesXBox* p = batcher();
    p->drawLine2D(Point2D(0, 0), Point2D(320, 240), kRed, 1);
    ASSERT_EQ(p->recordingBatch().lines2D_.size(), 1u);
    const auto& l = p->recordingBatch().lines2D_[0];
    EXPECT_FLOAT_EQ(l.from.x, -1.0f);
    EXPECT_FLOAT_EQ(l.from.y, 1.0f);
    EXPECT_FLOAT_EQ(l.to.x, 1.0f);
    EXPECT_FLOAT_EQ(l.to.y, -1.0f);
}

// Takes the transform queued for one line and sends points of the unit quad through it: x runs
// along the line, and y across it with 0.5 in the middle. The results are compared with pixel
// positions sent through the 2-D projection.
TEST_F(PrimitivesTest, AnAntiAliasedLineRunsFromItsStartToItsEnd) {
    ASSERT_TRUE(startBatcher(320, 240));
    PrimitivesXBox* p = batcher();
    // One Newton step on each estimate leaves an error of a few parts in a hundred.
    constexpr float kRelative = 0.02f;
    // The argument is the squared length: 100 stands for a line of 10 pixels.
    EXPECT_NEAR(PrimitivesXBox::fastLength(100.0f), 10.0f, 10.0f * kRelative);
    EXPECT_NEAR(PrimitivesXBox::fastLength(2.0f), std::sqrt(2.0f), std::sqrt(2.0f) * kRelative);
    EXPECT_NEAR(PrimitivesXBox::fastLength(1e6f), 1000.0f, 1000.0f * kRelative);
    // Zero must come out exactly, so a line of no length gets no stray size from the estimate.
    EXPECT_EQ(PrimitivesXBox::fastLength(0.0f), 0.0f);
    p->drawLine2DAA(Point2D(10, 10), Point2D(10, 20), 0.5f, 4, kRed, 1);
    ASSERT_EQ(p->recordingBatch().linesAA_.size(), 1u);
    const matrix_t& m = p->recordingBatch().linesAA_[0].transform;
    const matrix_t& projection = p->getBackEnd2DProjection();
    // The quad's centre line goes from the start to the end: the angle is a quarter turn.
    const Point3D start = applyRow(m, 0, 0.5f, 0), end = applyRow(m, 1, 0.5f, 0);
    // The quad is stretched by the estimated length, so the expected end uses the same estimate.
    // Against an exact 10, the estimate's error of up to 0.2 pixels could exceed the tolerance.
    const float length = PrimitivesXBox::fastLength(100.0f);
    const Point3D wantStart = applyRow(projection, 10, 10, 0), wantEnd = applyRow(projection, 10, 10 + length, 0);
    EXPECT_NEAR(start.x, wantStart.x, 1e-4f);
    EXPECT_NEAR(start.y, wantStart.y, 1e-4f);
    EXPECT_NEAR(end.x, wantEnd.x, 1e-3f);
    EXPECT_NEAR(end.y, wantEnd.y, 1e-3f);
    // Across the line the quad spans the thickness.
    const Point3D side0 = applyRow(m, 0, 0, 0), side1 = applyRow(m, 0, 1, 0);
    // The point 4 pixels to the right stands for the thickness of 4, which is 8 / 320 = 0.025 in
    // clip space. Absolute values are compared because the direction of the turn decides which
    // side comes first.
    const Point3D wantSide = applyRow(projection, 14, 10, 0);
    EXPECT_NEAR(std::fabs(side1.x - side0.x), std::fabs(wantSide.x - wantStart.x), 1e-4f);
}

// Finds where the fill ends by sending the end of its quad through the queued transform and back
// to pixels. The bar starts at x = 100 and its fill 3 pixels further in, hence the 103 below.
TEST_F(PrimitivesTest, ProgressBarsClampAboveAHundredButNotBelowZero) {
    ASSERT_TRUE(startBatcher(640, 480));
    PrimitivesXBox* p = batcher();
    auto barEnd = [&](int percent) {
        // Without this the counts below would include the bars of earlier calls.
        p->clearPrimitives();
        p->drawProgressBar(100, 100, 200, 30, percent, 50, "bar", kRed, kRed);
        const auto& b = p->recordingBatch();
        EXPECT_EQ(b.linesAA_.size(), 1u);
        // Eight frame edges (shadow and black each) and the marker.
        EXPECT_EQ(b.lines2D_.size(), 9u);
        // The identity stands in when no line was queued, so a failed count is reported without
        // reading an empty queue.
        const matrix_t& m = b.linesAA_.empty() ? matrix_t::IDENTITY : b.linesAA_[0].transform;
        const Point3D end = applyRow(m, 1, 0.5f, 0);
        // Back to pixels through the projection's x scale and offset.
        const matrix_t& pr = p->getBackEnd2DProjection();
        // Undoes clip = pixel * m[0] + m[12].
        return (end.x - pr.m[12]) / pr.m[0];
    };
    // Lengths come from the fast square root.
    const float full = 103.0f + PrimitivesXBox::fastLength(200.0f * 200.0f);
    EXPECT_NEAR(barEnd(100), full, 0.01f);
    // 150 % must end exactly where 100 % does, about 200 pixels from the start of the fill.
    EXPECT_NEAR(barEnd(150), full, 0.01f);
    // 42 % of 200 is 84 pixels, so the fill ends near 187.
    EXPECT_NEAR(barEnd(42), 103.0f + PrimitivesXBox::fastLength(84.0f * 84.0f), 0.01f);
    // Below zero the bar runs to the left of its start.
    EXPECT_NEAR(barEnd(-10), 103.0f - PrimitivesXBox::fastLength(20.0f * 20.0f), 0.01f);
}

// Checks that the renderer's three line calls each put one line into the matching queue of the
// recording batch, without a flush.
TEST_F(PrimitivesTest, TheRenderersDrawingCallsReachTheBatcher) {
    ASSERT_TRUE(startBatcher(320, 240));
    renderer_->drawLine(Point3D(0, 0, 0), Point3D(1, 0, 0), kRed);
    renderer_->drawLine2D(Point2D(0, 0), Point2D(5, 5), kRed);
    renderer_->drawLinePermanent(Point3D(0, 0, 0), Point3D(0, 1, 0), kRed);
    const auto& b = batcher()->recordingBatch();
    EXPECT_EQ(b.lines_.size(), 1u);
    EXPECT_EQ(b.lines2D_.size(), 1u);
    EXPECT_EQ(b.permanentLines_.size(), 1u);
}
