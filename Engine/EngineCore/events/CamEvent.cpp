/*
 * Runs a camera event on a viewport: the start notes the current camera and its field of view and
 * switches to the event's camera, each frame places and aims that camera, and handBack undoes the
 * switch. The normal end, the scene end and the destructor all go through handBack, guarded by
 * running_. Events on the same viewport share a list in starting order, which lets them end in any
 * order and still return the camera found by the first. The stored record holds the path, the
 * duration and the field-of-view curve.
 */
#include "EngineCore/events/CamEvent.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Scene/TriggerActuator.h"

namespace {

// Shared by all camera events and not owned; while null, the game engine's own cameras are used.
CameraEngine* installed_cameras = nullptr;

// The running events of each viewport, in the order they started.
std::map<int32_t, std::vector<CamEvent*>>& runningEvents() {
    static std::map<int32_t, std::vector<CamEvent*>> events;
    return events;
}

bool refuse(const std::string& reason) {
    LOG_ERROR(Log::LOADING, std::string("event node ") + CamEvent::kTypeName + " refused: " + reason);
    return false;
}

}  // namespace

void CamEvent::setCameraEngine(CameraEngine* cameras) { installed_cameras = cameras; }

CameraEngine* CamEvent::cameraEngine() {
    // The result can be null when there is no game engine, so callers check it.
    if (installed_cameras) return installed_cameras;
    GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->getCamera() : nullptr;
}

CamEvent::CamEvent()
    : AbstractEvent(kTypeName),
      path_(std::make_unique<Path3D>()),
      fov_curve_(std::make_unique<FixedCurve>(0.0f, 100.0f)) {
    setLifetimeMax(kDefaultDurationMs);
    fov_curve_->setNumControlPoints(1);
    fov_curve_->setControlPoint(0, FixedCurve::CP_LINEAR, 0.5f);
}

CamEvent::~CamEvent() {
    // The running list holds plain pointers, so an event has to leave it before it is destroyed.
    if (running_) handBack();
}

void CamEvent::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)actuators;
    CameraEngine* cameras = cameraEngine();
    if (!cameras) {
        setActive(false, SourceNodeInfo());
        return;
    }
    // A restart gives the viewport back first; otherwise the event would note its own camera as
    // the one to return.
    if (running_) handBack();
    // Must be read before the switch below, which replaces the viewport's camera.
    previous_camera_ = cameras->GetViewportCamera(viewport_);
    had_previous_ = previous_camera_.get() != nullptr;
    if (had_previous_) saved_fov_ = previous_camera_->getFOV();
    cameras->SetViewportCamera(viewport_, camera_name_);
    event_camera_ = cameras->GetViewportCamera(viewport_);
    if (!event_camera_) {
        previous_camera_ = nullptr;
        setActive(false, SourceNodeInfo());
        return;
    }
    // Set only once the event's camera is known to exist. From here on handBack is due, and
    // viewport_ must keep its value because it is the key to the list.
    running_ = true;
    runningEvents()[viewport_].push_back(this);
    setLifeTimeCurrent(0.0f);
    if (TriggerActuatorHolder* holder = info.actuator_holder_) {
        // The triggering actuator replaces any focus set earlier; an activation without a holder
        // keeps that focus.
        if (TriggerActuator* actuator = holder->getActuator()) actuator_focus_ = actuator->getActuatorId();
        event_camera_->LookAt(getPosition(), holder->position_, Point3D(0.0f, 1.0f, 0.0f));
    }
}

