/*
 * Draws anti-aliased lines, rectangles, images and full-screen blits with Direct3D 9 effects.
 * initResources has to run first; a shader that cannot be made leaves its role empty, and the
 * methods that need it return without drawing. drawLine2DAA only records a line under the batch
 * lock, and drawLine later draws one such record. Blits run through beginBlit, drawRawRect and the
 * shader's end. Lines, rectangles and images share the SH_COL_AA shader, its variables and
 * current_transform_, so a value set by one stays until another replaces it.
 */
#include "RendererDX9/PrimitivesXBox.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "RendererDX9/CameraMatrixCalculatorDX.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/ShaderAccessXBox.h"
#include "Renderer/ShaderCompilation.h"

const char* const PrimitivesXBox::kBackEndEffect = "korvanemedia:/shader/dx9/rodadu.fx";

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kOrthoNear = -1.0f;
constexpr float kOrthoFar = 200.0f;
constexpr float kColourMul2D = 10.0f;
const char* const kShaderFolder = "korvanemedia:/shader/";
const char* const kAbstractedFolder = "korvanemedia:/shader/abstracted_shader/";

matrix_t scaling(float x, float y, float z) {
    matrix_t m;
    MatrixScale(m, Point3D(x, y, z));
    return m;
}

matrix_t translation(float x, float y, float z) {
    matrix_t m;
    m.setTrans(x, y, z);
    return m;
}

// The effect file exists where the IO engine looks; checked before set-up so
// a missing media folder is one log line, not a compile retry with boxes.
bool effectAvailable(const std::string& folder, const std::string& name) {
    IOEngine* io = IOEngine::getInstance();
    return io && io->doesFileExist(folder + "dx9/" + name + ".hlsl_fx");
}

}  // namespace

PrimitivesXBox::~PrimitivesXBox() { destroyResources(); }

// A float's bits, read as an integer, behave roughly like its logarithm, so halving and
// subtracting them gives a first guess at the inverse square root, and a plain subtraction one at
// a reciprocal. The result is approximate: for 4 the refined y is about 0.4992 and the length
// about 2.003, not 2.
float PrimitivesXBox::fastLength(float squared) {
    // Written as a negated comparison so that NaN returns 0 as well as zero and negative input.
    if (!(squared > 0.0f)) return 0.0f;
    constexpr uint32_t kInvSqrtMagic = 0x5F3759DFu;
    constexpr uint32_t kReciprocalMagic = 0x7F000000u;
    float y = std::bit_cast<float>(kInvSqrtMagic - (std::bit_cast<uint32_t>(squared) >> 1));
    y = y * (1.5f - 0.5f * squared * y * y);
    float l = std::bit_cast<float>(kReciprocalMagic - std::bit_cast<uint32_t>(y));
    l = l * (2.0f - l * y);
    return l;
}

