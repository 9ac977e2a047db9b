/*
 * Holds the sky's clouds and sheets and turns them into quads in one shared vertex buffer. The
 * weather update decides which clouds show, advance stores a drift, and the camera update applies
 * it, then moves, culls and sorts the visible clouds and uploads their quads. The sheets' quads
 * fill the front of the buffer and the puffs follow, so the two renderers each draw one range.
 * While a cloud is visible its state lies in a flat array that the cloud points into, so states
 * must be handed back before that array is cleared or a cloud leaves.
 */
#include "Graphics/environment/CloudManager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/environment/Cloud.h"
#include "Graphics/environment/CloudRenderer.h"
#include "Graphics/environment/Environment.h"

// Shared by every manager: the constructor puts new renderers here, and sort_point_ is the eye
// position of the last camera update.
CloudRendererBuffy* CloudManager::buffy_renderer_ = nullptr;
CloudRendererLayer* CloudManager::layer_renderer_ = nullptr;
Point3D CloudManager::sort_point_{0.0f, 0.0f, 0.0f};
bool CloudManager::draw_switch_ = true;

// The elements are static because the description is built from their addresses. A vertex takes 3
// + 2 + 2 + 4 = 11 floats, in the order the elements are added.
const VertexDescription* CloudManager::vertexLayout() {
    static const VertexElement position("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_FLOAT3,
                                        0);
    static const VertexElement corner("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT2,
                                      0);
    static const VertexElement uv("TexCoord", 1, VertexElement::COMPONENT_TEXCOORD1, VertexElement::FORMAT_FLOAT2, 0);
    static const VertexElement params("TexCoord", 2, VertexElement::COMPONENT_TEXCOORD2, VertexElement::FORMAT_FLOAT4,
                                      0);
    static const VertexDescription layout = [] {
        VertexDescription d;
        d.addElement(&position);
        d.addElement(&corner);
        d.addElement(&uv);
        d.addElement(&params);
        return d;
    }();
    return &layout;
}

namespace {

// Returns an empty reference when there is no renderer, or when creating or allocating the buffer
// fails. The manager still works then: quads go to written_ and upload() returns early.
ref_ptr<VertexBuffer> createQuadBuffer() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return {};
    ref_ptr<VertexBuffer> buffer(renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "CloudManager", true, 2));
    if (!buffer) return {};
    buffer->setVertexDescription(CloudManager::vertexLayout());
    buffer->SetPrimitive(VertexBuffer::PRIMITIVE_QUADS);
    if (!buffer->Allocate(CloudManager::kMaxVertices)) return {};
    return buffer;
}

// The rising and falling edges of a weather range: 0 outside, 1 in the middle.
bool trapezoid(float r, float lo, float hi, float& value) {
    // Both ends are excluded, so r equal to lo or hi counts as outside. Written as a negation, the
    // test also turns away a NaN.
    if (!(lo < r && r < hi)) {
        value = 0.0f;
        return false;
    }
    const float t = (r - lo) / (hi - lo);
    // The first and last fifths of the range are ramps. For the range -2 to 0.2, r = -1.78 gives t
    // = 0.1 and a value of 0.5; r = -0.9 gives t = 0.5 and the full 1.
    value = t < 0.2f ? 5.0f * t : (t > 0.8f ? 1.0f - 5.0f * (t - 0.8f) : 1.0f);
    return true;
}