void CamEvent::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    (void)dt;
    const float duration = getLifetimeMax();
    const float elapsed = getLifetimeCurrent();
    // A frame at exactly the full duration still plays, with t = 1; the event ends on the first
    // one beyond it.
    if (!event_camera_ || elapsed > duration) {
        setActiveFlag(false);
        return;
    }
    // 1250 ms of 5000 gives t = 0.25, which on a path 40 long is the point at distance 10. A zero
    // duration gives 0 instead of a division by zero.
    const float t = duration > 0.0f ? elapsed / duration : 0.0f;
    Point3D eye = getPosition();
    if (path_->getNumPoints() >= 2) eye = path_->getPathPosSpline(path_->getPathLength() * t);
    // Straight ahead is the target for focus -1, and also when the search below finds no actuator.
    // A focus that names a filled slot aims there; any other value takes the first actuator with a
    // valid id outside the two excluded channels.
    Point3D target = eye + getMatrix().getForwardFast();
    if (actuator_focus_ >= 0 && static_cast<size_t>(actuator_focus_) < actuators.size() &&
        actuators[static_cast<size_t>(actuator_focus_)]) {
        target = actuators[static_cast<size_t>(actuator_focus_)]->position_;
    } else if (actuator_focus_ != -1) {
        for (TriggerActuatorHolder* holder : actuators) {
            TriggerActuator* actuator = holder ? holder->getActuator() : nullptr;
            if (!actuator || actuator->getActuatorId() < 0) continue;
            const ActuatorChannelFlags channel = actuator->getActuatorChannel();
            if (channel == ACTUATOR_CHANNEL_DUMMY || channel == ACTUATOR_CHANNEL_4) continue;
            target = holder->position_;
            break;
        }
    }
    event_camera_->LookAt(eye, target, Point3D(0.0f, 1.0f, 0.0f));
    event_camera_->setFOV(fov_curve_->getValue(t, 0.0f));
}

void CamEvent::onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)info;
    (void)actuators;
    // An activation that never got its camera has nothing to return.
    if (running_) handBack();
}

void CamEvent::onSceneEnd() {
    if (running_) handBack();
}

// Say A found the player's camera and B, started later, found A's. If A ends first, B inherits the
// player's camera and the viewport stays with B; when B ends, the player's camera returns. Only
// the next event in the list needs the change, since later ones found that event's camera or one
// above it.
void CamEvent::handBack() {
    running_ = false;
    std::vector<CamEvent*>& stack = runningEvents()[viewport_];
    const auto self = std::find(stack.begin(), stack.end(), this);
    if (self != stack.end()) {
        const auto above = self + 1;
        if (above != stack.end()) {
            // A later event took the viewport from this one's camera: it gives back what this one found instead.
            (*above)->previous_camera_ = previous_camera_;
            (*above)->had_previous_ = had_previous_;
            (*above)->saved_fov_ = saved_fov_;
            stack.erase(self);
            previous_camera_ = nullptr;
            event_camera_ = nullptr;
            return;
        }
        stack.erase(self);
    }
    if (CameraEngine* cameras = cameraEngine()) {
        // A viewport that had no camera gets none back: the event's camera is not left behind in it.
        cameras->SetViewportCamera(viewport_, previous_camera_);
        // The field of view is restored as well, because the event may have driven the very camera
        // it found.
        if (previous_camera_) previous_camera_->setFOV(saved_fov_);
    }
    previous_camera_ = nullptr;
    event_camera_ = nullptr;
}

void CamEvent::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour, const RGBA_float&) {
    if (!primitives) return;
    RGBA_float shown = colour;
    shown.a = 0.5f;
    path_->drawSpline(primitives, shown);
    // A box marks each path point, so the points can be told from the curve drawn through them.
    for (const Point3D& p : path_->getPoints()) primitives->drawAABB(AABB(p, 1.0f, 1.0f, 1.0f), shown, false);
}

bool CamEvent::onSerializeEvent(ByteWriter& writer) {
    // Header, path, duration, curve: onDeserializeEvent reads them in this same order.
    writer.writeBufferValidate(kCamRecordName, kCamRecordVersion);
    path_->serialize(writer);
    writer.writeFloat(getLifetimeMax());
    fov_curve_->writeBinary(writer);
    return true;
}

bool CamEvent::onDeserializeEvent(ByteReader& reader) {
    if (reader.validateBuffer(kCamRecordName, kCamRecordVersion) != HEADER_VALID)
        return refuse("not a camera record of version 1");
    // Path and curve are read into locals and copied over only after every check, so a refused
    // record changes nothing.
    Path3D path;
    if (!path.deserialize(reader)) return refuse("its camera path does not read");
    float duration = 0.0f;
    if (!reader.readFloat(duration)) return refuse("cut short");
    if (!std::isfinite(duration)) return refuse("its duration is not a number");
    FixedCurve curve(0.0f, 100.0f);
    if (!curve.readBinary(reader)) return refuse("its field-of-view curve does not read");
    *path_ = path;
    *fov_curve_ = curve;
    // A stored 0 or negative duration becomes 4000 ms, while 2500 is kept as it is.
    setLifetimeMax(duration <= kShortestStoredMs ? kStoredZeroDurationMs : duration);
    return true;
}
