// The car's own lights, hung on meshes of its chassis so that they follow
// the body, and the car's debug displays: the tuning read-out with its two
// slip charts and the vehicle telemetry graphs, the suspension chart and the
// corrected suspension travel.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "Asset/ms3d/M3DInstance.h"
#include "Kernel/Point2D.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/SpotLight.h"
#include "GUI/DebugChartBoard.h"
#include "GUI/PlotFunction2D.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {

// Added to the upward axis's y before updateLights negates it, so the beam bends towards the
// ground: a lamp whose down axis points level gets a slope of 0.13, about 7.4 degrees below level.
constexpr float kSpotTilt = 0.13f;
constexpr float kConeFalloff = 0.5f;

// The debug displays' boards, made on first use and shared by every car.
// The plot functions come first: the boards that draw them go before them.
struct DebugDisplays {
    PlotFunction2D front_function{3, 1.0f, 1.0f};
    PlotFunction2D back_function{3, 1.0f, 1.0f};
    std::unique_ptr<DebugChartBoard> front;
    std::unique_ptr<DebugChartBoard> back;
    std::unique_ptr<DebugChartBoard> suspension;
};

DebugDisplays& displays() {
    static DebugDisplays d;
    return d;
}

// Formats like printf into a fixed buffer of 256 characters; vsnprintf cuts a longer text and
// still ends it with a zero. The arguments have to match the format, as nothing checks them here.
void drawDebugText(float x, float y, const char* format, ...) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    renderer->drawText2D(x, y, 12, RGBA_float(0.0f, 1.0f, 0.0f, 1.0f), text, "");
}

// Graph space spans the screen from x −0.5 to 1.5 and from y 1.25 at the top down to about −0.083.
Point2D graphToScreen(float x, float y) {
    // Without a renderer both sizes are 0 and each point lands on (0, 0). On a 1920 by 1080 screen
    // (0.5, 0.5) becomes x = 1.0 * 1920 * 0.5 = 960 and y = 0.75 * 1080 * 0.75 = 607.5; y is
    // turned round because screen y grows downwards.
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const float width = renderer ? static_cast<float>(renderer->getScreenWidth()) : 0.0f;
    const float height = renderer ? static_cast<float>(renderer->getScreenHeight()) : 0.0f;
    return Point2D((x + 0.5f) * width * 0.5f, ((1.0f - y) + 0.25f) * height * 0.75f);
}

RGBA_float colourFromBytes(float r, float g, float b, float alpha) {
    constexpr float kByte = 1.0f / 255.0f;
    return RGBA_float(r * kByte, g * kByte, b * kByte, alpha);
}

// Each segment in the colour of its first point.
void drawGraphPolyline(size_t count, const float* xy, const physx::PxVec3* colours) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // xy holds x and y in turn, two floats a point, so point i sits at 2i and 2i + 1. Twelve
    // points give eleven lines; fewer than two give none.
    if (!renderer || count < 2) return;
    for (size_t i = 0; i + 1 < count; ++i) {
        const physx::PxVec3& c = colours[i];
        renderer->drawLine2D(graphToScreen(xy[2 * i], xy[2 * i + 1]), graphToScreen(xy[2 * i + 2], xy[2 * i + 3]),
                             colourFromBytes(c.x, c.y, c.z, 1.0f));
    }
}

// The left and the bottom edge of a graph area.
void drawGraphAxes(float minX, float maxX, float minY, float maxY, const physx::PxVec3& c) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    const RGBA_float colour = colourFromBytes(c.x, c.y, c.z, 1.0f);
    renderer->drawLine2D(graphToScreen(minX, maxY), graphToScreen(minX, minY), colour);
    renderer->drawLine2D(graphToScreen(minX, minY), graphToScreen(maxX, minY), colour);
}

