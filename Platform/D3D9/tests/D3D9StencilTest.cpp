// The stencil test with its operations (masks and two-sided mode included) and
// occlusion queries, the same table on both devices.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DeviceKindTest.h"

namespace d3d = platform::d3d9;

namespace {

// Draws flat screen-space rectangles into a small target and reads pixels back to learn what the
// stencil test let through and what it stored. A stencil value is not read directly: the fixture
// infers it by clearing the colour to black and drawing red with an EQUAL test, so a red centre
// pixel means a match. The tests share one pattern of clearing to a known state, setting every
// state the case depends on, drawing, checking the colour and then probing the stencil. That order
// matters, because the probe overwrites the colour target and changes the depth function, the
// stencil states and the two-sided mode.
constexpr UINT kD3D9StencilSize = 16;
constexpr DWORD kWhite = 0xFFFFFFFFu;
constexpr DWORD kRed = 0xFFFF0000u;
constexpr DWORD kD3D9StencilBlack = 0xFF000000u;

using D3D9StencilScreenVertex = ColouredScreenVertex;

class StencilTest : public DeviceKindTest {
protected:
    void SetUp() override {
        openKindDevice("StencilTestClass", kD3D9StencilSize);
        // A fatal assertion inside a helper leaves that helper alone, so the failure has to be
        // looked for here before the device is used.
        if (HasFatalFailure()) return;
        openScreenVertices();
    }
    void TearDown() override { closeKindDevice(); }

    // A rectangle of one colour from (x0, y0) to (x1, y1) in pixels, wound clockwise on the screen or not.
    void rectangle(float x0, float y0, float x1, float y1, DWORD color, bool clockwise = true) {
        // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift makes the
        // edges fall between pixels. With x0 = 2 and x1 = 12 the edges lie at 1.5 and 11.5, which
        // covers columns 2 to 11, exactly ten.
        const D3D9StencilScreenVertex tl{x0 - 0.5f, y0 - 0.5f, 0.5f, 1.f, color},
            tr{x1 - 0.5f, y0 - 0.5f, 0.5f, 1.f, color};
        const D3D9StencilScreenVertex bl{x0 - 0.5f, y1 - 0.5f, 0.5f, 1.f, color},
            br{x1 - 0.5f, y1 - 0.5f, 0.5f, 1.f, color};
        // Swapping the two middle vertices turns both triangles of the strip round while the
        // covered area stays the same.
        const D3D9StencilScreenVertex strip[4] = {tl, clockwise ? tr : bl, clockwise ? bl : tr, br};
        // The default cull mode drops counter-clockwise triangles, and those are needed to
        // exercise the second set of stencil states.
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        drawScreenStrip(strip);
    }
    void fill(DWORD color, bool clockwise = true) {
        rectangle(0.f, 0.f, static_cast<float>(kD3D9StencilSize), static_cast<float>(kD3D9StencilSize), color,
                  clockwise);
    }
    // Render states persist on the device, so the whole group is written at once and nothing is
    // inherited from an earlier case. The two-sided mode and the counter-clockwise states are not
    // touched here; a caller that depends on them sets them itself. The stencil test is left on.
    void stencilStates(DWORD func, DWORD ref, DWORD readMask, DWORD writeMask, DWORD fail, DWORD zfail, DWORD pass) {
        device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device_->SetRenderState(D3DRS_STENCILFUNC, func);
        device_->SetRenderState(D3DRS_STENCILREF, ref);
        device_->SetRenderState(D3DRS_STENCILMASK, readMask);
        device_->SetRenderState(D3DRS_STENCILWRITEMASK, writeMask);
        device_->SetRenderState(D3DRS_STENCILFAIL, fail);
        device_->SetRenderState(D3DRS_STENCILZFAIL, zfail);
        device_->SetRenderState(D3DRS_STENCILPASS, pass);
    }
    // Whether a probe that passes only where the stored stencil value is `value` paints the centre; it leaves
    // the stencil as it is.
    bool probePasses(DWORD value) {
        // A test may have left two-sided mode on; turning it off makes the states set below decide
        // for any winding.
        device_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
        // Depth must not hide the probe, or a matching stencil value would look like a mismatch.
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        // Keep on all three outcomes is what lets several probes follow one another on the same
        // stored value.
        stencilStates(D3DCMP_EQUAL, value, 0xFF, 0xFF, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
        // Colour alone is cleared, since clearing the stencil too would erase the value being
        // asked about. The black also removes red left by an earlier probe.
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kD3D9StencilBlack, 1.f, 0), D3D_OK);
        fill(kRed);
        // The comparison is exact, so the probe needs colour writes on and blending off.
        return centre() == kRed;
    }
    // The stored value at the centre is `value`: its probe passes and the probe of the next value does not.
    bool storedIs(DWORD value) { return probePasses(value) && !probePasses((value + 1u) & 0xFFu); }
    // With a size of 16 this is pixel (8, 8), so a rectangle that is to be probed has to cover
    // that pixel.
    DWORD centre() const { return d3d::surfacePixel(back_, kD3D9StencilSize / 2, kD3D9StencilSize / 2); }
};

