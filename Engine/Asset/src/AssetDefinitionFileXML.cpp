// The XML form of asset definitions: the reader over TinyXML and the writer,
// which builds its text line by line so the layout stays fixed.
#include <algorithm>
#include <tinyxml.h>

#include <set>

#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetDefinitionXML.h"

using assetxml::has;
using assetxml::text;
using assetxml::toFloat;
using assetxml::toInt;
using assetxml::toIntFromFloat;

namespace {
const char* const kAnimStartStream = "ON_ANIM_START_STREAM";
const char* const kAssetDefinitionXMLAnimStartEvent = "ON_ANIM_START_EVENT";
const char* const kSoundMaterial = "SOUND_MATERIAL_ID";
const char* const kContactSoundMaterial = "CONTACT_SOUND_MATERIAL_ID";

bool isTrue(const TiXmlElement* e, const char* name) { return text(e, name) == "true"; }
bool notFalse(const TiXmlElement* e, const char* name) { return text(e, name) != "false"; }
bool isAnimStart(const std::string& typeName) {
    return typeName == kAnimStartStream || typeName == kAssetDefinitionXMLAnimStartEvent;
}

const TiXmlElement* first(const TiXmlElement* parent, const char* name) {
    return parent ? parent->FirstChildElement(name) : nullptr;
}

template <typename F>
void each(const TiXmlElement* parent, const char* name, F f) {
    for (const TiXmlElement* e = first(parent, name); e; e = e->NextSiblingElement(name)) f(e);
}

// A model LOD flag: false without the child, else whether its value is "true".
bool flag(const TiXmlElement* lod, const char* name) {
    const TiXmlElement* e = first(lod, name);
    return e && isTrue(e, "value");
}

std::string number(float v) {
    std::ostringstream out = assetxml::classicStream();
    out << v;
    return out.str();
}
std::string number(int32_t v) { return std::to_string(v); }
std::string boolText(bool v) { return v ? "true" : "false"; }
std::string bit(bool v) { return v ? "1" : "0"; }

using assetxml::attribute;

// A sound entry's attribute: name, equals, quoted value, then the blank.
void soundAttribute(std::ostringstream& out, const char* name, const std::string& value) {
    out << name << "=\"" << assetxml::escape(value) << "\" ";
}
}  // namespace

void AssetDefinitionFile::readXML(const TiXmlElement* root) {
    if (loaded_) reset();
    if (!root) {
        loaded_ = true;
        return;
    }
    each(root, "OPTION", [&](const TiXmlElement* e) {
        if (text(e, "name") == "NAME") name_info_ = text(e, "value");
    });
    each(root, "TYPE", [&](const TiXmlElement* e) {
        AssetDefinitionFileTypeElement type;
        type.readXML(e);
        types_.push_back(std::move(type));
    });
    parseGrannyNode(first(root, "GRANNY"));
    parseM3DNode(first(root, "MODEL"));
    parseParticlesNode(first(root, "PARTICLES"));
    parseEventNodes(first(root, "EVENT_NODES"));
    parseSoundsNode(first(root, "SOUNDS"));
    parseAttachedAssetNodes(first(root, "ATTACHED_ASSETS"));
    each(root, "PATH3D", [&](const TiXmlElement* e) {
        AssetDefinitionFileElementPath3D path;
        path.readXML(e);
        paths_.push_back(path);
    });
    parseLightNode(first(root, "LIGHTS"));
    parsePhysicsNode(first(root, "SIMPLEPHYSIC"));
    each(first(root, "SLIDEWAYPOINTS"), "FILE", [&](const TiXmlElement* e) { slide_path_ = text(e, "name"); });
    each(first(root, "SLIDEHELPERWAYPOINTS"), "FILE",
         [&](const TiXmlElement* e) { slide_helper_path_ = text(e, "name"); });
    loaded_ = true;
}

