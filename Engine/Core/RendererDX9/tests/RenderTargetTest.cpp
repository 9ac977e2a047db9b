// Render targets on the software device: creation, binding with the saved
// surfaces, clears, multiple targets, resolves, copies and device resets.
#include "RendererFixture.h"

#include <memory>

#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/Texture2XBox.h"

namespace d3d = platform::d3d9;

namespace {
// Slots, depth and buffer addresses handed out by the helpers below are borrowed. They serve for
// comparing what the device has bound with what a target owns, and must not be released by the
// tests.
class RenderTargetTest : public RendererFixture {
protected:
    // A failed create is recorded but the target is still returned, so a test that needs a refused
    // create calls createRenderTarget() itself and not this helper.
    ref_ptr<AbstractRenderTarget> make(RenderTargetDesc desc) {
        ref_ptr<AbstractRenderTarget> t = renderer_->createRenderTarget();
        EXPECT_TRUE(t->create(desc));
        return t;
    }
    // The 32 by 16 size fixes the coordinates used further down: column 31, row 15 is the last
    // pixel, and half the width is 16 columns. It also differs from the 320 by 240 back buffer, so
    // a viewport left over from the wrong surface shows up.
    RenderTargetDesc desc(const char* name, int textures = 1, bool depth = false) {
        RenderTargetDesc d(name);
        d.num_textures = textures;
        d.width = 32;
        d.height = 16;
        d.has_depth = depth;
        return d;
    }
    // GetRenderTarget adds a reference to the surface it returns. It is dropped at once so that
    // the live object count taken in TearDown still matches, and an empty slot leaves the pointer
    // null.
    IDirect3DSurface9* slot(DWORD index) {
        IDirect3DSurface9* s = nullptr;
        device()->GetRenderTarget(index, &s);
        if (s) s->Release();
        return s;
    }
    IDirect3DSurface9* depthSurface() {
        IDirect3DSurface9* s = nullptr;
        device()->GetDepthStencilSurface(&s);
        if (s) s->Release();
        return s;
    }
    // The downcast relies on the targets in these tests being made by RendererXBox.
    static IDirect3DSurface9* buffer(const ref_ptr<AbstractRenderTarget>& t, int i) {
        return static_cast<RenderTargetXBox*>(t.get())->getColorBuffer(i);
    }
};
}  // namespace

TEST(RenderTargetDescTest, DefaultsAndValidity) {
    RenderTargetDesc d;
    EXPECT_STREQ(d.name, "default");
    EXPECT_EQ(d.num_textures, 1);
    EXPECT_EQ(d.color_format, Texture::FORMAT_RGBA8);
    EXPECT_EQ(d.depth_format, Texture::FORMAT_DEPTH32);
    EXPECT_EQ(d.target, Texture::TARGET_RENDER_COLOR);
    EXPECT_TRUE(d.isValid());
    // Each case below copies the valid default and spoils it in one respect, so a false isValid()
    // can be traced to that change.
    RenderTargetDesc noSize = d;
    noSize.width = 0;
    EXPECT_FALSE(noSize.isValid());
    RenderTargetDesc badDepth = d;
    badDepth.depth_format = Texture::FORMAT_RGBA8;
    EXPECT_FALSE(badDepth.isValid());
    // Having a depth buffer is not enough here: a resolve with zero colour textures is still
    // refused.
    RenderTargetDesc resolveNothing = d;
    resolveNothing.num_textures = 0;
    resolveNothing.resolve = true;
    resolveNothing.has_depth = true;
    EXPECT_FALSE(resolveNothing.isValid());
    RenderTargetDesc otherTarget = d;
    otherTarget.target = Texture::TARGET_2D;
    EXPECT_FALSE(otherTarget.isValid());
}

