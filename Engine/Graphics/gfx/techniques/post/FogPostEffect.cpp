#include "Graphics/gfx/techniques/post/FogPostEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Renderer/AbstractRenderer.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Renderer/RenderProfiler.h"
#include "Graphics/environment/Cloud.h"
#include "Graphics/environment/CloudEntity.h"
#include "Graphics/environment/CloudManager.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyBox.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/environment/SkyGeometry.h"
#include "Graphics/gfx/techniques/environment/CloudTechniques.h"
#include "Graphics/gfx/techniques/environment/SkyDomeTechnique.h"
#include "Graphics/gfx/techniques/environment/SunTechnique.h"
#include "Graphics/gfx/techniques/post/LinearDepthPostEffect.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"

namespace {

const Point3D kDefaultColor(0.5f, 0.6f, 0.7f);
constexpr float kDefaultMaxAmount = 1.0f;

float paramOr(const EffectParams& params, EffectParams::EFloatParam which, float fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

}  // namespace

float FogPostTechnique::cam_motion_factor_[kPostViewports] = {};
bool FogPostTechnique::render_post_fog_ = true;

bool FogPostEffect::getUseEffectTarget() { return FogPostTechnique::render_post_fog_; }
void FogPostEffect::setUseEffectTarget(bool on) { FogPostTechnique::render_post_fog_ = on; }

FogPostTechnique::FogPostTechnique(ETechniqueQualityType quality) : DefaultPostTechnique(quality, 10) {
    for (float& factor : cam_motion_factor_) factor = 0.0f;
    for (Point3D& p : previous_camera_positions_) p = Point3D(0.0f, 0.0f, 0.0f);
}

void FogPostTechnique::loadShader() {
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), FogPostEffect::kName);
    if (!shader_) return;
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    linear_depth_stage_ = stage("lineardepthtex");
    effect_stage_ = stage("effecttex");
    sun_mask_stage_ = stage("sun_mask_tex");
    sky_stage_ = stage("fogtex");
    use_sky_texture_ = shader_->createVariable<float>("UseSkyTexture", 0.0f);
    use_sky_fog_colour_ = shader_->createVariable<float>("UseSkyFogColor", 0.0f);
    use_sun_mask_ = shader_->createVariable<float>("UseSunMask", 0.0f);
    color_density_ = shader_->createVariable<Point4D>("FogColorDensity", Point4D(0, 0, 0, 0));
    start_max_ = shader_->createVariable<Point2D>("FogStartMax", Point2D(0, kDefaultMaxAmount));
    end_curve_ = shader_->createVariable<Point2D>("FogEndCurve", Point2D(0, 1));
    use_effect_target_ = shader_->createVariable<float>("UseEffectTarget", 0.0f);
    linear_depth_params_ = shader_->createVariable<Point4D>("LinearDepthParams", Point4D(0, 0, 1, 1));
    cam_motion_vec_ = shader_->createVariable<Point4D>("CamMotionVec", Point4D(0, 0, 0, 0));
    cam_motion_factor_var_ = shader_->createVariable<float>("CamMotionFactor", 0.0f);
    use_motion_blur_ = shader_->createVariable<float>("UseMotionBlur", 0.0f);
    ground_fog_scale_ = shader_->createVariable<float>("GroundFogScale", 0.0f);
    use_ground_fog_ = shader_->createVariable<float>("UseGroundFog", 0.0f);
    use_fog_end_ = shader_->createVariable<float>("UseFogEnd", 0.0f);
    use_fog_color_ = shader_->createVariable<float>("UseFogColor", 0.0f);
    inv_view_proj_ = shader_->createVariable<matrix_t>("InvViewProjMatrix", matrix_t());
    camera_position_ = shader_->createVariable<Point3D>("CameraPosition", Point3D(0.0f, 0.0f, 0.0f));
    layer_target_ = nullptr;
    sky_grids_ = {};
    next_sky_grid_ = 0;
    sky_grid_count_ = 0;
    clouds_over_sky_ = createPostShader(AbstractRenderer::getCurrentRenderer(), "CloudsOverSky");
    cloud_stage_ = clouds_over_sky_ ? clouds_over_sky_->getTextureStage("screentex") : nullptr;
    if (clouds_over_sky_) PostEffectEngine::initPostEffectShaderConstants(clouds_over_sky_);
}