void AssetDefinitionFile::parseGrannyNode(const TiXmlElement* granny) {
    each(granny, "FILE", [&](const TiXmlElement* e) {
        AssetDefinitionFileElementGranny file;
        file.name_ = text(e, "name");
        file.lod_far_ = has(e, "lod_far") ? toFloat(text(e, "lod_far")) : -1.0f;
        file.lod_near_ = has(e, "lod_near") ? toFloat(text(e, "lod_near")) : -1.0f;
        granny_files_.push_back(file);
    });
    each(granny, "LOD", [&](const TiXmlElement* e) {
        AssetDefinitionFileElementGrannyExtended lod;
        lod.far_ = has(e, "far") ? toFloat(text(e, "far")) : -1.0f;
        lod.near_ = has(e, "near") ? toFloat(text(e, "near")) : -1.0f;
        if (const TiXmlElement* c = first(e, "SKELETON")) lod.skeleton_file_ = text(c, "gr2");
        if (const TiXmlElement* c = first(e, "MODEL")) {
            lod.model_number_ = toIntFromFloat(text(c, "number"));
            lod.model_file_ = text(c, "gr2");
        }
        if (const TiXmlElement* c = first(e, "SCALE"))
            lod.units_per_meter_ = has(c, "unitspermeter") ? toFloat(text(c, "unitspermeter")) : 1.0f;
        if (const TiXmlElement* c = first(e, "ANIMATION")) {
            lod.animation_number_ = toIntFromFloat(text(c, "number"));
            lod.animation_file_ = text(c, "gr2");
        }
        if (const TiXmlElement* c = first(e, "DEFAULT_EFFECT")) {
            lod.default_effect_name_ = text(c, "name");
            lod.override_ = isTrue(c, "override");
            lod.static_shadow_ = text(c, "shadow") == "static";
        }
        if (const TiXmlElement* c = first(e, "EFFECT"))
            lod.effects_[toIntFromFloat(text(c, "number"))] = text(c, "name");
        granny_lods_.push_back(lod);
    });
}

void AssetDefinitionFile::parseM3DNode(const TiXmlElement* model) {
    each(model, "LOD", [&](const TiXmlElement* e) {
        AssetDefinitionFileElementM3D lod;
        lod.far_ = has(e, "far") ? toFloat(text(e, "far")) : -1.0f;
        lod.near_ = has(e, "near") ? toFloat(text(e, "near")) : -1.0f;
        lod.lod_type_ = toInt(text(e, "lod_type"));
        if (const TiXmlElement* c = first(e, "MODEL")) {
            lod.model_number_ = toInt(text(c, "number"));
            lod.model_path_ = text(c, "path");
        }
        if (const TiXmlElement* c = first(e, "SCALE"); has(c, "value")) lod.scale_ = toFloat(text(c, "value"));
        if (const TiXmlElement* c = first(e, "DEFAULT_EFFECT")) {
            lod.default_effect_name_ = text(c, "name");
            lod.override_ = isTrue(c, "override");
        }
        lod.cast_static_shadow_ = flag(e, "CAST_STATIC_SHADOW");
        lod.static_light_bound_ = flag(e, "STATIC_LIGHT_BOUND");
        lod.no_dynamic_shadow_ = flag(e, "NO_DYNAMIC_SHADOW");
        lod.disable_fetch_terrain_shadow_ = flag(e, "DISABLE_FETCH_TERRAIN_SHADOW");
        lod.disable_terrain_occlusion_ = flag(e, "DISABLE_TERRAIN_OCCLUSION");
        lod.reset_pivots_ = flag(e, "RESET_PIVOTS");
        lod.lod_overlap_ = flag(e, "LOD_OVERLAP");
        lod.load_animation_ = flag(e, "LOAD_ANIMATION");
        model_lods_.push_back(lod);
    });
}

void AssetDefinitionFile::parseParticlesNode(const TiXmlElement* particles) {
    each(particles, "PARTICLE_SYSTEM", [&](const TiXmlElement* e) {
        AssetDefinitionFileElementParticlesSystem system;
        if (has(e, "name")) system.name_ = text(e, "name");
        if (has(e, "path")) system.path_ = text(e, "path");
        if (has(e, "pivot_mesh")) system.pivot_mesh_ = text(e, "pivot_mesh");
        particles_.push_back(system);
    });
}

void AssetDefinitionFile::parseEventNodes(const TiXmlElement* nodes) {
    each(nodes, "NODE", [&](const TiXmlElement* e) {
        AssetDefinitionFileElementEventNodes node;
        node.spawn_type_ = text(e, "spawn_type");
        node.path_ = text(e, "path");
        node.pivot_mesh_ = text(e, "pivot_mesh");
        node.orientation_axis_ = toInt(text(e, "orientation_axis"));
        event_nodes_.push_back(node);
    });
}

