/*
 * Fences the playing area with four upright planes, two across x and two across z, and draws those
 * near the camera. Init builds the grid and sets the planes at equal distances from the origin;
 * loadFromSettings may then move each one. FrameMove advances the effect's clock, and
 * UpdateFromCamera centres the planes on the camera and queues their draws. isOutOfBounds and
 * getImpactNormal read the same positions, so what is drawn and what is tested agree. The newest
 * plane constructed the default way is the current one.
 */
#include "Korvane/OutOfBoundsPlane.h"

#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Scene/EntityFactory.h"

ENTITY_FACTORY_REGISTER(OutOfBoundsPlane)

namespace {
constexpr float kHalfPi = 1.5707964f;
// The first float parameter tells the technique which axis the plane faces.
constexpr float kXPlaneAxis = 2.0f;
constexpr float kZPlaneAxis = 0.0f;
}  // namespace

OutOfBoundsPlane* OutOfBoundsPlane::out_of_bounds_plane_ = nullptr;

OutOfBoundsPlane::OutOfBoundsPlane() : AbstractEntity("OutOfBoundsPlane", kRenderStage) {
    setNoiseTexture(kDefaultNoiseTexture);
    OutOfBoundsBounce::reset();
    out_of_bounds_plane_ = this;
}

// Only the default constructor sets out_of_bounds_plane_, so a copy does not become the current
// plane.
OutOfBoundsPlane::OutOfBoundsPlane(const OutOfBoundsPlane& other) : AbstractEntity(other) { *this = other; }

// Grid, buffers, effect and texture are shared with the other plane, not duplicated. queued_draws_
// is left out, so the count of draws stays with each object.
OutOfBoundsPlane& OutOfBoundsPlane::operator=(const OutOfBoundsPlane& other) {
    if (this == &other) return *this;
    grid_ = other.grid_;
    grid_indices_ = other.grid_indices_;
    grid_vertices_ = other.grid_vertices_;
    params_ = other.params_;
    matrix_ = other.matrix_;
    effect_ = other.effect_;
    for (int i = 0; i < kPlanes; ++i) {
        centres_[i] = other.centres_[i];
        orientations_[i] = other.orientations_[i];
        positions_[i] = other.positions_[i];
        visible_[i] = other.visible_[i];
        plane_matrices_[i] = other.plane_matrices_[i];
    }
    distance_ = other.distance_;
    grid_scale_ = other.grid_scale_;
    noise_texture_ = other.noise_texture_;
    noise_texture_path_ = other.noise_texture_path_;
    fade_in_scale_ = other.fade_in_scale_;
    time_ = other.time_;
    grid_colour_ = other.grid_colour_;
    return *this;
}

OutOfBoundsPlane::~OutOfBoundsPlane() {
    // Only its own plane is forgotten: a later plane stays the current one.
    if (out_of_bounds_plane_ == this) out_of_bounds_plane_ = nullptr;
}

// Sets all four positions back to plus or minus distance_, so it has to run before
// loadFromSettings or the loaded extent is lost. Without a renderer there is no grid and nothing
// is drawn, but the positions are set and the bounds tests still work.
void OutOfBoundsPlane::Init(const char*) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer && renderer->getPrimitivesRenderer()) {
        grid_ = renderer->getPrimitivesRenderer()->createResolutionIncreasingGrid(kGridResolution, kGridHalfSize,
                                                                                  grid_vertices_, grid_indices_);
    }
    effect_ = gfx::GetEffect(kEffectName);
    if (grid_) grid_->setEffect(effect_);
    positions_[PositiveX] = distance_;
    positions_[NegativeX] = -distance_;
    positions_[PositiveZ] = distance_;
    positions_[NegativeZ] = -distance_;
    orientations_[PositiveX] = MatrixRotateZ(kHalfPi);
    orientations_[NegativeX] = MatrixRotateZ(-kHalfPi);
    MatrixMultiply(orientations_[PositiveZ], MatrixRotateZ(kHalfPi), MatrixRotateX(-kHalfPi));
    MatrixMultiply(orientations_[NegativeZ], MatrixRotateZ(-kHalfPi), MatrixRotateX(kHalfPi));
}