void FogPostTechnique::Begin() {
    // The sun's mask is drawn first, so the pass adds this frame's sun.
    if (shader_) {
        const ScopedFrameSpan span("sun mask");
        sky_geometry::renderSkySun();
    }
    DefaultPostTechnique::Begin();
    int v = 0;
    if (!shader_ || !postchain::currentViewport(v)) return;
    // The displacement needs a position stored while the factor was already
    // positive, so the first moving frame gives none.
    const Point3D p = postchain::cameraPosition();
    const Point3D previous = motion_valid_[v] ? previous_camera_positions_[v] : p;
    camera_motion_ = Point3D(p.x - previous.x, p.y - previous.y, p.z - previous.z);
    const float length = std::sqrt(camera_motion_.x * camera_motion_.x + camera_motion_.y * camera_motion_.y +
                                   camera_motion_.z * camera_motion_.z);
    cam_motion_vec_->set(Point4D(camera_motion_.x, camera_motion_.y, camera_motion_.z, length));
    motion_valid_[v] = cam_motion_factor_[v] > 0.0f;
    use_motion_blur_->set(motion_valid_[v] ? 1.0f : 0.0f);
    cam_motion_factor_var_->set(cam_motion_factor_[v]);
}

void FogPostTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // Without a fog of its own or a sky to take one from, the pass still hands
    // on the picture, unfogged, so the next effect never reads an undrawn target.
    FogValues fog;
    copied_without_sky_ = !fogValues(params, fog);
    bindInputs(fog, !copied_without_sky_);
    if (!sky_drawn_) {
        DefaultPostTechnique::FillBuffer(chunk, params);
        return;
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer || !renderer->getPrimitivesRenderer()) return;
    Texture* colour = PostEffectEngine::last_screen_color_.get();
    if (screen_tex_) screen_tex_->assignTexture(colour);
    updateViewportRegion();
    shader_->commitChanges();
    drawSkyGrid(*renderer);
}

std::vector<float> FogPostTechnique::skyGridLines(float start, float extent, int texels, int step) {
    // The sky texel centres, every step-th and the last, in the quad's own coordinates, with its two edges: within
    // a cell the sky's bilinear reads are near enough linear, and between the edge and the outer centres the clamp
    // keeps them so exactly.
    std::vector<float> lines{0.0f};
    if (texels <= 0 || step <= 0 || !(extent > 0.0f)) {
        lines.push_back(1.0f);
        return lines;
    }
    const auto take = [&](int texel) {
        const float a = ((static_cast<float>(texel) + 0.5f) / static_cast<float>(texels) - start) / extent;
        if (a > lines.back() && a < 1.0f) lines.push_back(a);
    };
    for (int texel = 0; texel < texels; texel += step) take(texel);
    if ((texels - 1) % step != 0) take(texels - 1);
    lines.push_back(1.0f);
    return lines;
}