// The camera's side-plane box test (AABBInFrustum's outside answer, the same sums in the same
// order), over copies of its planes: held locally they need not be read again after every store of
// a moved cloud, and the four planes are tested at once where the processor allows.
class SidePlanes {
public:
    explicit SidePlanes(const AbstractCamera& camera) : valid_(camera.hasValidFrustum()) {
        for (int i = 0; i < kPlanes; ++i) {
            const Point4D& q = camera.getFrustumPlane(AbstractCamera::PLANE_RIGHT + i);
            const float p[4] = {q.x, q.y, q.z, q.w};
            // Stored component first, plane second, so that one load of plane_[0] fetches the x of
            // all four planes.
            for (int k = 0; k < 4; ++k) plane_[k][i] = p[k];
            for (int k = 0; k < 3; ++k) abs_[k][i] = p[k] < 0.0f ? -p[k] : p[k];
        }
    }
    // A box is outside when its centre lies farther behind some plane than the box reaches towards
    // it. For the plane x = 0 facing +x, a box from -5 to -1 has centre -3 and reach 2, giving -1:
    // outside. From -5 to 1 it is -2 + 3 = 1: kept. Without a valid frustum every box is outside.
    bool outside(const AABB& box) const {
        if (!valid_) return true;
        const Point3D& mn = box.GetMin();
        const Point3D& mx = box.GetMax();
        const float hx = (mx.x - mn.x) * 0.5f, hy = (mx.y - mn.y) * 0.5f, hz = (mx.z - mn.z) * 0.5f;
        const float cx = mn.x + hx, cy = mn.y + hy, cz = mn.z + hz;
#if defined(__SSE2__)
        const __m128 e = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(abs_[0]), _mm_set1_ps(hx)),
                                               _mm_mul_ps(_mm_loadu_ps(abs_[1]), _mm_set1_ps(hy))),
                                    _mm_mul_ps(_mm_loadu_ps(abs_[2]), _mm_set1_ps(hz)));
        const __m128 s = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(plane_[0]), _mm_set1_ps(cx)),
                                                          _mm_mul_ps(_mm_loadu_ps(plane_[1]), _mm_set1_ps(cy))),
                                               _mm_mul_ps(_mm_loadu_ps(plane_[2]), _mm_set1_ps(cz))),
                                    _mm_loadu_ps(plane_[3]));
        // Each lane is one plane here, so a single set bit is enough to reject the box.
        return _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(s, e), _mm_setzero_ps())) != 0;
#else
        for (int i = 0; i < kPlanes; ++i) {
            const float e = abs_[0][i] * hx + abs_[1][i] * hy + abs_[2][i] * hz;
            const float s = plane_[0][i] * cx + plane_[1][i] * cy + plane_[2][i] * cz + plane_[3][i];
            if (s + e < 0.0f) return true;
        }
        return false;
#endif
    }

    bool valid() const { return valid_; }
    float plane(int component, int i) const { return plane_[component][i]; }
    float absolute(int component, int i) const { return abs_[component][i]; }

private:
    // Relies on the right to top plane constants being consecutive, as the constructor counts up
    // from PLANE_RIGHT.
    static constexpr int kPlanes = AbstractCamera::PLANE_TOP - AbstractCamera::PLANE_RIGHT + 1;
    static_assert(kPlanes == 4, "the side planes are tested four at once");
    bool valid_;
    // Each component of the four planes side by side, and the absolute values of x, y and z.
    float plane_[4][kPlanes];
    float abs_[3][kPlanes];
};

#if defined(__SSE2__)
// The state is read and written four floats at a time across these neighbours.
// The box's corners follow a one-byte flag (padded to four), so that bounds, position, size, scale and
// shade lie side by side from the fifth byte of the state.
static_assert(offsetof(CloudState, bounds) == 0 && sizeof(AABB) == 28 && offsetof(CloudState, position) == 28 &&
                  offsetof(CloudState, size) == 40 && offsetof(CloudState, scale) == 44 &&
                  offsetof(CloudState, shade) == 48 && offsetof(CloudState, drift) + 16 <= sizeof(CloudState) &&
                  offsetof(CloudState, offset) + 16 <= sizeof(CloudState) &&
                  offsetof(CloudState, direction) + 16 <= sizeof(CloudState),
              "the layout the four-wide puff move reads and writes");

// The position is in bytes, as offsetof gives it, not in floats.
float* floats(CloudState& s, size_t at) { return reinterpret_cast<float*>(reinterpret_cast<char*>(&s) + at); }

