/*
 * Turns particles into quads of four vertices and keeps the frame time, camera and wind that the
 * updaters share as statics. updateStaticParams refreshes those statics, and beginFill takes a
 * snapshot of the grey mode and camera for the calling thread, which quadFrame uses until endFill.
 * A fill call, for one particle or a run, checks its orientation and atlas size, gets a QuadFrame
 * and picks the writeQuad instance for the orientation. writeQuad reads the particle, finds its
 * atlas cell and writes the corners, with SSE2 for the stretched kinds where it is built in. The
 * last atlas cell is kept per thread and carried from one fill call to the next.
 */
#include "ParticleModule/AbstractParticleUpdaterOld.h"

#include <atomic>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleEngineHost.h"
#include "ParticleModule/ParticleMath.h"
#include "ParticleModule/ParticleSystemEngine.h"

namespace {
// Half the side of the cube around the origin that both bounds of a new updater start with.
constexpr float kBoundExtent = 5000.0f;
constexpr float kGray = 0.5f;

// A zero vector comes back as zero instead of being divided by its length, and so does one holding
// NaN, since the comparison then fails. The quad code relies on this: a missing axis collapses the
// quad instead of spreading NaN into the vertices.
Point3D normalisedOrZero(const Point3D& v) {
    const float len2 = v.dot(v);
    return len2 > 0.0f ? v * (1.0f / std::sqrt(len2)) : Point3D(0, 0, 0);
}

// The atlas cell of the last quad this thread wrote. Quads in a row mostly share their cell (a system's atlas
// and frame), even across writes of one quad each, so it is kept from write to write.
struct AtlasCell {
    // Frame -1 with no rows or columns can match no real quad, because frames are clamped to 0 or
    // more and empty atlases are refused, so a thread's first quad always works out its cell.
    int32_t frame = -1, rows = 0, cols = 0;
    float u = 0.0f, t = 0.0f, du = 0.0f, dt = 0.0f;
#if defined(__SSE2__)
    __m128 corner_uv[4];  // each corner's (0, 0, u, t), as a stretched quad writes them
#endif
};

// One per thread, so threads that fill at the same time neither share nor lock it.
thread_local AtlasCell last_cell;

#if defined(__SSE2__)
// Three-lane sums in the order Point3D's own take (the fourth lane is 0 and unused): the stretched quads work out
// four lanes at a time what the scalar form below works out one by one.
inline __m128 xyzOf(const float* xyzw) {
    // The load reads four floats, so the float after the three coordinates must be readable. The
    // mask then zeroes it, which keeps the fourth lane out of the later sums.
    const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return _mm_and_ps(_mm_loadu_ps(xyzw), mask);
}

inline float dot3(__m128 a, __m128 b) {
    const __m128 m = _mm_mul_ps(a, b);
    const __m128 y = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(m, y), z));
}

// Takes a.yzx * b.zxy - a.zxy * b.yzx, so lane 0 is ay * bz - az * by. With both fourth lanes 0
// the result's fourth lane is 0 as well.
inline __m128 cross3(__m128 a, __m128 b) {
    const __m128 a_yzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 b_zxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 a_zxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 b_yzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(a_yzx, b_zxy), _mm_mul_ps(a_zxy, b_yzx));
}

inline __m128 lanesOf(const Point3D& p) { return _mm_setr_ps(p.x, p.y, p.z, 0.0f); }
#endif

// Where the stretched quads of a write look from, ready for the loop.
// Quads without sides take none.
struct SideViews {
#if defined(__SSE2__)
    // The camera is put into lanes once per run here instead of once per quad. The scalar form
    // below stores nothing, as it reads the QuadFrame directly.
    __m128 camera = _mm_setzero_ps(), direction = _mm_setzero_ps();
    SideViews() = default;
    explicit SideViews(const AbstractParticleUpdaterOld::QuadFrame& frame)
        : camera(lanesOf(frame.camera_position)), direction(lanesOf(frame.camera_direction)) {}
#else
    SideViews() = default;
    explicit SideViews(const AbstractParticleUpdaterOld::QuadFrame&) {}
#endif
};

