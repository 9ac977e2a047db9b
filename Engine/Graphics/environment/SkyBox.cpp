/*
 * Builds a cube mesh and a sun quad once, then queues the cube for drawing each time Render is
 * called. Two angles drive the sun: every change to them, and every camera update, recomputes both
 * the drawn position and the light direction. Rotation, terrain width and a kept translation
 * combine into the model matrix. The newest instance is reachable through a static pointer.
 * Construction builds the buffers, but nothing is drawn until Init has fetched the effects.
 */
#include "Graphics/environment/SkyBox.h"

#include <algorithm>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/AbstractTerrain.h"
#include "Scene/EntityFactory.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SettingsKeys.h"
#include "Graphics/environment/SkyGeometry.h"

ENTITY_FACTORY_REGISTER_NAMED(Sky::SkyBox, SkyBox)

namespace Sky {

SkyBox* SkyBox::this_ = nullptr;

namespace {
constexpr int kRenderStage = 2;
constexpr float kRadiansPerDegree = 0.017453292f;
// About 89 degrees from straight up: the light direction never gets flatter than this, though the
// drawn sun may sink further.
constexpr float kLowestLightTheta = 1.553343f;
constexpr float kTerrainScale = 0.9f;
// Top face, the four sides, the bottom face; the last vertex is not drawn.
const float kBoxPositions[SkyBox::kBoxVertices][3] = {
    {-1, 1, -1}, {-1, 1, 1}, {1, 1, -1},   {1, 1, 1},   {-1, -1, -1}, {-1, 1, -1},  {1, -1, -1},
    {1, 1, -1},  {1, -1, 1}, {1, 1, 1},    {-1, -1, 1}, {-1, 1, 1},   {-1, -1, -1}, {-1, 1, -1},
    {1, -1, -1}, {1, -1, 1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}};
// Each pair is a first vertex and one past the last: 0 to 3, 4 to 13 and 14 to 17. The faces are
// triangle strips, so drawing them in one go would stretch triangles between the top, the ring of
// sides and the bottom.
const int kFaceRanges[3][2] = {{0, 4}, {4, 14}, {14, 18}};

// Scales a vector to the given length. A zero vector has no direction and comes back unchanged,
// which avoids a division by zero.
Point3D onSphere(const Point3D& p, float radius) {
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return length > 0.0f ? p * (radius / length) : p;
}

// loadFromSettings and saveToSettings address these names by index. Inserting or reordering an
// entry shifts every later index in both, and renaming one loses the values in existing settings.
const char* const kKeys[] = {
    "currentSunPos_",    "currentSunDir_",          "sun_theta_",           "sun_phi_",         "environment_map_path_",
    "sky_gamma_",        "sky_brightness_color_",   "sky_brightness_mult_", "rotation_values_", "fog_color_",
    "fog_color_mult_",   "ground_fog_scale_",       "fog_density_",         "use_fog_color_",   "fog_start_distance_",
    "fog_end_distance_", "fog_fadeout_curve_value_"};
}  // namespace

SkyBox::SkyBox() : AbstractEntity("SkyBox", kRenderStage) {
    // This vector is about 4900 long and matches the default angles 1.07699 and 4.6486, so the sun
    // starts where CalculateSunPosition would put it. The light direction keeps its straight-down
    // default until that method first runs.
    sun_position_ = onSphere(Point3D(-274.672f, 2322.53f, -4305.86f), kSunSphere);
    this_ = this;
    Build();
}

SkyBox::~SkyBox() {
    // A newer box may have taken over the pointer already; only the box it still names may clear
    // it.
    if (this_ == this) this_ = nullptr;
}

// Fills the cube's vertices once. The sun quad comes first so that the early returns for the cube
// don't skip it.
void SkyBox::Build() {
    sun_quad_ = sky_geometry::buildSunQuad("SkyBox Sun");
    box_ = sky_geometry::createStrip("SkyBox", sky_geometry::positionColourLayout(), kBoxVertices);
    if (!box_) return;
    auto* out = static_cast<float*>(box_->LockVertices("SkyBox"));
    if (!out) return;
    for (int v = 0; v < kBoxVertices; ++v) {
        // Three position floats are copied, but the step is the layout's full seven, so vertex 2
        // starts at float 14.
        std::copy(kBoxPositions[v], kBoxPositions[v] + 3, out + v * sky_geometry::kPositionColourFloats);
    }
    box_->UnlockVertices();
    box_->Upload(false);
}

void SkyBox::Init(const char*) {
    initEffects();
    cameras_ = graphics_host::cameras();
    SetRenderStage(kRenderStage);
}

void SkyBox::initEffects() {
    sun_effect_ = gfx::GetEffect("SunEffect");
    sky_box_effect_ = gfx::GetEffect("SkyBoxEffect");
}

void SkyBox::Render() {
    // Covers a box drawn before Init as well as one whose buffer could not be created.
    if (!sky_box_effect_ || !box_) return;
    for (const auto& range : kFaceRanges) sky_box_effect_->addDrawCommandLegacyVB(box_.get(), range[0], range[1]);
}

void SkyBox::RenderSun() {
    if (!sun_effect_) return;
    sky_geometry::drawSun(sun_effect_, sun_quad_.get(), sun_position_, getSunSize(), sun_colour_);
}

// Recomputing here replaces whatever SetSunPosition stored, so a position set by hand lasts only
// until the next camera update or angle change.
void SkyBox::UpdateFromCamera(const AbstractCamera*) {
    CalculateSunPosition();
    sun_size_scale_ = 1.0f;
}

// Theta is measured from straight up and phi turns about the vertical axis: theta 0 puts the sun
// at (0, 1000, 0). The direction points from the sun towards the origin. Both vectors are rescaled
// by onSphere, so kSunDistance cancels out of the results.
void SkyBox::CalculateSunPosition() {
    const float t = sun_theta_, p = sun_phi_;
    const Point3D position(std::cos(p) * std::sin(t) * kSunDistance, std::cos(t) * kSunDistance,
                           std::sin(p) * std::sin(t) * kSunDistance);
    // With theta at 1.6 the sun is drawn just below the horizon, yet the light still falls
    // slightly downwards because its own angle stops at 1.553343.
    const float lit = std::min(t, kLowestLightTheta);
    const Point3D direction(-std::cos(p) * std::sin(lit) * kSunDistance, -std::cos(lit) * kSunDistance,
                            -std::sin(p) * std::sin(lit) * kSunDistance);
    sun_direction_ = onSphere(direction, 1.0f);
    sun_position_ = onSphere(position, kSunSphere);
}

void SkyBox::setSunTheta(float theta) {
    sun_theta_ = theta;
    CalculateSunPosition();
}

void SkyBox::setSunPhi(float phi) {
    sun_phi_ = phi;
    CalculateSunPosition();
}

// Moves only the drawn sun; the angles and the light direction stay as they were.
void SkyBox::SetSunPosition(const Point3D& position) { sun_position_ = onSphere(position, kSunSphere); }

// Bad weather shrinks the sun. A factor of 0.25 with scale 1 and bias 1 gives 0.75 * 1000 + 1 =
// 751; without an environment the weather counts as clear.
float SkyBox::getSunSize() const {
    const Environment* env = Environment::InstancePtr();
    const float badWeather = env ? env->GetBadWeatherFactor() : 0.0f;
    return (1.0f - badWeather) * sun_size_scale_ * kSunSphere + sun_size_bias_;
}

// The name is checked before any loading, so a refused one leaves the current cube alone.
// texture_name_ changes only after a successful load.
bool SkyBox::setSkyBoxTexture(const std::string& name) {
    if (!IOEngine::isContainedRelativeName(name)) {
        LOG_ERROR(Log::LOADING, "the sky box texture " + name + " is refused: the name leaves the media folder");
        return false;
    }
    ResourceEngine* resources = graphics_host::running() ? graphics_host::resources() : ResourceEngine::getInstance();
    TextureLoadDesc desc;
    desc.cubeMap = true;
    cube_ = resources ? resources->loadTexture(name, desc) : ref_ptr<Texture>();
    if (!cube_) return false;
    texture_name_ = name;
    return true;
}

ref_ptr<Texture> SkyBox::getCubeMap() const { return cube_; }

void SkyBox::setCubeMap(ref_ptr<Texture> cube) { cube_ = cube; }

void SkyBox::setRotationXAxis(float degrees) {
    rotation_.x = degrees;
    updateModelMatrix();
}

void SkyBox::setRotationYAxis(float degrees) {
    rotation_.y = degrees;
    updateModelMatrix();
}

void SkyBox::setRotationZAxis(float degrees) {
    rotation_.z = degrees;
    updateModelMatrix();
}

// Rebuilds rotation and scale from the stored degrees. The cube's corners lie at 1 and -1, so the
// scale is half its edge: a terrain 1000 wide gives 900, and no terrain gives 500. The terrain is
// measured only here, so a terrain that changes later has no effect until the next call.
void SkyBox::updateModelMatrix() {
    // Saved first because the new matrix replaces the whole of model_, and restored after scaling
    // so the offset keeps its size.
    const float translation[3] = {model_.m[12], model_.m[13], model_.m[14]};
    matrix_t m;
    MatrixRotateX(m, rotation_.x * kRadiansPerDegree);
    MatrixRotateY(m, rotation_.y * kRadiansPerDegree);
    MatrixRotateZ(m, rotation_.z * kRadiansPerDegree);
    const AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    const float scale =
        terrain ? kTerrainScale * (terrain->getBound().GetMax().x - terrain->getBound().GetMin().x) : kDefaultScale;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) m.m[row * 4 + column] *= scale;
    }
    m.m[12] = translation[0];
    m.m[13] = translation[1];
    m.m[14] = translation[2];
    model_ = m;
}