// One row of the table: the states for a single draw, the stencil value before it, and the colour
// and stencil expected after it.
struct StencilCase {
    const char* name;
    // The reference serves twice: as the left side of the comparison and as the value that REPLACE
    // writes.
    DWORD func, ref, readMask, writeMask;
    DWORD stored;
    // `fail` runs when the stencil test fails, `zfail` when it passes but the depth test fails,
    // and `pass` when both pass.
    DWORD fail, zfail, pass;
    // Depth failure is produced by a NEVER depth function, not by depth values, so the geometry
    // can stay the same in every row.
    bool depthFails;
    bool drawn;
    DWORD after;
};

constexpr DWORD kKeep = D3DSTENCILOP_KEEP;

// In "masked equal" 0x13 & 0x0F and 0x23 & 0x0F are both 3, so the draw passes though the full
// bytes differ. In "write mask" REPLACE writes 0xFF through 0x0F over 0x30, so the high half stays
// and the result is 0x3F. The two failure rows give each outcome a different operation: starting
// from 3, the depth-fail row would store 0 on fail, 4 on depth fail and 0x21 on pass, so the
// stored 4 shows which one ran.
const StencilCase kStencilCases[] = {
    // The comparison: (ref & mask) against (stored & mask), the reference on the left.
    {"never", D3DCMP_NEVER, 5, 0xFF, 0xFF, 5, kKeep, kKeep, kKeep, false, false, 5},
    {"always", D3DCMP_ALWAYS, 5, 0xFF, 0xFF, 9, kKeep, kKeep, kKeep, false, true, 9},
    {"less passes", D3DCMP_LESS, 3, 0xFF, 0xFF, 5, kKeep, kKeep, kKeep, false, true, 5},
    {"less fails on equal", D3DCMP_LESS, 5, 0xFF, 0xFF, 5, kKeep, kKeep, kKeep, false, false, 5},
    {"less or equal", D3DCMP_LESSEQUAL, 5, 0xFF, 0xFF, 5, kKeep, kKeep, kKeep, false, true, 5},
    {"greater passes", D3DCMP_GREATER, 7, 0xFF, 0xFF, 5, kKeep, kKeep, kKeep, false, true, 5},
    {"greater fails", D3DCMP_GREATER, 3, 0xFF, 0xFF, 5, kKeep, kKeep, kKeep, false, false, 5},
    {"greater or equal", D3DCMP_GREATEREQUAL, 5, 0xFF, 0xFF, 5, kKeep, kKeep, kKeep, false, true, 5},
    {"equal", D3DCMP_EQUAL, 5, 0xFF, 0xFF, 5, kKeep, kKeep, kKeep, false, true, 5},
    {"not equal", D3DCMP_NOTEQUAL, 5, 0xFF, 0xFF, 5, kKeep, kKeep, kKeep, false, false, 5},
    {"masked equal", D3DCMP_EQUAL, 0x13, 0x0F, 0xFF, 0x23, kKeep, kKeep, kKeep, false, true, 0x23},
    // The operations, each where the test sends the pixel.
    {"zero on pass", D3DCMP_ALWAYS, 5, 0xFF, 0xFF, 9, kKeep, kKeep, D3DSTENCILOP_ZERO, false, true, 0},
    {"replace on pass", D3DCMP_ALWAYS, 0x42, 0xFF, 0xFF, 9, kKeep, kKeep, D3DSTENCILOP_REPLACE, false, true, 0x42},
    {"saturating increment", D3DCMP_ALWAYS, 0, 0xFF, 0xFF, 7, kKeep, kKeep, D3DSTENCILOP_INCRSAT, false, true, 8},
    {"saturating increment at the top", D3DCMP_ALWAYS, 0, 0xFF, 0xFF, 0xFF, kKeep, kKeep, D3DSTENCILOP_INCRSAT, false,
     true, 0xFF},
    {"saturating decrement at zero", D3DCMP_ALWAYS, 0, 0xFF, 0xFF, 0, kKeep, kKeep, D3DSTENCILOP_DECRSAT, false, true,
     0},
    {"saturating decrement", D3DCMP_ALWAYS, 0, 0xFF, 0xFF, 7, kKeep, kKeep, D3DSTENCILOP_DECRSAT, false, true, 6},
    {"invert", D3DCMP_ALWAYS, 0, 0xFF, 0xFF, 0x0F, kKeep, kKeep, D3DSTENCILOP_INVERT, false, true, 0xF0},
    {"wrapping increment", D3DCMP_ALWAYS, 0, 0xFF, 0xFF, 0xFF, kKeep, kKeep, D3DSTENCILOP_INCR, false, true, 0},
    {"wrapping decrement", D3DCMP_ALWAYS, 0, 0xFF, 0xFF, 0, kKeep, kKeep, D3DSTENCILOP_DECR, false, true, 0xFF},
    {"fail operation", D3DCMP_NEVER, 0x21, 0xFF, 0xFF, 3, D3DSTENCILOP_REPLACE, D3DSTENCILOP_ZERO, D3DSTENCILOP_INCR,
     false, false, 0x21},
    {"depth-fail operation", D3DCMP_ALWAYS, 0x21, 0xFF, 0xFF, 3, D3DSTENCILOP_ZERO, D3DSTENCILOP_INCR,
     D3DSTENCILOP_REPLACE, true, false, 4},
    {"write mask", D3DCMP_ALWAYS, 0xFF, 0xFF, 0x0F, 0x30, kKeep, kKeep, D3DSTENCILOP_REPLACE, false, true, 0x3F},
};