template <AbstractParticleUpdaterOld::ParticleOrientation O>
constexpr bool hasSides() {
    // Must name the same orientations as the test in quadFrame, which leaves the camera fields
    // unfilled for the others.
    return O == AbstractParticleUpdaterOld::ORIENT_STRETCHED ||
           O == AbstractParticleUpdaterOld::ORIENT_STRETCHED_FORWARD ||
           O == AbstractParticleUpdaterOld::ORIENT_STRETCHED_BACKWARD;
}

// A pass number no other pass of any thread had.
std::atomic<uint64_t> last_step_pass{0};

// Writes one vertex in full. Position and corner are separate: a billboard gives its four vertices
// the same centre and puts the offsets in the corner, while horizontal quads have their real
// corners in the position and a corner of 0.
void put(ParticleVertex& v, const Point3D& p, float cx, float cy, float u, float t, const float* rgba) {
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
    v.corner[0] = cx;
    v.corner[1] = cy;
    v.uv[0] = u;
    v.uv[1] = t;
    for (int i = 0; i < 4; ++i) v.color[i] = rgba[i];
}

bool grayblockParticles() { return particle_host::grayblockMode(); }
}  // namespace

float AbstractParticleUpdaterOld::last_frame_time_millis_ = 0.0f;
float AbstractParticleUpdaterOld::last_frame_time_seconds_ = 0.0f;
Point3D AbstractParticleUpdaterOld::camera_position_;
Point3D AbstractParticleUpdaterOld::camera_dir_;
Point3D AbstractParticleUpdaterOld::camera_up_;
Point3D AbstractParticleUpdaterOld::camera_side_;
Point3D AbstractParticleUpdaterOld::wind_vector_;
// Counts the quads asked for, including those refused for a bad orientation or an empty atlas.
int AbstractParticleUpdaterOld::dbg_num_fillbuffers_per_frame_ = 0;
int AbstractParticleUpdaterOld::dbg_num_particle_updates_per_frame_ = 0;
int AbstractParticleUpdaterOld::dbg_num_framemoves_per_frame_ = 0;
// Each filling thread has its own snapshot, so beginFill and endFill must run on the thread that
// does the filling. A thread without an active one still works, but quadFrame then looks up the
// camera and grey mode on each call.
thread_local AbstractParticleUpdaterOld::FillFrame AbstractParticleUpdaterOld::fill_frame_;

// fetch_add returns the old value, so the first pass is number 1. No pass gets 0 this way, which
// leaves 0 for endStep to set as the mark of no running pass.
void AbstractParticleUpdaterOld::beginStep() { step_pass_ = last_step_pass.fetch_add(1) + 1; }

void AbstractParticleUpdaterOld::endStep() { step_pass_ = 0; }

// Looks up the grey mode and the camera of viewport 0 once for the fills that follow on this
// thread. A change to either is not seen by them until the next beginFill. With no camera engine
// or no camera, has_camera is false and the old position stays but is not used.
void AbstractParticleUpdaterOld::beginFill() {
    fill_frame_.grayblock = grayblockParticles();
    CameraEngine* cameras = particle_host::cameras();
    const AbstractCamera* camera = cameras ? cameras->GetViewportCamera(0).get() : nullptr;
    fill_frame_.has_camera = camera != nullptr;
    if (camera) fill_frame_.camera_position = camera->getPosition();
    fill_frame_.active = true;
}

void AbstractParticleUpdaterOld::endFill() { fill_frame_.active = false; }

// emitter_bound_ is copied from particles_bound_, and members are initialised in the order the
// class declares them, so particles_bound_ has to be declared first.
AbstractParticleUpdaterOld::AbstractParticleUpdaterOld(const char* name)
    : particles_bound_(Point3D(-kBoundExtent, -kBoundExtent, -kBoundExtent),
                       Point3D(kBoundExtent, kBoundExtent, kBoundExtent)),
      emitter_bound_(particles_bound_),
      name_(name) {}

// The limit and the zero count are set before OnInit, so the hook can already read them.
void AbstractParticleUpdaterOld::Init(int maxParticles) {
    max_particles_ = maxParticles;
    iCurrentActiveParticles = 0;
    OnInit();
}