void AssetDefinitionFile::parseAttachedAssetNodes(const TiXmlElement* assets) {
    each(assets, "ASSET", [&](const TiXmlElement* e) {
        AssetDefinitionFileElementAttachedAsset asset;
        asset.path_ = text(e, "path");
        asset.pivot_mesh_ = text(e, "pivot_mesh");
        asset.orientation_axis_ = toInt(text(e, "orientation_axis"));
        asset.scale_ = has(e, "scale") ? toFloat(text(e, "scale")) : 1.0f;
        asset.loading_flag_ = toInt(text(e, "loading_flag"));
        attached_assets_.push_back(asset);
    });
}

void AssetDefinitionFile::parseLightNode(const TiXmlElement* lights) {
    each(lights, "LIGHT", [&](const TiXmlElement* e) {
        AssetDefinitionFileElementLight light;
        if (has(e, "color")) Point3D::stringToPoint3D(text(e, "color"), light.color_);
        if (has(e, "falloff")) light.falloff_ = toFloat(text(e, "falloff"));
        if (has(e, "spot_cone_inner_angle")) light.spot_cone_inner_angle_ = toFloat(text(e, "spot_cone_inner_angle"));
        if (has(e, "spot_cone_outer_angle")) light.spot_cone_outer_angle_ = toFloat(text(e, "spot_cone_outer_angle"));
        if (has(e, "type")) light.type_ = toInt(text(e, "type"));
        if (isTrue(e, "has_shadow")) light.has_shadow_ = true;
        if (has(e, "pivot_mesh")) light.pivot_mesh_ = text(e, "pivot_mesh");
        if (has(e, "use_specular")) light.use_specular_ = isTrue(e, "use_specular");
        if (has(e, "visualize_cone")) light.visualize_cone_ = isTrue(e, "visualize_cone");
        if (has(e, "cone_visualization_falloff"))
            light.cone_visualization_falloff_ = toFloat(text(e, "cone_visualization_falloff"));
        if (has(e, "cone_intensity")) light.cone_intensity_ = toFloat(text(e, "cone_intensity"));
        if (has(e, "use_texture")) light.use_texture_ = isTrue(e, "use_texture");
        if (has(e, "texture_path")) light.texture_path_ = text(e, "texture_path");
        if (has(e, "orientation_axis")) light.orientation_axis_ = toIntFromFloat(text(e, "orientation_axis"));
        if (has(e, "intensity_animation")) light.intensity_animation_ = toIntFromFloat(text(e, "intensity_animation"));
        if (has(e, "cylinder_length")) light.cylinder_length_ = toFloat(text(e, "cylinder_length"));
        lights_.push_back(light);
    });
}

void AssetDefinitionFile::readSimplePhysic(const TiXmlElement* element) {
    AssetDefinitionFileElementSimplePhysic physic;
    each(element, "FILE", [&](const TiXmlElement* e) {
        AssetDefinitionFileElementPhysicFile file;
        file.name_ = text(e, "name");
        file.convex_ = notFalse(e, "convex");
        file.load_animation_ = has(e, "load_animation") && notFalse(e, "load_animation");
        file.material_name_ = text(e, "material_name");
        file.collision_group_ = text(e, "collision_group");
        physic.files_.push_back(file);
    });
    if (const TiXmlElement* c = first(element, "ACTOR_GROUP")) physic.actor_group_ = text(c, "value");
    if (const TiXmlElement* c = first(element, "SCALE")) physic.scale_factor_ = toFloat(text(c, "factor"));
    if (const TiXmlElement* c = first(element, "WAKE_UP_TYPE")) physic.wake_up_type_ = toInt(text(c, "value"));
    if (const TiXmlElement* c = first(element, "DYNAMIC")) physic.dynamic_ = isTrue(c, "value");
    if (const TiXmlElement* c = first(element, "DENSITY")) physic.density_ = toFloat(text(c, "value"));
    if (const TiXmlElement* c = first(element, "ANGULAR_DAMPING")) physic.angular_damping_ = toFloat(text(c, "value"));
    if (const TiXmlElement* c = first(element, "LINEAR_DAMPING")) physic.linear_damping_ = toFloat(text(c, "value"));
    simple_physics_.push_back(physic);
}

void AssetDefinitionFile::parsePhysicsNode(const TiXmlElement* firstSimplePhysic) {
    for (const TiXmlElement* e = firstSimplePhysic; e; e = e->NextSiblingElement("SIMPLEPHYSIC")) readSimplePhysic(e);
}

