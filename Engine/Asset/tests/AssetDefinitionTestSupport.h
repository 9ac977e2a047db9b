// A media folder served by a real IO engine for the asset definition tests,
// and a definition that fills every field its formats carry.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Asset/AssetDefinitionFile.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/tests/MediaFolderMapping.h"
#include "TestSupport/TempFolder.h"

class AssetDefinitionFileTestAccess {
public:
    // Hands on a reference, so the result must not be used after the definition is gone.
    static const std::vector<AssetDefinitionFileElementPath3D>& paths(const AssetDefinitionFile& d) {
        return d.pathElements();
    }
};

// Puts its own engine in the global IOEngine::instance_ for the length of one test, so code that
// reaches for the global works on the temporary folder. A derived fixture that overrides SetUp or
// TearDown has to call these versions too.
class AssetMediaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Writing a file first makes sure the media folder exists when it is mapped.
        folder_.write("media/.keep", "");
        plain_ = media_folder::mapMedia(io_, folder_ / "media/");
        // The old pointer has to be saved before the next line overwrites it.
        previous_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
    }
    // Runs before the members are destroyed, so the global never points at a dead io_.
    void TearDown() override { IOEngine::instance_ = previous_; }

    // Declared first and therefore destroyed last: the engine and the mapping go away before the
    // folder they work on.
    TempFolder folder_{"assetdefs"};
    IOEngine io_;
    ref_ptr<IODirectInterface> plain_;
    IOEngine* previous_ = nullptr;
};