// CloudBuffy::moveState and the side-plane test for four puffs at once, each lane the same sums in
// the same order as one puff's; answers the four squared distances from the eye and a bit per
// puff outside the view.
int moveAndCullFourPuffs(CloudState* const r[4], const Point3D& light, float badWeather, const SidePlanes& planes,
                         const Point3D& eye, float distances[4]) {
    for (int k = 0; k < 4; ++k) {
        CloudState& s = *r[k];
        // Only the positive side wraps: a puff that drifts past kWrap comes back in one full
        // width, 2 * kWrap, lower. This must come before the fade, which is taken from the wrapped
        // position.
        if (s.drift.x > CloudBuffy::kWrap) s.drift.x -= 2.0f * CloudBuffy::kWrap;
        const float ax = std::fabs(s.drift.x);
        // Full strength within kWrap of the middle, then a straight fall to 0 over kFadeWidth. A
        // puff below -kWrap is not wrapped, so it is the usual one to fade here.
        s.distance_fade =
            ax > CloudBuffy::kWrap ? std::max(0.0f, 1.0f - (ax - CloudBuffy::kWrap) / CloudBuffy::kFadeWidth) : 1.0f;
    }
    // Reads four floats from each state and transposes them, so that a holds the four x values, b
    // the y and c the z. The fourth float is whatever follows the vector and is dropped; the
    // asserts on the layout keep that read within the state.
    const auto load = [&r](size_t at, __m128& a, __m128& b, __m128& c) {
        __m128 v0 = _mm_loadu_ps(floats(*r[0], at)), v1 = _mm_loadu_ps(floats(*r[1], at));
        __m128 v2 = _mm_loadu_ps(floats(*r[2], at)), v3 = _mm_loadu_ps(floats(*r[3], at));
        _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
        a = v0;
        b = v1;
        c = v2;
    };
    // The reverse of load: each argument is one field of all four puffs, and the transpose gives
    // each puff its four neighbouring floats.
    const auto store = [&r](size_t at, __m128 v0, __m128 v1, __m128 v2, __m128 v3) {
        _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
        _mm_storeu_ps(floats(*r[0], at), v0);
        _mm_storeu_ps(floats(*r[1], at), v1);
        _mm_storeu_ps(floats(*r[2], at), v2);
        _mm_storeu_ps(floats(*r[3], at), v3);
    };
    __m128 dx, dy, dz, ox, oy, oz, lx, ly, lz;
    load(offsetof(CloudState, drift), dx, dy, dz);
    load(offsetof(CloudState, offset), ox, oy, oz);
    load(offsetof(CloudState, direction), lx, ly, lz);
    (void)oy;
    const __m128 size = _mm_setr_ps(r[0]->size, r[1]->size, r[2]->size, r[3]->size);
    const __m128 scale = _mm_setr_ps(r[0]->scale, r[1]->scale, r[2]->scale, r[3]->scale);

    // Bad weather pushes a puff sideways along its offset, while its height stays that of the
    // drift. At badWeather 0.5 the factor is 3, so an offset.x of 10 moves it by 30.
    const __m128 swell = _mm_set1_ps(badWeather * 6.0f);
    const __m128 px = _mm_add_ps(dx, _mm_mul_ps(ox, swell));
    const __m128 py = dy;
    const __m128 pz = _mm_add_ps(dz, _mm_mul_ps(oz, swell));
    const __m128 dot =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, _mm_set1_ps(light.x)), _mm_mul_ps(ly, _mm_set1_ps(light.y))),
                   _mm_mul_ps(lz, _mm_set1_ps(light.z)));
    // Only directions that face against the light brighten a puff; the others are held at 0. With
    // unit vectors the shade then runs from 0.875 to 1.125.
    const __m128 lit = _mm_max_ps(_mm_sub_ps(_mm_setzero_ps(), dot), _mm_setzero_ps());
    const __m128 shade = _mm_add_ps(_mm_set1_ps(0.875f), _mm_mul_ps(_mm_set1_ps(0.25f), lit));
    const __m128 half = _mm_mul_ps(size, scale);
    const __m128 nx = _mm_sub_ps(px, half), ny = _mm_sub_ps(py, half), nz = _mm_sub_ps(pz, half);
    const __m128 mx = _mm_add_ps(px, half), my = _mm_add_ps(py, half), mz = _mm_add_ps(pz, half);
    // The three stores cover bytes 4 to 51 without a gap: the box's minimum and maximum, the
    // position, then size, scale and shade. Size and scale go back unchanged, because each store
    // is four floats wide. The order of the arguments must follow the order of the fields.
    store(4, nx, ny, nz, mx);
    store(20, my, mz, px, py);
    store(36, pz, size, scale, shade);

    const __m128 point5 = _mm_set1_ps(0.5f);
    // Worked out again from the corners rather than taken from half and the position, so that
    // rounding matches the test for a single box and both paths cull alike.
    const __m128 hx = _mm_mul_ps(_mm_sub_ps(mx, nx), point5), hy = _mm_mul_ps(_mm_sub_ps(my, ny), point5),
                 hz = _mm_mul_ps(_mm_sub_ps(mz, nz), point5);
    const __m128 cx = _mm_add_ps(nx, hx), cy = _mm_add_ps(ny, hy), cz = _mm_add_ps(nz, hz);
    __m128 out = _mm_setzero_ps();
    for (int i = 0; i < 4; ++i) {
        const __m128 e = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(planes.absolute(0, i)), hx),
                                               _mm_mul_ps(_mm_set1_ps(planes.absolute(1, i)), hy)),
                                    _mm_mul_ps(_mm_set1_ps(planes.absolute(2, i)), hz));
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(planes.plane(0, i)), cx),
                                                          _mm_mul_ps(_mm_set1_ps(planes.plane(1, i)), cy)),
                                               _mm_mul_ps(_mm_set1_ps(planes.plane(2, i)), cz)),
                                    _mm_set1_ps(planes.plane(3, i)));
        // Here a lane is a puff and the loop goes over the planes, the other way round from
        // SidePlanes::outside. A puff behind any one plane keeps its bit set.
        out = _mm_or_ps(out, _mm_cmplt_ps(_mm_add_ps(d, e), _mm_setzero_ps()));
    }
    const __m128 ex = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(nx, mx), point5), _mm_set1_ps(eye.x));
    const __m128 ey = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(ny, my), point5), _mm_set1_ps(eye.y));
    const __m128 ez = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(nz, mz), point5), _mm_set1_ps(eye.z));
    _mm_storeu_ps(distances, _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez)));
    // Bit k belongs to r[k]. Without a valid frustum all four bits are set, in step with outside()
    // returning true.
    return planes.valid() ? _mm_movemask_ps(out) : 0xF;
}
#endif