TEST_F(RenderTargetTest, CreationTexturesAndTheRenderersList) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(renderer_->getSceneRenderTarget());
    EXPECT_EQ(renderer_->getSceneRenderTarget()->getDesc().num_textures, 4);
    EXPECT_TRUE(renderer_->getSceneRenderTarget()->getDepthTexture());
    // The list already holds the scene target made by start(), so the later counts are compared
    // relative to this number.
    const size_t listed = renderer_->getRenderTargets().size();
    {
        // The inner block ends the last reference to the target, and the list has to be back at
        // its former length right after it.
        ref_ptr<AbstractRenderTarget> empty = renderer_->createRenderTarget();
        EXPECT_FALSE(empty->getTexture(0));
        EXPECT_FALSE(empty->getCurrentTexture());
        // A request for zero textures is raised to one by create(): getDesc() then reports 1,
        // index 0 has a texture, and index 1 is out of range and gives null, as does -1.
        RenderTargetDesc d = desc("zero", 0);
        ASSERT_TRUE(empty->create(d));
        EXPECT_EQ(empty->getDesc().num_textures, 1);
        ASSERT_TRUE(empty->getTexture(0));
        EXPECT_EQ(empty->getTexture(0)->getFileName(), "RenderTargetXBox zero");
        EXPECT_EQ(empty->getTexture(0)->getTarget(), Texture::TARGET_RENDER_COLOR);
        EXPECT_FALSE(empty->getTexture(-1));
        EXPECT_FALSE(empty->getTexture(1));
        EXPECT_FALSE(empty->getDepthTexture());
        EXPECT_EQ(renderer_->getRenderTargets().size(), listed + 1);
    }
    EXPECT_EQ(renderer_->getRenderTargets().size(), listed);
    // A colour format the device cannot render to: not created.
    ref_ptr<AbstractRenderTarget> bad = renderer_->createRenderTarget();
    RenderTargetDesc d = desc("dxt");
    d.color_format = Texture::FORMAT_DXT1;
    EXPECT_FALSE(bad->create(d));
    EXPECT_FALSE(bad->isCreated());
    EXPECT_FALSE(bad->getTexture(0));
}

TEST_F(RenderTargetTest, BindSavesAndUnbindRestores) {
    ASSERT_TRUE(start());
    // The surfaces bound before anything else are noted first, because every unbind below is
    // judged by whether it brings exactly these back.
    IDirect3DSurface9* back = slot(0);
    IDirect3DSurface9* autoDepth = depthSurface();
    ref_ptr<AbstractRenderTarget> a = make(desc("a", 1, true));
    ref_ptr<AbstractRenderTarget> b = make(desc("b", 1, true));
    a->bind(true);
    EXPECT_TRUE(a->isBound());
    EXPECT_TRUE(a->isDepthBound());
    EXPECT_EQ(slot(0), buffer(a, 0));
    EXPECT_EQ(depthSurface(), static_cast<RenderTargetXBox*>(a.get())->getDepthBuffer());
    // Binding also moves the viewport to the target's own size, 32 wide, not the 320 of the back
    // buffer.
    EXPECT_EQ(static_cast<RenderTargetXBox*>(a.get())->getDeviceViewport().Width, 32u);
    // A second bind of the same target changes nothing.
    a->bind(true);
    // Another target on the taken slot is refused; the saved back buffer stays.
    b->bind(true);
    // Were the refused bind to overwrite the saved surface with a's buffer, the unbind of a below
    // would restore the wrong one and the back buffer would be lost.
    EXPECT_FALSE(b->isBound());
    EXPECT_EQ(slot(0), buffer(a, 0));
    a->unbind(false);
    EXPECT_FALSE(a->isBound());
    EXPECT_EQ(slot(0), back);
    EXPECT_EQ(depthSurface(), autoDepth);
    // Binding without depth takes the depth surface off the device instead of leaving the
    // automatic one in place, even though b owns a depth buffer. The unbind then has to restore
    // both.
    b->bind(false);
    EXPECT_TRUE(b->isBound());
    EXPECT_FALSE(b->isDepthBound());
    EXPECT_EQ(depthSurface(), nullptr);
    b->unbind(false);
    EXPECT_EQ(slot(0), back);
    EXPECT_EQ(depthSurface(), autoDepth);
    // Unbinding what is not bound does nothing.
    b->unbind(true);
    EXPECT_EQ(slot(0), back);
    // The refused bind and the superfluous unbind have to be caught before they turn into failed
    // device calls, which would be listed here.
    EXPECT_TRUE(checkReports().empty());
}

