/*
 * Generates a field of puffs and sheets and passes frame, camera and drawing calls on to the
 * manager that holds it. A new base height discards the old manager and rebuilds the field from
 * one shared random sequence, so the order of draws decides where clouds go. Adding or removing a
 * cloud sets dirty_; RenderOnly and the shadow job call the manager's refill while it is 1, and
 * the next frame move clears it and calls updateWeather. The shadow job is queued with copies of
 * its matrices and runs later on the target it holds.
 */
#include "Graphics/environment/CloudEntity.h"

#include <cmath>
#include "win32/win32_render_rand.h"
#include <cstring>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Scene/EntityFactory.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/environment/Cloud.h"
#include "Graphics/environment/CloudManager.h"

ENTITY_FACTORY_REGISTER(CloudEntity)

CloudEntity* CloudEntity::this_ = nullptr;
int CloudEntity::dirty_ = 1;
int CloudEntity::draw_switch_ = 1;
uint32_t CloudEntity::generator_state_ = 5;
int CloudEntity::puff_counter_ = 0;

namespace {
constexpr float kCloudEntityRadiansPerDegree = 0.017453292f;

// Low 31 bits scaled to 0..1. Float rounding lets the largest states reach exactly 1, so callers
// must allow for that end.
float u(uint32_t s) { return static_cast<float>(s & 0x7FFFFFFFu) * 4.656612873e-10f; }
float v(uint32_t s) { return static_cast<float>(static_cast<int32_t>(s)) * 4.656612873e-10f; }
float drawU() { return u(CloudEntity::nextRandom()); }

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
float floatOf(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

Point3D onCircle(float degrees, float distance, float y) {
    const float a = degrees * kCloudEntityRadiansPerDegree;
    return Point3D(std::cos(a) * distance, y, std::sin(a) * distance);
}

// Calls f(x, z) for the grid points from -extent to +extent inside the disc.
template <typename F>
void forDisc(float extent, float step, float radius, F f) {
    // A negative extent runs no step at all. Extent and radius 100 with step 160 visit -100 and 60
    // on each axis, and only (60, 60), about 85 out, is inside.
    for (float x = -extent; x <= extent; x += step)
        for (float z = -extent; z <= extent; z += step)
            if (CloudEntity::discDistance(x, z) <= radius) f(x, z);
}
}  // namespace

uint32_t CloudEntity::nextRandom() {
    // Starting from 5 the next state is 84035. A state of zero would stay zero for good.
    generator_state_ *= 16807u;
    return generator_state_;
}

float CloudEntity::discDistance(float x, float z) {
    const float d2 = x * x + z * z;
    // Bit-trick inverse square root with one Newton step, then its reciprocal the same way, good
    // to about two percent. An exact root could admit other grid points, and each one admitted
    // shifts the random draws after it. A zero offset gives a tiny positive value instead of
    // dividing by zero.
    float y = floatOf(0x5F3759DFu - (bitsOf(d2) >> 1));
    y = y * (1.5f - 0.5f * d2 * y * y);
    float r = floatOf(0x7F000000u - bitsOf(y));
    r = r * (2.0f - r * y);
    return r;
}

CloudEntity::CloudEntity() : AbstractEntity("CloudEntity", kRenderStage) { this_ = this; }

CloudEntity::~CloudEntity() {
    // A newer entity may have taken over this_, and must stay current.
    if (this_ == this) this_ = nullptr;
    delete manager_;
    shadow_target_ = nullptr;
}

// ---- cloud shadows ---------------------------------------------------------------

namespace {
constexpr float kShadowNear = 1.0f;
constexpr float kShadowFar = 10000.0f;
}  // namespace

void CloudEntity::InitializeCloudEntityhadowRenderJob() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    Scene3D* scene = graphics ? graphics->getScene3D() : nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!scene || !renderer) return;
    // Straight down from above the clouds.
    matrix_t eye;
    eye.setUpward(Point3D(-1.0f, 0.0f, 0.0f));
    eye.setForward(Point3D(0.0f, 1.0f, 0.0f));
    // Computed from the other two axes, so they must be set first; the result is (0, 0, 1).
    eye.setSideways(eye.getForward().cross(eye.getUpward()));
    eye.setTrans(Point3D(0.0f, shadow_height_, 0.0f));
    const matrix_t* current = renderer->getProjectionMatrix();
    // The renderer itself builds the orthographic matrix, so its current projection is copied by
    // value first and put back afterwards; otherwise later drawing could pick up the shadow view.
    const matrix_t saved = current ? *current : matrix_t();
    const float s = shadow_half_size_;
    renderer->setOrtho(-s, s, -s, s, kShadowNear, kShadowFar);
    const matrix_t* ortho = renderer->getProjectionMatrix();
    const matrix_t projection = ortho ? *ortho : matrix_t();
    renderer->setProjectionMatrix(&saved);

    auto* pass = new CloudEntityhadowRenderPass();
    pass->target_ = shadow_target_;
    pass->camera_matrix_ = eye;
    pass->projection_ = projection;
    scene->addRenderJob(pass, Scene3D::RJS_DEFAULT);
}

