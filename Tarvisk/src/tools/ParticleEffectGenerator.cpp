// Writes the game's particle effects through ParticleEffectType::writeFile:
//
//   assets/yard/smoke.pfx              the smoke stack's plume: a cone of grey puffs that rise, drift with the
//                                      wind, swirl in curl noise and grow as they fade
//   assets/gameplay/barrel_burn.pfx    a burning barrel: flames licking up and a thin smoke over them
//   assets/gameplay/barrel_explode.pfx a barrel going up: one burst of fire and a dark cloud, not looping
//   particle_config/impact_dust.pfx    the dust a round throws up where it strikes the ground
//   particle_config/impact_sparks.pfx  the sparks of a round striking metal, thrown back off the surface
//   particle_config/wreck_smoke.pfx    a wreck's dark smoke, heavier and slower than the stack's
//
// The same bytes come out of every run, so the output is committed and a test compares it.
//
//     ParticleEffectGenerator <media folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "MediaGeneratorMain.h"
#include "ParticleEffectFile.h"
#include "ParticleModule/ParticleEffectType.h"

namespace {
constexpr const char* kProgram = "ParticleEffectGenerator";

// Cells of the atlas of stage 1 (eight by eight): the soft puff, the flame tongue and the thin streak.
constexpr int32_t kPuffCell = 0;
constexpr int32_t kFlameCell = 2;
constexpr int32_t kSparkCell = 25;

using particle_effect_file::Points;
using particle_effect_file::setCurve;

void greys(ParticleSystemType& s, float a, float b, float c) {
    for (int i = 0; i < 3; ++i) {
        s.Color1[i] = a;
        s.Color2[i] = b;
        s.Color3[i] = c;
    }
    s.Color1[3] = s.Color2[3] = s.Color3[3] = 1.0f;
}

// A still, never-swirling system of one stage: the curves that move particles start at zero.
ref_ptr<ParticleSystemType> base(const std::string& name, int32_t stage, int32_t effect) {
    ref_ptr<ParticleSystemType> s(new ParticleSystemType());
    s->Name = name;
    s->TextureStage = stage;
    s->ShaderEffect = effect;
    s->EmitterBounds = Point3D(40, 60, 40);
    s->CullDistance = 800.0f;
    for (int32_t c :
         {ParticleSystemType::DirectionSpeedCurve, ParticleSystemType::UpSpeedCurve, ParticleSystemType::WindCurve,
          ParticleSystemType::NoiseAmplitudeCurve, ParticleSystemType::VortexCurve}) {
        setCurve(*s, c, 0.0f, 0.0f);
    }
    return s;
}

ref_ptr<ParticleSystemType> plume(const std::string& name, float rate, float rise, float dark, float lifeMs,
                                  float grow) {
    ref_ptr<ParticleSystemType> s = base(name, 1, 0);
    s->EmitterType_ = ParticleSystemType::ET_CONE;
    s->EmitterDimensions = Point3D(0.4f, 1.2f, 0.0f);
    s->NumParticles = 400;
    s->LifeMin = static_cast<int32_t>(lifeMs * 0.8f);
    s->LifeMax = static_cast<int32_t>(lifeMs * 1.2f);
    s->Color2Time = static_cast<int32_t>(lifeMs * 0.3f);
    greys(*s, 0.30f * dark, 0.50f * dark, 0.66f * dark);
    s->TextureAnimationColStart = s->TextureAnimationColEnd = kPuffCell;
    s->RotationInitialMin = 0.0f;
    s->RotationInitialMax = 359.0f;
    s->RotationSpeed = 12.0f;
    setCurve(*s, ParticleSystemType::RateCurve, rate, rate);
    setCurve(*s, ParticleSystemType::DirectionSpeedCurve, 0.0f, 0.6f, {{0, 1.0f}, {0, 0.3f}});
    setCurve(*s, ParticleSystemType::UpSpeedCurve, 0.0f, rise, {{0, 1.0f}, {0, 0.6f}, {0, 0.35f}});
    setCurve(*s, ParticleSystemType::WindCurve, 0.0f, 1.5f, {{0, 0.0f}, {0, 1.0f}});
    setCurve(*s, ParticleSystemType::NoiseScaleCurve, 6.0f, 6.0f);
    setCurve(*s, ParticleSystemType::NoiseAmplitudeCurve, 0.0f, 0.08f, {{0, 0.2f}, {0, 1.0f}});
    s->NoiseType = 2;  // curl noise: a swirl that neither gathers nor spreads the puffs
    setCurve(*s, ParticleSystemType::SizeCurve, 0.7f, grow, {{0, 0.0f}, {0, 0.55f}, {0, 1.0f}}, 0.15f);
    setCurve(*s, ParticleSystemType::AlphaCurve, 0.0f, 0.75f, {{0, 0.0f}, {0, 1.0f}, {0, 0.7f}, {0, 0.0f}});
    return s;
}

ref_ptr<ParticleSystemType> flames(float rate) {
    ref_ptr<ParticleSystemType> s = base("flames", 1, 0);
    s->EmitterType_ = ParticleSystemType::ET_CIRCLE_FILLED;
    s->EmitterDimensions = Point3D(0.5f, 0.0f, 0.0f);
    s->NumParticles = 120;
    s->LifeMin = 350;
    s->LifeMax = 600;
    s->Color2Time = 200;
    s->Color1[0] = 1.0f, s->Color1[1] = 0.85f, s->Color1[2] = 0.45f;
    s->Color2[0] = 1.0f, s->Color2[1] = 0.45f, s->Color2[2] = 0.1f;
    s->Color3[0] = 0.35f, s->Color3[1] = 0.1f, s->Color3[2] = 0.05f;
    s->Color1[3] = s->Color2[3] = s->Color3[3] = 1.0f;
    s->TextureAnimationColStart = s->TextureAnimationColEnd = kFlameCell;
    setCurve(*s, ParticleSystemType::RateCurve, rate, rate);
    setCurve(*s, ParticleSystemType::UpSpeedCurve, 0.0f, 2.5f, {{0, 0.6f}, {0, 1.0f}});
    setCurve(*s, ParticleSystemType::SizeCurve, 0.3f, 0.8f, {{0, 1.0f}, {0, 0.2f}}, 0.1f);
    setCurve(*s, ParticleSystemType::AlphaCurve, 0.0f, 1.0f, {{0, 0.6f}, {0, 1.0f}, {0, 0.0f}});
    return s;
}

ref_ptr<ParticleSystemType> sparks(int32_t count, float speed) {
    ref_ptr<ParticleSystemType> s = base("sparks", 1, 8);
    s->EmitterType_ = ParticleSystemType::ET_SPHERE;
    s->EmitterDimensions = Point3D(0.1f, 0.0f, 0.0f);
    s->NumParticles = count;
    s->LifeMin = 200;
    s->LifeMax = 450;
    s->Color2Time = 150;
    s->Color1[0] = 1.0f, s->Color1[1] = 0.95f, s->Color1[2] = 0.7f;
    s->Color2[0] = 1.0f, s->Color2[1] = 0.6f, s->Color2[2] = 0.2f;
    s->Color3[0] = 0.6f, s->Color3[1] = 0.15f, s->Color3[2] = 0.0f;
    s->Color1[3] = s->Color2[3] = s->Color3[3] = 1.0f;
    s->Orientation = 1;  // stretched along their flight
    s->TextureAnimationColStart = s->TextureAnimationColEnd = kSparkCell;
    s->InstanceLife = 60;
    s->Loop = false;
    s->ImpactVeloScaleMin = 0.3f;
    s->ImpactVeloScaleMax = 0.6f;
    s->ImpactRestitutionMin = 0.2f;
    s->ImpactRestitutionMax = 0.6f;
    s->recomputeImpactEnabled();
    setCurve(*s, ParticleSystemType::RateCurve, static_cast<float>(count) * 20.0f, static_cast<float>(count) * 20.0f);
    setCurve(*s, ParticleSystemType::DirectionSpeedCurve, 0.0f, speed, {{0, 1.0f}, {0, 0.2f}});
    setCurve(*s, ParticleSystemType::UpSpeedCurve, -9.0f, 0.0f, {{0, 1.0f}, {0, 0.0f}});
    setCurve(*s, ParticleSystemType::SizeCurve, 0.25f, 0.25f);
    setCurve(*s, ParticleSystemType::WidthCurve, 0.03f, 0.03f);
    setCurve(*s, ParticleSystemType::AlphaCurve, 0.0f, 1.0f, {{0, 1.0f}, {0, 0.0f}});
    return s;
}

ref_ptr<ParticleSystemType> dust() {
    ref_ptr<ParticleSystemType> s = plume("dust", 0.0f, 1.2f, 1.25f, 1400.0f, 2.2f);
    s->EmitterType_ = ParticleSystemType::ET_POINT;
    s->NumParticles = 12;
    s->InstanceLife = 80;
    s->Loop = false;
    s->Color1[0] = 0.55f, s->Color1[1] = 0.48f, s->Color1[2] = 0.36f;
    s->Color2[0] = 0.62f, s->Color2[1] = 0.56f, s->Color2[2] = 0.44f;
    s->Color3[0] = 0.7f, s->Color3[1] = 0.65f, s->Color3[2] = 0.55f;
    setCurve(*s, ParticleSystemType::RateCurve, 150.0f, 150.0f);
    setCurve(*s, ParticleSystemType::DirectionSpeedCurve, 0.0f, 2.0f, {{0, 1.0f}, {0, 0.0f}});
    return s;
}

bool write(const std::string& path, int32_t life, bool loop, const std::vector<ref_ptr<ParticleSystemType>>& systems) {
    return particle_effect_file::save(kProgram, *particle_effect_file::effectOf(life, loop, systems), path);
}

}  // namespace

