// On-screen debug views of one car: engine and gears, yaw and drift, and the
// short engine speed and gear read-out. Text and bars go through the current
// renderer, curves through two charts of the installed maker kept for the program's lifetime.
#include <cmath>
#include <memory>
#include <string>

#include "Kernel/Log.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Vehicle/VehicleDebugChart.h"
#include "Scene/FrameClock.h"

using namespace physx;

namespace {
// Text size and colour are shared by the three displays through text() and bar(), so a change here
// alters them together.
constexpr unsigned kTextSize = 12;
// Both charts are made over this one rectangle, with a span of 100 samples.
constexpr float kChartX = 10.0f, kChartY = 600.0f, kChartWidth = 800.0f, kChartHeight = 400.0f, kChartSpan = 100.0f;
// The frame clock counts in milliseconds; with this factor the yaw acceleration comes out in
// radians per second squared.
constexpr float kMillisecondsToSeconds = 0.001f;
// The yaw chart's values sit around the middle of a range of 100, ten units a radian per second.
constexpr float kChartMiddle = 50.0f, kChartGain = 10.0f, kChartRange = 100.0f;
// The same 50 as kChartMiddle, as an int, so the mark on a yaw bar stands where a zero value
// falls.
constexpr int kBarMarker = 50;
// Index of the wheel whose rotation and slip the engine display follows. The rotation is read
// without a bounds check, so the vehicle needs at least three wheels.
constexpr PxU32 kShownWheel = 2;
const RGBA_float kGreen(0.0f, 1.0f, 0.0f, 1.0f);

// Starts null as a constant, so a maker may be installed even during static initialisation.
VehicleDebugChart::Maker g_chart_maker = nullptr;

// Built on the first call and kept until the program ends. It belongs to no model, so cars that
// draw the engine display feed the same curves. The reference lets chartOf fill the empty pointer.
std::unique_ptr<VehicleDebugChart>& engineChart() {
    static std::unique_ptr<VehicleDebugChart> chart;
    return chart;
}
std::unique_ptr<VehicleDebugChart>& tireChart() {
    static std::unique_ptr<VehicleDebugChart> chart;
    return chart;
}
// Null while no maker is installed.
VehicleDebugChart* chartOf(std::unique_ptr<VehicleDebugChart>& chart) {
    // The chart is made on the first draw that finds a maker, then reused; a maker installed later
    // does not replace it. If the maker returns null, the next draw tries again.
    if (!chart && g_chart_maker) chart = g_chart_maker(kChartX, kChartY, kChartWidth, kChartHeight, kChartSpan);
    return chart.get();
}
// The yaw rate of the previous tyre display, for its change.
float g_previous_yaw_rate = 0.0f;

float frameTimeMs() { return FrameClock::frame().time_step_ms; }
// Without a current renderer the line is dropped silently.
void text(float x, float y, const std::string& line) {
    if (AbstractRenderer* r = AbstractRenderer::getCurrentRenderer()) r->drawText2D(x, y, kTextSize, kGreen, line, "");
}
// Value and marker lose their fraction here, so 62.5 is drawn as 62 while a chart gets the full
// value. Nothing is clamped before the call.
void bar(float x, float y, float w, float h, float value, float marker, const std::string& label) {
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* p = r ? r->getPrimitivesRenderer() : nullptr;
    if (p) p->drawProgressBar(x, y, w, h, static_cast<int>(value), static_cast<int>(marker), label, kGreen, kGreen);
}
void feed(VehicleDebugChart& chart, const std::string& name, float value, float range, const RGBA_float& colour) {
    chart.plot(name, value, range, colour);
}
// The gear as the displays count it: neutral 0, reverse -1.
std::string gearText(PxU32 gear) { return Log::int2Str(static_cast<int>(gear) - 1); }
}  // namespace

void VehicleDebugChart::installMaker(Maker maker) { g_chart_maker = maker; }
VehicleDebugChart::Maker VehicleDebugChart::installedMaker() { return g_chart_maker; }

