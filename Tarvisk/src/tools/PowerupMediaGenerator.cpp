// Writes the power-ups' media below the media folder:
//
//   assets/powerups/powerups.png          one picture of a colour band per kind, which the models map into
//   assets/powerups/<kind>.3ds            the models: a nitro canister, a shield disc, a health cross, the turret
//                                         up- and downgrade arrows, the gatling and rocket crates, a smoke puff
//                                         and the projection's star panel
//   assets/powerups/<kind>.xml            their definitions: the model, the pick, shot and respawn effects and the
//                                         component "PowerUp" with its kind and parameters
//   assets/powerups/pick.pfx              a burst of bright sparks where a power-up is taken or shot
//   assets/powerups/respawn.pfx           a rising ring of sparkles where one comes back
//   particle_config/powerup_smoke.pfx     the smoke screen: a wall of grey puffs ten units across
//   levels/yard/yard_powerups.tscene      the yard's trigger scene: the node container "smoke_container" whose
//                                         trigger "smoke_trigger" sets off the smoke screen across the east road
//
// The same bytes come out of every run, so the output is committed and a test compares it.
//
//     PowerupMediaGenerator <media folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Asset/tools/Max3DSChunk.h"
#include "Asset/tools/MilkshapeWriter.h"
#include "EventSceneBuilding.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "MediaGeneratorMain.h"
#include "MediaImageFile.h"
#include "ParticleEffectFile.h"
#include "ParticleModule/ParticleEffectType.h"
#include "Scene/TriggerOrientedPoint.h"

namespace {
constexpr const char* kProgram = "PowerupMediaGenerator";
constexpr const char* kFolder = "assets/powerups/";
constexpr const char* kMaterial = "yard";
constexpr const char* kPicture = "powerups.png";
constexpr const char* kSmokeFile = "powerup_smoke.pfx";
constexpr const char* kSoundGroup = "race/powerups";
// The picture: one band of kBand texels across per kind, kBandHeight high, in a picture of kSlots bands (a power
// of two wide); the bands past the kinds are grey.
constexpr uint32_t kBand = 16;
constexpr uint32_t kBandHeight = 32;
constexpr uint32_t kSlots = 16;

using ms3d_writer::MsGroup;
using ms3d_writer::Vec3;

// One power-up kind: its file name, "PowerupType", colours, what a pick gives and how long it stays away.
struct Kind {
    const char* name;
    const char* title;
    int type;
    uint8_t r, g, b;
    float duration;
    float respawnSeconds;
    const char* userString;
};
const Kind kKinds[] = {
    {"nitro", "nitro", 1, 255, 140, 0, 2.5f, 15.0f, nullptr},
    {"shield", "shield", 2, 40, 160, 255, 4.0f, 15.0f, nullptr},
    {"health", "health", 9, 40, 220, 60, 25.0f, 15.0f, nullptr},
    {"turret_upgrade", "turret upgrade", 4, 250, 220, 40, 5.0f, 15.0f, nullptr},
    {"turret_downgrade", "turret downgrade", 5, 200, 40, 200, 5.0f, 15.0f, nullptr},
    {"gatling_crate", "gatling crate", 8, 150, 110, 60, 5.0f, 15.0f, "gatling"},
    {"rocket_crate", "rocket crate", 8, 200, 60, 40, 5.0f, 15.0f, "rocket_launcher"},
    {"smoke", "smoke", 3, 150, 150, 150, 5.0f, 15.0f, nullptr},
    {"projection", "projection", 7, 240, 240, 255, 5.0f, 15.0f, nullptr},
};
constexpr int kKindCount = static_cast<int>(sizeof(kKinds) / sizeof(kKinds[0]));

// Each kind's band, lighter in a stripe across the middle so that the models' faces read apart.
bool drawPicture(const std::string& path) {
    d3dximage::Image image;
    const uint32_t width = kBand * kSlots;
    uint8_t* texels = media_image::newTexture(image, width, kBandHeight);
    if (!texels) return false;
    for (uint32_t y = 0; y < kBandHeight; ++y) {
        const bool stripe = y >= kBandHeight * 3 / 8 && y < kBandHeight * 5 / 8;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t slot = x / kBand;
            const Kind grey{"", "", 0, 128, 128, 128, 0.0f, 0.0f, nullptr};
            const Kind& k = slot < static_cast<uint32_t>(kKindCount) ? kKinds[slot] : grey;
            const bool rim = x % kBand == 0 || x % kBand == kBand - 1;
            const auto shade = [&](uint8_t c) {
                const float f = rim ? 0.6f : (stripe ? 1.0f : 0.8f);
                const float lifted = stripe ? c + (255.0f - c) * 0.35f : static_cast<float>(c);
                return static_cast<uint8_t>(std::lround(lifted * f));
            };
            media_image::putTexel(texels + 4 * (y * width + x), shade(k.r), shade(k.g), shade(k.b), 255);
        }
    }
    return media_image::save(kProgram, image, d3dximage::ImageFileFormat::PNG, path);
}