// The back-end effect is optional and its absence stops nothing here. ready_2d_ turns true only at
// the end, so after the early return for missing media drawLine draws nothing.
void PrimitivesXBox::initResources(RendererXBox* renderer) {
    renderer_xbox_ = renderer;
    setRenderer(renderer);
    if (!renderer) return;
    device_ = renderer->getDevice();
    const float w = static_cast<float>(renderer->getScreenWidth());
    const float h = static_cast<float>(renderer->getScreenHeight());
    auto* access = dynamic_cast<ShaderAccessXBox*>(renderer->getShaderAccess());
    IOEngine* io = IOEngine::getInstance();
    if (access && io && io->doesFileExist(kBackEndEffect)) {
        effect_ = access->compileEffect(kBackEndEffect, {});
        // The cache keeps its own reference.
        if (effect_) effect_->AddRef();
    }
    if (effect_) {
        tech_aa_ = effect_->GetTechniqueByName("colTechAA");
        tech_blit_ = effect_->GetTechniqueByName("blitTech");
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        effect_->SetMatrix(effect_->GetParameterByName(nullptr, "gTexTrans"), &identity);
        const D3DXVECTOR4 one{1, 1, 1, 1}, zero{0, 0, 0, 0};
        effect_->SetVector(effect_->GetParameterByName(nullptr, "gColorMul"), &one);
        effect_->SetVector(effect_->GetParameterByName(nullptr, "gColorAdd"), &zero);
        if (tech_aa_) effect_->SetTechnique(tech_aa_);
    }
    // Maps x from 1 to w onto -1 to 1, and puts y = 1 at the top of clip space and y = h at the
    // bottom. D3DX multiplies row vectors, so the left factor, the projection, is applied first
    // and the flip after it.
    D3DXMATRIX ortho, flip, both;
    D3DXMatrixOrthoOffCenterLH(&ortho, 1.0f, w, 1.0f, h, kOrthoNear, kOrthoFar);
    D3DXMatrixScaling(&flip, 1.0f, -1.0f, 1.0f);
    D3DXMatrixMultiply(&both, &ortho, &flip);
    back_end_projection_ = fromD3DX(both);
    if (!effectAvailable(kShaderFolder, "Primitives")) {
        // No media to draw with: the batcher keeps no device resources and draws nothing.
        LOG_ERROR(Log::GFX, std::string("the batcher's effects under ") + kShaderFolder +
                                " are missing; debug and overlay drawing is off");
        return;
    }
    initInternalShader();
    createRenderPrimitives();
    declaration_ = renderer->createVertexDeclaration(*positionTexcoordLayout());
    ready_2d_ = true;
}

void PrimitivesXBox::destroyResources() {
    releaseResources();
    for (ref_ptr<Shader>& s : shaders_) s = nullptr;
    if (effect_) effect_->Release();
    // Cleared after its one Release, so that the destructor's call after an explicit one does not
    // release it again.
    effect_ = nullptr;
    tech_aa_ = tech_blit_ = nullptr;
    // The declaration belongs to the renderer's cache.
    declaration_ = nullptr;
    ready_2d_ = false;
    clearPrimitives();
    CriticalSectionLock lock(batch_lock_);
    recording_.permanentLines_.clear();
}