struct Range {
    float lo, hi;
};
// The weather range in which a group shows. For other groups it returns false and leaves range
// untouched; group 2 has its own rule in updateWeather.
bool rangeOfGroup(int group, Range& range) {
    switch (group) {
    case 0: range = {-2.0f, 0.2f}; return true;
    case 1: range = {-1.0f, 0.2f}; return true;
    case 4: range = {-0.5f, 0.7f}; return true;
    case 5: range = {-3.0f, -0.8f}; return true;
    default: return false;
    }
}
}  // namespace

// written_ gets its full size at once, so quads can be written at any place below kMaxVertices
// even when no device buffer could be made.
CloudManager::CloudManager() : vertices_(createQuadBuffer()), written_(kMaxVertices * cloud_vertex::kFloats, 0.0f) {
    // A second manager takes the renderers over from the first.
    if (buffy_renderer_) buffy_renderer_->unref();
    if (layer_renderer_) layer_renderer_->unref();
    buffy_renderer_ = new CloudRendererBuffy();
    buffy_renderer_->ref();
    layer_renderer_ = new CloudRendererLayer();
    layer_renderer_->ref();
    buffy_renderer_->setVertexBuffer(vertices_.get());
    layer_renderer_->setVertexBuffer(vertices_.get());
}

// States are handed back before the clouds are unreferenced, while every cloud in the list is
// still held by the manager.
CloudManager::~CloudManager() {
    if (buffy_renderer_) buffy_renderer_->unref();
    if (layer_renderer_) layer_renderer_->unref();
    buffy_renderer_ = nullptr;
    layer_renderer_ = nullptr;
    vertices_ = nullptr;
    // A cloud someone else still holds keeps its state when the array goes.
    releaseStates();
    for (Cloud* c : clouds_) c->unref();
    for (CloudLayer* l : layers_) l->unref();
}