void FogPostTechnique::drawSkyGrid(AbstractRenderer& renderer) {
    const Point4D r = PostEffectEngine::sh_view_port_region_;
    const auto* offset = dynamic_cast<ShaderVariable<Point2D>*>(shader_->lookupVariable("HALF_PIXEL_OFFSET"));
    const Point2D half = offset && offset->get() ? *offset->get() : Point2D(0.0f, 0.0f);
    // Split views draw one pass each a frame, each over its own region: each keeps its grid.
    SkyGrid* grid = nullptr;
    for (SkyGrid& g : sky_grids_)
        if (g.vertices && g.region.x == r.x && g.region.y == r.y && g.region.z == r.z && g.region.w == r.w &&
            g.half.x == half.x && g.half.y == half.y)
            grid = &g;
    if (!grid) {
        grid = &sky_grids_[next_sky_grid_];
        next_sky_grid_ = (next_sky_grid_ + 1) % sky_grids_.size();
        ++sky_grids_built_;
        // Each corner reads the sky half a pixel on from where it lies, as the quad's pixels do.
        const std::vector<float> us = skyGridLines(r.x + half.x, r.z, SkyDomeTechnique::kSkyFogSize, kSkyGridStep);
        const std::vector<float> vs = skyGridLines(r.y + half.y, r.w, SkyDomeTechnique::kSkyFogSize, kSkyGridStep);
        // One strip, row by row, each joined to the next by two repeated corners: every corner but those is
        // shaded once, on the thread that issues the draw.
        std::vector<float> vertices;
        vertices.reserve(((vs.size() - 1) * (us.size() * 2 + 2)) * 5);
        const auto corner = [&vertices](float u, float v) {
            vertices.insert(vertices.end(), {u * 2.0f - 1.0f, 1.0f - v * 2.0f, 1.0f, u, v});
        };
        for (size_t j = 0; j + 1 < vs.size(); ++j) {
            if (j > 0) corner(us.front(), vs[j]);
            for (const float u : us) {
                corner(u, vs[j]);
                corner(u, vs[j + 1]);
            }
            if (j + 2 < vs.size()) corner(us.back(), vs[j + 1]);
        }
        grid->region = r;
        grid->half = half;
        grid->count = static_cast<unsigned>(vertices.size() / 5);
        grid->vertices = renderer.createVertexBuffer(VertexBuffer::USAGE_STATIC, "FogSkyGrid", false, 2);
        if (grid->vertices) {
            grid->vertices->setVertexDescription(AbstractPrimitives::positionTexcoordLayout());
            grid->vertices->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLE_STRIP);
            if (grid->vertices->Allocate(grid->count)) {
                if (void* p = grid->vertices->LockVertices("FogPostTechnique::drawSkyGrid"))
                    std::memcpy(p, vertices.data(), vertices.size() * sizeof(float));
                grid->vertices->UnlockVertices();
                grid->vertices->Upload(false);
            } else {
                grid->vertices = nullptr;
            }
        }
    }
    sky_grid_count_ = grid->vertices ? grid->count : 0;
    if (!grid->vertices) return;
    renderer.setCullMode(0);
    grid->vertices->drawRange(0, grid->count);
}

void FogPostTechnique::End() {
    DefaultPostTechnique::End();
    // The clouds lie beyond the fog: they go over the finished picture, where the sky shows.
    if (shader_)
        if (CloudEntity* clouds = CloudEntity::current()) {
            const ScopedFrameSpan span("clouds over the fog");
            // Bound under the clouds, the scene's own depth rejects every cloud texel behind the scene before it
            // is shaded; the clouds then read no depth. Under a pass drawn straight to the screen only while the
            // back buffer has the scene's size, as the view's drawing after the chain takes it there.
            AbstractRenderTarget* scene = PostEffectEngine::chain_scene_;
            const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
            const bool fits = PostEffectEngine::current_target_ ||
                              (scene && renderer && !postchain::boundDestination() &&
                               static_cast<int>(scene->getDesc().width) == renderer->getScreenWidth() &&
                               static_cast<int>(scene->getDesc().height) == renderer->getScreenHeight());
            const bool tested = scene && fits && !scene->isDepthBound() && scene->getDepthTexture().valid() &&
                                scene->getDepthTexture().get() == PostEffectEngine::last_screen_depth_.get();
            // Under the test the cloud sheets, a soft haze alone over a plain sky, are drawn smaller and laid over it.
            if (!tested || !drawCloudsAside(*clouds)) {
                if (tested) {
                    scene->bindDepth();
                    CloudTechnique::sky_by_depth_test_ = true;
                }
                clouds->RenderPostFog();
                if (tested) {
                    CloudTechnique::sky_by_depth_test_ = false;
                    scene->unbindDepth();
                }
            }
        }
    int v = 0;
    if (!shader_ || !postchain::currentViewport(v)) return;
    previous_camera_positions_[v] = postchain::cameraPosition();
}

