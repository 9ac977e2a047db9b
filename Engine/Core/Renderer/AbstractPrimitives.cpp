/*
 * Collects lines, boxes, spheres, sprites, images and texts as they are asked for and draws them
 * together in a later frame. The queueing methods append to recording_ under batch_lock_,
 * onFrameEnd moves that batch to drawing_, and drawPrimitives draws drawing_ pass by pass, with
 * texts last. Permanent lines stay in recording_ until they are cleared and are added to the
 * ordinary lines again at each draw. A few solid meshes skip the queue and draw at once. Fonts
 * have a cache of their own under font_lock_, and a text is queued only once its font has been
 * found there.
 */
#include "Renderer/AbstractPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"

const char* const AbstractPrimitives::kDefaultFont = "skin/data/arial.ttf";

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159265f;
// Shadows and frames of 2-D drawing, in pixels.
constexpr float kShadowOffset2D = 1.5f;
constexpr float kShadowShift3D = 0.2f;
// The text box every queued text is drawn into.
constexpr float kTextBoxWidth = 250.0f;
constexpr float kTextBoxHeight = 15.0f;
constexpr int kTextVerticalAlign = 2;

// Used where the renderer has no matrix to give. It sends every vertex to the same point, so the
// shape vanishes instead of being drawn with stray values.
matrix_t zeroMatrix() {
    matrix_t m;
    std::memset(m.m, 0, sizeof m.m);
    return m;
}

Point4D toPoint4D(const RGBA_float& c) { return Point4D(c.r, c.g, c.b, c.a); }

}  // namespace

// Resets the permanent lines as well, so callers that must keep them swap that list out first and
// back in afterwards.
void AbstractPrimitives::PrimitiveBatch::clear() { *this = PrimitiveBatch(); }

AbstractPrimitives::AbstractPrimitives() = default;

AbstractPrimitives::~AbstractPrimitives() {
    releaseResources();
    release();
}

// ---------------------------------------------------------------------------
// Layouts

