#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <set>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"

#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/Shader.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/techniques/assets/AssetShaderSupport.h"

namespace asset_family {

namespace {
constexpr float kMaxColourByte = 255.0f;

// Names of the materials whose colour has been reported, so each is reported once.
bool firstReport(const std::string& material) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    return reported.insert(material).second;
}

// The channel, or nothing when it cannot stand as a colour byte.
std::optional<float> colourByte(MaterialConfig& material, const std::string& key) {
    const auto& floats = material.getFloatParams();
    auto it = floats.find(key);
    if (it == floats.end()) return std::nullopt;
    const float v = it->second;
    if (!std::isfinite(v) || v < 0.0f || v > kMaxColourByte) return std::nullopt;
    return v;
}
}  // namespace

Point3D checkedMaterialColour(MaterialConfig& material, const std::string& prefix, float scale) {
    float channels[3] = {0.0f, 0.0f, 0.0f};
    const char* const suffixes[3] = {"_r", "_g", "_b"};
    std::string flawed;
    for (int i = 0; i < 3; ++i) {
        const std::string key = prefix + suffixes[i];
        if (std::optional<float> v = colourByte(material, key)) {
            channels[i] = *v;
        } else if (flawed.empty()) {
            flawed = key;
        }
    }
    if (!flawed.empty() && firstReport(material.getMaterialName())) {
        LOG_WARNING(Log::GFX, "the material \"" + material.getMaterialName() +
                                  "\" has no colour value 0 to 255 for \"" + flawed + "\"; 0 is used");
    }
    return Point3D(channels[0], channels[1], channels[2]) * scale;
}

float materialFloat(const MaterialConfig& material, const std::string& key) {
    float value = 0.0f;
    material.getParam(key, value);
    return value;
}

Point3D materialColour(const MaterialConfig& material, const std::string& prefix, float scale) {
    return Point3D(materialFloat(material, prefix + "_r"), materialFloat(material, prefix + "_g"),
                   materialFloat(material, prefix + "_b")) *
           scale;
}

void setExtFirst(ShaderVariable<Point4D>* ext, float first) {
    if (!ext) return;
    const Point4D* value = ext->get();
    ext->set(value ? Point4D(first, value->y, value->z, value->w) : Point4D(first, 0, 0, 0));
}

ref_ptr<Texture> loadNoiseVolume(const char* name, const char* family) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return {};
    TextureLoadDesc desc;
    desc.volume = true;
    // Kept as stored: block compression bands the smooth noise, and a compressed volume is not
    // sampled on every device.
    desc.uncompressed = true;
    ref_ptr<Texture> texture = resources->loadTexture(IO_MEDIA_PREFIX + name, desc);
    if (!texture) {
        LOG_WARNING(Log::GFX, std::string("the ") + family + " noise volume \"" + name + "\" could not be loaded");
    }
    return texture;
}

void mapDeferredMaterialIds(const MaterialConfig& material, EffectParams& params) {
    std::string id;
    material.getParam("MaterialId", id);
    params.Set(EffectParams::FLOAT_PARAM_0, id.empty() ? asset_shader::diffuseMaterialId() : deferredMaterialId(id));
    std::string second;
    material.getParam("SecondMaterialId", second);
    params.Set(EffectParams::FLOAT_PARAM_1, deferredMaterialId(second));
}

float floatOr(const EffectParams& params, EffectParams::EFloatParam which, float fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

Point3D vectorOr(const EffectParams& params, EffectParams::EPoint3DParam which, const Point3D& fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

Point2D colourTargetSize() {
    if (const RenderTargetXBox* target = RenderTargetXBox::getBoundTarget(0)) {
        return Point2D(static_cast<float>(target->getDesc().width), static_cast<float>(target->getDesc().height));
    }
    if (const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        return Point2D(static_cast<float>(renderer->getScreenWidth()), static_cast<float>(renderer->getScreenHeight()));
    }
    return Point2D(0.0f, 0.0f);
}

ref_ptr<Texture> environmentCubeMap() {
    return Effect::Tools() ? Effect::Tools()->getEnvironmentCubeMap() : ref_ptr<Texture>();
}

ref_ptr<Texture> nextOrCurrentCubeMap() {
    ref_ptr<Texture> next = Effect::Tools() ? Effect::Tools()->getNextEnvironmentCubeMap() : ref_ptr<Texture>();
    return next ? next : environmentCubeMap();
}

float environmentBlend() { return Effect::Tools() ? Effect::Tools()->getEnvironmentBlend() : 1.0f; }

ref_ptr<Texture> effectTargetTexture() {
    ref_ptr<AbstractRenderTarget> target =
        Effect::Tools() ? Effect::Tools()->getEffectRenderTarget() : ref_ptr<AbstractRenderTarget>();
    return target ? ref_ptr<Texture>(target->getTexture(0).get()) : ref_ptr<Texture>();
}

int currentJobIndex() { return Effect::Tools() ? Effect::Tools()->getCurrentJobIndex() : 0; }

AbstractCamera* currentJobCamera() {
    CameraEngine* cameras = graphics_host::cameras();
    const int job = currentJobIndex();
    if (!cameras || job < 0 || job >= GraphicsEngine::kMaxViewports) return nullptr;
    return cameras->GetViewportCamera(job).get();
}

RenderjobEngine* renderjobEngine() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics ? dynamic_cast<RenderjobEngine*>(graphics->getRenderjobEngine()) : nullptr;
}

}  // namespace asset_family