// Grows linearly from 0 at the start distance to 1 at the cull distance, measured to the centre of
// the emitter bound. With a start of 100 and a cull distance of 300, a camera 200 away gives (200
// - 100) / 200 = 0.5. The result is held at 0 from below but has no upper limit here, so 500 away
// gives 2.
void AbstractParticleUpdaterOld::calculateCameraDistanceAlphaFade(const Point3D& cameraPosition) {
    const Point3D centre = emitter_bound_.GetCenter();
    float d = (cameraPosition - centre).mag() - cull_start_distance_;
    if (!(d > 0.0f)) d = 0.0f;
    float fade = d / (cull_distance_ - cull_start_distance_);
    // Written as a negated comparison so that NaN also becomes 0, as when both distances are equal
    // and the camera is no farther than the start, which divides 0 by 0.
    if (!(fade > 0.0f)) fade = 0.0f;
    camera_distance_alpha_fade_ = fade;
}

int32_t AbstractParticleUpdaterOld::getShaderEffect() const {
    return particle_system_ ? particle_system_->getShaderEffect() : kNoShaderEffect;
}

int32_t AbstractParticleUpdaterOld::getShaderStage() const {
    return particle_system_ ? particle_system_->getShaderStage() : kNoShaderStage;
}

// The effect is stored in the particle system, not here, so without one there is nothing to set
// and the caller gets false.
bool AbstractParticleUpdaterOld::setShaderEffect(int32_t effect) {
    if (!particle_system_) return false;
    particle_system_->setShaderEffect(effect);
    return true;
}

// Clears the shared time, camera and wind only. The debug counters and the fill snapshots keep
// their values.
void AbstractParticleUpdaterOld::initParams() {
    last_frame_time_millis_ = 0.0f;
    last_frame_time_seconds_ = 0.0f;
    camera_position_ = camera_dir_ = camera_up_ = camera_side_ = wind_vector_ = Point3D(0, 0, 0);
}

// Refreshes the statics for a frame. Without a camera or an environment the values of the last
// frame that had one stay in use.
void AbstractParticleUpdaterOld::updateStaticParams(float frameTimeMs) {
    last_frame_time_millis_ = frameTimeMs;
    last_frame_time_seconds_ = last_frame_time_millis_ * 0.001f;
    CameraEngine* cameras = particle_host::cameras();
    const AbstractCamera* camera = cameras ? cameras->GetViewportCamera(0).get() : nullptr;
    if (camera) {
        const matrix_t& m = camera->GetCameraMatrix();
        camera_position_ = camera->getPosition();
        camera_up_ = m.getUpwardFast();
        camera_side_ = m.getSidewaysFast();
        // Derived from the up and side vectors just stored, so it has to come after both. Swapping
        // the operands would turn the direction round.
        camera_dir_ = camera_up_.cross(camera_side_);
    }
    // The particles drift in the level's wind along the ground only.
    if (const Environment* environment = particle_host::environment()) wind_vector_ = environment->GetWindVector();
    wind_vector_.y = 0.0f;
}

// Gathers what writeQuad needs besides the particle. Only the stretched kinds depend on the view,
// so the others return before any camera lookup.
inline AbstractParticleUpdaterOld::QuadFrame AbstractParticleUpdaterOld::quadFrame(ParticleOrientation orientation) {
    QuadFrame frame;
    frame.grey = fill_frame_.active ? fill_frame_.grayblock : grayblockParticles();
    if (orientation != ORIENT_STRETCHED && orientation != ORIENT_STRETCHED_FORWARD &&
        orientation != ORIENT_STRETCHED_BACKWARD) {
        return frame;
    }
    // Taken from the statics even during a fill, as the snapshot holds no direction. It serves as
    // the view only when has_camera is false.
    frame.camera_direction = camera_dir_;
    if (fill_frame_.active) {
        frame.has_camera = fill_frame_.has_camera;
        frame.camera_position = fill_frame_.camera_position;
    } else {
        CameraEngine* cameras = particle_host::cameras();
        if (const AbstractCamera* camera = cameras ? cameras->GetViewportCamera(0).get() : nullptr) {
            frame.has_camera = true;
            frame.camera_position = camera->getPosition();
        }
    }
    return frame;
}