// Every child is read, whatever the audio device, grouped by element name in
// ascending byte order, so whatever type name the writer gave comes back.
void AssetDefinitionFile::parseSoundsNode(const TiXmlElement* sounds) {
    if (!sounds) return;
    std::set<std::string> names;
    for (const TiXmlElement* e = sounds->FirstChildElement(); e; e = e->NextSiblingElement()) names.insert(e->Value());
    for (const std::string& name : names) parseSoundsNodeType(sounds, name);
}

void AssetDefinitionFile::parseSoundsNodeType(const TiXmlElement* sounds, const std::string& typeName) {
    each(sounds, typeName.c_str(), [&](const TiXmlElement* e) {
        AssetDefinitionFileElementSounds sound;
        sound.type_name_ = typeName;
        sound.sound_type_ = sound::AssetInstanceSoundManager::getADFSoundTypeByName(typeName);
        if (typeName == kSoundMaterial) {
            sound.sound_material_name_ = text(e, "name");
            sound.contact_sound_material_name_ =
                has(e, "contact_sm_name") ? text(e, "contact_sm_name") : sound.sound_material_name_;
        } else if (typeName == kContactSoundMaterial) {
            sound.contact_sound_material_name_ = text(e, "name");
        } else {
            sound.group_ = text(e, "group");
            sound.stop_on_anim_end_ = isAnimStart(typeName) ? toInt(text(e, "stop_on_anim_end")) != 0 : true;
            sound.event_name_ = text(e, "name");
            sound.is_loop_ = toInt(text(e, "is_loop")) != 0;
            sound.contact_sound_per_bullet_ = toInt(text(e, "contact_sound_per_bullet")) != 0;
            sound.force_threshold_ = toFloat(text(e, "force_threshold"));
            sound.stop_timer_ = toFloat(text(e, "stop_timer"));
            sound.fmod_event_mode_ = static_cast<uint32_t>(toInt(text(e, "fmod_event_mode")));
            each(e, "STREAM_ELEMENT", [&](const TiXmlElement* s) {
                sound.stream_elements_[text(s, "name")] = toInt(text(s, "id"));
                sound.stream_file_path_ = text(s, "fsb_path");
            });
        }
        sounds_.push_back(sound);
    });
}

