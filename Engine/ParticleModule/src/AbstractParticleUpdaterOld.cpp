#include "ParticleModule/AbstractParticleUpdaterOld.h"

#include <atomic>
#include <cmath>

#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleEngineHost.h"
#include "ParticleModule/ParticleMath.h"
#include "ParticleModule/ParticleSystemEngine.h"

namespace {
constexpr float kBoundExtent = 5000.0f;
constexpr float kGray = 0.5f;

Point3D normalisedOrZero(const Point3D& v) {
    const float len2 = v.dot(v);
    return len2 > 0.0f ? v * (1.0f / std::sqrt(len2)) : Point3D(0, 0, 0);
}

// The atlas cell of the last quad of a write, for the rows and columns of the write.
struct AtlasCell {
    int32_t frame = -1;
    float u = 0.0f, t = 0.0f, du = 0.0f, dt = 0.0f;
};

// A pass number no other pass of any thread had.
std::atomic<uint64_t> last_step_pass{0};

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
int AbstractParticleUpdaterOld::dbg_num_fillbuffers_per_frame_ = 0;
int AbstractParticleUpdaterOld::dbg_num_particle_updates_per_frame_ = 0;
int AbstractParticleUpdaterOld::dbg_num_framemoves_per_frame_ = 0;
thread_local AbstractParticleUpdaterOld::FillFrame AbstractParticleUpdaterOld::fill_frame_;

void AbstractParticleUpdaterOld::beginStep() { step_pass_ = last_step_pass.fetch_add(1) + 1; }

void AbstractParticleUpdaterOld::endStep() { step_pass_ = 0; }

void AbstractParticleUpdaterOld::beginFill() {
    fill_frame_.grayblock = grayblockParticles();
    CameraEngine* cameras = particle_host::cameras();
    const AbstractCamera* camera = cameras ? cameras->GetViewportCamera(0).get() : nullptr;
    fill_frame_.has_camera = camera != nullptr;
    if (camera) fill_frame_.camera_position = camera->getPosition();
    fill_frame_.active = true;
}

void AbstractParticleUpdaterOld::endFill() { fill_frame_.active = false; }

AbstractParticleUpdaterOld::AbstractParticleUpdaterOld(const char* name)
    : particles_bound_(Point3D(-kBoundExtent, -kBoundExtent, -kBoundExtent),
                       Point3D(kBoundExtent, kBoundExtent, kBoundExtent)),
      emitter_bound_(particles_bound_),
      name_(name) {}

void AbstractParticleUpdaterOld::Init(int maxParticles) {
    max_particles_ = maxParticles;
    iCurrentActiveParticles = 0;
    OnInit();
}

void AbstractParticleUpdaterOld::calculateCameraDistanceAlphaFade(const Point3D& cameraPosition) {
    const Point3D centre = emitter_bound_.GetCenter();
    float d = (cameraPosition - centre).mag() - cull_start_distance_;
    if (!(d > 0.0f)) d = 0.0f;
    float fade = d / (cull_distance_ - cull_start_distance_);
    if (!(fade > 0.0f)) fade = 0.0f;
    camera_distance_alpha_fade_ = fade;
}

int32_t AbstractParticleUpdaterOld::getShaderEffect() const {
    return particle_system_ ? particle_system_->getShaderEffect() : kNoShaderEffect;
}

int32_t AbstractParticleUpdaterOld::getShaderStage() const {
    return particle_system_ ? particle_system_->getShaderStage() : kNoShaderStage;
}

bool AbstractParticleUpdaterOld::setShaderEffect(int32_t effect) {
    if (!particle_system_) return false;
    particle_system_->setShaderEffect(effect);
    return true;
}

void AbstractParticleUpdaterOld::initParams() {
    last_frame_time_millis_ = 0.0f;
    last_frame_time_seconds_ = 0.0f;
    camera_position_ = camera_dir_ = camera_up_ = camera_side_ = wind_vector_ = Point3D(0, 0, 0);
}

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
        camera_dir_ = camera_up_.cross(camera_side_);
    }
    // The particles drift in the level's wind along the ground only.
    if (const Environment* environment = particle_host::environment()) wind_vector_ = environment->GetWindVector();
    wind_vector_.y = 0.0f;
}