// Takes a reference, which removeCloud or the destructor gives back. The cloud joins the flat
// array only at the next refreshVisible, which the stale flag forces.
void CloudManager::addCloud(Cloud* cloud) {
    if (!cloud) return;
    cloud->ref();
    clouds_.push_back(cloud);
    visible_stale_ = true;
    cloud->updateBounds();
}

bool CloudManager::removeCloud(Cloud* cloud) {
    const auto it = std::find(clouds_.begin(), clouds_.end(), cloud);
    if (it == clouds_.end()) return false;
    clouds_.erase(it);
    // visible_ still holds the pointer at this point. The flag makes refreshVisible rebuild the
    // list before anything reads it again.
    visible_stale_ = true;
    draw_list_.remove(cloud);
    // Must come before unref: the state may lie in the flat array, and releaseStates no longer
    // reaches a cloud that has left clouds_.
    cloud->keepOwnState();
    cloud->unref();
    return true;
}

bool CloudManager::removeCloudsInside(const AABB& box) {
    // A cloud counts as inside only when its whole box fits, touching faces included; one that
    // straddles the edge stays.
    const auto inside = [&box](const Cloud* c) {
        const AABB& b = c->getBounds();
        return b.GetMin().x >= box.GetMin().x && b.GetMin().y >= box.GetMin().y && b.GetMin().z >= box.GetMin().z &&
               b.GetMax().x <= box.GetMax().x && b.GetMax().y <= box.GetMax().y && b.GetMax().z <= box.GetMax().z;
    };
    // The clouds taken out are released rather than left behind unowned.
    for (Cloud* c : clouds_) {
        if (!inside(c)) continue;
        draw_list_.remove(c);
        c->keepOwnState();
        c->unref();
    }
    clouds_.erase(std::remove_if(clouds_.begin(), clouds_.end(), inside), clouds_.end());
    visible_stale_ = true;
    return false;
}

// Sheets have no part in the visible list, so no flag is set. Their quads first appear with the
// next camera update, which also puts them in order of height.
void CloudManager::addLayer(CloudLayer* layer) {
    if (!layer) return;
    layer->ref();
    layers_.push_back(layer);
    layer->updateBounds();
}

bool CloudManager::removeLayer(CloudLayer* layer) {
    const auto it = std::find(layers_.begin(), layers_.end(), layer);
    if (it == layers_.end()) return false;
    layers_.erase(it);
    layer->unref();
    return true;
}

void CloudManager::updateBounds() {
    for (Cloud* c : clouds_) c->updateBounds();
    for (CloudLayer* l : layers_) l->updateBounds();
}