// The groups' texture coordinates squeezed into the kind's band.
void intoBand(std::vector<MsGroup>& groups, int kind) {
    const float u0 = static_cast<float>(kind) / kSlots, span = 1.0f / kSlots;
    for (MsGroup& g : groups) {
        for (ms3d_writer::MsTriangle& t : g.triangles) {
            for (float& s : t.s) s = u0 + span * (0.1f + 0.8f * std::fmin(std::fmax(s, 0.0f), 1.0f));
        }
    }
}

void addBox(MsGroup& g, Vec3 lo, Vec3 hi) {
    const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
    const int faces[6][4] = {{4, 5, 7, 6}, {1, 0, 2, 3}, {5, 1, 3, 7}, {0, 4, 6, 2}, {6, 7, 3, 2}, {0, 1, 5, 4}};
    for (const auto& f : faces) ms3d_writer::addQuad(g, c[f[0]], c[f[1]], c[f[2]], c[f[3]], 0, 0, 1, 1);
}

// A prism about the y axis turned to stand about the z axis (a disc facing the road).
void addDisc(MsGroup& g, float radius, float centreY, float thickness, int sides) {
    MsGroup flat;
    ms3d_writer::addPrism(flat, radius, -thickness / 2, thickness / 2, sides, 0.0f, 1.0f);
    for (ms3d_writer::MsTriangle t : flat.triangles) {
        for (Vec3& p : t.corners) p = Vec3{p.x, -p.z + centreY, p.y};
        t.normal = Vec3{t.normal.x, -t.normal.z, t.normal.y};
        g.triangles.push_back(t);
    }
}

// An arrow of boxes along y, its head up or down.
void addArrow(MsGroup& g, bool up) {
    const float shaft0 = up ? 0.3f : 0.9f, shaft1 = up ? 1.1f : 1.7f;
    addBox(g, Vec3{-0.15f, shaft0, -0.15f}, Vec3{0.15f, shaft1, 0.15f});
    // The head in three steps, widest at the shaft.
    for (int step = 0; step < 3; ++step) {
        const float half = 0.5f - 0.15f * static_cast<float>(step);
        const float y0 = up ? 1.1f + 0.2f * static_cast<float>(step) : 0.9f - 0.2f * static_cast<float>(step + 1);
        addBox(g, Vec3{-half, y0, -0.15f}, Vec3{half, y0 + 0.2f, 0.15f});
    }
}