TEST_F(RenderTargetTest, ClearsPackTheColourAndTouchOnlyWhatIsBound) {
    ASSERT_TRUE(start());
    ref_ptr<AbstractRenderTarget> t = make(desc("clear", 1, true));
    t->clear(1.f, 0.f, 0.f, 1.f);
    EXPECT_EQ(d3d::surfacePixel(buffer(t, 0), 1, 1), 0u) << "not bound: nothing cleared";
    t->bind(true);
    t->clear(1.f, 0.f, 0.f, 1.f);
    // surfacePixel gives alpha, red, green, blue from the high byte down, so opaque red reads as
    // FF FF 00 00.
    EXPECT_EQ(d3d::surfacePixel(buffer(t, 0), 1, 1), 0xFFFF0000u);
    t->clearColor(0.f, 0.5f, 0.f, 0.25f);
    // The channels are cut off, not rounded: 0.5 * 255 = 127.5 gives 127 and 0.25 * 255 = 63.75
    // gives 63. The pixel read is the last one of the surface, which shows that the clear reaches
    // the far corner.
    EXPECT_EQ(d3d::surfacePixel(buffer(t, 0), 31, 15), D3DCOLOR_ARGB(63, 0, 127, 0));
    t->clearDepth();
    EXPECT_FLOAT_EQ(d3d::surfaceDepth(static_cast<RenderTargetXBox*>(t.get())->getDepthBuffer(), 3, 3), 1.f);
    // The viewport is given in fractions of the target: start 0.5 and width 0.5 of 32 cover
    // columns 16 to 31. Column 20 therefore turns blue while column 10 keeps the colour of the
    // clear before.
    t->setViewport(ViewportDesc{0.5f, 0.f, 0.5f, 1.f, 0.f, 1.f});
    t->clearColor(0.f, 0.f, 1.f, 1.f);
    EXPECT_EQ(d3d::surfacePixel(buffer(t, 0), 20, 3), 0xFF0000FFu);
    EXPECT_EQ(d3d::surfacePixel(buffer(t, 0), 10, 3), D3DCOLOR_ARGB(63, 0, 127, 0));
    t->unbind(false);
    EXPECT_TRUE(checkReports().empty());
}

TEST_F(RenderTargetTest, MultipleTargetsBindAndEndTogether) {
    ASSERT_TRUE(start());
    IDirect3DSurface9* back = slot(0);
    ref_ptr<AbstractRenderTarget> t = make(desc("mrt", 3, true));
    // The mode is switched on before the bind, so that the bind attaches one texture per slot.
    // With three textures, slots 0 to 2 are taken and slot 3 stays empty.
    EXPECT_TRUE(t->beginMRT());
    EXPECT_TRUE(t->isMRT());
    t->bind(true);
    for (DWORD i = 0; i < 3; ++i) EXPECT_EQ(slot(i), buffer(t, static_cast<int>(i))) << i;
    EXPECT_EQ(slot(3), nullptr);
    t->clearColor(0.f, 1.f, 0.f, 1.f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d3d::surfacePixel(buffer(t, i), 0, 0), 0xFF00FF00u) << i;
    // Ending the mode while still bound empties the extra slots but leaves texture 0 in slot 0.
    // Putting the back buffer there again is left to unbind().
    EXPECT_TRUE(t->endMRT());
    EXPECT_FALSE(t->isMRT());
    EXPECT_EQ(slot(1), nullptr);
    EXPECT_EQ(slot(2), nullptr);
    EXPECT_EQ(slot(0), buffer(t, 0));
    t->unbind(false);
    EXPECT_EQ(slot(0), back);
    // Four textures with the MRT mode kept on: unbind puts every slot back.
    ref_ptr<AbstractRenderTarget> four = make(desc("four", 4));
    // There is no endMRT() in this part, so unbind() itself has to empty slots 1 to 3 besides
    // restoring slot 0.
    four->beginMRT();
    four->bind(false);
    EXPECT_EQ(slot(3), buffer(four, 3));
    four->unbind(false);
    for (DWORD i = 1; i < 4; ++i) EXPECT_EQ(slot(i), nullptr);
    EXPECT_EQ(slot(0), back);
}