void CloudManager::updateWeather() {
    if (clouds_.empty() && layers_.empty()) return;
    const Environment* e = Environment::Instance();
    // Two measures are used below: r, the unscaled factor, which may be negative, picks the ranges
    // and curves, while b drives brightness and the size limit. Without an environment r is 0.
    const float r = e ? e->GetBadWeatherFactorUnscale() : 0.0f;
    const float b = Cloud::badWeather();
    Cloud::brightness_ = 1.0f - 0.5f * b;

    // Rises steeply to 0.8 at r = 0.2, then sinks slowly to 0.5 at r = 1. For example, r = 0.1
    // gives 0.4 and r = 0.6 gives 0.65.
    const float curve = r <= 0.0f ? 0.0f : (r >= 1.0f ? 0.5f : (r <= 0.2f ? 4.0f * r : 0.8f - 0.375f * (r - 0.2f)));
    // Share of the size threshold a group 2 cloud must exceed. It jumps from 0 to 0.25 as soon as
    // b is positive and reaches 0.85 at b = 0.85. At b = 0.425 it is 0.55, so with a threshold of
    // 1000 only clouds larger than 550 follow the curve.
    const float limit = b > 0.85f ? 0.85f : (b > 0.0f ? 0.25f + 0.6f * b / 0.85f : 0.0f);
    for (Cloud* c : clouds_) {
        const int group = c->getFadeGroup();
        Range range{};
        if (rangeOfGroup(group, range)) {
            float value = 0.0f;
            c->setVisible(trapezoid(r, range.lo, range.hi, value));
            c->setWeatherVisibility(value);
        } else if (group == 2) {
            if (c->getSize() > size_threshold_ * limit) {
                c->setWeatherVisibility(curve);
                c->setVisible(r > 0.0f);
            } else {
                c->fadeWeatherVisibility();
            }
            // Comes last so that it overrides the choice above: at r = 0.01 the curve gives 0.04,
            // and the cloud is hidden although r is positive.
            if (c->getWeatherVisibility() < 0.05f) c->setVisible(false);
        }
    }
    // Sheets fade in over half a unit: r = -3.25 gives 0.5.
    const float opacity = r <= -3.5f ? 0.0f : (r >= -3.0f ? 1.0f : (r + 3.5f) / 0.5f);
    for (CloudLayer* l : layers_) l->setOpacity(opacity);
    refreshVisible();
}

void CloudManager::refreshVisible() {
    // The change count is shared by all clouds, so it only tells that some visibility changed.
    // When it did, the whole list is rebuilt.
    if (!visible_stale_ && visible_seen_ == Cloud::visibilityChanges()) return;
    // Must run before the lists are rebuilt, as the array holds the only current state of the
    // clouds that were visible.
    releaseStates();
    visible_.clear();
    puff_.clear();
    for (Cloud* c : clouds_) {
        if (!c->isVisible()) continue;
        visible_.push_back(c);
        // The type is looked up once here, so that the loops of each frame read a byte instead of
        // casting.
        puff_.push_back(dynamic_cast<CloudBuffy*>(c) != nullptr ? 1 : 0);
    }
    // Reserved whole first, so that no cloud's pointer into it moves.
    states_.reserve(visible_.size());
    for (Cloud* c : visible_) {
        // Copies through the old pointer first, then points the cloud at its copy. From here on
        // the cloud and the array share one state, at the same index as in visible_ and puff_.
        states_.push_back(*c->state_);
        c->state_ = &states_.back();
    }
    visible_seen_ = Cloud::visibilityChanges();
    visible_stale_ = false;
}

void CloudManager::releaseStates() {
    for (Cloud* c : clouds_) c->keepOwnState();
    states_.clear();
}

void CloudManager::advance(float frameMilliseconds) {
    // Sets the steps rather than adding to them, so a second call before the next update replaces
    // the first. A frame of 50 ms gives 3 steps; a negative one gives none, and a long stall is
    // held to one second, 60 steps.
    pending_steps_ = std::clamp(frameMilliseconds, 0.0f, 1000.0f) * (kStepsPerSecond / 1000.0f);
}

void CloudManager::applyPendingMove() {
    if (pending_steps_ <= 0.0f) return;
    // Brings the indices of states_, puff_ and visible_ in line before they are used together.
    // Hidden clouds are not in these lists and so do not drift.
    refreshVisible();
    // Puffs drift where they lie in the array; the same step as CloudBuffy::drift.
    const float step = Cloud::weatherSpeed() * pending_steps_;
    for (size_t i = 0; i < visible_.size(); ++i) {
        if (puff_[i]) {
            states_[i].drift += states_[i].velocity * step;
        } else {
            visible_[i]->drift(pending_steps_);
        }
    }
    for (CloudLayer* l : layers_) l->drift(pending_steps_);
    // Cleared so that another camera update in the same frame finds nothing left to apply.
    pending_steps_ = 0.0f;
}