std::vector<MsGroup> model(int kind) {
    const std::string name = kKinds[kind].name;
    MsGroup g{name, {}};
    if (name == "nitro") {
        ms3d_writer::addPrism(g, 0.3f, 0.3f, 1.3f, 12, 0.0f, 1.0f);
        ms3d_writer::addPrism(g, 0.12f, 1.3f, 1.55f, 8, 0.0f, 1.0f);
    } else if (name == "shield") {
        addDisc(g, 0.65f, 1.0f, 0.18f, 6);
        addDisc(g, 0.4f, 1.0f, 0.3f, 6);
    } else if (name == "health") {
        addBox(g, Vec3{-0.55f, 0.8f, -0.18f}, Vec3{0.55f, 1.2f, 0.18f});
        addBox(g, Vec3{-0.2f, 0.45f, -0.18f}, Vec3{0.2f, 1.55f, 0.18f});
    } else if (name == "turret_upgrade" || name == "turret_downgrade") {
        addArrow(g, name == "turret_upgrade");
    } else if (name == "gatling_crate" || name == "rocket_crate") {
        addBox(g, Vec3{-0.45f, 0.2f, -0.45f}, Vec3{0.45f, 1.0f, 0.45f});
        if (name == "gatling_crate") {
            for (float x : {-0.2f, 0.0f, 0.2f}) addBox(g, Vec3{x - 0.05f, 1.0f, -0.5f}, Vec3{x + 0.05f, 1.1f, 0.5f});
        } else {
            for (float x : {-0.22f, 0.22f}) {
                MsGroup tube;
                ms3d_writer::addPrism(tube, 0.12f, 1.0f, 1.6f, 8, 0.0f, 1.0f);
                for (ms3d_writer::MsTriangle t : tube.triangles) {
                    for (Vec3& p : t.corners) p.x += x;
                    g.triangles.push_back(t);
                }
            }
        }
    } else if (name == "smoke") {
        ms3d_writer::addPrism(g, 0.35f, 0.3f, 0.6f, 10, 0.0f, 0.3f);
        ms3d_writer::addPrism(g, 0.55f, 0.6f, 1.1f, 10, 0.3f, 0.7f);
        ms3d_writer::addPrism(g, 0.4f, 1.1f, 1.5f, 10, 0.7f, 1.0f);
    } else {
        // The projection's panel: a flat star of two crossed bars in the picture's cell, facing along x, where
        // the atlas camera that draws its impostor looks from (a panel facing z shows it only its edge).
        addBox(g, Vec3{-0.05f, 0.85f, -0.7f}, Vec3{0.05f, 1.15f, 0.7f});
        addBox(g, Vec3{-0.05f, 0.3f, -0.15f}, Vec3{0.05f, 1.7f, 0.15f});
    }
    std::vector<MsGroup> groups{g};
    intoBand(groups, kind);
    return groups;
}

// The model as a 3DS file: one object a group, each corner a vertex of its own (so the faces stay flat), all
// faces drawn with the yard material and the power-ups' picture.
std::vector<uint8_t> max3ds(const std::vector<MsGroup>& groups) {
    using ms3d_writer::Chunk;
    Chunk editor(0x3D3D);
    editor.add(ms3d_writer::materialChunk(kMaterial, kPicture));
    Chunk keyframer = ms3d_writer::keyframerChunk(kMaterial, 1);
    for (size_t i = 0; i < groups.size(); ++i) {
        const MsGroup& g = groups[i];
        editor.add(ms3d_writer::maxObject(g, kMaterial));
        keyframer.add(ms3d_writer::keyframerNode(static_cast<int16_t>(i), g.name, {{0.0f, 0.0f, 0.0f}}));
    }
    return ms3d_writer::fileBytes(editor, keyframer);
}

// " ( r , g , b ) ": the separator words the colour parameters are read with.
std::string colourText(const Kind& k) {
    const auto c = [](uint8_t v) {
        char text[16];
        std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(v) / 255.0);
        return std::string(text);
    };
    return "( " + c(k.r) + " , " + c(k.g) + " , " + c(k.b) + " )";
}

std::string option(const std::string& name, const std::string& value) {
    return "  <OPTION name=\"" + name + "\" value=\"" + value + "\" />\n";
}

std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(v));
    return text;
}