using StencilTableTest = StencilTest;

TEST_P(StencilTableTest, FunctionsAndOperationsFollowTheStencilStates) {
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    for (const StencilCase& c : kStencilCases) {
        SCOPED_TRACE(c.name);
        // Each row starts from its own stored value, and the colour has to go back to black
        // because the previous row's probes painted over it.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kD3D9StencilBlack,
                                 1.f, c.stored),
                  D3D_OK);
        // Set again for each row because the probe leaves the depth function at ALWAYS.
        device_->SetRenderState(D3DRS_ZFUNC, c.depthFails ? D3DCMP_NEVER : D3DCMP_ALWAYS);
        stencilStates(c.func, c.ref, c.readMask, c.writeMask, c.fail, c.zfail, c.pass);
        fill(kWhite);
        // The colour is read before the stencil is probed, as the probe clears the target.
        EXPECT_EQ(centre(), c.drawn ? kWhite : kD3D9StencilBlack) << std::hex << centre();
        // Two probes run here: the expected value must match and the next one must not, which
        // rules out a test that passes regardless. For an expected 0xFF the next value wraps to 0.
        EXPECT_TRUE(storedIs(c.after)) << "expected " << c.after;
    }
    device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

// The stencil starts at 0, so the result tells which states ran: REPLACE stores 0x11 and INCR
// stores 0x01. With the mode off both windings must give 0x11, which shows that the
// counter-clockwise states are then ignored.
TEST_P(StencilTableTest, CounterClockwiseTrianglesTakeTheirOwnStatesInTwoSidedMode) {
    // Clockwise triangles replace, counter-clockwise ones increment, when the mode is on.
    struct Case {
        BOOL twoSided;
        bool clockwise;
        DWORD after;
    } cases[] = {{FALSE, true, 0x11}, {FALSE, false, 0x11}, {TRUE, true, 0x11}, {TRUE, false, 0x01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "two-sided " << c.twoSided << " clockwise " << c.clockwise);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kD3D9StencilBlack,
                                 1.f, 0),
                  D3D_OK);
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        // The reference and both masks have no counter-clockwise version; they hold for both
        // faces.
        stencilStates(D3DCMP_ALWAYS, 0x11, 0xFF, 0xFF, kKeep, kKeep, D3DSTENCILOP_REPLACE);
        // The probe at the end of each case switches the mode off, so it is set anew every time.
        device_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, c.twoSided);
        device_->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
        device_->SetRenderState(D3DRS_CCW_STENCILFAIL, kKeep);
        device_->SetRenderState(D3DRS_CCW_STENCILZFAIL, kKeep);
        device_->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_INCR);
        fill(kWhite, c.clockwise);
        // Both faces use ALWAYS, so the colour is white in all four cases and the stored value
        // alone tells them apart.
        EXPECT_EQ(centre(), kWhite);
        EXPECT_TRUE(storedIs(c.after)) << "expected " << c.after;
    }
    device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