bool FogPostTechnique::drawCloudsAside(CloudEntity& clouds) {
    // The bound destination, or the back buffer, of the scene's size, when none is bound.
    AbstractRenderTarget* destination = postchain::boundDestination();
    AbstractRenderTarget* scene = PostEffectEngine::chain_scene_;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!scene || !renderer || !clouds_over_sky_ || !cloud_stage_) return false;
    // The sheets, a haze over most of the sky, at a quarter of the destination's size.
    const RenderTargetDesc& size = destination ? destination->getDesc() : scene->getDesc();
    if (!asideTarget(layer_target_, (size.width + 3) / 4, (size.height + 3) / 4, "cloud sheets at a quarter size"))
        return false;
    const ViewportDesc kept = destination ? destination->getViewport() : renderer->getViewport();
    const Point4D r = PostEffectEngine::sh_view_port_region_;
    // Past the sheets' own screen bounds their target holds (0, 0, 0, 1), which lays nothing over the picture:
    // the pass that lays it goes over their bounds alone, and without a sheet in view neither is drawn.
    Point4D pixels(0.0f, 0.0f, 0.0f, 0.0f);
    bool sheets = false;
    if (const CloudManager* manager = clouds.getManager()) {
        const matrix_t* view = renderer->getViewMatrix();
        const matrix_t* projection = renderer->getProjectionMatrix();
        Point4D bounds;
        sheets =
            view && projection && CloudManager::draw_switch_ && CloudEntity::draw_switch_ == 1 &&
            sheetBounds(manager->getWrittenVertices().data(),
                        std::min<int>(manager->getLayerVertexCount(),
                                      static_cast<int>(manager->getWrittenVertices().size() / cloud_vertex::kFloats)),
                        (*projection) * (*view), bounds) &&
            sheetRegion(bounds, r, size.width, size.height, pixels);
    }
    if (sheets) {
        // The destination gives up its slot without a resolve and takes it back as it was; the back buffer is
        // given back as the sheets' target is unbound.
        if (destination) destination->unbind(false);
        layer_target_->bind(false);
        layer_target_->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
        layer_target_->clear(0.0f, 0.0f, 0.0f, 1.0f);
        layer_target_->setViewport(ViewportDesc{r.x, r.y, r.z, r.w, 0.0f, 1.0f});
        CloudTechnique::into_own_target_ = true;
        clouds.RenderPostFogLayers();
        CloudTechnique::into_own_target_ = false;
        layer_target_->unbind(true);
        if (destination) {
            destination->bind(false);
            destination->setViewport(kept);
        } else {
            renderer->setViewport(kept);
        }
    }
    // The puffs, whose edges show and most of which the scene hides, at full size under the depth test; the
    // sheets over them, as drawn straight over the picture.
    scene->bindDepth();
    CloudTechnique::sky_by_depth_test_ = true;
    clouds.RenderPostFogPuffs();
    CloudTechnique::sky_by_depth_test_ = false;
    if (sheets) {
        // The viewport's pixel bounds are whole: half a pixel more keeps its truncation to them from falling short.
        const float w = static_cast<float>(std::max<uint32_t>(size.width, 1));
        const float h = static_cast<float>(std::max<uint32_t>(size.height, 1));
        const ViewportDesc over{
            (pixels.x + 0.5f) / w, (pixels.y + 0.5f) / h, (pixels.z + 0.5f) / w, (pixels.w + 0.5f) / h, 0.0f, 1.0f};
        if (destination)
            destination->setViewport(over);
        else
            renderer->setViewport(over);
        // Each pixel reads the sheets' target where the whole quad would have it read.
        PostEffectEngine::sh_view_port_region_ = Point4D(pixels.x / w, pixels.y / h, pixels.z / w, pixels.w / h);
        postchain::assign(cloud_stage_, layer_target_->getTexture(0).get());
        postchain::drawPass(*clouds_over_sky_);
        PostEffectEngine::sh_view_port_region_ = r;
        if (destination)
            destination->setViewport(kept);
        else
            renderer->setViewport(kept);
    }
    scene->unbindDepth();
    return true;
}