// One telemetry graph: its axes, the first points of its last channel and the channel's title.
void drawTelemetryGraph(const physx::PxVehicleGraph& graph) {
    constexpr physx::PxU32 kChannel = 9;
    constexpr size_t kPoints = 12;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    graph.getBackgroundCoords(minX, minY, maxX, maxY);
    physx::PxVec3 background;
    graph.getBackgroundColor(background);
    drawGraphAxes(minX, maxX, minY, maxY, background);
    // computeGraphChannel is told no buffer sizes, so all three are made as large as PhysX's own
    // maxima, even though only the first 12 points are drawn. Smaller buffers could be written
    // past their end.
    std::vector<float> xy(2 * physx::PxVehicleGraph::eMAX_NB_SAMPLES, 0.0f);
    std::vector<physx::PxVec3> colours(physx::PxVehicleGraph::eMAX_NB_SAMPLES);
    std::vector<char> title(physx::PxVehicleGraph::eMAX_NB_TITLE_CHARS, '\0');
    graph.computeGraphChannel(kChannel, xy.data(), colours.data(), title.data());
    title.back() = '\0';
    drawGraphPolyline(kPoints, xy.data(), colours.data());
    const Point2D at = graphToScreen(minX, maxY);
    renderer->drawText2D(at.x, at.y, 10, RGBA_float(1.0f, 1.0f, 1.0f, 1.0f), title.data(), "");
}

void fillSlipFunction(PlotFunction2D& function, const VehicleWheelDesc& d) {
    function.setPoint(0, d.slip_friction_slip_0, d.slip_friction_friction_0);
    function.setPoint(1, d.slip_friction_slip_1, d.slip_friction_friction_1);
    function.setPoint(2, d.slip_friction_slip_2, d.slip_friction_friction_2);
}

}  // namespace

// Makes the lights from the "Light" list in the chassis_model section; without that section the
// car gets none. They are created away from their meshes, and updateLights moves them there after
// the physics step.
void KestruneCar::createCarLights(const Settings& settings) {
    Settings chassis;
    if (!settings.get("chassis_model", chassis)) return;
    M3DInstance* model = physic_model_ ? physic_model_->getChassisModel(0) : nullptr;
    const std::vector<Settings> entries = chassis.getIndexedSettingsList("Light");
    // The limit is checked before anything is made, so a list that is too long leaves no
    // half-built set behind.
    if (entries.size() > kMaxLights) {
        LOG_ERROR(Log::GAMEPLAY, "vehicle file \"" + settings_path_ + "\" describes more than " +
                                     std::to_string(kMaxLights) + " lights; none is made");
        return;
    }
    LightScene* scene = LightScene::getInstance();
    for (const Settings& entry : entries) {
        const std::string type = entry.getString("type", "");
        if (type != "POINT_LIGHT" && type != "SPOT_LIGHT") continue;
        const std::string mesh = entry.getString("mesh_id", "");
        // Without a chassis model the id is -1. Such a light is still created and kept, but
        // updateLights skips negative ids, so it stays where it was made.
        const int32_t meshId = model ? model->getMeshID(mesh) : -1;
        const Point3D colour(entry.getFloat("color_r", 0.0f), entry.getFloat("color_g", 0.0f),
                             entry.getFloat("color_b", 0.0f));
        const float range = entry.getFloat("range", 0.0f);
        // isfinite turns away NaN as well as infinity; a NaN range would slip through the test for
        // less than 0 alone, because comparisons with NaN are false.
        if (!std::isfinite(range) || range < 0.0f || !std::isfinite(colour.x) || !std::isfinite(colour.y) ||
            !std::isfinite(colour.z)) {
            LOG_ERROR(Log::GAMEPLAY, "vehicle file \"" + settings_path_ + "\": a light with a colour or range that " +
                                         "is not a finite value of 0 or more is skipped");
            continue;
        }
        ref_ptr<Light> light;
        if (type == "POINT_LIGHT") {
            light = new PointLight(Point3D(0.0f, 0.0f, 0.0f), range, colour, true);
        } else {
            light = new SpotLight(matrix_t(), range, colour, entry.getFloat("inner_angle", 0.0f),
                                  entry.getFloat("outer_angle", 0.0f), false, true, entry.getBool("use_cone", false),
                                  kConeFalloff, entry.getFloat("cone_intensity", 0.0f), false, "",
                                  static_cast<Light::eOrientationAxis>(0));
        }
        // The scene is optional: lights_ holds its own reference, so the light exists and is moved
        // even when no scene is there to take it.
        if (scene) scene->addLight(light, true);
        lights_.emplace(meshId, light);
    }
}

