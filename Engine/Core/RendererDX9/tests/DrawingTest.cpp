// A few coloured triangles drawn through the renderer interface onto the
// software device, checked against what the device recorded and, drawn into
// a render target, against the image saved from it.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "RendererFixture.h"

#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/Texture2.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempFolder.h"
#include "d3dximage/PngPicture.h"

namespace d3d = platform::d3d9;

namespace {
// This layout is copied byte for byte into vertex buffers, so it must have no padding: three
// floats put the colour at offset 12 and make the stride 16, the values checked in the draw
// records.
struct ColouredVertex {
    float x, y, z;
    uint32_t color;
};
static_assert(sizeof(ColouredVertex) == 16);

const VertexDescription* colouredLayout() {
    // Both objects are static because the description is shared by every buffer and is handed the
    // element's address. The elements are added only on the first call, and their order decides
    // the offsets: position first, then colour.
    static VertexDescription d;
    static const VertexElement packedColor("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR, 0);
    if (d.getElements().empty()) {
        d.addElement(positionVertexElement());
        d.addElement(&packedColor);
    }
    return &d;
}
}  // namespace

using DrawingTest = DeviceFixture;
INSTANTIATE_ON_BOTH_DEVICES(DrawingTest);

TEST_P(DrawingTest, ColouredTrianglesReachTheDevice) {
    const TempFolder frames("renderer_frames");
    // Held in an optional so that frame saving can be switched off early, right after the one
    // frame of interest, instead of at the end of the test.
    std::optional<ScopedEnvironmentVariable> saveFrames;
    saveFrames.emplace("PLATFORM_D3D9_FRAMES_DIR", frames.path());

    ASSERT_TRUE(start(160, 120));
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    ASSERT_EQ(r, renderer_);

    const ColouredVertex triangles[6] = {
        {-1, -1, 0.5f, 0xFFFF0000u},       {0, 1, 0.5f, 0xFFFF0000u},    {1, -1, 0.5f, 0xFFFF0000u},
        {-0.5f, -0.5f, 0.2f, 0x8000FF00u}, {0, 0.5f, 0.2f, 0x8000FF00u}, {0.5f, -0.5f, 0.2f, 0x8000FF00u},
    };
    ref_ptr<VertexBuffer> vb(r->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "triangles", false, 0));
    vb->setVertexDescription(colouredLayout());
    vb->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    ASSERT_TRUE(vb->Allocate(6));
    std::memcpy(vb->LockVertices("fill"), triangles, sizeof triangles);
    vb->UnlockVertices();
    vb->Upload(false);

    // A blue triangle through a chunk with indices of its own.
    const ColouredVertex blue[3] = {
        {0, 0, 0.1f, 0xFF0000FFu}, {0.2f, 0.4f, 0.1f, 0xFF0000FFu}, {0.4f, 0, 0.1f, 0xFF0000FFu}};
    ref_ptr<VertexBuffer> vb2(r->createVertexBuffer(VertexBuffer::USAGE_STATIC, "blue", false, 0));
    vb2->setVertexDescription(colouredLayout());
    vb2->Allocate(3);
    // The static buffer is filled through its memory copy without a lock. That copy exists only
    // until the upload, as the null check near the end of the test shows.
    std::memcpy(vb2->getCpuVertices(), blue, sizeof blue);
    ref_ptr<IndexBuffer> ib(r->createIndexBuffer(IndexBuffer::USAGE_STATIC, IndexBuffer::INDEX_16, 0, "blue"));
    ib->Allocate(3);
    // The reversed order makes the use of the indices visible: the first vertex drawn must be
    // number 2, whose x is 0.4.
    const uint16_t order[3] = {2, 1, 0};
    std::memcpy(ib->LockIndices(), order, sizeof order);
    ib->UnlockIndices();
    ref_ptr<GeoChunk> chunk(new GeoChunk());
    chunk->setVertices(vb2.get(), 0);
    chunk->setIndices(ib.get());

    d3d::keepDrawRecords(device(), true);