// Unlike chartOf, this never makes a chart: it gives null until the engine display has drawn with
// a maker installed.
VehicleDebugChart* VehiclePhysicModel::getEngineDebugChart() { return engineChart().get(); }
VehicleDebugChart* VehiclePhysicModel::getTireDebugChart() { return tireChart().get(); }

// Needs a drive. Text is written before the chart is asked for, so it still appears when there is
// no chart.
void VehiclePhysicModel::drawDebugEngineFunction() {
    if (!drive_) return;
    const PxVehicleDriveDynData& dyn = drive_->mDriveDynData;
    const PxVehicleEngineData& engine = drive_->mDriveSimData.getEngineData();
    const PxVehicleAutoBoxData& box = drive_->mDriveSimData.getAutoBoxData();
    const float rpm = dyn.getEngineRotationSpeed();
    const PxU32 gear = dyn.getCurrentGear();
    const float wheelSpeed = drive_->mWheelsDynData.getWheelRotationSpeed(kShownWheel);
    text(10.0f, 10.0f, "Debug RPM Gears");
    // PhysX keeps the engine speed and its maximum in radians per second, and both are shown
    // unconverted.
    text(10.0f, 30.0f, "RPM: " + Log::float2Str(rpm) + " (" + Log::float2Str(engine.mMaxOmega) + ")");
    text(10.0f, 50.0f,
         "Gear: " + gearText(gear) + " st: " + Log::float2Str(drive_->mDriveSimData.getGearsData().mSwitchTime));
    text(10.0f, 70.0f, "Wheel: " + Log::float2Str(wheelSpeed));
    // The query results may hold fewer entries than the wheel index needs; the slip then reads 0.
    const float longSlip = kShownWheel < query_results_.size() ? query_results_[kShownWheel].longitudinalSlip : 0.0f;
    VehicleDebugChart* board = chartOf(engineChart());
    if (!board) return;
    feed(*board, "rpm", rpm, 2300.0f, RGBA_float(1.0f, 0.0f, 0.0f, 1.0f));
    // The gear is unsigned, so it is cast before the subtraction: reverse, stored as 0, gives -1
    // instead of wrapping to a huge number.
    feed(*board, "gear", static_cast<float>(static_cast<int>(gear) - 1), 6.0f, RGBA_float(1.0f, 1.0f, 0.0f, 1.0f));
    feed(*board, "speed", linear_velocity_.mag(), 300.0f, RGBA_float(0.0f, 1.0f, 0.0f, 1.0f));
    feed(*board, "wheel_rot", wheelSpeed, 500.0f, RGBA_float(0.0f, 1.0f, 1.0f, 1.0f));
    feed(*board, "long_slip", longSlip, 3.0f, RGBA_float(1.0f, 1.0f, 1.0f, 1.0f));
    // The box keeps its shift points as fractions of the maximum engine speed. Multiplied out, a
    // ratio of 0.65 with a maximum of 600 gives 390, on the same scale as the rpm curve, so a
    // shift is due where the curves cross.
    feed(*board, "up", box.getUpRatios(gear) * engine.mMaxOmega, 2300.0f, RGBA_float(1.0f, 0.5f, 0.5f, 1.0f));
    feed(*board, "down", box.getDownRatios(gear) * engine.mMaxOmega, 2300.0f, RGBA_float(1.0f, 0.25f, 0.25f, 1.0f));
    board->advanceAndDraw(frameTimeMs());
}