void CloudManager::writeQuads(int limit) {
    // Starts behind the sheets' quads, which stay as the last camera update wrote them.
    int at = layer_vertex_count_;
    const float badWeather = Cloud::badWeather();
    for (const Cloud* c : draw_list_) {
        if (at + cloud_vertex::kPerCloud > limit) break;
        c->fillVerticesIn(written_.data(), at, badWeather);
        at += cloud_vertex::kPerCloud;
    }
    cloud_vertex_end_ = at;
}

void CloudManager::upload() {
    if (!vertices_) return;
    auto* out = static_cast<float*>(vertices_->LockVertices("undefined"));
    if (!out) return;
    // Only the part in use is copied. What lies beyond cloud_vertex_end_ is never drawn, as the
    // puffs' range ends there.
    std::memcpy(out, written_.data(), sizeof(float) * static_cast<size_t>(cloud_vertex_end_) * cloud_vertex::kFloats);
    vertices_->UnlockVertices();
    vertices_->Upload(false);
}

void CloudManager::updateFromCamera(const AbstractCamera* camera) {
    // Only the camera of viewport 0 drives the clouds. Leaving here, or at the effect type below,
    // keeps the pending drift for a later update.
    if (!camera || camera->GetViewportID() != 0) return;
    const Effect::TechniqueType type = Effect::getEffectType();
    if (type != 0 && type != 1) return;
    // Drifting happens once a frame, whatever the number of camera updates.
    applyPendingMove();

    // Farthest first; each distance is taken once, and the draw list keeps its nodes from frame to frame.
    sort_point_ = camera->getPosition();
    // Not redundant: applyPendingMove returns before its own refresh when no drift is pending.
    refreshVisible();
    const Environment* e = Environment::Instance();
    const Point3D light = e ? e->GetSunLightDirectionDynamic() : Point3D(0.0f, -1.0f, 0.0f);
    const float badWeather = Cloud::badWeather();
    // The frame's light and weather are looked up once, not once a cloud; each cloud is
    // moved and culled in one visit to its state in the flat array.
    const Point3D eye = sort_point_;
    const SidePlanes planes(*camera);
    const size_t count = visible_.size();
    // Grown but never cleared or shrunk: every entry up to the count is written below, so none is filled first.
    if (sorting_.size() < count) sorting_.resize(count);
    // Held in locals, as the stores below could otherwise be the vectors' own.
    CloudState* const states = states_.data();
    const unsigned char* const puff = puff_.data();
    Cloud* const* const visible = visible_.data();
    std::pair<float, uint32_t>* const sorted = sorting_.data();
    size_t kept = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Four puffs at a time while the next four are all puffs.
    for (; i + 4 <= count; i += 4) {
        // The first group with another kind of cloud ends the four-wide loop for good; the loop
        // below takes everything from there on, puffs included.
        if (!(puff[i] & puff[i + 1] & puff[i + 2] & puff[i + 3])) break;
        CloudState* const four[4] = {states + i, states + i + 1, states + i + 2, states + i + 3};
        float distances[4];
        const int out = moveAndCullFourPuffs(four, light, badWeather, planes, eye, distances);
        for (int k = 0; k < 4; ++k) {
            sorted[kept] = std::pair<float, uint32_t>(distances[k], static_cast<uint32_t>(i + k));
            // An entry is kept by stepping past it; otherwise the next one overwrites it. With
            // only puff 1 outside, puffs 0, 2 and 3 end up in the next three places. kept never
            // passes the number of clouds visited, so the write stays in range.
            kept += (out >> k) & 1 ? 0 : 1;
        }
    }
#endif
    for (; i < count; ++i) {
        CloudState& s = states[i];
        if (puff[i]) {
            CloudBuffy::moveState(s, light, badWeather);
        } else {
            // The cloud's state pointer leads to this same array entry, which is why the bounds
            // can be read from s afterwards.
            visible[i]->move();
        }
        // Written whether kept or not, so that no guess on the cull's answer is taken back.
        sorted[kept] = std::pair<float, uint32_t>((s.bounds.GetCenter() - eye).magsquared(), static_cast<uint32_t>(i));
        kept += planes.outside(s.bounds) ? 0 : 1;
    }
    std::pair<float, uint32_t>* const sortedEnd = sorted + kept;
    // Stable, so clouds at equal distance keep the order of clouds_ and do not swap places between
    // frames.
    std::stable_sort(sorted, sortedEnd, [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) {
        return a.first > b.first;
    });
    // After this the list has exactly one node for each kept entry, which the loop below relies on
    // as it overwrites them.
    draw_list_.resize(kept);
    auto node = draw_list_.begin();
    for (const std::pair<float, uint32_t>* entry = sorted; entry != sortedEnd; ++entry)
        *node++ = visible[entry->second];

    // Sheets first, highest first; they too stop where the buffer ends.
    // The sheets rarely change height, so their order from the last update usually stands.
    const auto higher = [](const CloudLayer* a, const CloudLayer* b) {
        return a->getPosition().y > b->getPosition().y;
    };
    if (!std::is_sorted(layers_.begin(), layers_.end(), higher)) layers_.sort(higher);
    int at = 0;
    for (CloudLayer* l : layers_) {
        l->move();
        // Skips instead of stopping, so that sheets without room in the buffer are still moved.
        if (at + cloud_vertex::kPerCloud > kMaxVertices) continue;
        l->fillVertices(written_.data(), at);
        at += cloud_vertex::kPerCloud;
    }
    // The border between the two ranges: sheets are drawn up to it and puffs from it.
    layer_vertex_count_ = at;
    // The puffs' quads from their states where they lie, in the sorted order, without a visit to the clouds.
    for (const std::pair<float, uint32_t>* entry = sorted; entry != sortedEnd; ++entry) {
        // As the farthest come first, it is the nearest clouds that get no quad when the buffer is
        // full. They still stand in the draw list.
        if (at + cloud_vertex::kPerCloud > kMaxVertices) break;
        if (puff[entry->second]) {
            Cloud::writePuffQuad(written_.data(), at, states[entry->second], badWeather);
        } else {
            visible[entry->second]->fillVerticesIn(written_.data(), at, badWeather);
        }
        at += cloud_vertex::kPerCloud;
    }
    cloud_vertex_end_ = at;
    upload();
}