void KestruneCar::updateLights() {
    M3DInstance* model = physic_model_ ? physic_model_->getChassisModel(0) : nullptr;
    if (!model) return;
    for (auto& entry : lights_) {
        if (entry.first < 0 || !entry.second) continue;
        const matrix_t& pose = model->getMeshPose(static_cast<uint32_t>(entry.first));
        if (entry.second->getType() == Light::LT_SPOT) {
            // For an upward axis of (0, 0, -1) the direction is (0, -0.13, 1), which normalises to
            // about (0, -0.129, 0.992). For (0, 1, 0) it is (0, -1.13, 0) and ends as straight
            // down.
            const Point3D u = pose.getUpward();
            // Along the mesh's down axis, tilted a little further down; a light direction is a unit vector.
            Point3D direction(-u.x, -(u.y + kSpotTilt), -u.z);
            if (direction.mag() > 0.0f) direction.normalize();
            auto* spot = static_cast<SpotLight*>(entry.second.get());
            spot->setDirection(direction);
            spot->setPosition(pose.getTrans());
        } else if (entry.second->getType() == Light::LT_POINT) {
            static_cast<PointLight*>(entry.second.get())->setPosition(pose.getTrans());
        }
    }
}

void KestruneCar::drawTuningDebugHud() {
    // Wheel 0 stands for the front axle and wheel 2 for the back, so three wheels are enough.
    if (!physic_model_ || physic_model_->getWheels().size() < 3) return;
    const VehicleWheel& w0 = *physic_model_->getWheel(0);
    const VehicleWheel& w2 = *physic_model_->getWheel(2);
    drawDebugText(10.0f, 400.0f, "front friction: %4.2f", w0.getDesc().base_friction);
    drawDebugText(10.0f, 420.0f, "back  friction: %4.2f", w2.getDesc().base_friction);
    DebugDisplays& d = displays();
    if (!d.front) {
        d.front = std::make_unique<DebugChartBoard>(10.0f, 750.0f, 200.0f, 200.0f, 10.0f);
        d.back = std::make_unique<DebugChartBoard>(220.0f, 750.0f, 200.0f, 200.0f, 10.0f);
    }
    const RGBA_float white(1.0f, 1.0f, 1.0f, 1.0f);
    // The functions are registered by address while the board is empty; their points are refreshed
    // below on each call before the boards draw.
    if (d.front->getNumEntries() == 0) {
        d.front->addFunction("slip/friction", 1.0f, 1.0f, white, &d.front_function);
        d.back->addFunction("slip/friction", 1.0f, 1.0f, white, &d.back_function);
    }
    fillSlipFunction(d.front_function, w0.getDesc());
    fillSlipFunction(d.back_function, w2.getDesc());
    const RGBA_float red(1.0f, 0.0f, 0.0f, 1.0f);
    // The current slip is marked on its curve by size alone: a slide to the left and one to the
    // right give the same value.
    d.front->manualAddUpdateFunctionValue("slip", 1.0f, 1.0f, red, &d.front_function, std::fabs(w0.lateral_slip_));
    d.front->update(host_.frame().time_step_ms);
    d.front->drawDebugCurves();
    d.back->manualAddUpdateFunctionValue("slip", 1.0f, 1.0f, red, &d.back_function, std::fabs(w2.lateral_slip_));
    d.back->update(host_.frame().time_step_ms);
    d.back->drawDebugCurves();
    // Human drivers' cars keep telemetry: the engine's graph, then each wheel's.
    if (const physx::PxVehicleTelemetryData* telemetry = physic_model_->getPxTelemetry()) {
        drawTelemetryGraph(telemetry->getEngineGraph());
        for (physx::PxU32 w = 0; w < telemetry->getNbWheelGraphs(); ++w)
            drawTelemetryGraph(telemetry->getWheelGraph(w));
    }
}