namespace {
using Orientation = AbstractParticleUpdaterOld::ParticleOrientation;

// One particle's four vertices; the orientation is a constant, so a fill of many quads of one kind chooses it once.
template <Orientation O>
inline void writeQuad(ParticleVertex* v, const Particle& p, int rows, int cols,
                      const AbstractParticleUpdaterOld::QuadFrame& frame, const SideViews& views, AtlasCell& cell) {
    float rgba[4] = {p.color[0], p.color[1], p.color[2], p.color[3]};
    // Works on the copy, so the particle keeps its colour. Alpha is left alone and fades still
    // show in grey mode.
    if (frame.grey) rgba[0] = rgba[1] = rgba[2] = kGray;
    int32_t f = p.frame;
    // Clamps the frame to the atlas instead of wrapping: with 4 rows and 4 columns, frame 20 shows
    // cell 15 and frame -3 shows cell 0.
    if (f >= rows * cols) f = rows * cols - 1;
    if (f < 0) f = 0;
    // Quads in a row mostly share their cell: its corners are worked out again only when the cell changes.
    if (cell.frame != f || cell.rows != rows || cell.cols != cols) {
        cell.frame = f;
        cell.rows = rows;
        cell.cols = cols;
        // Cells are numbered along each row, then down. Frame 6 in a 4 by 4 atlas is column 2 of
        // row 1, so u = 0.5, t = 0.25 and each cell spans 0.25. The divisions need rows and cols
        // above 0, which the public fill methods check.
        cell.u = static_cast<float>(f % cols) / static_cast<float>(cols);
        cell.t = static_cast<float>(f / cols) / static_cast<float>(rows);
        cell.du = 1.0f / static_cast<float>(cols);
        cell.dt = 1.0f / static_cast<float>(rows);
#if defined(__SSE2__)
        cell.corner_uv[0] = _mm_setr_ps(0.0f, 0.0f, cell.u, cell.t);
        cell.corner_uv[1] = _mm_setr_ps(0.0f, 0.0f, cell.u + cell.du, cell.t);
        cell.corner_uv[2] = _mm_setr_ps(0.0f, 0.0f, cell.u + cell.du, cell.t + cell.dt);
        cell.corner_uv[3] = _mm_setr_ps(0.0f, 0.0f, cell.u, cell.t + cell.dt);
#endif
    }
    const float U = cell.u, T = cell.t, DU = cell.du, DT = cell.dt;
    const Point3D& P = p.position;
    const float S = p.size, W = p.width;
    if constexpr (O == AbstractParticleUpdaterOld::ORIENT_BILLBOARD) {
        // A turn of (1, 0) means no rotation. Each corner is the one before turned by a quarter,
        // so with size 2 and no rotation they are (2, 0), (0, 2), (-2, 0) and (0, -2): size is
        // half the diagonal, not half the side. The width is not used.
        float tx = 1.0f, ty = 0.0f;
        ParticleSystemEngine::getTurning(static_cast<int32_t>(p.rotation), tx, ty);
        put(v[0], P, tx * S, ty * S, U + DU, T, rgba);
        put(v[1], P, -ty * S, tx * S, U, T, rgba);
        put(v[2], P, -tx * S, -ty * S, U, T + DT, rgba);
        put(v[3], P, ty * S, -tx * S, U + DU, T + DT, rgba);
    } else if constexpr (O == AbstractParticleUpdaterOld::ORIENT_HORIZONTAL) {
        // A square flat on the ground plane, 2 * S on each side. Width, rotation and direction
        // have no effect on it.
        put(v[0], P + Point3D(S, 0, S), 0, 0, U, T, rgba);
        put(v[1], P + Point3D(S, 0, -S), 0, 0, U + DU, T, rgba);
        put(v[2], P + Point3D(-S, 0, -S), 0, 0, U + DU, T + DT, rgba);
        put(v[3], P + Point3D(-S, 0, S), 0, 0, U, T + DT, rgba);
    } else if constexpr (O == AbstractParticleUpdaterOld::ORIENT_VELOCITY_PLANE) {
        // X is level and Y is at right angles to both X and the direction, so the quad stands
        // across the path of the particle. For direction (0, 0, 1), X is (-1, 0, 0) and Y is (0,
        // -1, 0). A zero or exactly vertical direction makes X and Y zero, and all four positions
        // fall on P. The width goes into the corner as -W or W.
        const Point3D D = normalisedOrZero(p.direction);
        const Point3D X = normalisedOrZero(D.cross(Point3D(0, 1, 0)));
        const Point3D Y = normalisedOrZero(D.cross(X));
        put(v[0], P + X * S + Y * S, -W, 0, U, T, rgba);
        put(v[1], P + X * S - Y * S, W, 0, U + DU, T, rgba);
        put(v[2], P - X * S - Y * S, W, 0, U + DU, T + DT, rgba);
        put(v[3], P - X * S + Y * S, -W, 0, U, T + DT, rgba);
    } else {
        // The stretched quads face the camera of viewport 0 and run along the direction.
#if defined(__SSE2__)
        const __m128 Pv = xyzOf(&p.position.x), Av = xyzOf(&p.direction.x);
        // With a camera the view runs from it to this particle, so it differs from quad to quad.
        // Without one, every quad takes the same camera direction.
        const __m128 view = frame.has_camera ? _mm_sub_ps(Pv, views.camera) : views.direction;
        const __m128 across = cross3(Av, view);
        const float A2 = dot3(Av, Av), across2 = dot3(across, across);
        __m128 D, E;
        // across2 / (view² * A2) is the squared sine of the angle between direction and view, so
        // the short form needs a sine above 0.01. The strict comparison also sends a zero
        // direction, a particle exactly at the camera and NaN to the long form, and the upper
        // limit does the same for products close to overflow.
        if (across2 > 1e-4f * dot3(view, view) * A2 && across2 < 1e30f) {
            D = _mm_mul_ps(Av, _mm_set1_ps(particle_math::reciprocalLength(A2)));
            E = _mm_mul_ps(across, _mm_set1_ps(particle_math::reciprocalLength(across2)));
        } else {
            // Normalising before the cross product keeps huge vectors in range. A zero direction
            // gives D = E = 0, so the quad shrinks to the point P. A direction exactly along the
            // view leaves E zero, and the quad has length but no width.
            const Point3D d = normalisedOrZero(p.direction);
            const Point3D look = frame.has_camera ? P - frame.camera_position : frame.camera_direction;
            D = lanesOf(d);
            E = lanesOf(normalisedOrZero(d.cross(normalisedOrZero(look))));
        }
        const __m128 DS = _mm_mul_ps(D, _mm_set1_ps(S)), EW = _mm_mul_ps(E, _mm_set1_ps(W));
        __m128 c[4];
        // Size is the reach along the direction and width the reach to either side. For P at 0,
        // direction +z and size 3, the quad covers z from -3 to 3 when stretched, 0 to 3 when
        // forward and -3 to 0 when backward. Corners 0 and 1 are the leading edge in each case, so
        // the T side of the cell points ahead.
        if constexpr (O == AbstractParticleUpdaterOld::ORIENT_STRETCHED) {
            c[0] = _mm_add_ps(_mm_add_ps(Pv, DS), EW);
            c[1] = _mm_sub_ps(_mm_add_ps(Pv, DS), EW);
            c[2] = _mm_sub_ps(_mm_sub_ps(Pv, DS), EW);
            c[3] = _mm_add_ps(_mm_sub_ps(Pv, DS), EW);
        } else if constexpr (O == AbstractParticleUpdaterOld::ORIENT_STRETCHED_FORWARD) {
            c[0] = _mm_add_ps(_mm_add_ps(Pv, DS), EW);
            c[1] = _mm_sub_ps(_mm_add_ps(Pv, DS), EW);
            c[2] = _mm_sub_ps(Pv, EW);
            c[3] = _mm_add_ps(Pv, EW);
        } else {
            c[0] = _mm_add_ps(Pv, EW);
            c[1] = _mm_sub_ps(Pv, EW);
            c[2] = _mm_sub_ps(_mm_sub_ps(Pv, DS), EW);
            c[3] = _mm_add_ps(_mm_sub_ps(Pv, DS), EW);
        }
        const __m128 colour = _mm_loadu_ps(rgba);
        // Each vertex in three stores: the position's fourth lane falls on the corner, which the next store
        // writes.
        for (int q = 0; q < 4; ++q) {
            // The order matters, since storing the position after the corner would overwrite
            // corner[0] with the unused lane. The second store fills corner and uv together, so
            // ParticleVertex must keep position, corner and uv next to each other without gaps.
            _mm_storeu_ps(v[q].position, c[q]);
            _mm_storeu_ps(v[q].corner, cell.corner_uv[q]);
            _mm_storeu_ps(v[q].color, colour);
        }
        (void)DU;
        (void)DT;
#else
        (void)views;
        const Point3D view = frame.has_camera ? P - frame.camera_position : frame.camera_direction;
        // Normalising the direction and the view first only scales their cross product, which is normalised
        // itself, so the side needs neither (and waits for neither). A view within about half a degree of the
        // direction, where the product is mostly rounding, takes the long form of before, to the bit.
        const Point3D& A = p.direction;
        const Point3D across = A.cross(view);
        const float A2 = A.dot(A), across2 = across.dot(across);
        Point3D D, E;
        // Has to stay the same test as in the SSE2 form, or the two builds would choose different
        // forms for the same particle.
        if (across2 > 1e-4f * view.dot(view) * A2 && across2 < 1e30f) {
            D = A * particle_math::reciprocalLength(A2);
            E = across * particle_math::reciprocalLength(across2);
        } else {
            D = normalisedOrZero(A);
            E = normalisedOrZero(D.cross(normalisedOrZero(view)));
        }
        const Point3D DS = D * S, EW = E * W;
        Point3D c[4];
        if constexpr (O == AbstractParticleUpdaterOld::ORIENT_STRETCHED) {
            c[0] = P + DS + EW;
            c[1] = P + DS - EW;
            c[2] = P - DS - EW;
            c[3] = P - DS + EW;
        } else if constexpr (O == AbstractParticleUpdaterOld::ORIENT_STRETCHED_FORWARD) {
            c[0] = P + DS + EW;
            c[1] = P + DS - EW;
            c[2] = P - EW;
            c[3] = P + EW;
        } else {
            c[0] = P + EW;
            c[1] = P - EW;
            c[2] = P - DS - EW;
            c[3] = P - DS + EW;
        }
        // Same corner and texture order as corner_uv in the SSE2 form: U to U + DU along the
        // leading edge, then back along the trailing one.
        put(v[0], c[0], 0, 0, U, T, rgba);
        put(v[1], c[1], 0, 0, U + DU, T, rgba);
        put(v[2], c[2], 0, 0, U + DU, T + DT, rgba);
        put(v[3], c[3], 0, 0, U, T + DT, rgba);
#endif
    }
}

template <Orientation O>
void writeQuads(ParticleVertex* v, const Particle* const* particles, int count, int rows, int cols,
                const AbstractParticleUpdaterOld::QuadFrame& frame) {
    // A copy while the run is written: the vertex stores cannot then be taken to change it.
    AtlasCell cell = last_cell;
    // Built once, as the camera is the same for the whole run.
    const SideViews views = hasSides<O>() ? SideViews(frame) : SideViews();
    for (int i = 0; i < count; ++i, v += 4) {
        writeQuad<O>(v, *particles[i], rows, cols, frame, views, cell);
    }
    // Stored back so that the next fill on this thread, even of a single quad, starts from the
    // cell this run ended with.
    last_cell = cell;
}
}  // namespace