// A draw counts as one that could write the stencil only with a stencil bound, the test on, some bits writable and
// an operation other than keep on a face the draw takes (the counter-clockwise ones in two-sided mode only).
TEST_P(StencilTableTest, DrawsThatCouldWriteTheStencilAreCounted) {
    struct Case {
        const char* name;
        BOOL enabled;
        DWORD writeMask, fail, zfail, pass;
        BOOL twoSided;
        // The other two counter-clockwise operations are set to keep below, so this is the one
        // that could make that face write.
        DWORD ccwPass;
        bool counted;
        bool unbound;  // no depth-stencil surface bound
    } cases[] = {
        {"off", FALSE, 0xFF, kKeep, kKeep, D3DSTENCILOP_REPLACE, FALSE, kKeep, false, false},
        {"replace on pass", TRUE, 0xFF, kKeep, kKeep, D3DSTENCILOP_REPLACE, FALSE, kKeep, true, false},
        {"no stencil bound", TRUE, 0xFF, kKeep, kKeep, D3DSTENCILOP_REPLACE, FALSE, kKeep, false, true},
        {"no bit writable", TRUE, 0, kKeep, kKeep, D3DSTENCILOP_REPLACE, FALSE, kKeep, false, false},
        {"keep everywhere", TRUE, 0xFF, kKeep, kKeep, kKeep, FALSE, kKeep, false, false},
        {"zero on fail", TRUE, 0xFF, D3DSTENCILOP_ZERO, kKeep, kKeep, FALSE, kKeep, true, false},
        {"increment on depth fail", TRUE, 0xFF, kKeep, D3DSTENCILOP_INCR, kKeep, FALSE, kKeep, true, false},
        {"counter-clockwise operations in two-sided mode", TRUE, 0xFF, kKeep, kKeep, kKeep, TRUE, D3DSTENCILOP_INCR,
         true, false},
        {"counter-clockwise states outside two-sided mode", TRUE, 0xFF, kKeep, kKeep, kKeep, FALSE, D3DSTENCILOP_INCR,
         false, false},
    };
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    IDirect3DSurface9* depth = nullptr;
    // The getter adds a reference, which keeps the surface alive while the "no stencil bound" case
    // has it unbound.
    ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Binding in every round also puts the surface back for the case after the unbound one.
        device_->SetDepthStencilSurface(c.unbound ? nullptr : depth);
        stencilStates(D3DCMP_ALWAYS, 1, 0xFF, c.writeMask, c.fail, c.zfail, c.pass);
        // This has to come after stencilStates, which always turns the test on; the other way
        // round the "off" case would run with it enabled.
        device_->SetRenderState(D3DRS_STENCILENABLE, c.enabled);
        device_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, c.twoSided);
        device_->SetRenderState(D3DRS_CCW_STENCILFAIL, kKeep);
        device_->SetRenderState(D3DRS_CCW_STENCILZFAIL, kKeep);
        device_->SetRenderState(D3DRS_CCW_STENCILPASS, c.ccwPass);
        // The counters are compared as differences, so draws made by earlier cases do not matter.
        const UINT draws = d3d::drawCount(device_);
        const UINT before = d3d::stencilWritingDrawCount(device_);
        // Two draws show that the counter rises once for each draw and not once for each change of
        // state.
        fill(kWhite);
        fill(kWhite);
        EXPECT_EQ(d3d::drawCount(device_), draws + 2);
        // The count follows the states and not the effect: "zero on fail" and "increment on depth
        // fail" add 2 even though, with both functions at ALWAYS, those operations do not run.
        EXPECT_EQ(d3d::stencilWritingDrawCount(device_), before + (c.counted ? 2u : 0u));
    }
    device_->SetDepthStencilSurface(depth);
    // Gives back the reference taken by GetDepthStencilSurface, after the surface is bound again.
    depth->Release();
    device_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