void CloudManager::render() {
    // Drawn first although their quads lie behind the sheets' in the buffer, so that the sheets
    // blend over them.
    renderPuffs();
    renderLayers();
}

void CloudManager::renderPuffs() {
    if (draw_switch_ && buffy_renderer_) buffy_renderer_->render(layer_vertex_count_, cloud_vertex_end_);
}

void CloudManager::renderLayers() {
    if (draw_switch_ && layer_renderer_) layer_renderer_->render(0, layer_vertex_count_);
}

// Fills the buffer without a camera: every visible cloud is taken, neither culled nor sorted, in
// the order of clouds_. The sheets' quads and their count are left alone.
void CloudManager::refill() {
    applyPendingMove();
    draw_list_.clear();
    refreshVisible();
    for (Cloud* c : visible_) {
        c->move();
        draw_list_.push_back(c);
    }
    // The last quad may not start at vertex 4996 or later.
    writeQuads(kMaxVertices - cloud_vertex::kPerCloud);
    upload();
}

void CloudManager::drawCloudBounds(const Cloud& cloud) const {
    // Draws nothing when there is no current renderer or it has no primitives renderer.
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (primitives) primitives->drawAABB(cloud.getBounds(), RGBA_float{1.0f, 1.0f, 0.0f, 1.0f}, false);
}