bool FogPostTechnique::sheetBounds(const float* vertices, int count, const matrix_t& viewProjection, Point4D& bounds) {
    // A point this close to the eye plane projects past every edge; the cut is taken there.
    constexpr float kNear = 1e-4f;
    float left = 1.0f, bottom = 1.0f, right = -1.0f, top = -1.0f;
    bool any = false;
    const auto take = [&](float x, float y) {
        left = std::min(left, std::clamp(x, -1.0f, 1.0f));
        right = std::max(right, std::clamp(x, -1.0f, 1.0f));
        bottom = std::min(bottom, std::clamp(y, -1.0f, 1.0f));
        top = std::max(top, std::clamp(y, -1.0f, 1.0f));
        any = true;
    };
    for (int quad = 0; vertices && quad + cloud_vertex::kPerCloud <= count; quad += cloud_vertex::kPerCloud) {
        Point4D c[cloud_vertex::kPerCloud];
        for (int k = 0; k < cloud_vertex::kPerCloud; ++k) {
            const float* v = vertices + static_cast<size_t>(quad + k) * cloud_vertex::kFloats;
            c[k] = viewProjection.transform4D(Point3D(v[0], v[1], v[2]));
            if (c[k].w > kNear) take(c[k].x / c[k].w, c[k].y / c[k].w);
        }
        // Every pair, diagonals too, whatever the corners' order: the cuts all lie in the quad.
        for (int i = 0; i < cloud_vertex::kPerCloud; ++i)
            for (int j = i + 1; j < cloud_vertex::kPerCloud; ++j) {
                if ((c[i].w > kNear) == (c[j].w > kNear)) continue;
                const float t = (kNear - c[i].w) / (c[j].w - c[i].w);
                take((c[i].x + (c[j].x - c[i].x) * t) / kNear, (c[i].y + (c[j].y - c[i].y) * t) / kNear);
            }
    }
    bounds = Point4D(left, bottom, right, top);
    return any && left < right && bottom < top;
}

bool FogPostTechnique::sheetRegion(const Point4D& bounds, const Point4D& region, uint32_t width, uint32_t height,
                                   Point4D& pixels) {
    // A texel of the quarter-size copy, read bilinearly, reaches a texel and a half, six pixels, past its centre.
    constexpr float kMargin = 8.0f;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float x0 = region.x * w, y0 = region.y * h, x1 = (region.x + region.z) * w, y1 = (region.y + region.w) * h;
    // Clip space's y runs up the screen, the viewport's down it.
    const float left = std::floor(std::max(x0 + (bounds.x * 0.5f + 0.5f) * region.z * w - kMargin, std::floor(x0)));
    const float right = std::ceil(std::min(x0 + (bounds.z * 0.5f + 0.5f) * region.z * w + kMargin, std::ceil(x1)));
    const float upper = std::floor(std::max(y0 + (0.5f - bounds.w * 0.5f) * region.w * h - kMargin, std::floor(y0)));
    const float lower = std::ceil(std::min(y0 + (0.5f - bounds.y * 0.5f) * region.w * h + kMargin, std::ceil(y1)));
    pixels = Point4D(left, upper, right - left, lower - upper);
    return right > left && lower > upper;
}

bool FogPostTechnique::asideTarget(ref_ptr<AbstractRenderTarget>& target, uint32_t width, uint32_t height,
                                   const char* name) {
    width = std::max<uint32_t>(width, 1);
    height = std::max<uint32_t>(height, 1);
    if (target && target->getDesc().width == width && target->getDesc().height == height) return true;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    target = renderer ? renderer->createRenderTarget() : nullptr;
    RenderTargetDesc desc(name);
    desc.width = width;
    desc.height = height;
    desc.color_format = Texture::FORMAT_RGBA8;
    if (!target || !target->create(desc)) target = nullptr;
    return target.valid();
}