// Works in stages that depend on each other. Without the two wire shaders and the solid one it
// stops before the line, box and blit shaders are made. Without the box or any of the blit shaders
// it stops before their variables, projection_2d_ and screen_pixels_ are set.
void PrimitivesXBox::initInternalShader() {
    AbstractRenderer* r = getRenderer();
    if (!r) return;
    auto make = [&](ShaderRole role, const char* folder, const char* file, const char* technique,
                    const VertexDescription* layout) {
        if (!effectAvailable(folder, file)) {
            LOG_ERROR(Log::GFX, std::string("the batcher's effect ") + folder + "dx9/" + file +
                                    ".hlsl_fx is missing; nothing is drawn with " + technique);
            shaders_[role] = nullptr;
            return;
        }
        shaders_[role] = createShaderFromFile(r, folder, file, technique, {}, false, layout);
        // A shader without passes is dropped like a missing one, so a role filled here has at
        // least one pass to draw with.
        if (shaders_[role] && shaders_[role]->getPassCount() <= 0) shaders_[role] = nullptr;
        if (shaders_[role]) mvp_[role] = shaders_[role]->createVariable("ModelViewProjectionMatrix", matrix_t());
    };
    make(SH_PLAIN_TEXTURED, kAbstractedFolder, "Primitives", "PlainTextured", nullptr);
    make(SH_WIRE, kShaderFolder, "Primitives", "WireframeNoZ", positionColourLayout());
    make(SH_WIRE_Z_INVERTED, kShaderFolder, "Primitives", "WireframeZInverted", positionColourLayout());
    make(SH_SOLID, kShaderFolder, "Primitives", "SolidTransparentColor", positionColourLayout());
    make(SH_WIRE_2D, kShaderFolder, "Primitives", "Wireframe2D", positionColourLayout());
    make(SH_SPRITE, kShaderFolder, "Primitives", "Sprite2D", positionColourLayout());
    if (!shaders_[SH_WIRE] || !shaders_[SH_WIRE_Z_INVERTED] || !shaders_[SH_SOLID]) return;

    const Point4D white(1, 1, 1, 1);
    wire_colour_ = shaders_[SH_WIRE]->createVariable("DiffuseColor", white);
    wire_z_inverted_colour_ = shaders_[SH_WIRE_Z_INVERTED]->createVariable("DiffuseColor", white);
    if (Shader* s = shaders_[SH_PLAIN_TEXTURED].get()) {
        plain_tex0_ = s->getTextureStage("tex0");
        plane_centre_ = s->createVariable("PlaneCenter", Point3D());
        plane_size_ = s->createVariable("PlaneSize", Point3D());
    }
    if (Shader* s = shaders_[SH_SPRITE].get()) {
        sprite_tex0_ = s->getTextureStage("tex0");
        sprite_colour_variable_ = s->createVariable("gColorMul", sprite_colour_mul_);
    }

    make(SH_COL_AA, kShaderFolder, "Primitives", "colTechAA", positionTexcoordLayout());
    make(SH_SCALED_BOX, kShaderFolder, "Primitives", "ScaledUnitBox", positionOnlyLayout());
    make(SH_BLIT, kShaderFolder, "PostEffectNormal", "FullQuadBlit", positionTexcoordLayout());
    make(SH_BLIT_LIN, kShaderFolder, "PostEffectNormal", "FullQuadBlitLin", positionTexcoordLayout());
    make(SH_BLIT_MASKED, kShaderFolder, "PostEffectNormal", "FullQuadBlitMasked", positionTexcoordLayout());
    make(SH_BLIT_LIN_MASKED, kShaderFolder, "PostEffectNormal", "FullQuadBlitLinMasked", positionTexcoordLayout());
    make(SH_BLIT_DEPTH, kShaderFolder, "PostEffectNormal", "FullQuadBlitDepth", positionTexcoordLayout());
    if (!shaders_[SH_SCALED_BOX]) return;
    // This loop and the one below need the blit roles to be numbered without gaps from SH_BLIT to
    // SH_BLIT_DEPTH; a role of another sort placed between them would be tested and given blit
    // variables too.
    for (int role = SH_BLIT; role <= SH_BLIT_DEPTH; ++role) {
        if (!shaders_[role]) return;
    }
    if (Shader* s = shaders_[SH_COL_AA].get()) {
        aa_colour_mul_ = s->createVariable("gColorMul", white);
        aa_colour_add_ = s->createVariable("gColorAdd", white);
        aa_tex0_ = s->getTextureStage("tex0");
        aa_z_ = s->createVariable("gZ", 1.0f);
        aa_tex_trans_ = s->createVariable("gTexTrans", matrix_t());
    }
    Shader* box = shaders_[SH_SCALED_BOX].get();
    bound_min_ = box->createVariable("BoundMinPos", Point3D());
    bound_max_ = box->createVariable("BoundMaxPos", Point3D());
    box_colour_ = box->createVariable("DiffuseColor", white);
    blit_stage_[0] = shaders_[SH_BLIT]->getTextureStage("screentex");
    blit_stage_[1] = shaders_[SH_BLIT_LIN]->getTextureStage("screentex");
    blit_stage_[2] = shaders_[SH_BLIT_MASKED]->getTextureStage("screentex");
    // Needs blit_stage_[1] to be fetched already, because the linear masked shader is bound to
    // that stage instead of getting its own.
    blit_stage_[3] = shaders_[SH_BLIT_LIN_MASKED]->bindTexture(blit_stage_[1]);
    depth_stage_ = shaders_[SH_BLIT_DEPTH]->getTextureStage("depthtex");
    // The lower limit of 1, here and after the divisions, keeps the reciprocals below finite: a
    // width of 10 divided by 16 gives 0, which becomes 1. At a width of 1280, qw is 320 and sw is
    // 80.
    const int W = std::max(1, r->getScreenWidth()), H = std::max(1, r->getScreenHeight());
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    const float qw = static_cast<float>(std::max(1, W / 4)), qh = static_cast<float>(std::max(1, H / 4));
    const float sw = static_cast<float>(std::max(1, W / 16)), sh = static_cast<float>(std::max(1, H / 16));
    Shader* blit = shaders_[SH_BLIT].get();
    blit->createVariable("PIXEL_OFFSET", Point2D(1.0f / fw, 1.0f / fh));
    blit->createVariable("hv_size", Point2D(1.0f / qw, 1.0f / qh));
    blit->createVariable("HALF_PIXEL_OFFSET", Point2D(0.5f / fw, 0.5f / fh));
    blit->createVariable("HALF_PIXEL_OFFSET_320", Point2D(0.5f / qw, 0.5f / qh));
    blit->createVariable("HALF_PIXEL_OFFSET_80", Point2D(0.5f / sw, 0.5f / sh));
    blit->createVariable("CustomTextureRes", Point4D(0.5f / qw, 0.5f / qh, 1.0f / qw, 1.0f / qh));
    blit_viewport_ = blit->createVariable("ViewportRegion", Point4D(0, 0, 1, 1));
    // Every full-screen quad maps texels to pixels as Direct3D 9 does, half a
    // texel in from the pixel's corner.
    for (int role = SH_BLIT_LIN; role <= SH_BLIT_DEPTH; ++role) {
        shaders_[role]->createVariable("HALF_PIXEL_OFFSET", Point2D(0.5f / fw, 0.5f / fh));
    }
    depth_viewport_ = shaders_[SH_BLIT_DEPTH]->createVariable("ViewportRegion", Point4D(0, 0, 1, 1));
    // From pixel 0 to the screen's size, not from 1: a sprite's corners then fall on the pixel centres that the
    // fill rule keeps at its top and left and leaves at its bottom and right, as a rectangle's do. From 1, the
    // sprite's flipped rows came out one lower.
    projection_2d_.makeOrthoDX(0.0f, fw, fh, 0.0f, kOrthoNear, kOrthoFar);
    // Takes x from 0 to fw onto -1 to 1 and y from 0 to fh onto 1 to -1. On an 800 by 600 screen,
    // pixel (200, 150) lands at (-0.5, 0.5).
    screen_pixels_ = matrix_t();
    screen_pixels_.m[0] = 2.0f / fw;
    screen_pixels_.m[5] = -2.0f / fh;
    screen_pixels_.setTrans(-1.0f, 1.0f, 0.0f);
}