std::string definition(const Kind& k) {
    const std::string folder = kFolder;
    std::string xml = "<Entity>\n  <OPTION name=\"NAME\" value=\"power-up " + std::string(k.title) + "\" />\n";
    xml += "<MODEL>\n  <LOD near=\"0\" far=\"300\"  lod_type=\"0\"  >\n    <MODEL number=\"1\" path=\"" + folder +
           k.name + ".3ds\" />\n    <SCALE value=\"1\" />\n    <DEFAULT_EFFECT name=\"yard\"/>\n  </LOD>\n</MODEL>\n";
    // The projection is never consumed: its respawn effect plays as it fades in, its pick one as it celebrates.
    const bool projection = k.type == 7;
    xml += "  <PARTICLES>\n";
    xml += "    <PARTICLE_SYSTEM name=\"" + std::string(projection ? "celebration" : "pick") + "\" path=\"" + folder +
           "pick.pfx\" />\n";
    xml += "    <PARTICLE_SYSTEM name=\"shot\" path=\"" + folder + "pick.pfx\" />\n";
    if (projection) xml += "    <PARTICLE_SYSTEM name=\"fade_in\" path=\"" + folder + "respawn.pfx\" />\n";
    xml += "    <PARTICLE_SYSTEM name=\"respawn\" path=\"" + folder + "respawn.pfx\" />\n";
    xml += "  </PARTICLES>\n";
    xml += "  <TYPE name=\"PowerUp\" >\n";
    xml += option("tint_color", colourText(k));
    xml += option("tint_color_2", "( 1 , 1 , 1 )");
    xml += option("PowerupType", std::to_string(k.type));
    xml += option("PowerupScale", "1");
    xml += option("duration", number(k.duration));
    xml += option("respawnTime", number(k.respawnSeconds));
    xml += option("instantRespawn", "0");
    xml += option("AutoStartAnimation", "1");
    if (k.userString) xml += option("user_string_", k.userString);
    xml += option("sound_group_pick_", kSoundGroup);
    xml += option("sound_name_pick_", "pick");
    xml += option("group_name_shot_", kSoundGroup);
    xml += option("event_name_shot_", "pick");
    xml += option("group_name_respawn_", kSoundGroup);
    xml += option("event_name_respawn_", "respawn");
    xml += "  </TYPE>\n</Entity>\n";
    return xml;
}

bool writeText(const std::string& path, const std::string& text) {
    return media_image::writeFile(kProgram, path, std::vector<uint8_t>(text.begin(), text.end()));
}

using particle_effect_file::Points;
using particle_effect_file::setCurve;

void colours(ParticleSystemType& s, const float (&a)[3], const float (&b)[3], const float (&c)[3]) {
    for (int i = 0; i < 3; ++i) {
        s.Color1[i] = a[i];
        s.Color2[i] = b[i];
        s.Color3[i] = c[i];
    }
    s.Color1[3] = s.Color2[3] = s.Color3[3] = 1.0f;
}

// A system of stage 1 whose moving curves start at zero.
ref_ptr<ParticleSystemType> still(const std::string& name, int32_t effect) {
    ref_ptr<ParticleSystemType> s(new ParticleSystemType());
    s->Name = name;
    s->TextureStage = 1;
    s->ShaderEffect = effect;
    s->EmitterBounds = Point3D(40, 40, 40);
    s->CullDistance = 600.0f;
    for (int32_t c :
         {ParticleSystemType::DirectionSpeedCurve, ParticleSystemType::UpSpeedCurve, ParticleSystemType::WindCurve,
          ParticleSystemType::NoiseAmplitudeCurve, ParticleSystemType::VortexCurve}) {
        setCurve(*s, c, 0.0f, 0.0f);
    }
    return s;
}

// Atlas cells of stage 1: the soft puff and the thin streak.
constexpr int32_t kPuffCell = 0;
constexpr int32_t kSparkCell = 25;