ref_ptr<Texture2> CloudEntity::GetCloudEntityhadows() const {
    return shadow_target_ ? shadow_target_->getTexture(0) : ref_ptr<Texture2>();
}

void CloudEntityhadowRenderPass::execute(AbstractRenderer* renderer) {
    if (!target_ || !renderer) return;
    renderer->setCameraMatrix(&camera_matrix_);
    renderer->setProjectionMatrix(&projection_);
    renderer->loadIdentity();
    Effect::setEffectType(Effect::TT_FORWARD);
    target_->bind(true);
    // Cleared before the entity is looked up, so with no clouds the texture is left blank.
    target_->clear(0.0f, 0.0f, 0.0f, 0.0f);
    ref_ptr<CloudEntity> clouds = graphics_host::entityAs<CloudEntity>("CloudEntity");
    if (clouds && CloudEntity::dirty_ == 1 && clouds->getManager()) clouds->getManager()->refill();
    target_->unbind(true);
}

void CloudEntity::Init(const char*) {
    for (float& d : density_) d = static_cast<float>(crt_render_rand()) / 32767.0f;
}

void CloudEntity::FrameMoveNoPhysic(const FrameContext& frame) {
    if (!manager_) return;
    // The clouds drift by frame time, once a frame.
    manager_->advance(frame.time_step_ms);
    if (dirty_ == 1) {
        // Clearing the flag here ends the refills until something sets it again.
        dirty_ = 0;
        manager_->updateWeather();
    }
}

void CloudEntity::UpdateFromCamera(const AbstractCamera* camera) {
    if (manager_) manager_->updateFromCamera(camera);
}

void CloudEntity::RenderPostFog() {
    if (draw_switch_ == 1 && manager_) manager_->render();
}

void CloudEntity::RenderPostFogPuffs() {
    if (draw_switch_ == 1 && manager_) manager_->renderPuffs();
}

void CloudEntity::RenderPostFogLayers() {
    if (draw_switch_ == 1 && manager_) manager_->renderLayers();
}

void CloudEntity::RenderOnly() {
    if (dirty_ == 1 && manager_) manager_->refill();
}

void CloudEntity::setCloudBaseHeight(float height) {
    // base_height_ starts at FLT_MAX, so the first ordinary height differs and builds the field;
    // repeating a height keeps the existing one.
    if (height != base_height_) generateClouds(height);
}

void CloudEntity::addCloud_D(Cloud* cloud) {
    if (manager_) manager_->addCloud(cloud);
    dirty_ = 1;
}

void CloudEntity::removeCloud(Cloud* cloud) {
    if (manager_) manager_->removeCloud(cloud);
    dirty_ = 1;
}

void CloudEntity::updateBounds() {
    if (manager_) manager_->updateBounds();
}

void CloudEntity::addPuff(CloudBuffy* puff, const Point3D& centre) {
    puff->setSecondParameter(0.0f);
    puff->setVelocity(Point3D(5.0f, 0.0f, 0.0f));
    // Must come after the caller has set the position, since offset and drift are taken from it.
    puff->setCenter(centre);
    addCloud_D(puff);
}