void AbstractParticleUpdaterOld::FillVertexBufferForParticle(void* buffer, int slot, const Particle& p, int rows,
                                                             int cols, ParticleOrientation orientation) {
    ++dbg_num_fillbuffers_per_frame_;
    // The range test relies on ORIENT_BILLBOARD being the first enumerator and
    // ORIENT_STRETCHED_BACKWARD the last. A refused call leaves the vertices of the slot as they
    // were.
    if (orientation < ORIENT_BILLBOARD || orientation > ORIENT_STRETCHED_BACKWARD || rows <= 0 || cols <= 0) return;
    const QuadFrame frame = quadFrame(orientation);
    // Slots count quads, not vertices: slot 3 starts at vertex 12.
    ParticleVertex* v = static_cast<ParticleVertex*>(buffer) + 4 * slot;
    switch (orientation) {
    case ORIENT_BILLBOARD: writeQuad<ORIENT_BILLBOARD>(v, p, rows, cols, frame, SideViews(), last_cell); break;
    case ORIENT_HORIZONTAL: writeQuad<ORIENT_HORIZONTAL>(v, p, rows, cols, frame, SideViews(), last_cell); break;
    case ORIENT_VELOCITY_PLANE:
        writeQuad<ORIENT_VELOCITY_PLANE>(v, p, rows, cols, frame, SideViews(), last_cell);
        break;
    case ORIENT_STRETCHED: writeQuad<ORIENT_STRETCHED>(v, p, rows, cols, frame, SideViews(frame), last_cell); break;
    case ORIENT_STRETCHED_FORWARD:
        writeQuad<ORIENT_STRETCHED_FORWARD>(v, p, rows, cols, frame, SideViews(frame), last_cell);
        break;
    case ORIENT_STRETCHED_BACKWARD:
        writeQuad<ORIENT_STRETCHED_BACKWARD>(v, p, rows, cols, frame, SideViews(frame), last_cell);
        break;
    }
}

