// The contact and turret sound tests' ground: the car sound fixture with a
// second project holding the body, impact and turret events, and the
// sound material table and property presets the body sounds read.
#pragma once

#include <fmod_event.hpp>

#include <map>
#include <string>

#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundMaterialManager.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "VehicleSoundFixture.h"

namespace contact_sound_test {
// Every event is 3d, plays the one sound "tone" and steals the quietest playback once its limit is
// reached: four at a time, or two for rolling_leave. The continuous sounds, such as rolling,
// sparks, the scrapes, hover, rail, lock and homing, carry loop="true"; crashes, impacts and
// switches are one-shots. Parameter ranges differ between events: speed runs 0 to 1 on rolling, 0
// to 2 on rolling_enter, rolling_leave and rail, and 0 to 100 on the scrapes, so a value that fits
// one event may be out of range on another.
inline const char* kBodyProject = R"(<soundproject name="body">
  <bank name="veh"/>
  <category name="sfx"/>
  <group name="car">
    <event name="chassis" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest">
      <parameter name="intensity" min="0" max="100"/></event>
    <event name="crash" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
    <event name="ground" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest">
      <parameter name="intensity" min="0" max="100"/></event>
    <event name="roof" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest">
      <parameter name="intensity" min="0" max="100"/></event>
    <event name="other_car" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
    <event name="front" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest">
      <parameter name="intensity" min="0" max="100"/></event>
    <event name="side" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest">
      <parameter name="intensity" min="0" max="100"/></event>
    <event name="rear" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest">
      <parameter name="intensity" min="0" max="100"/></event>
    <event name="unused" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
    <event name="rolling" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest">
      <parameter name="speed" min="0" max="1"/><parameter name="drift" min="0" max="1"/></event>
    <event name="rolling_enter" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest">
      <parameter name="speed" min="0" max="2"/></event>
    <event name="rolling_leave" sound="tone" category="sfx" mode="3d" max_playbacks="2" behavior="steal_quietest">
      <parameter name="speed" min="0" max="2"/></event>
    <event name="sparks" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest">
      <parameter name="num_impacts" min="0" max="1"/><parameter name="cycle" min="0" max="1"/></event>
    <event name="plasma" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest"><parameter name="shield" min="0" max="1"/></event>
    <event name="scrape_terrain" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest"><parameter name="speed" min="0" max="100"/></event>
    <event name="scrape_asset" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest"><parameter name="speed" min="0" max="100"/></event>
  </group>
  <group name="impacts">
    <event name="sand" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
    <event name="asphalt" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
    <event name="default" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
  </group>
  <group name="turret">
    <event name="hover" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest"><parameter name="cycle" min="0" max="1"/></event>
    <event name="rail" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest">
      <parameter name="speed" min="0" max="2"/><parameter name="cycle" min="0" max="1"/></event>
    <event name="switch_0" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
    <event name="switch_1" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
    <event name="switch_2" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
    <event name="lock" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest"/>
    <event name="homing" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest"/>
  </group>
</soundproject>)";

// The group path joins names from the project above: "body" is the project and "impacts" its
// group. The sand and asphalt rows match events in that group by name, so renaming either side
// breaks the pairing. The group's "default" event has no row here. The text has several top-level
// elements and no single root, which a strict XML parser would reject.
inline const char* kMaterials = R"(<USE_VEHICLE_ASSET_IMPACT/>
<USE_VEHICLE_ASSET_IMPACT_AI/>
<CSG_VEHICLE_ASSET_IMPACT name="body/impacts"/>
<SOUND_MATERIAL name="sand"/>
<SOUND_MATERIAL name="asphalt"/>
)";

// Files are written first, then loaded into the managers, and last the environment pointing at
// those managers is handed to the sound logic through a static call. That hand-over is state
// outside the fixture, so TearDown has to undo it.
class ContactSoundFixture : public vehicle_sound_test::SoundFixture {
protected:
    // The base set-up runs first because the folder and tools used here come from the base class.
    // If the project fails to load, ASSERT_EQ returns at once: the environment is not installed,
    // GoogleTest skips the test body, and TearDown still runs.
    void SetUp() override {
        SoundFixture::SetUp();
        folder_.write("media/sound/pc_fsb/body.soundproject", kBodyProject);
        folder_.write("media/sound/material_sound_ids.xml", kMaterials);
        // Path and name together select the file written above, with the path given relative to
        // media: "sound/pc_fsb" and "body" stand for media/sound/pc_fsb/body.soundproject.
        std::string path = "sound/pc_fsb", name = "body";
        ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
        // The first line ties index 0 to a property name and the second gives that name its value,
        // 33.0. The file must exist before loadCustomPropertyValues runs below.
        folder_.write("media/sound/custom_property_values.settings",
                      "custom_prop[0] = \"HUMAN_SHOOTER_vehicle_crash_min_rolloff\"\n"
                      "HUMAN_SHOOTER_vehicle_crash_min_rolloff = 33.0\n");
        // The contact materials are the impact group's event names, read only with a working device.
        tools().getAudioEngineLinks().valid_device = true;
        // Needs the material file, the loaded body project and the device flag all in place, so it
        // stays after them.
        materials_.initSoundMaterials();
        properties_.loadCustomPropertyValues();
        environment_.xml = &xml_;
        environment_.materials = &materials_;
        environment_.properties = &properties_;
        environment_.deviceValid = true;
        // Installed last, once every field is filled and both managers have loaded their data.
        KestruneVehicleSoundlogic::setEnvironment(&environment_);
    }
    // Detaches the environment before the base tears down, since it points into this fixture, and
    // GoogleTest destroys the fixture after each test.
    void TearDown() override {
        KestruneVehicleSoundlogic::setEnvironment(nullptr);
        SoundFixture::TearDown();
    }
    // Returns -1 for a null event, or when the lookup fails without writing a value, so a property
    // that really holds -1 looks the same. The final true asks for this instance's own value. FMOD
    // writes through an untyped pointer, so the index must name a float property; an integer's
    // bits would be misread.
    static float property(FMOD::Event* event, int index) {
        float v = -1.0f;
        if (event) event->getPropertyByIndex(index, &v, true);
        return v;
    }

    sound::SoundMaterialManager materials_;
    sound::FMODEventPropertyManager properties_;
    // Holds raw pointers to the two managers above and to xml_, and owns none of them.
    KestruneVehicleSoundlogic::Environment environment_;
};
}  // namespace contact_sound_test