void OutOfBoundsPlane::FrameMove(const FrameContext& frame) {
    // Milliseconds become seconds: a 16 ms frame adds 0.016. Past kTimeWrap the clock starts again
    // at 0 and drops the remainder.
    time_ += frame.time_step_ms * 0.001f;
    if (time_ > kTimeWrap) time_ = 0.0f;
}

void OutOfBoundsPlane::UpdateFromCamera(const AbstractCamera*) {
    // Queues draws for effect type 0 only, so the planes are not queued again when this is called
    // under another type.
    if (Effect::getEffectType() != 0) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    if (!camera) return;
    const float cx = camera->m[12], cy = camera->m[13], cz = camera->m[14];
    // Each plane keeps its own coordinate and takes the other two from the camera, so the finite
    // grid follows the viewer and has no visible end. With PositiveX at 500 and the camera at
    // (480, 10, 30), its centre is (500, 10, 30).
    centres_[PositiveX] = Point3D(positions_[PositiveX], cy, cz);
    centres_[NegativeX] = Point3D(positions_[NegativeX], cy, cz);
    centres_[PositiveZ] = Point3D(cx, cy, positions_[PositiveZ]);
    centres_[NegativeZ] = Point3D(cx, cy, positions_[NegativeZ]);
    for (int i = 0; i < kPlanes; ++i) {
        const bool xPlane = i == PositiveX || i == NegativeX;
        const float distance = std::fabs(positions_[i] - (xPlane ? cx : cz));
        // In that example the distance along x is 20. A plane exactly kVisibleDistance away is
        // still drawn; one further off keeps its old matrix, which the draw loop skips.
        visible_[i] = distance <= kVisibleDistance;
        if (!visible_[i]) continue;
        matrix_t m;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m(r, c) *= grid_scale_;
        }
        m.m[12] = centres_[i].x;
        m.m[13] = centres_[i].y;
        m.m[14] = centres_[i].z;
        MatrixMultiply(plane_matrices_[i], m, orientations_[i]);
    }
    for (int i = 0; i < kPlanes; ++i) {
        if (!visible_[i]) continue;
        const bool xPlane = i == PositiveX || i == NegativeX;
        // params_ is shared by all four planes, so every value that differs between them is set
        // again before each draw.
        params_.Set(EffectParams::FLOAT_PARAM_0, xPlane ? kXPlaneAxis : kZPlaneAxis);
        params_.Set(EffectParams::FLOAT_PARAM_1, fade_in_scale_);
        params_.Set(EffectParams::FLOAT_PARAM_2, time_);
        params_.Set(EffectParams::POINT3D_PARAM_0, grid_colour_);
        matrix4_array world;
        // Points at the member matrix of this plane, not at a copy. A local matrix would be gone
        // once the loop moves on.
        world.matrices_ = &plane_matrices_[i];
        world.count_ = 1;
        params_.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, world);
        if (noise_texture_) params_.Set(EffectParams::TEXTURE_PARAM_0, noise_texture_.get());
        if (effect_ && grid_) {
            effect_->addDrawCommand(grid_.get(), params_);
            ++queued_draws_;
        }
    }
}

// The comparisons are strict, so a point exactly on a plane is still inside. Height plays no part.
bool OutOfBoundsPlane::isOutOfBounds(const Point3D& p) const {
    return p.x > positions_[PositiveX] || positions_[NegativeX] > p.x || p.z > positions_[PositiveZ] ||
           positions_[NegativeZ] > p.z;
}