// Waits, within a bound, for a query's answer.
template <class T>
HRESULT d3d9StencilWaitForQuery(IDirect3DQuery9* query, T* value) {
    // A steady clock keeps the limit right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    HRESULT hr;
    // S_FALSE means the result is not ready yet, and the flush flag pushes pending commands on so
    // that it can become ready. When the five seconds run out S_FALSE is returned, which fails the
    // caller's check for D3D_OK.
    while ((hr = query->GetData(value, sizeof(T), D3DGETDATA_FLUSH)) == S_FALSE &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return hr;
}

// Each case wraps one rectangle in a begin and an end and compares the sample count. The stencil
// increments on pass, so it gives a second witness for which pixels got through.
TEST_P(StencilTableTest, OcclusionQueriesCountThePixelsThatPassEveryTest) {
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device_->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    EXPECT_EQ(query->GetDataSize(), sizeof(DWORD));
    EXPECT_EQ(query->Issue(D3DISSUE_END), D3DERR_INVALIDCALL) << "an occlusion query needs its begin";
    struct Case {
        const char* name;
        bool depthFails;
        DWORD stencilFunc;
        DWORD colourMask;
        BOOL alphaTest;
        // The rectangle spans columns 2 to 11 and rows 3 to 10, so 10 x 8 = 80 samples when
        // nothing is refused.
        DWORD samples;
    } cases[] = {
        {"every pixel of 10 x 8", false, D3DCMP_ALWAYS, 0xF, FALSE, 80},
        {"hidden by depth", true, D3DCMP_ALWAYS, 0xF, FALSE, 0},
        {"refused by the stencil", false, D3DCMP_NEVER, 0xF, FALSE, 0},
        {"counted without a colour write", false, D3DCMP_ALWAYS, 0x0, FALSE, 80},
        {"dropped by the alpha test", false, D3DCMP_ALWAYS, 0xF, TRUE, 0},
    };
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kD3D9StencilBlack,
                                 1.f, 0),
                  D3D_OK);
        device_->SetRenderState(D3DRS_ZFUNC, c.depthFails ? D3DCMP_NEVER : D3DCMP_ALWAYS);
        // Every pixel that passes the stencil test counts up its stored value.
        stencilStates(c.stencilFunc, 0, 0xFF, 0xFF, kKeep, kKeep, D3DSTENCILOP_INCR);
        // A mask of 0 stops the colour from changing, yet the samples still pass the tests and are
        // counted.
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, c.colourMask);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest);
        device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
        ASSERT_EQ(query->Issue(D3DISSUE_BEGIN), D3D_OK);
        // Alpha 0x40: below the alpha test's reference.
        rectangle(2.f, 3.f, 12.f, 11.f, 0x40FFFFFFu);
        ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
        // A start value that no case expects, so a query that reports success without writing its
        // answer is noticed.
        DWORD samples = 0xDEADu;
        EXPECT_EQ(d3d9StencilWaitForQuery(query, &samples), D3D_OK);
        EXPECT_EQ(samples, c.samples);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        // Colour writes must be back on before the probe, which could not paint red under a mask
        // of 0.
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        // A pixel the alpha test drops leaves the stencil as it was.
        const bool counted = c.stencilFunc == D3DCMP_ALWAYS && !c.depthFails && !c.alphaTest;
        EXPECT_TRUE(storedIs(counted ? 1u : 0u));
    }
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    // Pixels drawn outside the begin and end are not counted.
    ASSERT_EQ(query->Issue(D3DISSUE_BEGIN), D3D_OK);
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    // Drawn after the end on purpose: the closed, empty interval must still report 0.
    fill(kWhite);
    DWORD samples = 0xDEADu;
    EXPECT_EQ(d3d9StencilWaitForQuery(query, &samples), D3D_OK);
    EXPECT_EQ(samples, 0u);
    query->Release();
}