// Issues only the four vertices. The caller must have begun a shader and committed its textures
// and variables, and culling mode 0 stays set afterwards.
void PrimitivesXBox::drawRawRect() {
    AbstractRenderer* r = getRenderer();
    if (!r || !fullscreen_vb_) return;
    r->setCullMode(0);
    fullscreen_vb_->drawRange(0, 4);
}

void PrimitivesXBox::drawScreenRect(int, int, int, int, int) { drawRawRect(); }

// Opens the pass that rectangles, images and lines draw in, as none of them begins the shader
// itself. When it returns true, end2D must follow. The multiplier set here holds until drawLine
// sets it to zero.
bool PrimitivesXBox::begin2D(bool start) {
    Shader* aa = usable(SH_COL_AA);
    if (!aa || !start) return false;
    if (aa_colour_mul_) aa_colour_mul_->set(Point4D(kColourMul2D, kColourMul2D, kColourMul2D, kColourMul2D));
    aa->begin(false, 0);
    in_2d_ = true;
    return true;
}

void PrimitivesXBox::end2D() {
    // Makes an end without a successful begin2D do nothing, so the shader's begin and end stay
    // paired.
    if (!in_2d_) return;
    if (Shader* aa = usable(SH_COL_AA)) aa->end();
    in_2d_ = false;
}

// With place false the rectangle is drawn with whatever current_transform_ already holds. The
// depth argument is unused; blitRectangleSize passes depth through aa_z_ instead.
void PrimitivesXBox::drawRectangle2D(int a, int b, int c, int d, float, bool place) {
    Shader* aa = usable(SH_COL_AA);
    if (!aa || !rectangle_vb_) return;
    if (place) {
        // Screen pixels, y down, exactly: x = a and y = d fall on pixel centres
        // at the rectangle's left and top edges, which the fill rule keeps, and
        // b and c on the right and bottom ones, which it leaves. The unit
        // rectangle's lower edge, where the texture's last row lies, goes to c,
        // so images stay upright. The kernel's product applies its right factor first.
        current_transform_ = screen_pixels_ * translation(static_cast<float>(a), static_cast<float>(c), 0.0f) *
                             scaling(static_cast<float>(b - a), static_cast<float>(d - c), 1.0f);
    }
    commitCurrent(aa);
    rectangle_vb_->drawRange(0, 4);
}