std::string AssetDefinitionFile::toXMLString() const {
    std::ostringstream out = assetxml::classicStream();
    out << "<Entity>\n";
    out << "  <OPTION";
    attribute(out, "name", "NAME");
    attribute(out, "value", name_info_);
    out << " />\n";
    for (const AssetDefinitionFileTypeElement& type : types_) type.writeXML(out);

    // Granny files, then Granny levels, in one element.
    if (!granny_files_.empty() || !granny_lods_.empty()) {
        out << "  <GRANNY>\n";
        for (const AssetDefinitionFileElementGranny& file : granny_files_) {
            out << "    <FILE";
            attribute(out, "name", file.name_);
            if (file.lod_far_ >= 0.0f && file.lod_near_ >= 0.0f) {
                attribute(out, "lod_far", number(file.lod_far_));
                attribute(out, "lod_near", number(file.lod_near_));
            }
            out << " />\n";
        }
        for (const AssetDefinitionFileElementGrannyExtended& lod : granny_lods_) {
            out << "  <LOD";
            attribute(out, "near", number(lod.near_));
            attribute(out, "far", number(lod.far_));
            out << " >\n    <SKELETON";
            attribute(out, "gr2", lod.skeleton_file_);
            out << " />\n    <MODEL";
            attribute(out, "number", number(lod.model_number_));
            attribute(out, "gr2", lod.model_file_);
            out << " />\n    <SCALE";
            attribute(out, "unitspermeter", number(lod.units_per_meter_));
            out << " />\n    <ANIMATION";
            attribute(out, "number", number(lod.animation_number_));
            attribute(out, "gr2", lod.animation_file_);
            out << " />\n    <DEFAULT_EFFECT";
            attribute(out, "name", lod.default_effect_name_);
            out << " />\n  </LOD>\n";
        }
        out << "  </GRANNY>\n";
    }

    // Model levels of detail.
    if (!model_lods_.empty()) {
        out << "<MODEL>\n";
        for (const AssetDefinitionFileElementM3D& lod : model_lods_) {
            out << "  <LOD";
            attribute(out, "near", number(lod.near_));
            attribute(out, "far", number(lod.far_));
            out << " ";
            attribute(out, "lod_type", number(lod.lod_type_));
            out << "  >\n    <MODEL";
            attribute(out, "number", number(lod.model_number_));
            attribute(out, "path", lod.model_path_);
            out << " />\n    <SCALE";
            attribute(out, "value", number(lod.scale_));
            out << " />\n    <DEFAULT_EFFECT";
            attribute(out, "name", lod.default_effect_name_);
            if (lod.override_) attribute(out, "override", "true");
            out << "/>\n";
            const std::pair<bool, const char*> flags[] = {
                {lod.cast_static_shadow_, "CAST_STATIC_SHADOW"},
                {lod.static_light_bound_, "STATIC_LIGHT_BOUND"},
                {lod.no_dynamic_shadow_, "NO_DYNAMIC_SHADOW"},
                {lod.disable_fetch_terrain_shadow_, "DISABLE_FETCH_TERRAIN_SHADOW"},
                {lod.disable_terrain_occlusion_, "DISABLE_TERRAIN_OCCLUSION"},
                {lod.reset_pivots_, "RESET_PIVOTS"},
                {lod.lod_overlap_, "LOD_OVERLAP"},
                {lod.load_animation_, "LOAD_ANIMATION"},
            };
            for (const auto& [set, name] : flags)
                if (set) out << "    <" << name << " value=\"true\" />\n";
            out << "  </LOD>\n";
        }
        out << "</MODEL>\n";
    }

    // Physics.
    for (const AssetDefinitionFileElementSimplePhysic& physic : simple_physics_) {
        out << "  <SIMPLEPHYSIC>\n";
        for (const AssetDefinitionFileElementPhysicFile& file : physic.files_) {
            out << "    <FILE";
            attribute(out, "name", file.name_);
            attribute(out, "convex", boolText(file.convex_));
            attribute(out, "load_animation", boolText(file.load_animation_));
            attribute(out, "material_name", file.material_name_);
            attribute(out, "collision_group", file.collision_group_);
            out << " />\n";
        }
        if (!physic.actor_group_.empty()) {
            out << "    <ACTOR_GROUP";
            attribute(out, "value", physic.actor_group_);
            out << " />\n";
        }
        out << "    <WAKE_UP_TYPE value=\"" << physic.wake_up_type_ << "\" />\n";
        out << "    <DYNAMIC value=\"" << boolText(physic.dynamic_) << "\" />\n";
        out << "    <SCALE factor=\"" << number(physic.scale_factor_) << "\" />\n";
        out << "    <DENSITY value=\"" << number(physic.density_) << "\" />\n";
        out << "    <ANGULAR_DAMPING value=\"" << number(physic.angular_damping_) << "\" />\n";
        out << "    <LINEAR_DAMPING value=\"" << number(physic.linear_damping_) << "\" />\n";
        out << "  </SIMPLEPHYSIC>\n";
    }

    if (!particles_.empty()) {
        out << "  <PARTICLES>\n";
        for (const AssetDefinitionFileElementParticlesSystem& system : particles_) {
            out << "    <PARTICLE_SYSTEM ";
            attribute(out, "name", system.name_);
            attribute(out, "path", system.path_);
            attribute(out, "pivot_mesh", system.pivot_mesh_);
            out << " />\n";
        }
        out << "  </PARTICLES>\n";
    }

    if (!event_nodes_.empty()) {
        out << "  <EVENT_NODES>\n";
        for (const AssetDefinitionFileElementEventNodes& node : event_nodes_) {
            out << "    <NODE ";
            attribute(out, "spawn_type", node.spawn_type_);
            attribute(out, "path", node.path_);
            attribute(out, "pivot_mesh", node.pivot_mesh_);
            attribute(out, "orientation_axis", number(node.orientation_axis_));
            out << " />\n";
        }
        out << "  </EVENT_NODES>\n";
    }

    if (!attached_assets_.empty()) {
        out << "  <ATTACHED_ASSETS>\n";
        for (const AssetDefinitionFileElementAttachedAsset& asset : attached_assets_) {
            out << "    <ASSET ";
            attribute(out, "path", asset.path_);
            attribute(out, "pivot_mesh", asset.pivot_mesh_);
            attribute(out, "orientation_axis", number(asset.orientation_axis_));
            attribute(out, "scale", number(asset.scale_));
            attribute(out, "loading_flag", number(asset.loading_flag_));
            out << " />\n";
        }
        out << "  </ATTACHED_ASSETS>\n";
    }

    // Sounds: the element name is the type name. A type name that is no element name would break the text, so
    // such a sound cannot be written, and a block of only such sounds is left out as a whole.
    const bool writableSound =
        std::any_of(sounds_.begin(), sounds_.end(),
                    [](const AssetDefinitionFileElementSounds& s) { return assetxml::isElementName(s.type_name_); });
    if (writableSound) {
        out << "  <SOUNDS>\n";
        for (const AssetDefinitionFileElementSounds& sound : sounds_) {
            if (!assetxml::isElementName(sound.type_name_)) continue;
            out << "    <" << sound.type_name_ << ' ';
            bool streams = false;
            if (sound.type_name_ == kSoundMaterial) {
                soundAttribute(out, "name", sound.sound_material_name_);
                soundAttribute(out, "contact_sm_name", sound.contact_sound_material_name_);
            } else if (sound.type_name_ == kContactSoundMaterial) {
                soundAttribute(out, "name", sound.contact_sound_material_name_);
            } else {
                soundAttribute(out, "group", sound.group_);
                // The mode is read and stored as a signed number (as the binary form writes it): written the same way, a
                // negative one reads back as itself.
                soundAttribute(out, "fmod_event_mode", number(static_cast<int32_t>(sound.fmod_event_mode_)));
                if (isAnimStart(sound.type_name_))
                    soundAttribute(out, "stop_on_anim_end", bit(sound.stop_on_anim_end_));
                soundAttribute(out, "is_loop", bit(sound.is_loop_));
                soundAttribute(out, "contact_sound_per_bullet", bit(sound.contact_sound_per_bullet_));
                soundAttribute(out, "force_threshold", number(sound.force_threshold_));
                soundAttribute(out, "stop_timer", number(sound.stop_timer_));
                soundAttribute(out, "name", sound.event_name_);
                streams = !sound.stream_elements_.empty();
            }
            if (!streams) {
                out << " /> \n";
                continue;
            }
            out << ">\n";
            for (const auto& [name, id] : sound.stream_elements_) {
                out << "    <STREAM_ELEMENT ";
                soundAttribute(out, "name", name);
                soundAttribute(out, "id", number(id));
                out << "fsb_path=\"" << assetxml::escape(sound.stream_file_path_) << "\"/>\n";
            }
            out << "    </" << sound.type_name_ << ">\n";
        }
        out << "  </SOUNDS>\n";
    }

    if (!lights_.empty()) {
        out << "  <LIGHTS>\n";
        for (const AssetDefinitionFileElementLight& light : lights_) {
            out << "    <LIGHT ";
            attribute(out, "color", Point3D::stringFromPoint3D(light.color_));
            attribute(out, "falloff", number(light.falloff_));
            attribute(out, "spot_cone_inner_angle", number(light.spot_cone_inner_angle_));
            attribute(out, "has_shadow", boolText(light.has_shadow_));
            attribute(out, "pivot_mesh", light.pivot_mesh_);
            attribute(out, "type", number(light.type_));
            attribute(out, "spot_cone_outer_angle", number(light.spot_cone_outer_angle_));
            attribute(out, "use_specular", boolText(light.use_specular_));
            attribute(out, "visualize_cone", boolText(light.visualize_cone_));
            attribute(out, "cone_visualization_falloff", number(light.cone_visualization_falloff_));
            attribute(out, "cone_intensity", number(light.cone_intensity_));
            attribute(out, "use_texture", boolText(light.use_texture_));
            attribute(out, "texture_path", light.texture_path_);
            attribute(out, "orientation_axis", number(light.orientation_axis_));
            if (light.intensity_animation_ != 0)
                attribute(out, "intensity_animation", number(light.intensity_animation_));
            // A blank before every attribute: without it the element is not well-formed XML.
            attribute(out, "cylinder_length", number(light.cylinder_length_));
            out << " />\n";
        }
        out << "  </LIGHTS>\n";
    }

    const std::pair<const char*, const std::string*> slides[] = {{"SLIDEWAYPOINTS", &slide_path_},
                                                                 {"SLIDEHELPERWAYPOINTS", &slide_helper_path_}};
    for (const auto& [tag, path] : slides) {
        if (path->empty()) continue;
        out << "  <" << tag << ">\n    <FILE";
        attribute(out, "name", *path);
        out << " />\n  </" << tag << ">\n";
    }

    for (const AssetDefinitionFileElementPath3D& path : paths_) path.writeXML(out);
    out << "</Entity>\n";
    return out.str();
}