void SkyBox::loadFromSettings(const Settings& s) {
    using namespace settings_keys;
    readPoint(s, kKeys[0], sun_position_);
    readPoint(s, kKeys[1], sun_direction_);
    readFloat(s, kKeys[2], sun_theta_);
    readFloat(s, kKeys[3], sun_phi_);
    // Starts from the current name, so settings without this key load the same texture again.
    std::string name = texture_name_;
    readMediaName(s, kKeys[4], name);
    readFloat(s, kKeys[5], sky_gamma_);
    readPoint(s, kKeys[6], brightness_colour_);
    readFloat(s, kKeys[7], brightness_mult_);
    readPoint(s, kKeys[8], rotation_);
    readPoint(s, kKeys[9], fog_colour_);
    readFloat(s, kKeys[10], fog_colour_mult_);
    readFloat(s, kKeys[11], ground_fog_scale_);
    readFloat(s, kKeys[12], fog_density_);
    readBool(s, kKeys[13], use_fog_colour_);
    // The three fog distances come together, or all three take their defaults.
    fog_start_ = 0.0f;
    fog_end_ = 2000.0f;
    fog_fadeout_ = 1.0f;
    // The start key decides for all three. Settings with only an end distance of 500 still finish
    // with 0, 2000 and 1.
    if (s.isSet(kKeys[14])) {
        readFloat(s, kKeys[14], fog_start_);
        readFloat(s, kKeys[15], fog_end_);
        readFloat(s, kKeys[16], fog_fadeout_);
    }
    setSkyBoxTexture(name);
    updateModelMatrix();
    // The sun follows the angles just read, before the first frame asks for it.
    CalculateSunPosition();
}

// Writes every key, including the fog start that loading looks for. A cube handed in through
// setCubeMap is not recorded; only the texture name is.
void SkyBox::saveToSettings(Settings& s) const {
    s.set(kKeys[0], sun_position_);
    s.set(kKeys[1], sun_direction_);
    s.set(kKeys[2], sun_theta_);
    s.set(kKeys[3], sun_phi_);
    s.set(kKeys[4], texture_name_);
    s.set(kKeys[5], sky_gamma_);
    s.set(kKeys[6], brightness_colour_);
    s.set(kKeys[7], brightness_mult_);
    s.set(kKeys[8], rotation_);
    s.set(kKeys[9], fog_colour_);
    s.set(kKeys[10], fog_colour_mult_);
    s.set(kKeys[11], ground_fog_scale_);
    s.set(kKeys[12], fog_density_);
    s.set(kKeys[13], use_fog_colour_);
    s.set(kKeys[14], fog_start_);
    s.set(kKeys[15], fog_end_);
    s.set(kKeys[16], fog_fadeout_);
}

}  // namespace Sky