// Every field that both formats carry, set away from its default.
inline ref_ptr<AssetDefinitionFile> fullDefinition() {
    // Each call builds a new object, so a test may change its copy without affecting another; two
    // results are compared through their XML text.
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    d->setFileName("assets/yard/crate.xml");
    // The angle brackets, ampersand and quotes have to be escaped in XML and come back unchanged.
    d->setNameInfo("Crate <big> & \"heavy\"");
    AssetDefinitionFileTypeElement health("HealthComponent");
    health.getParams().emplace_back("health_", "250.5");
    health.getParams().emplace_back("visible", "TRUE");
    // One type with parameters and one without, so both shapes are covered.
    d->setTypes({health, AssetDefinitionFileTypeElement("Breakable")});
    AssetDefinitionFileElementGranny granny;
    granny.name_ = "crate.gr2";
    granny.lod_near_ = 1.0f;
    granny.lod_far_ = 50.0f;
    d->setGrannyElements({granny});
    AssetDefinitionFileElementGrannyExtended glod;
    glod.near_ = 0.0f;
    glod.far_ = 80.0f;
    glod.skeleton_file_ = "crate_skel.gr2";
    glod.model_number_ = 2;
    glod.model_file_ = "crate_model.gr2";
    glod.units_per_meter_ = 100.0f;
    glod.animation_number_ = 3;
    glod.animation_file_ = "crate_anim.gr2";
    glod.default_effect_name_ = "wood";
    d->setGrannyExtendedElements({glod});
    // Two levels whose ranges meet at 40.5. The flags are split between them, so a flag written to
    // or read from the wrong element changes the result.
    AssetDefinitionFileElementM3D lod0, lod1;
    lod0.near_ = 0.0f;
    lod0.far_ = 40.5f;
    lod0.lod_type_ = 1;
    lod0.model_path_ = "assets/yard/crate.ms3d";
    // Unlike 40.5, 0.55 has no exact binary form, so it also tests that a number keeps its text
    // when written and read again.
    lod0.scale_ = 0.55f;
    lod0.default_effect_name_ = "crate_wood";
    lod0.override_ = true;
    lod0.cast_static_shadow_ = lod0.reset_pivots_ = lod0.load_animation_ = true;
    lod1.near_ = 40.5f;
    lod1.far_ = 200.0f;
    lod1.model_number_ = 2;
    lod1.model_path_ = "assets/yard/crate_low.obj";
    lod1.static_light_bound_ = lod1.no_dynamic_shadow_ = lod1.disable_fetch_terrain_shadow_ = true;
    lod1.disable_terrain_occlusion_ = lod1.lod_overlap_ = true;
    d->setM3DElements({lod0, lod1});
    AssetDefinitionFileElementSimplePhysic physic;
    // Three files that differ in which optional fields they set, so values slipping from one file
    // to its neighbour would show.
    physic.files_.resize(3);
    physic.files_[0].name_ = "assets/yard/crate.ms3d";
    physic.files_[0].material_name_ = "wood";
    physic.files_[1].name_ = "assets/yard/crate_inner.ms3d";
    physic.files_[1].convex_ = false;
    physic.files_[1].load_animation_ = true;
    physic.files_[2].name_ = "assets/yard/crate_lid.ms3d";
    physic.files_[2].collision_group_ = "debris";
    physic.actor_group_ = "props";
    physic.wake_up_type_ = 3;
    physic.dynamic_ = true;
    physic.scale_factor_ = 1.25f;
    physic.density_ = 2.0f;
    physic.linear_damping_ = 0.1f;
    physic.angular_damping_ = 0.2f;
    // The second element is left entirely at its defaults, next to one that is filled.
    d->setSimplePhysicElements({physic, AssetDefinitionFileElementSimplePhysic()});
    AssetDefinitionFileElementParticlesSystem smoke;
    smoke.path_ = "particles/smoke.pfx";
    smoke.pivot_mesh_ = "chimney";
    d->setParticleSystemElements({smoke});
    AssetDefinitionFileElementEventNodes node;
    node.spawn_type_ = "on_break";
    node.path_ = "events/crate.evt";
    node.pivot_mesh_ = "lid";
    node.orientation_axis_ = 1;
    d->setEventNodeElements({node});
    AssetDefinitionFileElementAttachedAsset child;
    child.path_ = "assets/yard/lamp.xml";
    child.pivot_mesh_ = "top";
    child.scale_ = 0.5f;
    child.orientation_axis_ = 2;
    d->setAttachedAssets({child});
    AssetDefinitionFileElementSounds touch, material, anim;
    touch.type_name_ = "ON_TOUCH";
    touch.sound_type_ = ON_TOUCH;
    touch.group_ = "props/wood";
    touch.event_name_ = "scrape";
    touch.is_loop_ = true;
    touch.force_threshold_ = 1.5f;
    touch.stop_timer_ = 250.0f;
    touch.fmod_event_mode_ = 4;
    material.type_name_ = "SOUND_MATERIAL_ID";
    material.sound_type_ = SOUND_MATERIAL_ID;
    material.sound_material_name_ = "wood";
    material.contact_sound_material_name_ = "wood_hollow";
    // Only the type name is set here; sound_type_ keeps its default, unlike in the other two
    // sounds.
    anim.type_name_ = "ON_ANIM_START_EVENT";
    anim.group_ = "props/lid";
    anim.event_name_ = "open";
    anim.stop_on_anim_end_ = true;
    anim.stream_file_path_ = "sound/lid.fsb";
    // The pairs are in neither name nor number order, so reordering them on the way through would
    // be noticed.
    anim.stream_elements_ = {{"creak", 7}, {"bang", 3}};
    anim.force_threshold_ = 2.0f;
    anim.stop_timer_ = 100.0f;
    // By name, ON_ANIM_START_EVENT comes before ON_TOUCH, and both before SOUND_MATERIAL_ID.
    // Another order here would make the text differ after a round trip.
    d->setSoundsElements({anim, touch, material});  // grouped by name, as the reader gives them
    AssetDefinitionFileElementLight light;
    light.type_ = 2;
    light.intensity_animation_ = 1;
    light.color_ = Point3D(1.0f, 0.5f, 0.25f);
    light.falloff_ = 2.0f;
    light.cylinder_length_ = 3.0f;
    light.spot_cone_inner_angle_ = 10.0f;
    light.spot_cone_outer_angle_ = 30.0f;
    light.has_shadow_ = light.use_specular_ = light.use_texture_ = true;
    light.visualize_cone_ = false;
    light.cone_visualization_falloff_ = 0.25f;
    light.cone_intensity_ = 0.75f;
    light.pivot_mesh_ = "bulb";
    light.texture_path_ = "textures/cookie.png";
    light.orientation_axis_ = 1;
    d->setLightElements({light});
    // The two slide paths have different values, so swapping them would show.
    d->setSlidePath("paths/slide.pth");
    d->setSlidePathHelperPath("paths/slide_helper.pth");
    return d;
}

// The full definition with a path element (its XML given), which only the formats can add.
inline ref_ptr<AssetDefinitionFile> fullDefinitionWithPath(const char* pathXml) {
    std::string text = fullDefinition()->toXMLString();
    // Inserts before the last closing Entity tag, which makes the path the root's last child. The
    // argument must be complete, well-formed XML, since it is pasted in as it stands.
    text.insert(text.rfind("</Entity>"), pathXml);
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    // EXPECT is used because ASSERT returns without a value and cannot compile in a function that
    // returns one. After a failed read the definition is still returned, with the failure
    // recorded.
    EXPECT_TRUE(d->readXMLString(text));
    // The object was filled from XML text, not from a file, so the name is given here to match
    // fullDefinition().
    d->setFileName("assets/yard/crate.xml");
    return d;
}