// Distances are signed and turn negative behind a plane. Near two planes at once the result is a
// diagonal pointing inwards; otherwise the nearest plane decides. With planes at 100 and -100 and
// x at 105, z at 0, dPX is -5 and the smallest, which gives (-1, 0, 0) unless the threshold is
// above 100. On a tie the earlier plane in the array wins.
Point3D OutOfBoundsPlane::getImpactNormal(const Point3D& p) const {
    const float dPX = positions_[PositiveX] - p.x;
    const float dNX = p.x - positions_[NegativeX];
    const float dPZ = positions_[PositiveZ] - p.z;
    const float dNZ = p.z - positions_[NegativeZ];
    const float k = kCornerThreshold;
    const float c = kCornerComponent;
    if (dPX < k && dPZ < k) return Point3D(-c, 0.0f, -c);
    if (dNX < k && dNZ < k) return Point3D(c, 0.0f, c);
    if (dPX < k && dNZ < k) return Point3D(-c, 0.0f, c);
    if (dNX < k && dPZ < k) return Point3D(c, 0.0f, -c);
    // The nearest plane: its normal points back into the fenced area.
    const float distances[kPlanes] = {dPX, dNX, dPZ, dNZ};
    const Point3D normals[kPlanes] = {Point3D(-1.0f, 0.0f, 0.0f), Point3D(1.0f, 0.0f, 0.0f), Point3D(0.0f, 0.0f, -1.0f),
                                      Point3D(0.0f, 0.0f, 1.0f)};
    int nearest = 0;
    for (int i = 1; i < kPlanes; ++i) {
        if (distances[i] < distances[nearest]) nearest = i;
    }
    return normals[nearest];
}

// Loading and saving both take their path from here, so they use the same file. The parts are
// joined as they are, with no separator added.
std::string OutOfBoundsPlane::configPath(const std::string& levelFolder) {
    return std::string(IO_MEDIA_PREFIX) + levelFolder + kConfigFile;
}

bool OutOfBoundsPlane::loadFromSettings(const std::string& levelFolder) {
    IOEngine* io = IOEngine::getInstance();
    const std::string path = configPath(levelFolder);
    // Without an IOEngine the native path stays empty, and the test below then reports the file as
    // missing instead of calling through a null pointer.
    const std::string native = io ? io->getNativeFilePath(path, true) : std::string();
    if (native.empty() || !io->doesFileExist(native)) {
        LOG_ERROR(Log::LOADING, "the out-of-bounds configuration " + path + " does not exist; the planes stay");
        return false;
    }
    Settings settings;
    std::vector<std::string> includes;
    if (!settings.load(path, includes)) {
        LOG_ERROR(Log::LOADING, "the out-of-bounds configuration " + path + " cannot be read; the planes stay");
        return false;
    }
    const char* const keys[kPlanes] = {"PositiveX", "NegativeX", "PositiveZ", "NegativeZ"};
    // Reached only after the file has been read, so both failures above leave the positions
    // untouched.
    for (int i = 0; i < kPlanes; ++i) settings.get(keys[i], positions_[i]);
    return true;
}

// Writes the four keys that loadFromSettings reads; a key renamed in one must be renamed in the
// other.
bool OutOfBoundsPlane::saveToSettings(const std::string& levelFolder) const {
    Settings settings;
    settings.set("PositiveX", positions_[PositiveX]);
    settings.set("NegativeX", positions_[NegativeX]);
    settings.set("PositiveZ", positions_[PositiveZ]);
    settings.set("NegativeZ", positions_[NegativeZ]);
    return settings.save(configPath(levelFolder));
}

void OutOfBoundsPlane::setNoiseTexture(const std::string& path) {
    // An empty path keeps the present texture and its path; it does not clear them.
    if (path.empty()) return;
    ResourceEngine* resources = ResourceEngine::getInstance();
    noise_texture_ = resources
                         ? resources->loadManagedTexture(std::string(IO_MEDIA_PREFIX) + path, ManagedTextureLoadDesc())
                         : ref_ptr<ManagedTexture2>();
    // Kept without the media prefix, and stored even when no texture could be loaded, so the path
    // alone does not prove that there is one.
    noise_texture_path_ = path;
}

ref_ptr<ManagedTexture2> OutOfBoundsPlane::getNoiseTexture() const { return noise_texture_; }
