// The render side of one terrain material: the configuration it comes from,
// the factors the material-blending techniques draw it with, its index in a
// technique's material list and its three textures. A plain holder: its
// owners fill it when they make it, the techniques read it.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"
#include "Graphics/TerrainMaterialConfig.h"

class TerrainRenderMaterial : public Referenced {
public:
    // The normal texture of a material that names none.
    static constexpr const char* kPlainNormalTexture = "terrain/plain_normal.png";

    // Defaults for everything but the configuration; no texture is loaded.
    explicit TerrainRenderMaterial(ref_ptr<TerrainMaterialConfig> config = {});
    // Stores the values and loads the configuration's textures (none without one).
    TerrainRenderMaterial(ref_ptr<TerrainMaterialConfig> config, int32_t slotIndex, float slope, float diffuseUvScale,
                          float normalUvScale, float specularUvScale, float colorMult1, float colorMult2,
                          float mapScale, float slopeScale, float multR, float multG, float multB, float multA);

    void setMultColor(float r, float g, float b) {
        mult_color_[0] = r;
        mult_color_[1] = g;
        mult_color_[2] = b;
        mult_color_[3] = 1.0f;
    }
    void setColorMult1(float v) { color_mult_1_ = v; }

    const ref_ptr<TerrainMaterialConfig>& getConfig() const { return config_; }
    float getSlope() const { return slope_; }
    float getSlopeScale() const { return slope_scale_; }
    float getDiffuseUVScale() const { return diffuse_uv_scale_; }
    float getNormalUVScale() const { return normal_uv_scale_; }
    float getSpecularUVScale() const { return specular_uv_scale_; }
    float getColorMult1() const { return color_mult_1_; }
    float getColorMult2() const { return color_mult_2_; }
    const float* getMultColor() const { return mult_color_; }
    int32_t getSlotIndex() const { return slot_index_; }
    float getMapScale() const { return map_scale_; }
    const ref_ptr<Texture>& getDiffuseTexture() const { return diffuse_texture_; }
    const ref_ptr<Texture>& getNormalTexture() const { return normal_texture_; }
    ref_ptr<Texture> getSpecTexture() const { return spec_texture_; }
    // The configuration's material and physics material ids; -1 without one.
    int32_t getMaterialID() const { return config_ ? config_->getMaterialID() : -1; }
    int32_t getPhysicMaterialId() const { return config_ ? config_->getPhysicMaterialId() : -1; }

    // A texture name that stays inside the media roots: relative, no ".." step.
    static bool isMediaTextureName(const std::string& name);

    ref_ptr<TerrainMaterialConfig> config_;
    float slope_ = 0.0f;
    float slope_scale_ = 1.0f;
    float diffuse_uv_scale_ = 100.0f;
    float normal_uv_scale_ = 100.0f;
    float specular_uv_scale_ = 100.0f;
    float color_mult_1_ = 1.0f;
    float color_mult_2_ = 0.0f;
    float mult_color_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t slot_index_ = -1;
    float map_scale_ = 1.0f;
    ref_ptr<Texture> diffuse_texture_;
    ref_ptr<Texture> normal_texture_;
    ref_ptr<Texture> spec_texture_;

protected:
    // The textures go before the configuration.
    ~TerrainRenderMaterial() override;

private:
    static ref_ptr<Texture> loadMaterialTexture(const std::string& name);
};
