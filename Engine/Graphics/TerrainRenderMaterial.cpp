#include "Graphics/TerrainRenderMaterial.h"

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"

TerrainRenderMaterial::TerrainRenderMaterial(ref_ptr<TerrainMaterialConfig> config) : config_(std::move(config)) {}

TerrainRenderMaterial::TerrainRenderMaterial(ref_ptr<TerrainMaterialConfig> config, int32_t slotIndex, float slope,
                                             float diffuseUvScale, float normalUvScale, float specularUvScale,
                                             float colorMult1, float colorMult2, float mapScale, float slopeScale,
                                             float multR, float multG, float multB, float multA)
    : config_(std::move(config)),
      slope_(slope),
      slope_scale_(slopeScale),
      diffuse_uv_scale_(diffuseUvScale),
      normal_uv_scale_(normalUvScale),
      specular_uv_scale_(specularUvScale),
      color_mult_1_(colorMult1),
      color_mult_2_(colorMult2),
      mult_color_{multR, multG, multB, multA},
      slot_index_(slotIndex),
      map_scale_(mapScale) {
    if (!config_) return;
    if (!config_->getBaseTextureName().empty()) diffuse_texture_ = loadMaterialTexture(config_->getBaseTextureName());
    const std::string& normal = config_->getNormalTextureName();
    normal_texture_ = loadMaterialTexture(normal.empty() ? kPlainNormalTexture : normal);
    if (!config_->getSpecTextureName().empty()) spec_texture_ = loadMaterialTexture(config_->getSpecTextureName());
}

TerrainRenderMaterial::~TerrainRenderMaterial() {
    diffuse_texture_ = nullptr;
    normal_texture_ = nullptr;
    spec_texture_ = nullptr;
    config_ = nullptr;
}

bool TerrainRenderMaterial::isMediaTextureName(const std::string& name) {
    // A NUL would cut the name short where the file system reads it, so a checked name could open another file.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string step = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (step == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

ref_ptr<Texture> TerrainRenderMaterial::loadMaterialTexture(const std::string& name) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (resources == nullptr) return {};
    if (!isMediaTextureName(name)) {
        // A material file must not reach files outside the game's media.
        LOG_ERROR(Log::LOADING, "terrain material texture \"" + name +
                                    "\" lies outside the media folders; the default texture is used");
        return resources->getDefaultTexture();
    }
    // Every ground pixel samples up to four layers: kept in their own texels (a 64-texel layer is 16 KB) a sample
    // is a plain read, where a block-compressed one has the software rasteriser decode its block each time.
    TextureLoadDesc desc;
    desc.uncompressed = true;
    return resources->loadTexture(name, desc);
}