void CloudEntity::generateClouds(float h) {
    delete manager_;
    base_height_ = h;
    // The generator is not reset here, so a rebuild continues the sequence instead of repeating
    // the last field.
    manager_ = new CloudManager();

    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            // Named draws fix their order; written inside the constructor's arguments, their order
            // of evaluation would be up to the compiler.
            const uint32_t s1 = nextRandom(), s2 = nextRandom(), s3 = nextRandom();
            const Point3D c((static_cast<float>(i - 4) + 0.5f * v(s3)) * 2000.0f, h + 150.0f * u(s2),
                            (static_cast<float>(j - 4) + 0.5f * v(s1)) * 2000.0f);
            generateAltocumulusBiggerCloud(c, 100.0f);
        }
    }
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 30; ++j) {
            const uint32_t s1 = nextRandom();
            // A draw of 0.9 gives 270, wrapped to entry 70, so entries 0 to 99 come up twice as
            // often as the rest.
            const float b = density_[static_cast<int>(300.0f * u(s1)) % kDensityValues];
            if (!(b > 0.1f)) continue;
            const uint32_t s2 = nextRandom(), s3 = nextRandom(), s4 = nextRandom();
            // Columns and rows run from -20 to 9, so x and z span -12000 to 5400 before a jitter
            // of up to 300.
            const Point3D c((static_cast<float>(i - 20) + 0.5f * v(s4)) * 600.0f, h + 250.0f * u(s3),
                            (static_cast<float>(j - 20) + 0.5f * v(s2)) * 600.0f);
            generateAltocumulusCloud(c, 100.0f * b);
        }
    }
    for (int k = 0; k < 2; ++k) {
        const float angle = 360.0f * drawU(), distance = 750.0f + 1500.0f * drawU();
        const float size = 200.0f + 400.0f * drawU();
        generateCirrostratusCloud(onCircle(angle, distance, h - 100.0f + 200.0f * drawU()), size);
    }
    const int strato = static_cast<int>(5.0f * (drawU() + 1.0f));
    for (int k = 0; k < strato; ++k) {
        const float angle = 360.0f * drawU(), distance = 400.0f + 3600.0f * drawU();
        const float size = 350.0f - 200.0f * drawU();
        generateStratocumulusCloud(onCircle(angle, distance, h - 150.0f + 300.0f * drawU()), size);
    }
    const int cumulus = static_cast<int>(25.0f + 10.0f * drawU());
    for (int k = 0; k < cumulus; ++k) {
        const float angle = 260.0f * drawU(), distance = 4000.0f * drawU();
        const Point3D c = onCircle(angle, distance, h);
        generateCumulusCloud(c, 200.0f * drawU());
    }
    // Sheets are 10000 wide, so the five columns meet edge to edge along x and span 50000. That
    // equals the jump in CloudLayer::move for this size, so a sheet that jumps back closes the row
    // again; size, spacing, count and kJump must change together. Along z the sheets overlap by
    // half.
    for (float x = -20000.0f; x <= 20000.0f; x += 10000.0f) {
        for (float z = -10000.0f; z <= 10000.0f; z += 5000.0f) {
            CloudLayer* layer = new CloudLayer(4);
            layer->setPosition(Point3D(x, h - 500.0f + 200.0f * drawU(), z));
            layer->setSize(5000.0f);
            layer->setVelocity(Point3D(5.0f, 0.0f, 0.0f));
            manager_->addLayer(layer);
        }
    }
    CloudLayer* top = new CloudLayer(6);
    top->setPosition(Point3D(0.0f, h, 0.0f));
    top->setSize(900.0f);
    manager_->addLayer(top);
    dirty_ = 1;
}

void CloudEntity::generateCumulusCloud(const Point3D& c, float R) {
    forDisc(R - 128.0f, 160.0f, R - 128.0f, [&](float x, float z) {
        CloudBuffy* puff = new CloudBuffy(3);
        puff->setPosition(Point3D(c.x + x, c.y, c.z + z));
        puff->setSize(192.0f + 96.0f * drawU());
        puff->setFadeGroup(0);
        addPuff(puff, c);
    });
    int m = 0;
    forDisc(R, 160.0f, R, [&](float x, float z) {
        CloudBuffy* puff = new CloudBuffy(10 + (m % 6));
        ++m;
        const float s1 = drawU(), s2 = drawU(), s3 = drawU();
        // Squaring favours low puffs: with R = 200 a draw of 0.5 gives 50, not 100.
        const float height = s1 * s1 * R;
        puff->setPosition(
            Point3D(c.x + x - 160.0f + 320.0f * s3, c.y + height + 80.0f, c.z + z - 160.0f + 320.0f * s2));
        puff->setSize(168.0f + 120.0f * drawU());
        // The counter is not reset per cloud, so the alternation between the two groups carries on
        // from one cloud to the next.
        puff->setFadeGroup(puff_counter_ % 2 != 0 ? 1 : 0);
        ++puff_counter_;
        addPuff(puff, c);
    });
}