// Turns the line into a transform of the unit rectangle, so that each line is drawn with the same
// vertices. The matrix is worked out before the lock is taken, which keeps the lock short.
void PrimitivesXBox::drawLine2DAA(const Point2D& from, const Point2D& to, float z, float thickness,
                                  const RGBA_float& colour, float feather) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = fastLength(dx * dx + dy * dy);
    float angle = std::atan2(dy, dx);
    // Moves the range of atan2 up to 0 to two pi: a line straight towards negative y has -1.571,
    // which becomes 4.712.
    if (angle < 0.0f) angle += kTwoPi;
    // Read from the right: centre the rectangle on the line's axis, stretch it to length and
    // thickness, turn it, move it to the start, then project. For a line from (10, 10) to (13, 14)
    // the length is about 5, and the middle of the far edge, (1, 0.5), goes through (1, 0) and (5,
    // 0) to about (3, 4), then to (13, 14).
    const matrix_t m = back_end_projection_ * translation(from.x, from.y, 0.0f) * MatrixRotateZ(angle) *
                       scaling(length, -thickness, 1.0f) * translation(0.0f, -0.5f, 0.0f);
    CriticalSectionLock lock(batch_lock_);
    // Once the batch is full, further lines are dropped without a message.
    if (recording_.linesAA_.size() >= kMaxLinesAA) return;
    recording_.linesAA_.push_back(LineInfo2DAA{m, colour, z, feather});
}

// Draws one recorded line at once and must run between begin2D and end2D. The line's colour goes
// into the added term while the multiplier is zero.
void PrimitivesXBox::drawLine(const LineInfo2DAA& line) {
    Shader* aa = usable(SH_COL_AA);
    if (!ready_2d_ || !aa || !rectangle_vb_) return;
    if (aa_colour_add_) aa_colour_add_->set(Point4D(line.colour.r, line.colour.g, line.colour.b, line.colour.a));
    if (aa_colour_mul_) aa_colour_mul_->set(Point4D(0, 0, 0, 0));
    current_transform_ = line.transform;
    if (aa_z_) aa_z_->set(line.z);
    if (aa_tex_trans_) {
        matrix_t t = scaling(line.feather, line.feather, line.feather);
        // The offset keeps the centre line at 0.5 for every feather while the edges move away from
        // it. With a feather of 4 the coordinates 0, 0.5 and 1 become -1.5, 0.5 and 2.5.
        t.setTrans(0.0f, 0.5f - 0.5f * line.feather, 0.0f);
        aa_tex_trans_->set(t);
    }
    commitCurrent(aa);
    rectangle_vb_->drawRange(0, 4);
}

// Needs an open begin2D pass. Everything is set before drawRectangle2D, which commits and draws,
// and the texture is taken off the stage afterwards so that a following line does not draw with it
// bound.
void PrimitivesXBox::blitRectangleSize(const ImageInfo& image) {
    if (!usable(SH_COL_AA)) return;
    if (aa_colour_add_) aa_colour_add_->set(image.colourAdd);
    if (aa_z_) aa_z_->set(image.z);
    if (aa_tex_trans_) {
        // An image has no soft edge: its edge coordinate stays on the centre
        // line, whatever feather the last line left.
        matrix_t flat = scaling(0.0f, 0.0f, 0.0f);
        flat.setTrans(0.0f, 0.5f, 0.0f);
        aa_tex_trans_->set(flat);
    }
    if (aa_tex0_) aa_tex0_->takeTexture(ref_ptr<Texture>(image.texture.get()));
    drawRectangle2D(image.a, image.b, image.c, image.d, image.z, true);
    if (aa_tex0_) aa_tex0_->clearTexture();
}

AbstractPrimitives::ShaderRole PrimitivesXBox::blitRole(bool linear, bool masked) const {
    if (linear && masked) return SH_BLIT_LIN_MASKED;
    if (masked) return SH_BLIT_MASKED;
    if (linear) return SH_BLIT_LIN;
    return SH_BLIT;
}