namespace {

// One element of a built-in layout; every built-in mesh has one stream.
struct ElementSpec {
    const char* name;
    int usage_index;
    int component;
    int format;
};

constexpr ElementSpec kPosition{"Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_FLOAT3};
constexpr ElementSpec kTexcoord0{"TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT2};
constexpr ElementSpec kTexcoord1{"TexCoord", 1, VertexElement::COMPONENT_TEXCOORD1, VertexElement::FORMAT_FLOAT2};
constexpr ElementSpec kColour{"Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR};
constexpr ElementSpec kColour4f{"Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR4F};
// Uses the same TexCoord 0 slot as kTexcoord0 but stores four normalised bytes in place of two
// floats, so a layout takes one or the other.
constexpr ElementSpec kCornerFlags{"TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_UBYTE4N};
constexpr ElementSpec kNormal{"Normal", 0, VertexElement::COMPONENT_NORMAL, VertexElement::FORMAT_FLOAT3};

// A layout made once from its elements in vertex order. The description points at the elements, so both
// live together for the program's life.
class BuiltInLayout {
public:
    BuiltInLayout(std::initializer_list<ElementSpec> specs) {
        for (const ElementSpec& s : specs) {
            // Each element has an allocation of its own, so growing the vector never moves an
            // element whose address the description already holds.
            elements_.push_back(std::make_unique<VertexElement>(s.name, s.usage_index, s.component, s.format, 0));
            description_.addElement(elements_.back().get());
        }
    }
    const VertexDescription* get() const { return &description_; }

private:
    std::vector<std::unique_ptr<VertexElement>> elements_;
    VertexDescription description_;
};

}  // namespace

const VertexDescription* AbstractPrimitives::positionTexcoordLayout() {
    // Built on the first call and kept from then on. C++ makes that first call thread-safe, and
    // later calls return the same pointer, so callers may hold on to it. The other layout getters
    // work the same way.
    static const BuiltInLayout layout{kPosition, kTexcoord0};
    return layout.get();
}

const VertexDescription* AbstractPrimitives::positionColourLayout() {
    static const BuiltInLayout layout{kPosition, kColour};
    return layout.get();
}

const VertexDescription* AbstractPrimitives::positionColour4fLayout() {
    static const BuiltInLayout layout{kPosition, kColour4f};
    return layout.get();
}

const VertexDescription* AbstractPrimitives::lineVertexLayout() {
    // The order of the list is the order of the fields in the vertex, so it has to change together
    // with the code that fills the line buffers.
    static const BuiltInLayout layout{kPosition, kColour, kTexcoord1};
    return layout.get();
}

const VertexDescription* AbstractPrimitives::cornerFlagLayout() {
    static const BuiltInLayout layout{kPosition, kCornerFlags};
    return layout.get();
}

const VertexDescription* AbstractPrimitives::meshVertexLayout() {
    static const BuiltInLayout layout{kPosition, kTexcoord0, kTexcoord1, kNormal};
    return layout.get();
}

const VertexDescription* AbstractPrimitives::positionOnlyLayout() {
    static const BuiltInLayout layout{kPosition};
    return layout.get();
}

uint32_t AbstractPrimitives::packColour(const RGBA_float& c) {
    // Values outside 0 to 1 are clamped so that they cannot spill into the next byte. The fraction
    // is cut off, not rounded: 0.5 gives 127. Opaque red (1, 0, 0, 1) packs to 0xFFFF0000.
    auto byte = [](float f) {
        const float clamped = std::clamp(f, 0.0f, 1.0f);
        return static_cast<uint32_t>(clamped * 255.0f);
    };
    // Little-endian bytes blue, green, red, alpha.
    return byte(c.b) | (byte(c.g) << 8) | (byte(c.r) << 16) | (byte(c.a) << 24);
}

// ---------------------------------------------------------------------------
// Frame

void AbstractPrimitives::onFrameEnd() {
    CriticalSectionLock lock(batch_lock_);
    // Replaces the previous batch whether or not it was drawn. Calling drawPrimitives twice
    // without this call in between draws the same batch again.
    drawing_ = recording_;
    // The permanent lines live on in the recording batch until cleared.
    std::list<LineInfo3D> permanent;
    // Swapping moves the whole list out without copying a line, and keeps it from being wiped by
    // clear().
    permanent.swap(recording_.permanentLines_);
    recording_.clear();
    recording_.permanentLines_.swap(permanent);
}

// Empties the recorded batch and the one waiting to be drawn, under one lock so that no frame
// change falls between them. Permanent lines survive; clearPermanentLines removes those.
void AbstractPrimitives::clearPrimitives() {
    CriticalSectionLock lock(batch_lock_);
    std::list<LineInfo3D> permanent;
    permanent.swap(recording_.permanentLines_);
    recording_.clear();
    drawing_.clear();
    recording_.permanentLines_.swap(permanent);
}

void AbstractPrimitives::release() {
    for (ref_ptr<Shader>& s : shaders_) s = nullptr;
    // These are plain pointers that keep nothing alive, so they are nulled together with the
    // shaders and not left dangling.
    for (auto*& v : mvp_) v = nullptr;
    plain_tex0_ = sprite_tex0_ = aa_tex0_ = depth_stage_ = nullptr;
    for (auto*& s : blit_stage_) s = nullptr;
    wire_colour_ = wire_z_inverted_colour_ = box_colour_ = aa_colour_mul_ = aa_colour_add_ = nullptr;
    sprite_colour_variable_ = blit_viewport_ = depth_viewport_ = nullptr;
    bound_min_ = bound_max_ = plane_centre_ = plane_size_ = nullptr;
    aa_z_ = nullptr;
    aa_tex_trans_ = nullptr;
    text_engine_ = nullptr;
    {
        // The two locks are taken one after the other in separate scopes, so this method never
        // holds both and cannot set up a lock order against other threads.
        CriticalSectionLock lock(font_lock_);
        font_cache_.clear();
        loaded_fonts_.clear();
    }
    {
        CriticalSectionLock lock(batch_lock_);
        // Queued texts hold fonts of the engine that is going away.
        recording_.texts_.clear();
        // Both batches are purged, since a text may sit in either. Queued lines and boxes hold no
        // font and stay.
        drawing_.texts_.clear();
    }
    ready_2d_ = false;
    renderer_ = nullptr;
}

// Drops the meshes, buffers and three of the shaders but keeps renderer_ and the text engine.
// While the wire or solid shader is missing, drawPrimitives discards what was queued instead of
// drawing it.
void AbstractPrimitives::releaseResources() {
    sphere_chunk_ = unit_box_chunk_ = cone_chunk_ = cone_high_chunk_ = nullptr;
    pyramid_chunk_ = frustum_chunk_ = cylinder_chunk_ = plane_chunk_ = nullptr;
    sphere_vb_ = lines_vb_ = lines_z_inverted_vb_ = lines_2d_vb_ = unit_box_vb_ = nullptr;
    cone_vb_ = cone_high_vb_ = pyramid_vb_ = frustum_vb_ = cylinder_vb_ = plane_vb_ = nullptr;
    fullscreen_vb_ = rectangle_vb_ = nullptr;
    sphere_ib_ = unit_box_ib_ = cone_ib_ = cone_high_ib_ = pyramid_ib_ = frustum_ib_ = nullptr;
    cylinder_ib_ = plane_ib_ = nullptr;
    shaders_[SH_WIRE] = shaders_[SH_WIRE_Z_INVERTED] = shaders_[SH_SOLID] = nullptr;
    mvp_[SH_WIRE] = mvp_[SH_WIRE_Z_INVERTED] = mvp_[SH_SOLID] = nullptr;
    wire_colour_ = wire_z_inverted_colour_ = nullptr;
    CriticalSectionLock lock(font_lock_);
    loaded_fonts_.clear();
}

// A shader with no passes counts as missing, so callers need to test one pointer only.
Shader* AbstractPrimitives::usable(ShaderRole role) const {
    Shader* s = shaders_[role].get();
    return s && s->getPassCount() > 0 ? s : nullptr;
}

void AbstractPrimitives::commitCurrent(Shader* shader) {
    // One shader may fill several roles, so the loop goes through all the slots and sets the
    // matrix for each slot that holds it. Callers set current_transform_ and their other variables
    // first, so that the single commit below covers everything.
    for (int i = 0; i < SH_COUNT; ++i) {
        if (shaders_[i].get() == shader && mvp_[i]) mvp_[i]->set(current_transform_);
    }
    shader->commitChanges();
}

void AbstractPrimitives::drawLineList(Shader* shader, ShaderVariable<Point4D>* colour,
                                      const std::vector<LineInfo3D>& lines, VertexBuffer* buffer) {
    if (lines.empty() || !buffer) return;
    if (colour) colour->set(Point4D(1.0f, 1.0f, 1.0f, 1.0f));
    commitCurrent(shader);
    copyLinesToVertexBuffer(lines, buffer);
    // Two vertices per line, so 3 lines draw vertices 0 to 5. The limit applied when lines are
    // queued also bounds how much is written to the buffer.
    buffer->drawRange(0, static_cast<unsigned>(2 * lines.size()));
}

void AbstractPrimitives::drawLineList2D(Shader* shader, const std::vector<LineInfo2D>& lines, VertexBuffer* buffer) {
    if (lines.empty() || !buffer) return;
    // The end points were already turned into clip coordinates by the queueing drawLine2D, so a
    // further transform would move them.
    current_transform_.identity();
    commitCurrent(shader);
    copyLines2DToVertexBuffer(lines, buffer);
    buffer->drawRange(0, static_cast<unsigned>(2 * lines.size()));
}

void AbstractPrimitives::drawPrimitives() {
    // Held for the whole draw, so threads that queue primitives wait until it is finished, and the
    // batch cannot be swapped midway.
    CriticalSectionLock lock(batch_lock_);
    // When drawing is impossible the queues are emptied all the same; otherwise they would go on
    // growing with nothing to consume them. The permanent lines are kept for the time when drawing
    // works again.
    if (!enabled_ || !usable(SH_WIRE) || !usable(SH_SOLID) || !renderer_) {
        std::list<LineInfo3D> permanent;
        permanent.swap(recording_.permanentLines_);
        recording_.clear();
        drawing_.clear();
        recording_.permanentLines_.swap(permanent);
        return;
    }
    // The permanent lines go out with the next frame's lines.
    for (const LineInfo3D& line : recording_.permanentLines_) {
        // Ordinary lines come first: once lines_ is full, the remaining permanent lines are left
        // out of that frame. They join recording_, so they show after the next onFrameEnd, not in
        // this draw.
        if (recording_.lines_.size() < kMaxLines) recording_.lines_.push_back(line);
    }
    const matrix_t* wvp = renderer_->getWorldViewProjectionMatrix();
    current_transform_ = wvp ? *wvp : zeroMatrix();
    // The sphere and box passes overwrite current_transform_, so the frame's own matrix is kept
    // for the passes that follow.
    const matrix_t frameTransform = current_transform_;

    // Each pass is begun only when its own shader exists.
    if (Shader* wire = usable(SH_WIRE)) {
        commitCurrent(wire);
        wire->begin(true, 0);
        drawLineList(wire, wire_colour_, drawing_.lines_, lines_vb_.get());
        for (const SphereInfo& sphere : drawing_.solidSpheres_) {
            // Leaves the loop but not the method, so end() below still closes the pass.
            if (!sphere_vb_) break;
            // The push and the pop keep one sphere's transform from piling up on the next.
            renderer_->pushMatrix();
            renderer_->multMatrixLocal(sphere.transform);
            const matrix_t* m = renderer_->getWorldViewProjectionMatrix();
            current_transform_ = m ? *m : zeroMatrix();
            if (wire_colour_) wire_colour_->set(toPoint4D(sphere.colour));
            commitCurrent(wire);
            sphere_vb_->SetIndexBuffer(nullptr);
            sphere_vb_->drawRange(0, static_cast<unsigned>(sphere_vb_->GetNumVertices()));
            renderer_->popMatrix();
        }
        wire->end();
    }
    // Back to the frame's matrix, which the last sphere has replaced; the z-inverted lines are in
    // the same space as the ordinary ones.
    current_transform_ = frameTransform;
    if (Shader* inverted = usable(SH_WIRE_Z_INVERTED)) {
        commitCurrent(inverted);
        inverted->begin(true, 0);
        drawLineList(inverted, wire_z_inverted_colour_, drawing_.linesZInverted_, lines_z_inverted_vb_.get());
        inverted->end();
    }
    if (Shader* box = usable(SH_SCALED_BOX)) {
        commitCurrent(box);
        box->begin(true, 0);
        for (const SolidBoxInfo3D& b : drawing_.solidBoxes_) {
            if (!unit_box_chunk_) break;
            if (bound_max_) bound_max_->set(b.size * -0.5f);
            if (bound_min_) bound_min_->set(b.size * 0.5f);
            if (box_colour_) box_colour_->set(toPoint4D(b.colour));
            renderer_->pushMatrix();
            renderer_->multMatrixLocal(b.transform);
            const matrix_t* m = renderer_->getWorldViewProjectionMatrix();
            current_transform_ = m ? *m : zeroMatrix();
            commitCurrent(box);
            unit_box_chunk_->draw();
            renderer_->popMatrix();
        }
        box->end();
    }
    if (Shader* wire2d = usable(SH_WIRE_2D)) {
        wire2d->begin(true, 0);
        drawLineList2D(wire2d, drawing_.lines2D_, lines_2d_vb_.get());
        wire2d->end();
    }
    // The pass is begun only when there is something to draw. Additive sprites go first, so the
    // alpha sprites end up over them.
    if (!drawing_.spritesAlpha_.empty() || !drawing_.spritesAdditive_.empty()) {
        if (Shader* sprite = usable(SH_SPRITE)) {
            sprite->begin(false, 0);
            renderer_->setBlendMode(0);
            for (const Sprite2DInfo& s : drawing_.spritesAdditive_) drawSprite2D(s);
            renderer_->setBlendMode(1);
            for (const Sprite2DInfo& s : drawing_.spritesAlpha_) drawSprite2D(s);
            sprite->end();
        }
    }
    if (!drawing_.linesAA_.empty() || !drawing_.images_.empty()) {
        // When begin2D fails, nothing is drawn and end2D is not called.
        if (begin2D(true)) {
            for (const LineInfo2DAA& line : drawing_.linesAA_) drawLine(line);
            for (const ImageInfo& image : drawing_.images_) blitRectangleSize(image);
            end2D();
        }
    }
    if (!drawing_.texts_.empty() && text_engine_) {
        text_engine_->beginText();
        for (TextInfo& text : drawing_.texts_) {
            // Tested again for each text, because the engine or the enabled flag may change while
            // the texts are being drawn. A text without a font ends the run.
            if (!text_engine_ || !enabled_ || !text.font) break;
            drawText3D(text);
        }
        text_engine_->endText();
    }
}

// ---------------------------------------------------------------------------
// 3-D lines and wire shapes

void AbstractPrimitives::queueLine(const LineInfo3D& line, bool alsoZInverted) {
    CriticalSectionLock lock(batch_lock_);
    // At the limit the line is dropped silently, together with its z-inverted twin.
    if (recording_.lines_.size() >= kMaxLines) return;
    recording_.lines_.push_back(line);
    // Added only after the ordinary list has taken the line, so queueing here never makes this
    // list longer than lines_.
    if (alsoZInverted) recording_.linesZInverted_.push_back(line);
}

void AbstractPrimitives::drawLine(const Point3D& from, const Point3D& to, const RGBA_float& colour, float width,
                                  bool alsoZInverted) {
    if (!enabled_) return;
    queueLine(LineInfo3D{colour, from, to, width}, alsoZInverted);
}

void AbstractPrimitives::drawLineWithShadow(const Point3D& from, const Point3D& to, const RGBA_float& colour,
                                            const RGBA_float& shadowColour, float width) {
    // The shift grows with the width: a width of 2 moves the shadow 0.4 along the world x axis.
    // The shadow is queued first, so it counts against the line limit before the line itself does.
    const Point3D shift(kShadowShift3D * width, 0.0f, 0.0f);
    drawLine(from + shift, to + shift, shadowColour, width, false);
    drawLine(from, to, colour, width, false);
}

void AbstractPrimitives::drawLinePermanent(const Point3D& from, const Point3D& to, const RGBA_float& colour,
                                           float width) {
    CriticalSectionLock lock(batch_lock_);
    // The line is added first and the surplus then taken from the front, so beyond
    // kMaxPermanentLines the oldest lines are the ones that go.
    recording_.permanentLines_.push_back(LineInfo3D{colour, from, to, width});
    while (recording_.permanentLines_.size() > kMaxPermanentLines) recording_.permanentLines_.pop_front();
}

void AbstractPrimitives::clearPermanentLines() {
    CriticalSectionLock lock(batch_lock_);
    recording_.permanentLines_.clear();
}

void AbstractPrimitives::drawAABB(const AABB& box, const RGBA_float& colour, bool alsoZInverted) {
    const Point3D& a = box.GetMin();
    const Point3D& b = box.GetMax();
    // Corners 0 to 3 go round the face at the minimum z and 4 to 7 repeat them at the maximum z.
    // That order lets the loop below find all twelve edges: a step round each face and a link
    // between the two.
    const Point3D c[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                          {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    for (int i = 0; i < 4; ++i) {
        drawLine(c[i], c[(i + 1) % 4], colour, 1.0f, alsoZInverted);
        drawLine(c[4 + i], c[4 + (i + 1) % 4], colour, 1.0f, alsoZInverted);
        drawLine(c[i], c[4 + i], colour, 1.0f, alsoZInverted);
    }
}

void AbstractPrimitives::drawBox(const matrix_t& pose, Point3D size, const RGBA_float& colour) {
    // x, y and z are half edges along the pose's axes, so a scale in the pose scales the box too.
    // With size.x = 2 and the centre at x = 5 on an unrotated pose, the corner o is at 4 and the
    // full edge e[0] of 2 reaches 6.
    const Point3D x = pose.getSideways() * (size.x * 0.5f);
    const Point3D y = pose.getUpward() * (size.y * 0.5f);
    const Point3D z = pose.getForward() * (size.z * 0.5f);
    const Point3D o = pose.getTrans() - x - y - z;
    const Point3D e[3] = {x * 2.0f, y * 2.0f, z * 2.0f};
    const Point3D c[8] = {o,        o + e[0],        o + e[0] + e[1],        o + e[1],
                          o + e[2], o + e[0] + e[2], o + e[0] + e[1] + e[2], o + e[1] + e[2]};
    for (int i = 0; i < 4; ++i) {
        drawLine(c[i], c[(i + 1) % 4], colour, 1.0f, true);
        drawLine(c[4 + i], c[4 + (i + 1) % 4], colour, 1.0f, true);
        drawLine(c[i], c[4 + i], colour, 1.0f, true);
    }
}

// Takes one corner and three edges as they are. They need not be perpendicular, so sheared boxes
// can be drawn as well.
void AbstractPrimitives::drawBox(const Point3D& o, const Point3D& e0, const Point3D& e1, const Point3D& e2,
                                 const RGBA_float& colour) {
    const Point3D c[8] = {o, o + e0, o + e0 + e1, o + e1, o + e2, o + e0 + e2, o + e0 + e1 + e2, o + e1 + e2};
    for (int i = 0; i < 4; ++i) {
        drawLine(c[i], c[(i + 1) % 4], colour, 1.0f, false);
        drawLine(c[4 + i], c[4 + (i + 1) % 4], colour, 1.0f, false);
        drawLine(c[i], c[4 + i], colour, 1.0f, false);
    }
}

void AbstractPrimitives::drawVector(const Point3D& origin, const Point3D& vector, const RGBA_float& colour,
                                    float width) {
    const Point3D tip = origin + vector;
    drawLine(origin, tip, colour, 1.0f, false);
    const float length = vector.mag();
    // A zero vector has no direction to point the head in, and the division below needs a length.
    if (length == 0.0f) return;
    const Point3D dir = vector * (1.0f / length);
    // A direction across the shaft spreads the head: in the x-y plane unless the shaft lies along z.
    Point3D side = dir.cross(std::fabs(dir.z) < 0.9f ? Point3D(0, 0, 1) : Point3D(0, 1, 0));
    // The cross product is shorter than 1 unless the two directions are perpendicular, so without
    // this the width of the head would depend on the direction of the shaft.
    side.normalize();
    // The head takes up an eighth of the shaft: for a length of 8 it starts 1 back from the tip
    // and spreads 0.5 to each side.
    const float back = length / 8.0f;
    const Point3D base = tip - dir * back;
    drawLine(tip, base + side * (back * 0.5f), colour, width, false);
    drawLine(tip, base - side * (back * 0.5f), colour, width, false);
}

void AbstractPrimitives::drawPose(const matrix_t& pose, float length, bool) {
    const Point3D& o = pose.getTrans();
    // Forward is blue, sideways red and upward green, matching the z, x and y axes of an unrotated
    // pose.
    drawVector(o, pose.getForward() * length, RGBA_float(0, 0, 1, 1), 1.0f);
    drawVector(o, pose.getSideways() * length, RGBA_float(1, 0, 0, 1), 1.0f);
    drawVector(o, pose.getUpward() * length, RGBA_float(0, 1, 0, 1), 1.0f);
}

void AbstractPrimitives::drawCircle(const matrix_t& pose, float radius, const RGBA_float& colour, int segments) {
    // Zero segments would divide by zero in the angle below.
    if (segments <= 0) return;
    const Point3D& o = pose.getTrans();
    const Point3D f = pose.getForward();
    const Point3D s = pose.getSideways();
    // The circle lies in the plane of the pose's forward and sideways axes. Point i = segments
    // falls on a full turn and closes it: 4 segments give points at 0, 90, 180, 270 and 360
    // degrees.
    auto at = [&](int i) {
        const float a = static_cast<float>(i) * kTwoPi / static_cast<float>(segments);
        return o + f * (radius * std::cos(a)) + s * (radius * std::sin(a));
    };
    for (int i = 1; i <= segments; ++i) drawLine(at(i - 1), at(i), colour, 1.0f, false);
}

void AbstractPrimitives::drawSphere(const Point3D& centre, float radius, const RGBA_float& colour, int segments) {
    if (segments <= 0) return;
    // The callback maps an angle to a point on a unit circle, so the three rings in the x-y, x-z
    // and y-z planes share one loop.
    auto ring = [&](auto point) {
        for (int i = 1; i <= segments; ++i) {
            const float a0 = static_cast<float>(i - 1) * kTwoPi / static_cast<float>(segments);
            const float a1 = static_cast<float>(i) * kTwoPi / static_cast<float>(segments);
            drawLine(centre + point(a0) * radius, centre + point(a1) * radius, colour, 1.0f, false);
        }
    };
    ring([](float a) { return Point3D(std::cos(a), std::sin(a), 0.0f); });
    ring([](float a) { return Point3D(std::cos(a), 0.0f, std::sin(a)); });
    ring([](float a) { return Point3D(0.0f, std::sin(a), std::cos(a)); });
}

void AbstractPrimitives::drawHemisphere(const Point3D& centre, const Point3D& axis, const Point3D& u, const Point3D& v,
                                        float radius, const RGBA_float& colour, int segments) {
    if (segments <= 0) return;
    // Goes from a towards b over the span and then joins both ends to the centre. For a full turn
    // the two spokes fall on the same radius.
    auto arc = [&](const Point3D& a, const Point3D& b, float span) {
        auto at = [&](int i) {
            const float t = static_cast<float>(i) * span / static_cast<float>(segments);
            return centre + a * (radius * std::cos(t)) + b * (radius * std::sin(t));
        };
        for (int i = 1; i <= segments; ++i) drawLine(at(i - 1), at(i), colour, 1.0f, false);
        drawLine(centre, at(0), colour, 1.0f, false);
        drawLine(centre, at(segments), colour, 1.0f, false);
    };
    const Point3D down = axis * -1.0f;
    // A half turn from v passes through -axis and ends at -v, so the dome bulges away from axis.
    // The second arc does the same from u, and the full turn draws the rim.
    arc(v, down, kPi);
    arc(u, down, kPi);
    arc(u, v, kTwoPi);
}

namespace {
// count+1 lines each way in the plane of a and b, centred.
template <typename Draw>
void gridLines(const Point3D& centre, const Point3D& a, const Point3D& b, float spacing, int count,
               const RGBA_float& normal, const RGBA_float& tenth, Draw draw) {
    const float half = static_cast<float>(count) * spacing * 0.5f;
    for (int i = 0; i <= count; ++i) {
        const float t = -half + static_cast<float>(i) * spacing;
        const RGBA_float& c = (i % 10 == 0) ? tenth : normal;
        draw(centre + a * t - b * half, centre + a * t + b * half, c);
        draw(centre + b * t - a * half, centre + b * t + a * half, c);
    }
}
}  // namespace

void AbstractPrimitives::drawGrid(const Point3D& centre, float spacing, int count) {
    if (count < 0) return;
    auto line = [this](const Point3D& f, const Point3D& t, const RGBA_float& c) { drawLine(f, t, c, 1.0f, false); };
    gridLines(centre, Point3D(1, 0, 0), Point3D(0, 0, 1), spacing, count, RGBA_float(0.4f, 0.4f, 0.4f, 0.5f),
              RGBA_float(0, 0, 0, 0.5f), line);
}

void AbstractPrimitives::drawCoordinateSystem(const Point3D& centre, float spacing, int count) {
    if (count < 0) return;
    auto line = [this](const Point3D& f, const Point3D& t, const RGBA_float& c) { drawLine(f, t, c, 1.0f, false); };
    const RGBA_float tenth(0, 0, 0, 0.5f);
    // Three grids cross at the centre: green in the x-z plane, red in x-y and blue in y-z.
    gridLines(centre, Point3D(1, 0, 0), Point3D(0, 0, 1), spacing, count, RGBA_float(0, 1, 0, 0.5f), tenth, line);
    gridLines(centre, Point3D(1, 0, 0), Point3D(0, 1, 0), spacing, count, RGBA_float(1, 0, 0, 0.5f), tenth, line);
    gridLines(centre, Point3D(0, 1, 0), Point3D(0, 0, 1), spacing, count, RGBA_float(0, 0, 1, 0.5f), tenth, line);
}

void AbstractPrimitives::drawFrustum(const Point3D* c, const RGBA_float& colour) {
    // The pointer must lead to twelve points: two rings of four that are joined corner to corner,
    // and a third ring at 8 to 11 that stands alone.
    if (!c) return;
    for (int i = 0; i < 4; ++i) {
        drawLine(c[i], c[(i + 1) % 4], colour, 1.0f, true);
        drawLine(c[4 + i], c[4 + (i + 1) % 4], colour, 1.0f, true);
        drawLine(c[i], c[i + 4], colour, 1.0f, true);
        drawLine(c[8 + i], c[8 + (i + 1) % 4], colour, 1.0f, true);
    }
}

void AbstractPrimitives::drawFrustum(const Point3D* n, const Point3D* f, const RGBA_float& colour) {
    // Each pointer needs four corners in the same order round the face, because corner i of one is
    // joined to corner i of the other.
    if (!n || !f) return;
    for (int i = 0; i < 4; ++i) {
        drawLine(n[i], n[(i + 1) % 4], colour, 1.0f, true);
        drawLine(f[i], f[(i + 1) % 4], colour, 1.0f, true);
        drawLine(n[i], f[i], colour, 1.0f, true);
    }
}

void AbstractPrimitives::drawFrustum(const Frustum& frustum, const RGBA_float& colour) {
    Point3D n[4], f[4];
    for (int i = 0; i < 4; ++i) {
        n[i] = frustum.getFrustumPointNearPlane(i);
        f[i] = frustum.getFrustumPointFarPlane(i);
    }
    drawFrustum(n, f, colour);
}

// ---------------------------------------------------------------------------
// 2-D lines

void AbstractPrimitives::drawLine2D(const Point2D& from, const Point2D& to, const RGBA_float& colour, float width) {
    if (!enabled_ || !renderer_) return;
    const float w = static_cast<float>(renderer_->getScreenWidth());
    const float h = static_cast<float>(renderer_->getScreenHeight());
    // A window without an area would divide by zero in the conversion below.
    if (w <= 0.0f || h <= 0.0f) return;
    // Turns pixels from the top left into clip coordinates with y up. On a screen 800 wide, x = 0,
    // 400 and 800 become -1, 0 and 1, while y = 0 becomes 1. The screen size at the time of
    // queueing counts, so a later resize stretches the line.
    auto clip = [&](const Point2D& p) {
        return Point2D(p.x * (1.0f / w) * 2.0f - 1.0f, 1.0f - p.y * (1.0f / h) * 2.0f);
    };
    CriticalSectionLock lock(batch_lock_);
    if (recording_.lines2D_.size() >= kMaxLines2D) return;
    recording_.lines2D_.push_back(LineInfo2D{colour, clip(from), clip(to), width});
}

void AbstractPrimitives::drawLine2DWithShadow(const Point2D& from, const Point2D& to, const RGBA_float& colour,
                                              float width) {
    // The shadow is black with the line's own alpha and is queued first, so the line is drawn over
    // it.
    drawLine2D(Point2D(from.x + kShadowOffset2D, from.y + kShadowOffset2D),
               Point2D(to.x + kShadowOffset2D, to.y + kShadowOffset2D), RGBA_float(0, 0, 0, colour.a), width);
    drawLine2D(from, to, colour, width);
}

// ---------------------------------------------------------------------------
// Solid shapes

void AbstractPrimitives::drawAABBSolid(const AABB& box, const RGBA_float& colour, bool) {
    SolidBoxInfo3D info;
    // Only the translation is set, so the box stays aligned with the world axes and its extent
    // travels separately in size.
    info.transform.setTrans(box.GetCenter());
    info.colour = colour;
    info.size = box.GetMax() - box.GetMin();
    CriticalSectionLock lock(batch_lock_);
    recording_.solidBoxes_.push_back(info);
}

void AbstractPrimitives::drawBoxSolid(const matrix_t& pose, Point3D size, const RGBA_float& colour) {
    CriticalSectionLock lock(batch_lock_);
    recording_.solidBoxes_.push_back(SolidBoxInfo3D{pose, colour, size});
}

void AbstractPrimitives::drawSphere(float radius, bool flag) {
    if (!renderer_) return;
    renderer_->scaleLocal(Point3D(radius, radius, radius));
    // The matrix is copied into the queue, so transforms the caller sets afterwards do not move
    // this sphere.
    const matrix_t* world = renderer_->getWorldMatrix();
    CriticalSectionLock lock(batch_lock_);
    recording_.solidSpheres_.push_back(SphereInfo{world ? *world : zeroMatrix(), flag, RGBA_float(1, 0, 0, 1)});
}

void AbstractPrimitives::drawSphereSolid(const Point3D&, float) {
    if (unit_box_chunk_) unit_box_chunk_->draw();
}

// Draws at once with whatever transform and shader are current, unlike the queued shapes, so the
// caller must have set up the render state. The pyramid and the frustum mesh behave the same way.
void AbstractPrimitives::drawConeSolid(bool highRes) {
    const ref_ptr<GeoChunk>& chunk = highRes ? cone_high_chunk_ : cone_chunk_;
    if (chunk) chunk->draw();
}

void AbstractPrimitives::drawPhyramid() {
    if (pyramid_chunk_) pyramid_chunk_->draw();
}

void AbstractPrimitives::drawFrustumSolid() {
    if (frustum_chunk_) frustum_chunk_->draw();
}

void AbstractPrimitives::drawPrismSolid(const std::vector<Point3D>& points, const RGBA_float& colour, bool) {
    if (points.size() < 2) return;
    // The lowest and highest y of all points give every wall the same height, so the walls meet
    // even when the outline is uneven.
    float lo = points[0].y, hi = points[0].y;
    for (const Point3D& p : points) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    constexpr float kWallThickness = 0.1f;
    auto wall = [&](const Point3D& a, const Point3D& b) {
        Point3D dir(b.x - a.x, 0.0f, b.z - a.z);
        const float length = dir.mag();
        // Points directly above each other have no horizontal distance, hence no wall and no
        // direction to divide by.
        if (length == 0.0f) return;
        dir = dir * (1.0f / length);
        matrix_t pose;
        pose.setForward(dir);
        pose.setUpward(Point3D(0, 1, 0));
        // Up crossed with forward, which completes the perpendicular axes. From (0, 0, 0) to (4,
        // 3, 0) forward is +x, sideways is -z, the centre is (2, 1.5, 0) and the size is (0.1, 3,
        // 4).
        pose.setSideways(Point3D(dir.z, 0.0f, -dir.x));
        pose.setTrans((a.x + b.x) * 0.5f, (lo + hi) * 0.5f, (a.z + b.z) * 0.5f);
        drawBoxSolid(pose, Point3D(kWallThickness, hi - lo, length), colour);
    };
    // Closes the outline from the last point to the first; the loop covers the other sides. Top
    // and bottom stay open.
    wall(points.back(), points.front());
    for (size_t i = 1; i < points.size(); ++i) wall(points[i - 1], points[i]);
}

void AbstractPrimitives::drawTexturedChunk(ref_ptr<GeoChunk> chunk, ref_ptr<Texture2> texture) {
    CriticalSectionLock lock(batch_lock_);
    recording_.chunks_.push_back(ChunkInfo{chunk, texture});
}

// ---------------------------------------------------------------------------
// Sprites

void AbstractPrimitives::drawSprite2D(const Point2D& position, const Point2D& size, float, float rotation,
                                      const RGBA_float& colour, ref_ptr<Texture2> texture, bool additive) {
    if (!renderer_) return;
    const float h = static_cast<float>(renderer_->getScreenHeight());
    matrix_t placement;
    placement.m[0] = size.x;
    placement.m[5] = size.y;
    // Position is the sprite's centre measured from the top, while the placement has y up from the
    // bottom. With h = 600, position (100, 50) and size (40, 20), the lower left corner lands at
    // (80, 540), which covers 40 to 60 pixels from the top.
    placement.setTrans(position.x - size.x * 0.5f, h - position.y - size.y * 0.5f, 0.0f);
    matrix_t local;
    if (rotation != 0.0f) {
        matrix_t centre;
        // The unit rectangle's middle goes to the origin, is turned there and comes back; without
        // this the sprite would swing round its corner.
        centre.setTrans(-0.5f, -0.5f, 0.0f);
        matrix_t turn = MatrixRotateZ(rotation);
        turn.setTrans(0.5f, 0.5f, 0.0f);
        // The kernel's product applies its right factor first: centre, then the turn.
        MatrixMultiply(local, turn, centre);
    }
    // The unit rectangle is turned, then placed, then projected.
    matrix_t placed;
    MatrixMultiply(placed, placement, local);
    Sprite2DInfo info;
    info.texture = texture;
    // The full transform is fixed here, before the lock is taken, so the draw needs only the
    // queued entry.
    MatrixMultiply(info.transform, projection_2d_, placed);
    info.colour = colour;
    CriticalSectionLock lock(batch_lock_);
    (additive ? recording_.spritesAdditive_ : recording_.spritesAlpha_).push_back(info);
}

// Draws one queued entry at once and takes no lock. It relies on drawPrimitives having begun the
// sprite shader and set the blend mode.
void AbstractPrimitives::drawSprite2D(const Sprite2DInfo& sprite) {
    Shader* shader = usable(SH_SPRITE);
    if (!shader || !rectangle_vb_) return;
    if (sprite_tex0_) sprite_tex0_->takeTexture(ref_ptr<Texture>(sprite.texture.get()));
    current_transform_ = sprite.transform;
    sprite_colour_mul_ = toPoint4D(sprite.colour);
    if (sprite_colour_variable_) sprite_colour_variable_->set(sprite_colour_mul_);
    commitCurrent(shader);
    rectangle_vb_->drawRange(0, 4);
    // Unbinds the texture again, so the sampler does not hold on to it after the sprite is drawn.
    if (sprite_tex0_) sprite_tex0_->clearTexture();
}

void AbstractPrimitives::blitRectangleSize(ref_ptr<Texture2> texture, int a, int b, int c, int d, float z) {
    ImageInfo info;
    info.texture = texture;
    info.colourAdd = Point4D(1.0f, 0.0f, 0.0f, 1.0f);
    info.a = a;
    info.b = b;
    info.c = c;
    info.d = d;
    info.z = z;
    // The entry is filled in before the lock is taken, so other threads wait only for the append.
    // drawPrimitives draws it later in its 2-D pass.
    CriticalSectionLock lock(batch_lock_);
    recording_.images_.push_back(info);
}

// ---------------------------------------------------------------------------
// Text

void AbstractPrimitives::setTextRenderEngine(AbstractTextRenderEngine* engine) {
    // Set before anything else because loadFont below reads it. A null engine just switches text
    // off.
    text_engine_ = engine;
    if (!engine) return;
    IOEngine* io = IOEngine::getInstance();
    if (!io) return;
    std::string path = io->getNativeFilePath(IO_MEDIA_PREFIX + kDefaultFont, true);
    if (path.empty()) return;
    // Called without font_lock_, since loadFont takes that lock itself.
    ref_ptr<FontRenderer> font = loadFont(static_cast<int>(kDefaultFontSize), path);
    CriticalSectionLock lock(font_lock_);
    font_cache_[kDefaultFont][kDefaultFontSize] = font;
}

ref_ptr<FontRenderer> AbstractPrimitives::loadFont(int size, std::string& path) {
    AbstractTextRenderEngine* engine = text_engine_;
    if (!engine) return ref_ptr<FontRenderer>();
    ref_ptr<FontRenderer> font;
    if (renderer_) {
        // Creating the font may need the rendering context, so it is held for the creation only
        // and released before font_lock_ is taken.
        RenderContextLock context(renderer_, "AbstractPrimitives::loadFont");
        font = engine->createFontRenderer(path, size);
    } else {
        font = engine->createFontRenderer(path, size);
    }
    if (font) {
        CriticalSectionLock lock(font_lock_);
        // A failed load is not listed, so getLoadedFontCount counts successful loads only.
        loaded_fonts_.push_back(font);
    }
    return font;
}

size_t AbstractPrimitives::getLoadedFontCount() const {
    CriticalSectionLock lock(font_lock_);
    return loaded_fonts_.size();
}

ref_ptr<FontRenderer> AbstractPrimitives::findFont(const std::string& name, unsigned size) {
    CriticalSectionLock lock(font_lock_);
    // find() is used so that looking up an unknown name adds no empty entry. The result is a
    // counted reference, which keeps the font alive after the lock is released.
    auto byName = font_cache_.find(name);
    if (byName == font_cache_.end()) return ref_ptr<FontRenderer>();
    auto bySize = byName->second.find(size);
    return bySize == byName->second.end() ? ref_ptr<FontRenderer>() : bySize->second;
}

void AbstractPrimitives::drawText2D(float x, float y, unsigned size, const RGBA_float& colour, const std::string& text,
                                    const std::string& fontName) {
    ref_ptr<FontRenderer> font = findFont(fontName, size);
    if (!font) {
        IOEngine* io = IOEngine::getInstance();
        if (!io) return;
        std::string path =
            io->getNativeFilePath(IO_MEDIA_PREFIX + (fontName.empty() ? std::string(kDefaultFont) : fontName), true);
        if (path.empty()) return;
        // A failed load leaves an empty reference in the cache, which findFont reports like a
        // missing font, so the next call tries again.
        ref_ptr<FontRenderer> loaded = loadFont(static_cast<int>(size), path);
        CriticalSectionLock lock(font_lock_);
        // A loading call queues nothing; the next call finds the font.
        font_cache_[fontName][size] = loaded;
        return;
    }
    CriticalSectionLock lock(batch_lock_);
    recording_.texts_.push_back(TextInfo{colour, x, y, 0.0f, text, font});
}

float AbstractPrimitives::getTextWidth2D(unsigned size, const std::string& text) {
    ref_ptr<FontRenderer> font;
    {
        CriticalSectionLock lock(font_lock_);
        auto byName = font_cache_.find(kDefaultFont);
        if (byName != font_cache_.end()) {
            auto bySize = byName->second.find(size);
            if (bySize == byName->second.end() || !bySize->second) return 0.0f;
            font = bySize->second;
        }
    }
    if (!font) {
        drawText2D(0.0f, 0.0f, size, RGBA_float(0, 0, 0, 0), "a", "");
        return 0.0f;
    }
    return font->getTextWidth(text);
}

float AbstractPrimitives::getLineHeight2D(unsigned size, const std::string& fontName) {
    // Looks in the cache only and never loads, so the height is 0 until drawText2D has loaded this
    // name and size.
    ref_ptr<FontRenderer> font = findFont(fontName, size);
    return font ? font->getLineHeight() : 0.0f;
}

void AbstractPrimitives::drawText3D(const Point3D& position, const ScreenProjector* camera, unsigned,
                                    const RGBA_float& colour, const std::string& text, float offsetX, float offsetY) {
    if (!camera || !renderer_) return;
    const Point3D p = camera->projectToScreen(position);
    // Written as a negation so that a depth that is not a number is rejected along with depths of
    // 1 and more.
    if (!(p.z < 1.0f)) return;
    float w = static_cast<float>(renderer_->getScreenWidth());
    float h = static_cast<float>(renderer_->getScreenHeight());
    if (ref_ptr<AbstractRenderTarget> target = renderer_->getSceneRenderTarget()) {
        // The scene's render target, when it has a size, replaces the screen size, because the
        // projected position is a fraction of the image being drawn: 0.5 of a width of 1280 is
        // pixel 640.
        if (target->getDesc().width > 0) {
            w = static_cast<float>(target->getDesc().width);
            h = static_cast<float>(target->getDesc().height);
        }
    }
    drawText2D(p.x * w + offsetX, p.y * h + offsetY, kDefaultFontSize, colour, text, "");
}

void AbstractPrimitives::drawText3DShadowed(const Point3D& position, const ScreenProjector* camera, unsigned size,
                                            const RGBA_float& colour, const RGBA_float& shadowColour,
                                            const std::string& text, float offsetX, float offsetY) {
    // The shadow sits one pixel to the right and down and is queued first, so the text itself is
    // drawn over it.
    drawText3D(position, camera, size, shadowColour, text, offsetX + 1.0f, offsetY + 1.0f);
    drawText3D(position, camera, size, colour, text, offsetX, offsetY);
}

void AbstractPrimitives::drawText3D(TextInfo& text) {
    if (!text_engine_ || !enabled_ || !text.font) return;
    text.font->drawText(text.text, text.x, text.y, kTextBoxWidth, kTextBoxHeight, 0, 0, 0, kTextVerticalAlign,
                        text.depth, text.colour);
}

void AbstractPrimitives::drawProgressBar(float x, float y, float w, float h, int percent, int marker,
                                         const std::string& label, const RGBA_float& labelColour,
                                         const RGBA_float& barColour) {
    constexpr int kFull = 100;
    // Keeps the bar from running past the full width w.
    percent = std::min(percent, kFull);
    const float x0 = x + 1.0f, y0 = y + 1.0f, x1 = x + w + 6.0f, y1 = y + h;
    const Point2D edges[4][2] = {
        {{x0, y0}, {x1, y0}}, {{x0, y1}, {x1, y1}}, {{x0, y0}, {x0, y1}}, {{x1, y0}, {x1, y1}}};
    // Each edge is drawn as a light line shifted by the shadow offset and then a black one, so the
    // black stays on top.
    for (const auto& e : edges) {
        drawLine2D(Point2D(e[0].x + kShadowOffset2D, e[0].y + kShadowOffset2D),
                   Point2D(e[1].x + kShadowOffset2D, e[1].y + kShadowOffset2D), RGBA_float(0.85f, 0.85f, 0.85f, 1),
                   1.0f);
        drawLine2D(e[0], e[1], RGBA_float(0, 0, 0, 1), 1.0f);
    }
    constexpr float kBarZ = 0.01f;
    constexpr float kBarInset = 6.0f;
    // The bar is a single thick line along the middle, with the height less the inset as its
    // width. At 50 percent and w = 200 it runs from x + 3 to x + 103.
    drawLine2DAA(Point2D(x + 3.0f, y + h * 0.5f),
                 Point2D(x + static_cast<float>(percent) * w * 0.01f + 3.0f, y + h * 0.5f), kBarZ, h - kBarInset,
                 barColour, 1.0f);
    // The marker uses the same scale as the bar: 25 with w = 200 stands at x + 51.
    const float mx = x + static_cast<float>(marker) * w * 0.01f + 1.0f;
    drawLine2D(Point2D(mx, y + 2.0f), Point2D(mx, y + h - 2.0f), RGBA_float(0, 0, 0, 1), 1.0f);
    drawText2D(x + 10.0f, y + 5.0f, kDefaultFontSize, labelColour, label, "");
}