// Updates a run by calling the single-particle hook for each pointer in order.
void AbstractParticleUpdaterOld::OnUpdateParticlesParameters(Particle* const* particles, int count) {
    for (int i = 0; i < count; ++i) OnUpdateParticleParameters(particles[i]);
}

// Particle i of the run goes to slot firstSlot + i, so the order of the pointers is the order of
// the quads in the buffer. Each pointer is dereferenced and must not be null.
void AbstractParticleUpdaterOld::OnFillVertexBufferForParticles(void* buffer, int firstSlot,
                                                                const Particle* const* particles, int count) {
    for (int i = 0; i < count; ++i) OnFillVertexBufferForParticle(buffer, firstSlot + i, *particles[i]);
}

// Fills a run with one QuadFrame and one choice of orientation, where the single-particle form
// repeats both for each quad. The buffer needs room for 4 * (firstSlot + count) vertices.
void AbstractParticleUpdaterOld::FillVertexBufferForParticles(void* buffer, int firstSlot,
                                                              const Particle* const* particles, int count, int rows,
                                                              int cols, ParticleOrientation orientation) {
    // Returns before the counter is touched, as a negative count would lower it.
    if (count < 1) return;
    dbg_num_fillbuffers_per_frame_ += count;
    if (orientation < ORIENT_BILLBOARD || orientation > ORIENT_STRETCHED_BACKWARD || rows <= 0 || cols <= 0) return;
    const QuadFrame frame = quadFrame(orientation);
    ParticleVertex* v = static_cast<ParticleVertex*>(buffer) + 4 * firstSlot;
    switch (orientation) {
    case ORIENT_BILLBOARD: writeQuads<ORIENT_BILLBOARD>(v, particles, count, rows, cols, frame); break;
    case ORIENT_STRETCHED: writeQuads<ORIENT_STRETCHED>(v, particles, count, rows, cols, frame); break;
    case ORIENT_HORIZONTAL: writeQuads<ORIENT_HORIZONTAL>(v, particles, count, rows, cols, frame); break;
    case ORIENT_VELOCITY_PLANE: writeQuads<ORIENT_VELOCITY_PLANE>(v, particles, count, rows, cols, frame); break;
    case ORIENT_STRETCHED_FORWARD: writeQuads<ORIENT_STRETCHED_FORWARD>(v, particles, count, rows, cols, frame); break;
    case ORIENT_STRETCHED_BACKWARD:
        writeQuads<ORIENT_STRETCHED_BACKWARD>(v, particles, count, rows, cols, frame);
        break;
    }
}