namespace {

// The sky dome's texture while the dome is drawn into it rather than into the
// scene: only with the fog post effect on, which renews it every frame; an
// older one would show a stale sky.
ref_ptr<Texture> domeSky() {
    const Environment* environment = Environment::pInstance_;
    const Sky::SkyDome* dome = Sky::SkyDome::current();
    if (!environment || environment->GetSkyRenderMode() != Environment::SKY_DOME || !dome ||
        !postchain::useFogPostEffect())
        return ref_ptr<Texture>();
    return dome->getSkyTextureRef();
}

}  // namespace

bool FogPostTechnique::fogValues(const EffectParams& params, FogValues& fog) {
    if (params.IsSet(FogPostEffect::kDensity) && params.Get(FogPostEffect::kDensity) > 0.0f) {
        fog.colour = params.IsSet(FogPostEffect::kColor) ? params.Get(FogPostEffect::kColor) : kDefaultColor;
        fog.density = params.Get(FogPostEffect::kDensity);
        fog.start = paramOr(params, FogPostEffect::kStart, 0.0f);
        fog.max_amount = paramOr(params, FogPostEffect::kMaxAmount, kDefaultMaxAmount);
        // The effect's own fog goes over the dome's sky as it would over the dome drawn into the scene.
        fog.sky = domeSky();
        return true;
    }
    const Environment* environment = Environment::pInstance_;
    if (!environment) return false;
    if (environment->GetSkyRenderMode() == Environment::SKY_DOME) {
        fog.sky = domeSky();
        if (!fog.sky.valid()) return false;
        fog.sky_colour = true;
        RGB_float horizon;
        environment->GetHorizontColor(horizon);
        fog.colour = Point3D(horizon.r, horizon.g, horizon.b);
        fog.density = std::max(environment->GetBadWeatherFactor() + environment->GetFogFactor(), 0.0f);
        return true;
    }
    const Sky::SkyBox* box = Sky::SkyBox::current();
    if (!box) return false;
    const Point3D& c = box->getFogColor();
    const float m = box->getFogColorMult();
    fog.colour = Point3D(c.x * m, c.y * m, c.z * m);
    fog.box_colour = box->getFogColorUse();
    if (!fog.box_colour) {
        // Without its own colour the box's fog is the sky's at the horizon, as under the dome.
        RGB_float horizon;
        environment->GetHorizontColor(horizon);
        fog.colour = Point3D(horizon.r, horizon.g, horizon.b);
    }
    fog.ground = std::max(box->getGroundFogScale(), 0.0f);
    // The box's density is the share of fog colour at its end distance, which the box itself, on the far plane,
    // takes whole: read per unit of distance it would bury the scene, the box and its sun a few units away.
    fog.density = box->getFogDensity();
    fog.start = box->getFogStartDistance();
    fog.end = box->getFogEndDistance();
    fog.curve = box->getFogFadeoutCurveFactor();
    return true;
}