// Works from the actor alone, so it needs no drive. Yaw is the angular velocity about the vertical
// y axis.
void VehiclePhysicModel::drawDebugTireFunction() {
    if (!actor_) return;
    const float w = actor_->getAngularVelocity().y;
    const float dtMs = frameTimeMs();
    // Without a frame time there is no change to tell; the previous rate is kept for the next frame.
    float a = 0.0f;
    if (dtMs > 0.0f) {
        // A change of 0.2 radians per second over 16 ms gives 12.5, drawn at 62.5. The
        // acceleration is only shifted to the middle, not multiplied by kChartGain as the rate is.
        a = (w - g_previous_yaw_rate) / (dtMs * kMillisecondsToSeconds);
        g_previous_yaw_rate = w;
    }
    // PhysX returns a zero vector for a standing car, so s becomes 0 and no division by zero
    // occurs.
    const PxVec3 direction = actor_->getLinearVelocity().getNormalized();
    // The dot product with the car's sideways axis is the sine of the drift angle, from -1 to 1.
    // Moving 30 degrees off the nose gives 0.5 in size, drawn at 55 or 45 depending on the side.
    const float s = direction.dot(actor_->getGlobalPose().q.rotate(PxVec3(1.0f, 0.0f, 0.0f)));
    bar(10.0f, 180.0f, 640.0f, 20.0f, w * kChartGain + kChartMiddle, kBarMarker, "AngV:");
    bar(10.0f, 210.0f, 640.0f, 20.0f, a + kChartMiddle, kBarMarker, "AngV Acc:");
    bar(10.0f, 240.0f, 640.0f, 20.0f, s * kChartGain + kChartMiddle, kBarMarker, "Velo dot:");
    VehicleDebugChart* board = chartOf(tireChart());
    if (!board) return;
    feed(*board, "AngV", w * kChartGain + kChartMiddle, kChartRange, RGBA_float(1.0f, 0.0f, 0.0f, 1.0f));
    feed(*board, "AngV Acc", a + kChartMiddle, kChartRange, RGBA_float(0.0f, 1.0f, 0.0f, 1.0f));
    feed(*board, "Velo Dot", s * kChartGain + kChartMiddle, kChartRange, RGBA_float(0.0f, 0.0f, 1.0f, 1.0f));
    const VehicleEngineDesc& e = desc_.engine_desc;
    const RGBA_float zone(0.5f, 1.0f, 0.2f, 1.0f);
    // Each limit is drawn twice, mirrored around the middle: 0.8 gives lines at 58 and 42. They
    // use the scaling of the AngV and Velo Dot curves, so they can be read against them.
    board->level("Zone0U", e.max_angular_vs_drift_x_0 * kChartGain + kChartMiddle, kChartRange, zone);
    board->level("Zone0D", kChartMiddle - e.max_angular_vs_drift_x_0 * kChartGain, kChartRange, zone);
    board->level("Zone1U", e.max_angular_vs_drift_x_1 * kChartGain + kChartMiddle, kChartRange, zone);
    board->level("Zone1D", kChartMiddle - e.max_angular_vs_drift_x_1 * kChartGain, kChartRange, zone);
    // The limit is looked up by the size of the drift, whichever side the car slides to, and is
    // plotted above the middle.
    feed(*board, "MaxAngV", maxAngularVelocityForDrift(std::fabs(s)) * kChartGain + kChartMiddle, kChartRange,
         RGBA_float(1.0f, 0.0f, 1.0f, 1.0f));
    board->advanceAndDraw(dtMs);
}

// Starts at y 130, clear of the engine display's text, which ends at 70. It uses no chart.
void VehiclePhysicModel::drawRPMAndGears() {
    if (!drive_) return;
    const PxVehicleDriveDynData& dyn = drive_->mDriveDynData;
    const PxVehicleEngineData& engine = drive_->mDriveSimData.getEngineData();
    const float rpm = dyn.getEngineRotationSpeed();
    const PxU32 gear = dyn.getCurrentGear();
    text(10.0f, 130.0f, "RPM: " + Log::float2Str(rpm) + " (" + Log::float2Str(engine.mMaxOmega) + ")");
    text(10.0f, 150.0f, "Gear: " + gearText(gear));
    // Both numbers are percentages of the maximum engine speed, which must not be zero. At 450 of
    // 600 the bar stands at 75, and an up ratio of 0.5 puts the mark at 50, so a bar past the mark
    // is above the upshift point.
    bar(10.0f, 180.0f, 400.0f, 20.0f, rpm / engine.mMaxOmega * 100.0f,
        drive_->mDriveSimData.getAutoBoxData().getUpRatios(gear) * 100.0f, "RPM:");
}