// A deferred view's G-buffer depth is a readable depth texture (INTZ), its level bound as the depth-stencil
// surface: its stencil marks where surfaces were drawn and later draws test the marks, on a cleared stencil.
TEST_P(StencilTableTest, TheStencilOfAReadableDepthTextureMarksAndTests) {
    const D3DFORMAT intz = static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z'));
    IDirect3DTexture9* depth = nullptr;
    ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, D3DUSAGE_DEPTHSTENCIL, intz, D3DPOOL_DEFAULT, &depth, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(depth->GetSurfaceLevel(0, &level), D3D_OK);
    // Holds the device's own depth surface so that it can be bound again at the end.
    IDirect3DSurface9* saved = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&saved), D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(level), D3D_OK);
    // The order matters: the first round needs a surface nobody has marked yet, and the second
    // marks it all before clearing.
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "over the marks of an earlier frame" : "on a new surface");
        // An earlier frame marked every pixel: the clear takes its marks away.
        if (stale) {
            // The mark is 1, the same value the light tests for, so a clear that missed the
            // stencil would light the right half too.
            stencilStates(D3DCMP_ALWAYS, 1, 0xFF, 0xFF, kKeep, kKeep, D3DSTENCILOP_REPLACE);
            fill(kWhite);
        }
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kD3D9StencilBlack,
                                 1.f, 0),
                  D3D_OK);
        // The surface: the left half, drawn without a depth write and behind nothing.
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        // The rectangle's depth of 0.5 passes against the cleared 1.
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        stencilStates(D3DCMP_ALWAYS, 1, 0xFF, 0xFF, kKeep, kKeep, D3DSTENCILOP_REPLACE);
        rectangle(0.f, 0.f, kSize / 2.f, static_cast<float>(kSize), kWhite);
        // The full-screen light: depth off, the marks read and left as they are.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kD3D9StencilBlack, 1.f, 0), D3D_OK);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // With a write mask of 0 even REPLACE on pass changes nothing, so the marks outlive the
        // light.
        stencilStates(D3DCMP_EQUAL, 1, 0xFF, 0, kKeep, kKeep, D3DSTENCILOP_REPLACE);
        fill(kRed);
        // Column 1 lies in the marked left half and column kSize - 2 in the right half, both away
        // from the dividing edge.
        EXPECT_EQ(d3d::surfacePixel(back_, 1, kSize / 2), kRed) << "a marked pixel is lit";
        EXPECT_EQ(d3d::surfacePixel(back_, kSize - 2, kSize / 2), kD3D9StencilBlack) << "an unmarked pixel is not";
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        EXPECT_TRUE(storedIs(0u)) << "the right half kept its cleared stencil";
    }
    device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    // The device's own surface is bound before the texture and its level are released.
    device_->SetDepthStencilSurface(saved);
    if (saved) saved->Release();
    level->Release();
    depth->Release();
}

// Runs every test of the suite once on each of the two device kinds, with the kind in the test's
// name.
INSTANTIATE_TEST_SUITE_P(BothDevices, StencilTableTest,
                         ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference), deviceKindName);

}  // namespace