void FogPostTechnique::bindInputs(const FogValues& values, bool fog) {
    // The linear depth runs from the near plane to the far one of the same camera.
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    LinearDepthPostTechnique::currentViewportPlanes(nearPlane, farPlane);
    linear_depth_params_->set(Point4D(nearPlane, farPlane, 1.0f, 1.0f));
    const Point3D& colour = values.colour;
    // The dome's density is the optical depth at the far plane; the shader takes it per unit of distance.
    const bool sky = fog && values.sky.valid() && sky_stage_;
    const bool skyColour = sky && values.sky_colour;
    float density = fog ? values.density : 0.0f;
    if (skyColour) density = farPlane > 0.0f ? density / farPlane : 0.0f;
    color_density_->set(Point4D(colour.x, colour.y, colour.z, density));
    if (sky_stage_) sky_stage_->takeTexture(sky ? values.sky : ref_ptr<Texture>());
    use_sky_texture_->set(sky ? 1.0f : 0.0f);
    sky_drawn_ = sky;
    use_sky_fog_colour_->set(skyColour ? 1.0f : 0.0f);
    start_max_->set(Point2D(values.start, values.max_amount));
    end_curve_->set(Point2D(values.end, values.curve));
    // The ground fog needs each pixel's world height: the view ray through it and the camera's position.
    const float ground = fog && std::isfinite(values.ground) ? values.ground : 0.0f;
    ground_fog_scale_->set(ground);
    // Switches, so the program for the fog drawn leaves out the height and the ramp's power it does not use.
    use_ground_fog_->set(ground > 0.0f ? 1.0f : 0.0f);
    use_fog_end_->set(values.end > values.start ? 1.0f : 0.0f);
    use_fog_color_->set(fog && values.box_colour ? 1.0f : 0.0f);
    matrix_t inverse = postchain::worldViewProjectionOrZero();
    inverse.invert();
    inv_view_proj_->set(inverse);
    camera_position_->set(postchain::cameraPosition());
    if (linear_depth_stage_)
        linear_depth_stage_->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_linear_depth_.get()));
    ref_ptr<AbstractRenderTarget> effectTarget;
    // The particles drawn aside join the picture here whether or not there is fog to lay over them.
    if (render_post_fog_ && PostParticleTechnique::particles_drawn_ && Effect::tools_)
        effectTarget = Effect::tools_->getEffectRenderTarget();
    if (render_post_fog_) PostParticleTechnique::particles_drawn_ = false;
    ref_ptr<Texture2> effectTexture = effectTarget ? effectTarget->getTexture(0) : ref_ptr<Texture2>();
    if (effect_stage_) effect_stage_->takeTexture(ref_ptr<Texture>(effectTexture.get()));
    use_effect_target_->set(effectTexture ? 1.0f : 0.0f);
    const ref_ptr<Texture>& sun = SunTechnique::sun_mask_texture_;
    // A mask that holds nothing (the sun black or off the view) adds nothing: the program goes without it.
    const bool withSun = sun.valid() && sky_geometry::sunWillShow() && !SunTechnique::mask_empty_;
    if (sun_mask_stage_) sun_mask_stage_->takeTexture(withSun ? sun : ref_ptr<Texture>());
    use_sun_mask_->set(withSun && sun_mask_stage_ ? 1.0f : 0.0f);
}

FogPostEffect::FogPostEffect() : PostEffect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

void FogPostEffect::DefineTechniques() {
    AddTechnique(new FogPostTechnique(QS_LOW), "FogPostTechnique(QS_LOW)", TT_FORWARD);
    AddTechnique(new FogPostTechnique(QS_MEDIUM), "FogPostTechnique(QS_MEDIUM)", TT_FORWARD);
}

bool FogPostEffect::hasImpact() const {
    FogPostTechnique::FogValues fog;
    // The pass also runs for the sun alone, unfogged, and for the particles drawn aside this frame.
    // Under a textured dome the pass lays the sky itself, fog or none.
    return (PostEffectEngine::last_screen_linear_depth_.valid() && FogPostTechnique::fogValues(effect_params_, fog) &&
            (fog.density > 0.0f || fog.sky.valid())) ||
           sky_geometry::sunWillShow() ||
           (FogPostTechnique::render_post_fog_ && PostParticleTechnique::particles_drawn_);
}

bool FogPostEffect::mayReadLinearDepth() const {
    // Whether the pass will draw, the linear depth granted. The particles' mark is set only by the particle pass
    // of the chain, which reads the linear depth itself, so a chain without it keeps the mark it has now.
    FogPostTechnique::FogValues fog;
    return (FogPostTechnique::fogValues(effect_params_, fog) && (fog.density > 0.0f || fog.sky.valid())) ||
           sky_geometry::sunWillShow() ||
           (FogPostTechnique::render_post_fog_ && PostParticleTechnique::particles_drawn_);
}