    // Takes and drops anything recorded so far, so that the three records expected later belong to
    // this frame alone.
    d3d::takeDrawRecords(device());
    r->beginScene();
    r->clearColor(0.2f, 0.4f, 0.6f, 1.f);
    r->resetView();
    r->setPerspective(60.f, 160.f / 120.f, 0.1f, 100.f);
    // Mode 0 turns culling off, so triangles of either winding are drawn, including the blue one
    // with its reversed indices.
    r->setCullMode(0);
    r->setDepthTest(true);
    vb->drawRange(0, 3);
    r->setAlphaBlending(true);
    // The second argument is an end and not a count: 3 to 6 is one triangle that starts at vertex
    // 3.
    vb->drawRange(3, 6);
    // Blending is still on from the draw before. The blue vertices have full alpha, so it does not
    // change their colour.
    chunk->draw();
    r->endScene(true);
    r->processDeferredDeletes();
    saveFrames.reset();

    EXPECT_TRUE(checkReports().empty());
    const auto records = d3d::takeDrawRecords(device());
    ASSERT_EQ(records.size(), 3u);
    const uint32_t colours[3] = {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu};
    for (size_t i = 0; i < records.size(); ++i) {
        const d3d::DrawRecord& rec = records[i];
        EXPECT_EQ(rec.primitiveType, D3DPT_TRIANGLELIST);
        EXPECT_EQ(rec.primitiveCount, 1u);
        ASSERT_EQ(rec.declaration.size(), 2u);
        EXPECT_EQ(rec.declaration[0].Usage, D3DDECLUSAGE_POSITION);
        EXPECT_EQ(rec.declaration[1].Type, D3DDECLTYPE_D3DCOLOR);
        EXPECT_EQ(rec.declaration[1].Offset, 12);
        ASSERT_EQ(rec.strides.size(), 1u);
        EXPECT_EQ(rec.strides[0], 16u);
        // A record holds just the vertices its draw used, in the order drawn, so three are
        // expected even though the first buffer contains six.
        ASSERT_EQ(rec.vertices[0].size(), 3 * sizeof(ColouredVertex));
        ColouredVertex v[3];
        std::memcpy(v, rec.vertices[0].data(), sizeof v);
        for (const ColouredVertex& vertex : v) EXPECT_EQ(vertex.color, colours[i]) << i;
        EXPECT_EQ(rec.renderStates[D3DRS_CULLMODE], D3DCULL_NONE);
        EXPECT_EQ(rec.renderStates[D3DRS_ZENABLE], TRUE);
        EXPECT_EQ(rec.viewport.Width, 160u);
    }
    EXPECT_FLOAT_EQ(reinterpret_cast<const ColouredVertex*>(records[0].vertices[0].data())[1].y, 1.f);
    EXPECT_EQ(records[0].renderStates[D3DRS_ALPHABLENDENABLE], FALSE);
    EXPECT_EQ(records[1].renderStates[D3DRS_ALPHABLENDENABLE], TRUE);
    EXPECT_EQ(records[1].renderStates[D3DRS_SRCBLEND], D3DBLEND_SRCALPHA);
    EXPECT_EQ(records[1].renderStates[D3DRS_DESTBLEND], D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(records[1].startVertex, 3u);
    EXPECT_TRUE(records[2].indexed);
    EXPECT_EQ(records[2].vertexNumbers, (std::vector<UINT>{2, 1, 0}));
    EXPECT_FLOAT_EQ(reinterpret_cast<const ColouredVertex*>(records[2].vertices[0].data())[0].x, 0.4f);
    // The static buffers dropped their copies once uploaded.
    EXPECT_EQ(vb2->getCpuVertices(), nullptr);

    // The frame image holds the clear colour where no triangle lies.
    const UINT presented = d3d::presentCount(device());
    char name[32];
    // The file is named after the number of frames presented so far. Frames shown during start
    // count too, so the number is asked for and not assumed to be 1.
    std::snprintf(name, sizeof name, "frame_%06u.png", presented);
    const d3dximage::PngPicture png = d3dximage::readPng(frames / name, 4);
    ASSERT_FALSE(png.empty());
    const int w = png.width, h = png.height;
    const unsigned char* pixels = png.data();
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    // The corner pixel shows the clear colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 *
    // 255 = 153.
    EXPECT_EQ(pixels[0], 51);
    EXPECT_EQ(pixels[1], 102);
    EXPECT_EQ(pixels[2], 153);

    // The references are dropped before the last processDeferredDeletes, so that the buffers can
    // be freed while the renderer still exists.
    chunk = nullptr;
    vb = nullptr;
    vb2 = nullptr;
    ib = nullptr;
    r->processDeferredDeletes();
}

TEST_P(DrawingTest, TrianglesDrawnIntoARenderTargetAreSavedAsAnImage) {
    ASSERT_TRUE(start(160, 120));
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    ref_ptr<AbstractRenderTarget> target = r->createRenderTarget();
    RenderTargetDesc desc("drawing");
    desc.width = 96;
    desc.height = 64;
    desc.has_depth = true;
    ASSERT_TRUE(target->create(desc));

    // One red triangle over the left half, a green one nearer over the middle.
    const ColouredVertex triangles[6] = {
        {-1, -1, 0.5f, 0xFFFF0000u},       {-1, 1, 0.5f, 0xFFFF0000u},   {0, -1, 0.5f, 0xFFFF0000u},
        {-0.5f, -0.5f, 0.2f, 0xFF00FF00u}, {0, 0.5f, 0.2f, 0xFF00FF00u}, {0.5f, -0.5f, 0.2f, 0xFF00FF00u},
    };
    ref_ptr<VertexBuffer> vb(r->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "into target", false, 0));
    vb->setVertexDescription(colouredLayout());
    vb->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    ASSERT_TRUE(vb->Allocate(6));
    std::memcpy(vb->LockVertices("fill"), triangles, sizeof triangles);
    vb->UnlockVertices();