// On true the shader is left begun and the caller must end it; on false nothing was begun and end
// must not be called.
bool PrimitivesXBox::beginBlit(ShaderRole role, ref_ptr<Texture2>& texture) {
    Shader* s = usable(role);
    if (!s) return false;
    s->begin(false, 0);
    // The subtraction relies on the roles following SH_BLIT in the order in which blit_stage_ is
    // filled. The depth blit has its own stage outside that array.
    ShaderTextureStage* stage = role == SH_BLIT_DEPTH ? depth_stage_ : blit_stage_[role - SH_BLIT];
    // The linear masked blit draws through the linear blit's stage.
    if (role == SH_BLIT_LIN_MASKED) stage = blit_stage_[1];
    if (stage) stage->takeTexture(ref_ptr<Texture>(texture.get()));
    // The texture is set after begin, so it has to be committed before the caller draws.
    s->commitChanges();
    return true;
}

void PrimitivesXBox::drawTexturedFullScreenQuad(ref_ptr<Texture2> texture, bool linear, bool masked) {
    const ShaderRole role = blitRole(linear, masked);
    if (!beginBlit(role, texture)) return;
    drawRawRect();
    shaders_[role]->end();
}

void PrimitivesXBox::drawTexturedViewPortFullScreenQuad(ref_ptr<Texture2> texture, const ViewportDesc& viewport,
                                                        bool linear, bool masked) {
    const ShaderRole role = blitRole(linear, masked);
    Shader* s = usable(role);
    if (!s) return;
    // Set before beginBlit so that its commit includes the region.
    s->createVariable("ViewportRegion", Point4D(viewport.x, viewport.y, viewport.width, viewport.height));
    if (!beginBlit(role, texture)) return;
    drawRawRect();
    s->end();
}

void PrimitivesXBox::drawTexturedScreenAlignedQuad(ref_ptr<Texture2> texture, float x, float y, float w, float h,
                                                   bool linear, bool masked) {
    const ShaderRole role = blitRole(linear, masked);
    if (!usable(role)) return;
    // Puts the plain blit's region back to the whole, as a viewport blit may have left a smaller
    // one.
    if (blit_viewport_) blit_viewport_->set(Point4D(0, 0, 1, 1));
    if (!beginBlit(role, texture)) return;
    drawScreenRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h), 0);
    shaders_[role]->end();
}

void PrimitivesXBox::drawDepthTexturedFullScreenQuad(ref_ptr<Texture2> texture) {
    if (!beginBlit(SH_BLIT_DEPTH, texture)) return;
    drawRawRect();
    shaders_[SH_BLIT_DEPTH]->end();
    // The depth blit puts the renderer's default states back when it is done, which the colour
    // blits here do not.
    if (AbstractRenderer* r = getRenderer()) r->defaultStates();
}

// The region stays in the shader, so a later call of the overload without a region draws with it
// too.
void PrimitivesXBox::drawDepthTexturedFullScreenQuad(ref_ptr<Texture2> texture, const Point4D& region) {
    if (!usable(SH_BLIT_DEPTH)) return;
    if (depth_viewport_) depth_viewport_->set(region);
    drawDepthTexturedFullScreenQuad(texture);
}

void PrimitivesXBox::drawTextured3DQuad(ref_ptr<Texture2> texture, const Point3D& centre, float width, float height,
                                        const matrix_t& transform) {
    Shader* s = usable(SH_PLAIN_TEXTURED);
    if (!s) return;
    s->begin(false, 0);
    if (plain_tex0_) plain_tex0_->takeTexture(ref_ptr<Texture>(texture.get()));
    current_transform_ = transform;
    if (plane_centre_) plane_centre_->set(centre);
    if (plane_size_) plane_size_->set(Point3D(width, height, 1.0f));
    // Commits the texture, plane values and transform together, so each must be set above this
    // line. The vertices are those of the full-screen quad; only these variables tell the shader
    // where the plane lies.
    commitCurrent(s);
    drawRawRect();
    s->end();
}