// Sparks thrown out of the power-up's middle in every direction, white through gold to orange.
ref_ptr<ParticleSystemType> pickSparks() {
    ref_ptr<ParticleSystemType> s = still("pick_sparks", 8);
    s->EmitterType_ = ParticleSystemType::ET_SPHERE;
    s->EmitterDimensions = Point3D(0.3f, 0.0f, 0.0f);
    s->NumParticles = 60;
    s->LifeMin = 300;
    s->LifeMax = 550;
    s->Color2Time = 200;
    colours(*s, {1.0f, 1.0f, 0.9f}, {1.0f, 0.8f, 0.3f}, {1.0f, 0.45f, 0.1f});
    s->Orientation = 1;
    s->TextureAnimationColStart = s->TextureAnimationColEnd = kSparkCell;
    s->InstanceLife = 80;
    s->Loop = false;
    setCurve(*s, ParticleSystemType::RateCurve, 1200.0f, 1200.0f);
    setCurve(*s, ParticleSystemType::DirectionSpeedCurve, 0.0f, 7.0f, {{0, 1.0f}, {0, 0.2f}});
    setCurve(*s, ParticleSystemType::UpSpeedCurve, 0.0f, 3.0f, {{0, 1.0f}, {0, 0.0f}});
    setCurve(*s, ParticleSystemType::SizeCurve, 0.3f, 0.3f);
    setCurve(*s, ParticleSystemType::WidthCurve, 0.05f, 0.05f);
    setCurve(*s, ParticleSystemType::AlphaCurve, 0.0f, 1.0f, {{0, 1.0f}, {0, 0.0f}});
    return s;
}

// A flash of light puffs round the power-up as it is taken.
ref_ptr<ParticleSystemType> pickFlash() {
    ref_ptr<ParticleSystemType> s = still("pick_flash", 0);
    s->EmitterType_ = ParticleSystemType::ET_POINT;
    s->NumParticles = 6;
    s->LifeMin = 250;
    s->LifeMax = 350;
    s->Color2Time = 150;
    colours(*s, {1.0f, 1.0f, 1.0f}, {1.0f, 0.9f, 0.6f}, {1.0f, 0.7f, 0.3f});
    s->TextureAnimationColStart = s->TextureAnimationColEnd = kPuffCell;
    s->InstanceLife = 60;
    s->Loop = false;
    setCurve(*s, ParticleSystemType::RateCurve, 200.0f, 200.0f);
    setCurve(*s, ParticleSystemType::SizeCurve, 0.5f, 2.5f, {{0, 0.2f}, {0, 1.0f}});
    setCurve(*s, ParticleSystemType::AlphaCurve, 0.0f, 0.9f, {{0, 1.0f}, {0, 0.0f}});
    return s;
}

// Sparkles rising from a ring on the ground as the power-up comes back.
ref_ptr<ParticleSystemType> respawnRing() {
    ref_ptr<ParticleSystemType> s = still("respawn_ring", 8);
    s->EmitterType_ = ParticleSystemType::ET_CIRCLE;
    s->EmitterDimensions = Point3D(0.8f, 0.0f, 0.0f);
    s->NumParticles = 80;
    s->LifeMin = 500;
    s->LifeMax = 800;
    s->Color2Time = 300;
    colours(*s, {0.7f, 0.9f, 1.0f}, {0.5f, 0.8f, 1.0f}, {0.9f, 1.0f, 1.0f});
    s->TextureAnimationColStart = s->TextureAnimationColEnd = kSparkCell;
    s->InstanceLife = 300;
    s->Loop = false;
    setCurve(*s, ParticleSystemType::RateCurve, 260.0f, 260.0f);
    setCurve(*s, ParticleSystemType::UpSpeedCurve, 0.0f, 3.0f, {{0, 1.0f}, {0, 0.6f}});
    setCurve(*s, ParticleSystemType::SizeCurve, 0.15f, 0.25f, {{0, 1.0f}, {0, 0.4f}});
    setCurve(*s, ParticleSystemType::WidthCurve, 0.05f, 0.05f);
    setCurve(*s, ParticleSystemType::AlphaCurve, 0.0f, 1.0f, {{0, 0.0f}, {0, 1.0f}, {0, 0.0f}});
    return s;
}