    d3d::keepDrawRecords(device(), true);

    d3d::takeDrawRecords(device());
    r->beginScene();
    // The target must be bound before the clear and the draw, or both would go to the back buffer.
    // It is unbound again before its texture is saved.
    target->bind(true);
    target->clear(0.2f, 0.4f, 0.6f, 1.f);
    r->setCullMode(0);
    vb->drawRange(0, 6);
    target->unbind(false);
    r->endScene(true);
    r->processDeferredDeletes();
    EXPECT_TRUE(checkReports().empty());

    const auto records = d3d::takeDrawRecords(device());
    // Both triangles go out in a single draw call, so there is one record with two primitives.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].primitiveCount, 2u);
    EXPECT_EQ(records[0].viewport.Width, 96u) << "drawn into the target, not the back buffer";
    EXPECT_EQ(records[0].viewport.Height, 64u);

    const TempFolder folder("renderer_target");
    const std::string path = folder / "target.png";
    ASSERT_TRUE(target->getTexture(0)->saveTexture(path, Texture::FILE_PNG));
    const d3dximage::PngPicture png = d3dximage::readPng(path, 4);
    ASSERT_FALSE(png.empty());
    const int w = png.width, h = png.height;
    const unsigned char* pixels = png.data();
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 64);
    auto pixel = [&](int x, int y) {
        // The picture was read with 4 channels, so a pixel starts at (y * w + x) * 4. Rows run
        // from the top, while clip-space y points up.
        const unsigned char* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The clear colour where nothing was drawn, each triangle's colour inside
    // it, and the nearer green one where both lie.
    EXPECT_EQ(pixel(90, 2), (std::vector<int>{51, 102, 153, 255}));
    EXPECT_EQ(pixel(5, 50), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(48, 40), (std::vector<int>{0, 255, 0, 255}));
    // The centre of pixel (30, 45) is at about x = -0.36, y = -0.42 in clip space. At that height
    // red reaches right to -0.29 and green starts at -0.46, so both cover it and green must show.
    EXPECT_EQ(pixel(30, 45), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(60, 20), (std::vector<int>{51, 102, 153, 255}));
    vb = nullptr;
    r->processDeferredDeletes();
}
