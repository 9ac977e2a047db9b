// Writes the yard's environment particles and the sandbox car's wheel particles
// through their writers:
//
//   levels/yard/weather.epc              1 rain: stretched streaks falling in a box about the camera
//                                        2 snow: soft flakes drifting in curl noise in the same box
//                                        3 screen dirt: splats stuck to the screen's edge (set by the game)
//                                        4 dust: a thin layer of dust hugging the ground about the camera
//   vehicle_config/sandbox/wheels.vwp    dust on sand, gravel on the road, spray on sea water, sparks where the
//                                        chassis scrapes and emissive flames while the nitro burns
//
// Rain and snow follow the weather's bad-weather factor, so a clear sky shows none. The same bytes come out of
// every run, so the output is committed and a test compares it.
//
//     WeatherParticleGenerator <media folder>
#include <filesystem>
#include <string>

#include "MediaGeneratorMain.h"
#include "ParticleModule/EnvironmentParticles.h"
#include "ParticleModule/VehicleWheelParticleEffect.h"

namespace {
constexpr const char* kProgram = "WeatherParticleGenerator";

// Cells of the stage-1 atlas (eight by eight), as the other particle media use them.
constexpr int32_t kPuffCell = 0;
constexpr int32_t kFlameCell = 2;
constexpr int32_t kSparkCell = 25;
constexpr int32_t kGritCell = 1;
// Terrain material ids of the yard (materials/DTML.tml).
constexpr int32_t kSand = 2;
constexpr int32_t kRoad = 4;
constexpr int32_t kEmissiveEffect = 8;

using Points = std::vector<FixedCurve::ControlPoint>;

FixedCurve curve(float min, float max, const Points& points = {}, float random = 0.0f) {
    FixedCurve c(min, max);
    c.set(points);
    c.setRandom(random);
    return c;
}

ref_ptr<EnvironmentParticleSystemType> system(const std::string& name, int32_t shape, int32_t cell) {
    ref_ptr<EnvironmentParticleSystemType> s(new EnvironmentParticleSystemType());
    s->name_ = name;
    s->emitter_shape_ = shape;
    s->first_frame_ = s->last_frame_ = cell;
    s->center_ = Point3D(0, 0, 0);
    s->intensity_decay_ = 0.0f;
    s->noise_strength_curve_ = curve(0.0f, 0.0f);
    s->red_curve_ = s->green_curve_ = s->blue_curve_ = curve(1.0f, 1.0f);
    return s;
}

ref_ptr<EnvironmentParticleEffectType> effect(const std::string& name,
                                              const ref_ptr<EnvironmentParticleSystemType>& s) {
    ref_ptr<EnvironmentParticleEffectType> e(new EnvironmentParticleEffectType());
    e->name_ = name;
    e->addEnvironmentParticleSystemType(s);
    return e;
}

bool writeWeather(const std::string& path) {
    ref_ptr<EnvironmentParticleContainerType> c(new EnvironmentParticleContainerType());
    {
        // Falling streaks, 12 units about the camera and slightly ahead, quicker and denser as the storm grows.
        ref_ptr<EnvironmentParticleSystemType> rain =
            system("rain", EnvironmentParticleSystemType::SHAPE_CAMERA_BOX, kSparkCell);
        rain->extent_ = Point3D(14, 10, 14);
        rain->center_ = Point3D(0, 2, 6);
        rain->base_velocity_ = Point3D(0, -18, 0);
        rain->max_particles_ = 4000;
        rain->min_lifetime_ = rain->max_lifetime_ = 2500;
        rain->orientation_ = 1;  // stretched along the fall
        rain->emission_rate_curve_ = curve(0.0f, 3000.0f, {{0, 0.0f}, {0, 1.0f}});
        // The streak cell is opaque only about its axis: a wide quad keeps it a few pixels wide even at the
        // unattended runs' small pictures.
        rain->size_curve_ = curve(0.5f, 0.5f);
        rain->width_curve_ = curve(0.15f, 0.15f);
        rain->alpha_curve_ = curve(0.0f, 0.8f, {{0, 0.0f}, {0, 1.0f}, {0, 1.0f}, {0, 0.0f}});
        rain->red_curve_ = rain->green_curve_ = curve(0.8f, 0.8f);
        rain->blue_curve_ = curve(0.9f, 0.9f);
        rain->wind_curve_ = curve(0.5f, 0.5f);
        c->addEnvironmentParticleEffectType(effect("rain", rain));
    }
    {
        ref_ptr<EnvironmentParticleSystemType> snow =
            system("snow", EnvironmentParticleSystemType::SHAPE_CAMERA_BOX, kPuffCell);
        snow->extent_ = Point3D(12, 8, 12);
        snow->center_ = Point3D(0, 2, 5);
        snow->base_velocity_ = Point3D(0, -1.5f, 0);
        snow->max_particles_ = 1500;
        snow->min_lifetime_ = 4000;
        snow->max_lifetime_ = 7000;
        snow->noise_type_ = 2;
        snow->noise_strength_curve_ = curve(0.6f, 0.6f);
        snow->noise_scale_curve_ = curve(0.15f, 0.15f);
        snow->emission_rate_curve_ = curve(0.0f, 0.0f);  // the yard's weather brings no snow
        snow->size_curve_ = curve(0.06f, 0.06f);
        c->addEnvironmentParticleEffectType(effect("snow", snow));
    }
    {
        ref_ptr<EnvironmentParticleSystemType> dirt =
            system("screen_dirt", EnvironmentParticleSystemType::SHAPE_SCREEN_FRAME, kPuffCell);
        dirt->extent_ = Point3D(0.7f, 0.6f, 1.0f);
        dirt->max_particles_ = 30;
        dirt->min_lifetime_ = 1500;
        dirt->max_lifetime_ = 3000;
        dirt->intensity_decay_ = 1.0f;
        dirt->emission_rate_curve_ = curve(0.0f, 400.0f, {{0, 0.0f}, {0, 1.0f}});
        dirt->size_curve_ = curve(0.08f, 0.08f);
        dirt->alpha_curve_ = curve(0.0f, 0.8f, {{0, 1.0f}, {0, 0.0f}});
        dirt->red_curve_ = curve(0.35f, 0.35f);
        dirt->green_curve_ = curve(0.28f, 0.28f);
        dirt->blue_curve_ = curve(0.2f, 0.2f);
        dirt->sort_to_camera_ = false;
        c->addEnvironmentParticleEffectType(effect("screen_dirt", dirt));
    }
    {
        ref_ptr<EnvironmentParticleSystemType> dust =
            system("dust_layer", EnvironmentParticleSystemType::SHAPE_GROUND_LAYER, kPuffCell);
        dust->extent_ = Point3D(30, 1.5f, 30);
        dust->center_ = Point3D(0, 0.3f, 10);
        dust->max_particles_ = 120;
        dust->min_lifetime_ = 3000;
        dust->max_lifetime_ = 6000;
        dust->emission_rate_curve_ = curve(25.0f, 25.0f);
        dust->size_curve_ = curve(0.6f, 1.2f, {{0, 0.0f}, {0, 1.0f}});
        dust->alpha_curve_ = curve(0.0f, 0.12f, {{0, 0.0f}, {0, 1.0f}, {0, 0.0f}});
        dust->red_curve_ = curve(0.75f, 0.75f);
        dust->green_curve_ = curve(0.66f, 0.66f);
        dust->blue_curve_ = curve(0.5f, 0.5f);
        dust->wind_curve_ = curve(1.0f, 1.0f);
        ref_ptr<EnvironmentParticleEffectType> e = effect("dust", dust);
        e->initial_intensity_ = 1.0f;
        c->addEnvironmentParticleEffectType(e);
    }
    return c->writeFile(path);
}

// A sub-system thrown by the driven wheels on the given ground.
VehicleWheelParticleType wheelType(const std::string& name, std::vector<int32_t> materials, int32_t cell) {
    VehicleWheelParticleType t;
    t.name_ = name;
    t.material_ids_ = std::move(materials);
    t.frame_over_life_ = curve(static_cast<float>(cell), static_cast<float>(cell));
    t.speed_min_ = 2.0f;
    t.speed_max_ = 30.0f;
    t.max_particles_ = 300;
    t.air_time_tolerance_ = 0.2f;
    t.motor_input_min_ = 0.0f;
    t.vehicle_velocity_factor_ = 0.2f;
    t.velocity_jitter_ = 1.0f;
    t.velocity_damping_ = 0.03f;
    return t;
}

bool writeWheels(const std::string& path) {
    VehicleWheelParticleEffect e;
    {
        VehicleWheelParticleType dust = wheelType("sand_dust", {kSand}, kPuffCell);
        dust.color_ = Point3D(0.78f, 0.68f, 0.5f);
        // Thick enough to stand out behind a car seen from the chase camera at the game's small sizes.
        dust.rate_over_speed_ = curve(0.0f, 120.0f, {{0, 0.0f}, {0, 1.0f}});
        dust.size_over_life_ = curve(0.6f, 2.2f, {{0, 0.0f}, {0, 1.0f}});
        dust.alpha_over_life_ = curve(0.0f, 0.7f, {{0, 1.0f}, {0, 0.0f}});
        dust.lift_over_life_ = curve(0.6f, 0.6f);
        dust.lifetime_min_ = 900;
        dust.lifetime_max_ = 1600;
        e.createParticleSubSystem()->getType() = dust;
    }
    {
        // Pale chips thrown up off the dark road with a little grit dust, so they show against it.
        VehicleWheelParticleType gravel = wheelType("road_gravel", {kRoad}, kGritCell);
        gravel.color_ = Point3D(0.8f, 0.76f, 0.68f);
        gravel.rate_over_speed_ = curve(0.0f, 90.0f, {{0, 0.0f}, {0, 1.0f}});
        gravel.size_over_life_ = curve(0.12f, 0.3f, {{0, 0.0f}, {0, 1.0f}});
        gravel.alpha_over_life_ = curve(0.0f, 0.9f, {{0, 1.0f}, {0, 0.0f}});
        gravel.up_speed_over_speed_ = curve(1.0f, 3.0f, {{0, 0.0f}, {0, 1.0f}});
        gravel.lift_over_life_ = curve(-6.0f, -6.0f);  // falls back quickly
        gravel.outward_speed_over_rpm_ = curve(2.0f, 2.0f);
        gravel.lifetime_min_ = 400;
        gravel.lifetime_max_ = 800;
        e.createParticleSubSystem()->getType() = gravel;
    }
    {
        VehicleWheelParticleType spray = wheelType("sea_spray", {-1}, kPuffCell);
        spray.emit_on_sea_water_ = true;
        spray.color_ = Point3D(0.85f, 0.9f, 0.95f);
        spray.rate_over_speed_ = curve(0.0f, 80.0f, {{0, 0.0f}, {0, 1.0f}});
        spray.up_speed_over_speed_ = curve(1.0f, 4.0f, {{0, 0.0f}, {0, 1.0f}});
        spray.size_over_life_ = curve(0.3f, 1.0f, {{0, 0.0f}, {0, 1.0f}});
        spray.alpha_over_life_ = curve(0.0f, 0.6f, {{0, 1.0f}, {0, 0.0f}});
        spray.lift_over_life_ = curve(-4.0f, -4.0f);
        e.createParticleSubSystem()->getType() = spray;
    }
    {
        VehicleWheelParticleType sparks = wheelType("chassis_sparks", {}, kSparkCell);
        sparks.active_state_ = VehicleWheelParticleType::VWU_ACTIVE_CHASSIS_CONTACT;
        sparks.filter_contacts_by_material_ = false;
        sparks.shader_effect_ = kEmissiveEffect;
        sparks.color_ = Point3D(1.0f, 0.75f, 0.3f);
        sparks.orientation_ = 1;
        sparks.size_over_life_ = curve(0.35f, 0.35f);
        sparks.width_over_life_ = curve(0.15f, 0.15f);
        sparks.velocity_jitter_ = 4.0f;
        sparks.lift_over_life_ = curve(-9.0f, -9.0f);
        sparks.lifetime_min_ = 200;
        sparks.lifetime_max_ = 450;
        e.createParticleSubSystem()->getType() = sparks;
    }
    {
        VehicleWheelParticleType flames = wheelType("nitro_flames", {}, kFlameCell);
        flames.active_state_ = VehicleWheelParticleType::VWU_ACTIVE_WITH_NITRO;
        flames.emit_on_all_wheels_ = true;
        flames.shader_effect_ = kEmissiveEffect;
        flames.color_ = Point3D(1.0f, 0.6f, 0.2f);
        flames.rate_over_speed_ = curve(90.0f, 90.0f);
        flames.size_over_life_ = curve(0.2f, 0.8f, {{0, 1.0f}, {0, 0.0f}});
        flames.alpha_over_life_ = curve(0.0f, 1.0f, {{0, 1.0f}, {0, 0.0f}});
        flames.lifetime_min_ = 200;
        flames.lifetime_max_ = 400;
        e.createParticleSubSystem()->getType() = flames;
    }
    return e.writeBinaryFile(path);
}
}  // namespace

int main(int argc, char** argv) {
    return media_generator::run(argc, argv, kProgram, "media folder", [](const std::string& media) {
        std::error_code ignored;
        for (const char* folder : {"/levels/yard", "/vehicle_config/sandbox"})
            std::filesystem::create_directories(media + folder, ignored);
        return writeWeather(media + "/levels/yard/weather.epc") &&
               writeWheels(media + "/vehicle_config/sandbox/wheels.vwp");
    });
}