// The smoke screen: thick grey puffs from a box ten units long across the road, rising a little and growing as
// they fade, for the six seconds the event node keeps it.
ref_ptr<ParticleSystemType> smokeWall() {
    ref_ptr<ParticleSystemType> s = still("smoke_wall", 0);
    s->EmitterType_ = ParticleSystemType::ET_BOX;
    s->EmitterDimensions = Point3D(10.0f, 1.0f, 1.5f);
    s->EmitterBounds = Point3D(60, 40, 60);
    s->NumParticles = 500;
    s->LifeMin = 2500;
    s->LifeMax = 3500;
    s->Color2Time = 1200;
    colours(*s, {0.55f, 0.55f, 0.55f}, {0.65f, 0.65f, 0.66f}, {0.75f, 0.75f, 0.76f});
    s->TextureAnimationColStart = s->TextureAnimationColEnd = kPuffCell;
    s->RotationInitialMin = 0.0f;
    s->RotationInitialMax = 359.0f;
    s->RotationSpeed = 8.0f;
    setCurve(*s, ParticleSystemType::RateCurve, 150.0f, 150.0f);
    setCurve(*s, ParticleSystemType::UpSpeedCurve, 0.0f, 0.8f, {{0, 1.0f}, {0, 0.4f}});
    setCurve(*s, ParticleSystemType::DirectionSpeedCurve, 0.0f, 0.4f, {{0, 1.0f}, {0, 0.2f}});
    setCurve(*s, ParticleSystemType::SizeCurve, 1.5f, 4.0f, {{0, 0.0f}, {0, 0.6f}, {0, 1.0f}}, 0.2f);
    setCurve(*s, ParticleSystemType::AlphaCurve, 0.0f, 0.9f, {{0, 0.0f}, {0, 1.0f}, {0, 0.8f}, {0, 0.0f}});
    return s;
}

bool writeEffect(const std::string& path, int32_t life, bool loop,
                 const std::vector<ref_ptr<ParticleSystemType>>& systems) {
    return particle_effect_file::save(kProgram, *particle_effect_file::effectOf(life, loop, systems), path);
}

// Where the smoke screen stands: across the east road, 8 units before the east straight's middle; the smoke
// power-up lies 6 units before it on the car's way.
const Point3D kSmokeScreenAt(15.0f, 0.5f, -2.0f);

bool writeTriggerScene(const std::string& path) {
    const std::string bytes = event_scene::containerScene("yard power-ups", "smoke_container", [](EventNodeScene& s) {
        // An oriented point never holds a car: only the smoke power-up fires it.
        auto* trigger = event_scene::add(s, new TriggerOrientedPoint(), "smoke_trigger");
        trigger->setPosition(kSmokeScreenAt + Point3D(0, 2, 0));
        auto* smoke = event_scene::add(s, new ParticleEvent(), "smoke_screen");
        smoke->setParticleFile(kSmokeFile);
        smoke->setPosition(kSmokeScreenAt);
        smoke->setLifetimeMax(6000.0f);
        event_scene::link(s, trigger, smoke);
    });
    return event_scene::writeFile(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    // The effect records are written through the IO engine, here straight to the folder.
    return media_generator::run(argc, argv, kProgram, "media folder", [](const std::string& media) {
        std::error_code ignored;
        for (const char* folder : {"/assets/powerups", "/particle_config", "/levels/yard"})
            std::filesystem::create_directories(media + folder, ignored);
        const std::string folder = media + "/" + kFolder;
        bool ok = drawPicture(folder + kPicture);
        for (int kind = 0; ok && kind < kKindCount; ++kind) {
            const Kind& k = kKinds[kind];
            ok = media_image::writeFile(kProgram, folder + k.name + ".3ds", max3ds(model(kind))) &&
                 writeText(folder + k.name + ".xml", definition(k));
        }
        ok = ok && writeEffect(folder + "pick.pfx", 800, false, {pickSparks(), pickFlash()});
        ok = ok && writeEffect(folder + "respawn.pfx", 1200, false, {respawnRing()});
        ok = ok && writeEffect(media + "/particle_config/" + kSmokeFile, 6000, false, {smokeWall()});
        ok = ok && writeTriggerScene(media + "/levels/yard/yard_powerups.tscene");
        return ok;
    });
}