// The G-buffer's clear: of the bound textures only the one asked for is cleared, with the depth buffer, inside the
// viewport, and the binding is the one it was.
TEST_F(RenderTargetTest, OneColourTextureOfABoundSetClearsWithTheDepthAlone) {
    ASSERT_TRUE(start());
    ref_ptr<AbstractRenderTarget> t = make(desc("planes", 4, true));
    t->beginMRT();
    t->bind(true);
    // All four textures start out green, so any of them that the later red clear touches by
    // mistake is visible.
    t->clearColor(0.f, 1.f, 0.f, 1.f);
    auto* xbox = static_cast<RenderTargetXBox*>(t.get());
    IDirect3DDevice9* device = renderer_->getDevice();
    // The depth is set to 0.25 over the whole surface straight through the device, before the
    // viewport is narrowed. The later clear to 1 can then be told apart from depth that was left
    // alone.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
    // The left half of the target, columns 0 to 15: the checks at column 2 fall inside it and
    // those at column 30 outside.
    t->setViewport(ViewportDesc{0.f, 0.f, 0.5f, 1.f, 0.f, 1.f});
    t->clearOneColorAndDepth(3, 1.f, 0.f, 0.f, 1.f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d3d::surfacePixel(buffer(t, i), 2, 2), 0xFF00FF00u) << "kept: " << i;
    EXPECT_EQ(d3d::surfacePixel(buffer(t, 3), 2, 2), 0xFFFF0000u);
    EXPECT_EQ(d3d::surfacePixel(buffer(t, 3), 30, 2), 0xFF00FF00u) << "outside the viewport";
    EXPECT_FLOAT_EQ(d3d::surfaceDepth(xbox->getDepthBuffer(), 2, 2), 1.f);
    EXPECT_FLOAT_EQ(d3d::surfaceDepth(xbox->getDepthBuffer(), 30, 2), 0.25f);
    for (DWORD i = 0; i < 4; ++i) EXPECT_EQ(slot(i), buffer(t, static_cast<int>(i))) << "rebound: " << i;
    // Direct3D 9 sets the viewport to the full surface whenever render target 0 changes. Clearing
    // one texture by rebinding slots would lose the half-width viewport unless it is set again, so
    // the device's value is compared with the target's own record.
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, xbox->getDeviceViewport().Width);
    t->endMRT();
    t->unbind(false);
    // Bound alone, a target clears as a whole clear would.
    ref_ptr<AbstractRenderTarget> single = make(desc("single", 2, true));
    // The target has two textures but beginMRT() was not called, so one slot is in use. The index
    // 1 passed below then does not select the second texture, and the blue lands in texture 0, the
    // bound one.
    single->bind(true);
    single->clearOneColorAndDepth(1, 0.f, 0.f, 1.f, 1.f);
    EXPECT_EQ(d3d::surfacePixel(buffer(single, 0), 2, 2), 0xFF0000FFu);
    single->unbind(false);
    EXPECT_TRUE(checkReports().empty());
}