void CloudEntity::generateAltocumulusCloud(const Point3D& c, float) {
    const float draw = drawU(), p = draw * draw;
    // p is one draw squared: 0.95 gives 0.9025 and five puffs, 0.8 gives 0.64 and three, and a
    // draw up to about 0.707 gives none, leaving roughly seven cells in ten empty.
    const int n = p > 0.85f ? 5 : (p > 0.7f ? 4 : (p > 0.5f ? 3 : 0));
    for (int k = 0; k < n; ++k) {
        const float angle = 360.0f * drawU(), distance = 52.5f + 22.5f * drawU();
        const int tile = 10 + static_cast<int>(100.0f * drawU()) % 6;
        const float s4 = drawU(), height = 150.0f * s4 * s4;
        CloudBuffy* puff = new CloudBuffy(tile);
        const Point3D ring = onCircle(angle, distance, 0.0f);
        puff->setPosition(Point3D(c.x + ring.x, c.y + height + 75.0f, c.z + ring.z));
        puff->setFadeGroup(2);
        const float s5 = drawU();
        puff->setSize(240.0f * (0.5f + 1.5f * s5 * s5));
        addPuff(puff, c);
    }
    // 480 is the largest size the loop can give, 240 * (0.5 + 1.5). It is set even when no puff
    // was made.
    if (manager_) manager_->setSizeThreshold(480.0f);
}

void CloudEntity::generateAltocumulusBiggerCloud(const Point3D& c, float R) {
    // Drawn once per cloud, so its puffs share one tile; generateAltocumulusCloud draws a tile for
    // each puff.
    const int t = static_cast<int>(100.0f * drawU());
    const int n = static_cast<int>(3.0f * (drawU() + 1.0f));
    for (int k = 0; k < n; ++k) {
        const float angle = 360.0f * drawU(), distance = 56.0f + 24.0f * drawU();
        CloudBuffy* puff = new CloudBuffy(10 + t % 6);
        const float s5 = drawU(), height = s5 * s5 * R;
        const Point3D ring = onCircle(angle, distance, 0.0f);
        puff->setPosition(Point3D(c.x + ring.x, c.y + height + 80.0f, c.z + ring.z));
        puff->setFadeGroup(3);
        puff->setOpacity(0.7f);
        puff->setSize(160.0f + 80.0f * drawU());
        addPuff(puff, c);
    }
}

void CloudEntity::generateStratocumulusCloud(const Point3D& c, float R) {
    const float S = 350.0f + 50.0f * drawU();
    int count = 0;
    forDisc(R - 200.0f, 250.0f, R - 200.0f, [&](float x, float z) {
        CloudBuffy* puff = new CloudBuffy(count % 2 == 0 ? 1 : 0);
        ++count;
        puff->setPosition(Point3D(c.x + x, c.y, c.z + z));
        puff->setSize(S * (0.8f + 0.4f * drawU()));
        puff->setFadeGroup(4);
        addPuff(puff, c);
    });
    int m = 0;
    // Points must lie within 0.8 R but are then shifted by up to a whole step, 312.5, on each
    // axis, so puffs can end up outside that disc.
    forDisc(R, 312.5f, 0.8f * R, [&](float x, float z) {
        CloudBuffy* puff = new CloudBuffy(10 + (m % 6));
        ++m;
        const float s1 = drawU(), s2 = drawU(), s3 = drawU();
        const float height = 0.35f * s1 * s1 * R;
        puff->setPosition(
            Point3D(c.x + x - 312.5f + 625.0f * s3, c.y + height + 156.25f, c.z + z - 312.5f + 625.0f * s2));
        puff->setSize(S * (0.7f + 0.5f * drawU()));
        puff->setFadeGroup(4);
        addPuff(puff, c);
    });
}

void CloudEntity::generateCirrostratusCloud(const Point3D& c, float R) {
    const float S = 1000.0f + 100.0f * drawU();
    forDisc(R - 640.0f, 800.0f, R - 640.0f, [&](float x, float z) {
        CloudBuffy* puff = new CloudBuffy(1);
        puff->setPosition(Point3D(c.x + x, c.y - 250.0f + 500.0f * drawU(), c.z + z));
        puff->setSize(S * (0.8f + 0.4f * drawU()));
        puff->setOpacity(0.6f);
        puff->setFadeGroup(5);
        // The puff is its own centre, so its offset is zero and bad weather does not push it
        // sideways.
        addPuff(puff, puff->getPosition());
    });
}
