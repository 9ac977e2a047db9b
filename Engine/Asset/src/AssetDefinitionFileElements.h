// The element records of an asset definition: plain copyable values, each
// starting from the defaults an author may leave out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Audio/AssetInstanceSoundManager.h"
#include "Audio/AssetSoundElement.h"
#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"

// One model level of detail.
struct AssetDefinitionFileElementM3D {
    float near_ = 0.0f;
    float far_ = 300.0f;
    int32_t lod_type_ = 0;
    int32_t model_number_ = 1;
    std::string model_path_;  // relative to the media root
    float scale_ = 1.0f;
    bool cast_static_shadow_ = false;
    bool static_light_bound_ = false;
    bool no_dynamic_shadow_ = false;
    bool disable_terrain_occlusion_ = false;
    bool disable_fetch_terrain_shadow_ = false;
    std::string default_effect_name_;
    bool override_ = false;
    bool reset_pivots_ = false;
    bool lod_overlap_ = false;
    bool load_animation_ = false;
};

// One Granny file; distances of -1 mean "not set".
struct AssetDefinitionFileElementGranny {
    std::string name_;
    float lod_near_ = -1.0f;
    float lod_far_ = -1.0f;
};

// One Granny level. Override, static shadow and the effect map come from the
// XML only; neither writer stores them.
struct AssetDefinitionFileElementGrannyExtended {
    float near_ = -1.0f;
    float far_ = -1.0f;
    std::string skeleton_file_;
    int32_t model_number_ = 0;
    std::string model_file_;
    float units_per_meter_ = 1.0f;
    int32_t animation_number_ = 0;
    std::string animation_file_;
    std::string default_effect_name_;
    bool override_ = false;
    bool static_shadow_ = false;
    std::map<int32_t, std::string> effects_;
};

// One collision mesh file.
struct AssetDefinitionFileElementPhysicFile {
    std::string name_;
    bool convex_ = true;
    bool load_animation_ = false;
    std::string material_name_;
    std::string collision_group_;
};

struct AssetDefinitionFileElementSimplePhysic {
    std::vector<AssetDefinitionFileElementPhysicFile> files_;
    std::string actor_group_;
    // 0, 3 and 4 make the actors kinematic; with 3 a hit part breaks loose,
    // with 4 a hit part is removed.
    int32_t wake_up_type_ = 2;
    bool dynamic_ = false;
    float scale_factor_ = 1.0f;
    float density_ = 1.0f;
    float linear_damping_ = 0.55f;
    float angular_damping_ = 0.033f;
};

struct AssetDefinitionFileElementParticlesSystem {
    std::string name_ = "idle";
    std::string path_;
    std::string pivot_mesh_;
};

struct AssetDefinitionFileElementAttachedAsset {
    std::string path_;
    std::string pivot_mesh_;
    float scale_ = 1.0f;
    int32_t orientation_axis_ = 0;
    int32_t loading_flag_ = 0;
};

struct AssetDefinitionFileElementEventNodes {
    std::string spawn_type_;
    std::string path_;
    std::string pivot_mesh_;
    int32_t orientation_axis_ = 0;
};

struct AssetDefinitionFileElementLight {
    int32_t type_ = 0;
    int32_t intensity_animation_ = 0;
    Point3D color_ = Point3D(1.0f, 1.0f, 1.0f);
    float falloff_ = 1.0f;
    float cylinder_length_ = 1.0f;
    float spot_cone_inner_angle_ = 1.0f;
    float spot_cone_outer_angle_ = 45.0f;
    bool has_shadow_ = false;
    bool use_specular_ = false;
    bool visualize_cone_ = true;
    float cone_visualization_falloff_ = 0.5f;
    float cone_intensity_ = 1.0f;
    std::string pivot_mesh_;
    bool use_texture_ = false;
    std::string texture_path_;
    int32_t orientation_axis_ = 2;
};