void KestruneCar::debugSuspensionValues() {
    DebugDisplays& d = displays();
    if (!d.suspension) d.suspension = std::make_unique<DebugChartBoard>(10.0f, 500.0f, 600.0f, 400.0f, 10.0f);
    if (d.suspension->getNumEntries() == 0) {
        const ChartEntry::ScaleType linear = ChartEntry::ScaleType(0);
        d.suspension->addTimedEntry("phys 0", 10.0f, RGBA_float(0.5f, 0.0f, 0.0f, 1.0f), linear, 3.0f);
        d.suspension->addTimedEntry("phys s 0", 10.0f, RGBA_float(1.0f, 0.0f, 0.0f, 1.0f), linear, 3.0f);
        d.suspension->addTimedEntry("visu 0", 1.0f, RGBA_float(0.0f, 1.0f, 0.0f, 1.0f), linear, 3.0f);
        d.suspension->addTimedEntry("test 0", 1.0f, RGBA_float(0.0f, 1.0f, 0.0f, 1.0f), linear, 3.0f);
    }
    d.suspension->update(host_.frame().time_step_ms);
    d.suspension->drawDebugCurves();
}

float KestruneCar::getCorrectedSuspensionTravel(const matrix_t& a, const matrix_t& b, VehicleWheel& first,
                                                VehicleWheel& second) {
    // The mean of both wheels' jounce is the fallback for each early return below; jounces of 0.1
    // and 0.3, for example, give 0.2.
    float result = (first.suspension_jounce_ + second.suspension_jounce_) * 0.5f;
    const Point3D c = (first.contact_point_ + second.contact_point_) * 0.5f;
    const Point3D d = b.getTrans() - a.getTrans();
    const float length = d.mag();
    const Point3D n = length > 0.0f ? d * (1.0f / length) : d;
    Point3D g;
    // The normal of the first wheel wins when both touch something; with neither in contact there
    // is no ground plane and the mean is returned.
    if (first.contact_shape_) {
        g = first.contact_normal_;
    } else if (second.contact_shape_) {
        g = second.contact_normal_;
    } else {
        return result;
    }
    // The ray from A along n against the ground plane through c.
    const float denominator = n.dot(g);
    // A denominator of 0 means that the ray runs parallel to the ground and never meets it; a
    // length of 0 gives no ray at all.
    if (denominator == 0.0f || length <= 0.0f) return result;
    const float along = (c - a.getTrans()).dot(g) / denominator;
    // The plane lies behind A, away from B.
    if (along < 0.0f) return result;
    const Point3D hit = a.getTrans() + n * along;
    const Point3D s = a.getSideways();
    // Takes the sideways part out of the ground normal, so that a bank across the car has no say
    // in the cosine and only the slope along it counts.
    Point3D flat = g - s * s.dot(g);
    if (flat.mag() > 0.0f) flat.normalize();
    const float cosine = (n * -1.0f).dot(flat);
    if (cosine == 0.0f) return result;
    // On a slope the tyre touches the plane before its centre is one radius away along the ray,
    // hence the radius over the cosine. With A one unit above B, flat ground 0.8 below A and a
    // radius of 0.35, the travel is (0.8 - 0.35 / 1) / 1 = 0.45 of the distance from A to B.
    result = ((a.getTrans() - hit).mag() - first.getDesc().radius / cosine) / length;
    // The fraction falls below 0 when the ground is closer to A than the tyre's radius allows, and
    // is held at -0.15; the other end stops at B.
    result = std::clamp(result, -0.15f, 1.0f);
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        if (AbstractPrimitives* primitives = renderer->getPrimitivesRenderer()) {
            const Point3D at = a.getTrans() + d * (first.getDesc().radius + result);
            primitives->drawAABB(AABB(at, 0.05f, 0.05f, 0.05f), RGBA_float(1.0f, 0.0f, 0.0f, 1.0f), false);
        }
    }
    return result;
}