TEST_F(RenderTargetTest, MultisampledTargetsResolveIntoTheirTextures) {
    ASSERT_TRUE(start());
    RenderTargetDesc d = desc("ms", 1, true);
    // With samples and a resolve, the colour buffer is a surface separate from the texture. What
    // is drawn reaches the texture through the resolve.
    d.multisample = 4;
    d.resolve = true;
    d.color_format = Texture::FORMAT_RG16F;
    ref_ptr<AbstractRenderTarget> t = renderer_->createRenderTarget();
    ASSERT_TRUE(t->create(d));
    D3DSURFACE_DESC sd{};
    buffer(t, 0)->GetDesc(&sd);
    EXPECT_EQ(sd.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(sd.Format, D3DFMT_G16R16F) << "samples are kept in the texture's format";
    // No depth texture exists after creation. It appears once resolveDepth() has run, as the last
    // check of this part shows.
    EXPECT_FALSE(t->getDepthTexture());
    t->bind(true);
    t->clearColor(1.f, 0.f, 0.f, 1.f);
    // Passing true makes the unbind resolve the samples into the texture, while the other tests
    // pass false to end a binding without it.
    t->unbind(true);
    auto* texture = static_cast<Texture2XBox*>(t->getTexture(0).get());
    IDirect3DSurface9* level = texture->getSurfaceLevel(0);
    // The format is not an 8-bit colour, so the two surfaces are compared with each other and not
    // with a packed constant. The check against 0 that follows rules out that they match because
    // both are empty.
    EXPECT_EQ(d3d::surfacePixel(level, 0, 0), d3d::surfacePixel(buffer(t, 0), 0, 0));
    EXPECT_NE(d3d::surfacePixel(level, 0, 0), 0u);
    // getSurfaceLevel() hands over a reference that the caller has to give back, or the object
    // count in TearDown would be off by one.
    level->Release();
    EXPECT_TRUE(static_cast<RenderTargetXBox*>(t.get())->isResolved(0));
    EXPECT_TRUE(t->resolveDepth(0, 0, 0, 1, 1));
    EXPECT_TRUE(t->getDepthTexture());

    // A count of 1 is no multisampling: the buffers are the textures' levels.
    RenderTargetDesc one = desc("one");
    one.multisample = 1;
    one.resolve = true;
    ref_ptr<AbstractRenderTarget> single = make(one);
    buffer(single, 0)->GetDesc(&sd);
    EXPECT_EQ(sd.MultiSampleType, D3DMULTISAMPLE_NONE);
    // This target has neither samples nor a depth buffer, so the depth resolve is refused.
    EXPECT_FALSE(single->resolveDepth(0, 0, 0, 1, 1));
}

TEST_F(RenderTargetTest, CopiesBetweenTargetsAndTextures) {
    ASSERT_TRUE(start());
    ref_ptr<AbstractRenderTarget> t = make(desc("copy", 2));
    // Bound outside the MRT mode, texture 0 alone takes the blue clear. Texture 1 keeps its old
    // contents, so blue found there at the end must have come through the copies.
    t->bind(false);
    t->clearColor(0.f, 0.f, 1.f, 1.f);
    t->unbind(false);
    ref_ptr<Texture2> same(new Texture2XBox(32, 16, Texture::FORMAT_RGBA8, 1, "same", Texture::TARGET_RENDER_COLOR));
    ref_ptr<Texture2> other(new Texture2XBox(16, 16, Texture::FORMAT_RGBA8, 1, "other", Texture::TARGET_RENDER_COLOR));
    EXPECT_FALSE(t->copyToTexture(other.get(), 0));
    EXPECT_FALSE(t->copyToTexture(nullptr, 0));
    IDirect3DSurface9* o = static_cast<Texture2XBox*>(other.get())->getSurfaceLevel(0);
    // A refused copy must not have written part of the pixels: the 16 by 16 texture, which does
    // not match the 32 by 16 target, is still blank.
    EXPECT_EQ(d3d::surfacePixel(o, 0, 0), 0u);
    o->Release();
    ASSERT_TRUE(t->copyToTexture(same.get(), 0));
    IDirect3DSurface9* s = static_cast<Texture2XBox*>(same.get())->getSurfaceLevel(0);
    EXPECT_EQ(d3d::surfacePixel(s, 5, 5), 0xFF0000FFu);
    s->Release();
    // The same size rule holds in the other direction. Index 2 is refused next because the target
    // has textures 0 and 1.
    EXPECT_FALSE(t->copyFromTexture(other.get(), 1));
    EXPECT_FALSE(t->copyFromTexture(same.get(), 2));
    ASSERT_TRUE(t->copyFromTexture(same.get(), 1));
    EXPECT_EQ(d3d::surfacePixel(buffer(t, 1), 5, 5), 0xFF0000FFu);
}

TEST_F(RenderTargetTest, DeviceResetReleasesAndRebuildsEveryTarget) {
    ASSERT_TRUE(start());
    IDirect3DSurface9* back = slot(0);
    ref_ptr<AbstractRenderTarget> t = make(desc("reset", 2, true));
    // The target is left bound when the device is lost, so the reset also has to deal with a slot
    // still in use.
    t->bind(true);
    // Holding the old texture keeps its address taken. Without that, the new texture might be
    // placed at the same address and the comparison after the reset would fail by chance.
    ref_ptr<Texture2> before = t->getTexture(0);
    d3d::loseDevice(device());
    EXPECT_TRUE(renderer_->isDeviceLost());
    // A lost device cannot be reset straight away. The renderer has to wait until canResetDevice()
    // turns true, which happens here after restoreDevice(), and the lost state ends with the reset
    // itself.
    EXPECT_FALSE(renderer_->canResetDevice());
    d3d::restoreDevice(device());
    ASSERT_TRUE(renderer_->canResetDevice());
    ASSERT_TRUE(renderer_->resetDevice());
    EXPECT_FALSE(renderer_->isDeviceLost());
    // Released (and so unbound) before the reset, made again after it.
    EXPECT_FALSE(t->isBound());
    ASSERT_TRUE(t->isCreated());
    ASSERT_TRUE(t->getTexture(1));
    EXPECT_NE(t->getTexture(0).get(), before.get());
    EXPECT_TRUE(t->getDepthTexture());
    // The renderer's own scene target goes through the same rebuild, up to its fourth texture.
    EXPECT_TRUE(renderer_->getSceneRenderTarget()->getTexture(3));
    EXPECT_NE(slot(0), nullptr);
    EXPECT_NE(slot(0), back) << "the reset made a new back buffer";
    // Binding, clearing and reading back show that the rebuilt buffers are usable and not merely
    // present.
    t->bind(true);
    t->clear(0.f, 1.f, 1.f, 1.f);
    EXPECT_EQ(d3d::surfacePixel(buffer(t, 0), 0, 0), 0xFF00FFFFu);
    t->unbind(false);
    before = nullptr;
    EXPECT_TRUE(checkReports().empty());
}

TEST_F(RenderTargetTest, SharedTargetIsMadeOnce) {
    ASSERT_TRUE(start());
    RenderTargetDesc d = desc("wants shared");
    // Creating a target with this flag also makes the one shared target, which has its own name
    // and a width of 320, not the 32 asked for here.
    d.shared = true;
    ref_ptr<AbstractRenderTarget> t = make(d);
    ref_ptr<AbstractRenderTarget> shared = RenderTargetXBox::getSharedRenderTarget();
    ASSERT_TRUE(shared);
    EXPECT_STREQ(shared->getDesc().name, "shared_render_target_");
    EXPECT_EQ(shared->getDesc().width, 320u);
    ref_ptr<AbstractRenderTarget> again = make(d);
    // The second create finds the shared target already there. A replacement would have another
    // address, since the first is still held.
    EXPECT_EQ(RenderTargetXBox::getSharedRenderTarget().get(), shared.get());
}

TEST_F(RenderTargetTest, ARefusedDepthBufferLeavesTheSlotAsItWas) {
    ASSERT_TRUE(start());
    IDirect3DSurface9* back = slot(0);
    IDirect3DSurface9* autoDepth = depthSurface();
    ref_ptr<AbstractRenderTarget> t = make(desc("refused", 1, true));
    // The failure is armed after make(), so it cannot hit the creation. It applies to one call,
    // which is why the second bind below succeeds without clearing it.
    d3d::failCalls("SetDepthStencilSurface", D3DERR_INVALIDCALL, 1);
    t->bind(true);
    EXPECT_FALSE(t->isBound());
    EXPECT_FALSE(t->isDepthBound());
    // Colour and depth are bound as one: when the depth surface is refused, slot 0 must hold the
    // back buffer again and the table behind getBoundTarget() must have no entry for it.
    EXPECT_EQ(slot(0), back);
    EXPECT_EQ(depthSurface(), autoDepth);
    EXPECT_EQ(RenderTargetXBox::getBoundTarget(0), nullptr);
    // The slot is free for the next binding, which saves the back buffer again.
    t->bind(true);
    EXPECT_TRUE(t->isBound());
    t->unbind(false);
    EXPECT_EQ(slot(0), back);
}

namespace {
// A second renderer made after the fixture's, which takes the current place.
class TwoRenderersTest : public RenderTargetTest {
protected:
    // The second renderer has to go first, because the base TearDown compares the count of live
    // objects with the one taken before the test and expects no window to be left.
    void TearDown() override {
        other_.reset();
        RenderTargetTest::TearDown();
    }
    std::unique_ptr<RendererXBox> other_;
};
}  // namespace

TEST_F(TwoRenderersTest, ARendererThatIsNotCurrentIsDestroyedWithoutLeavingFreedTargets) {
    ASSERT_TRUE(start());
    const size_t listed = renderer_->getRenderTargets().size();
    // The two targets take different ways out: one is dropped while its renderer lives but is not
    // current, the other outlives its renderer.
    ref_ptr<AbstractRenderTarget> released = make(desc("released"));
    ref_ptr<AbstractRenderTarget> kept = make(desc("kept"));
    ASSERT_EQ(renderer_->getRenderTargets().size(), listed + 2);

    // Constructing a renderer is enough to make it the current one; it is not initialized here.
    other_ = std::make_unique<RendererXBox>();
    ASSERT_EQ(AbstractRenderer::getCurrentRenderer(), other_.get());

    // A target whose renderer is not current still leaves that renderer's list.
    released = nullptr;
    EXPECT_EQ(renderer_->getRenderTargets().size(), listed + 1);
    // The length alone would not show which entry was removed. The last one has to be the target
    // still held.
    EXPECT_EQ(renderer_->getRenderTargets().back(), kept.get());

    // The destructor releases the scene target and detaches the one still held.
    delete renderer_;
    // The base TearDown deletes this pointer again, which does nothing once it is null.
    renderer_ = nullptr;
    EXPECT_EQ(AbstractRenderer::getCurrentRenderer(), other_.get());
    // The target object survives through the test's reference but has lost its textures. Dropping
    // it afterwards must not reach back to the deleted renderer.
    EXPECT_FALSE(kept->getTexture(0));
    EXPECT_FALSE(kept->getDepthTexture());
    kept = nullptr;
    // Neither target may have strayed into the current renderer's list at any point.
    EXPECT_TRUE(other_->getRenderTargets().empty());
}

// Two colour textures trade places with their contents and the buffers drawn through them; a bound texture, an
// index out of range or a target not yet made refuses, with nothing changed.
TEST_F(RenderTargetTest, TwoColourTexturesTradePlacesWithTheirContents) {
    ASSERT_TRUE(start());
    // Four different colours let each texture be recognised by its contents after the swap.
    const DWORD colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // Both orders of a pair are tried. Swapping 2 with itself succeeds and changes nothing, while
    // -1 and 4 lie outside the indices 0 to 3.
    const struct {
        int a, b;
        bool swapped;
    } cases[] = {{0, 3, true}, {3, 0, true}, {1, 2, true}, {2, 2, true}, {-1, 0, false}, {0, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        // A new target for each case keeps one swap from building on the one before.
        ref_ptr<AbstractRenderTarget> t = make(desc("swapped", 4, true));
        for (int i = 0; i < 4; ++i) {
            // Outside the MRT mode the current index decides which texture a bind attaches, so the
            // loop paints one texture per round.
            t->setCurrentTextureIndex(i);
            t->bind(false);
            const DWORD k = colours[i];
            // Each byte of these colours is 0 or 255, which becomes exactly 0 or 1 and is packed
            // back without loss.
            t->clearColor(((k >> 16) & 0xFF) / 255.f, ((k >> 8) & 0xFF) / 255.f, (k & 0xFF) / 255.f, 1.f);
            t->unbind(false);
        }
        Texture2* textures[4];
        IDirect3DSurface9* buffers[4];
        for (int i = 0; i < 4; ++i) {
            textures[i] = t->getTexture(i).get();
            buffers[i] = buffer(t, i);
        }
        EXPECT_EQ(t->swapTextures(c.a, c.b), c.swapped);
        for (int i = 0; i < 4; ++i) {
            // The index from which the texture now at i must have come. For the pair 0 and 3 that
            // is 3 for i = 0, 0 for i = 3, and i itself for 1 and 2; after a refused swap it is i
            // throughout.
            const int from = !c.swapped ? i : (i == c.a ? c.b : (i == c.b ? c.a : i));
            EXPECT_EQ(t->getTexture(i).get(), textures[from]) << i;
            EXPECT_EQ(buffer(t, i), buffers[from]) << i;
            EXPECT_EQ(d3d::surfacePixel(buffer(t, i), 1, 1), colours[from]) << i;
        }
        // Drawn through its new slot, the moved texture is the one drawn into.
        t->setCurrentTextureIndex(0);
        t->bind(false);
        EXPECT_EQ(slot(0), buffer(t, 0));
        // Both indices are valid, so the binding is the reason for the refusal. The next check
        // makes sure that slot 0 still has the buffer it had before this call.
        EXPECT_FALSE(t->swapTextures(0, 1)) << "bound";
        EXPECT_EQ(buffer(t, 0), buffers[!c.swapped ? 0 : (c.a == 0 ? c.b : (c.b == 0 ? c.a : 0))]);
        t->unbind(false);
    }
    ref_ptr<AbstractRenderTarget> unmade = renderer_->createRenderTarget();
    EXPECT_FALSE(unmade->swapTextures(0, 1));
    EXPECT_TRUE(checkReports().empty());
}