int main(int argc, char** argv) {
    // The effect records are written through the IO engine, here straight to the folder.
    return media_generator::run(argc, argv, kProgram, "media folder", [](const std::string& media) {
        std::error_code ignored;
        for (const char* folder : {"/assets/yard", "/assets/gameplay", "/particle_config"})
            std::filesystem::create_directories(media + folder, ignored);
        bool ok =
            write(media + "/assets/yard/smoke.pfx", 10000, true, {plume("plume", 14.0f, 3.0f, 1.0f, 6000.0f, 5.0f)});
        ok = ok && write(media + "/assets/gameplay/barrel_burn.pfx", 10000, true,
                         {flames(40.0f), plume("smoke", 6.0f, 2.0f, 0.6f, 3500.0f, 2.5f)});
        {
            ref_ptr<ParticleSystemType> fire = flames(600.0f);
            fire->InstanceLife = 150;
            fire->Loop = false;
            setCurve(*fire, ParticleSystemType::SizeCurve, 1.0f, 2.5f, {{0, 0.3f}, {0, 1.0f}}, 0.3f);
            ref_ptr<ParticleSystemType> cloud = plume("cloud", 120.0f, 3.0f, 0.45f, 3000.0f, 4.0f);
            cloud->InstanceLife = 250;
            cloud->Loop = false;
            ok = ok &&
                 write(media + "/assets/gameplay/barrel_explode.pfx", 3000, false, {fire, cloud, sparks(40, 9.0f)});
        }
        ok = ok && write(media + "/particle_config/impact_dust.pfx", 1500, false, {dust()});
        ok = ok && write(media + "/particle_config/impact_sparks.pfx", 600, false, {sparks(16, 6.0f)});
        ok = ok && write(media + "/particle_config/wreck_smoke.pfx", 10000, true,
                         {plume("wreck", 10.0f, 1.8f, 0.4f, 5000.0f, 4.0f)});
        return ok;
    });
}