AbstractParticleUpdaterOld::QuadFrame AbstractParticleUpdaterOld::quadFrame(ParticleOrientation orientation) {
    QuadFrame frame;
    frame.grey = fill_frame_.active ? fill_frame_.grayblock : grayblockParticles();
    frame.camera_direction = camera_dir_;
    if (orientation != ORIENT_STRETCHED && orientation != ORIENT_STRETCHED_FORWARD &&
        orientation != ORIENT_STRETCHED_BACKWARD) {
        return frame;
    }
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
                      const AbstractParticleUpdaterOld::QuadFrame& frame, AtlasCell& cell) {
    float rgba[4] = {p.color[0], p.color[1], p.color[2], p.color[3]};
    if (frame.grey) rgba[0] = rgba[1] = rgba[2] = kGray;
    int32_t f = p.frame;
    if (f >= rows * cols) f = rows * cols - 1;
    if (f < 0) f = 0;
    // Quads in a row mostly share their cell: its corners are worked out again only when the cell changes.
    if (cell.frame != f) {
        cell.frame = f;
        cell.u = static_cast<float>(f % cols) / static_cast<float>(cols);
        cell.t = static_cast<float>(f / cols) / static_cast<float>(rows);
        cell.du = 1.0f / static_cast<float>(cols);
        cell.dt = 1.0f / static_cast<float>(rows);
    }
    const float U = cell.u, T = cell.t, DU = cell.du, DT = cell.dt;
    const Point3D& P = p.position;
    const float S = p.size, W = p.width;
    if constexpr (O == AbstractParticleUpdaterOld::ORIENT_BILLBOARD) {
        float tx = 1.0f, ty = 0.0f;
        ParticleSystemEngine::getTurning(static_cast<int32_t>(p.rotation), tx, ty);
        put(v[0], P, tx * S, ty * S, U + DU, T, rgba);
        put(v[1], P, -ty * S, tx * S, U, T, rgba);
        put(v[2], P, -tx * S, -ty * S, U, T + DT, rgba);
        put(v[3], P, ty * S, -tx * S, U + DU, T + DT, rgba);
    } else if constexpr (O == AbstractParticleUpdaterOld::ORIENT_HORIZONTAL) {
        put(v[0], P + Point3D(S, 0, S), 0, 0, U, T, rgba);
        put(v[1], P + Point3D(S, 0, -S), 0, 0, U + DU, T, rgba);
        put(v[2], P + Point3D(-S, 0, -S), 0, 0, U + DU, T + DT, rgba);
        put(v[3], P + Point3D(-S, 0, S), 0, 0, U, T + DT, rgba);
    } else if constexpr (O == AbstractParticleUpdaterOld::ORIENT_VELOCITY_PLANE) {
        const Point3D D = normalisedOrZero(p.direction);
        const Point3D X = normalisedOrZero(D.cross(Point3D(0, 1, 0)));
        const Point3D Y = normalisedOrZero(D.cross(X));
        put(v[0], P + X * S + Y * S, -W, 0, U, T, rgba);
        put(v[1], P + X * S - Y * S, W, 0, U + DU, T, rgba);
        put(v[2], P - X * S - Y * S, W, 0, U + DU, T + DT, rgba);
        put(v[3], P - X * S + Y * S, -W, 0, U, T + DT, rgba);
    } else {
        // The stretched quads face the camera of viewport 0 and run along the direction.
        const Point3D view = frame.has_camera ? P - frame.camera_position : frame.camera_direction;
        // Normalising the direction and the view first only scales their cross product, which is normalised
        // itself, so the side needs neither (and waits for neither). A view within about half a degree of the
        // direction, where the product is mostly rounding, takes the long form of before, to the bit.
        const Point3D& A = p.direction;
        const Point3D across = A.cross(view);
        const float A2 = A.dot(A), across2 = across.dot(across);
        Point3D D, E;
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
        put(v[0], c[0], 0, 0, U, T, rgba);
        put(v[1], c[1], 0, 0, U + DU, T, rgba);
        put(v[2], c[2], 0, 0, U + DU, T + DT, rgba);
        put(v[3], c[3], 0, 0, U, T + DT, rgba);
    }
}

template <Orientation O>
void writeQuads(ParticleVertex* v, const Particle* const* particles, int count, int rows, int cols,
                const AbstractParticleUpdaterOld::QuadFrame& frame) {
    AtlasCell cell;
    for (int i = 0; i < count; ++i, v += 4) {
        writeQuad<O>(v, *particles[i], rows, cols, frame, cell);
    }
}
}  // namespace

void AbstractParticleUpdaterOld::FillVertexBufferForParticle(void* buffer, int slot, const Particle& p, int rows,
                                                             int cols, ParticleOrientation orientation) {
    const Particle* one = &p;
    FillVertexBufferForParticles(buffer, slot, &one, 1, rows, cols, orientation);
}

void AbstractParticleUpdaterOld::OnUpdateParticlesParameters(Particle* const* particles, int count) {
    for (int i = 0; i < count; ++i) OnUpdateParticleParameters(particles[i]);
}

void AbstractParticleUpdaterOld::OnFillVertexBufferForParticles(void* buffer, int firstSlot,
                                                                const Particle* const* particles, int count) {
    for (int i = 0; i < count; ++i) OnFillVertexBufferForParticle(buffer, firstSlot + i, *particles[i]);
}

void AbstractParticleUpdaterOld::FillVertexBufferForParticles(void* buffer, int firstSlot,
                                                              const Particle* const* particles, int count, int rows,
                                                              int cols, ParticleOrientation orientation) {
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
