/*
 * When triggered, the event acts once on the actuator in the trigger's holder: it can move the
 * actuator to the node's pose and then gives it a force towards the node. The settings for this
 * travel in a versioned record, whose writer and reader must keep the same field order.
 */
#include "Tarvisk/gamestates/BikeEventNode.h"

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Graphics/AbstractTerrain.h"
#include "Scene/NodeSceneUpdater.h"
#include "Scene/TriggerActuator.h"

BikeEvent::BikeEvent() : AbstractEvent(kTypeName) {}

// Copies field by field, so a new setting must be added here as well as to the record's writer and
// reader.
BikeEvent& BikeEvent::operator=(const BikeEvent& other) {
    AbstractEvent::operator=(other);
    force_directional_ = other.force_directional_;
    force_up_ = other.force_up_;
    move_actuator_to_this_pose_ = other.move_actuator_to_this_pose_;
    do_bail_ = other.do_bail_;
    return *this;
}

void BikeEvent::onStartFrameMove(SourceNodeInfo& info, const ActuatorList&) {
    TriggerActuatorHolder* holder = info.actuator_holder_;
    // Without a holder the event stays active. Past this point it is switched off first, so a
    // missing scene or actuator uses up the trigger too.
    if (!holder) return;
    // One action per trigger.
    setActive(false, SourceNodeInfo());
    if (!getScene()) return;
    TriggerActuator* actuator = holder->getActuator();
    if (!actuator) {
        LOG_ERROR(Log::GAMEPLAY, "Bike event \"" + getName() + "\": the trigger's holder has no actuator");
        return;
    }
    if (move_actuator_to_this_pose_) {
        // A copy, so fitting the height to the ground leaves the node's own matrix alone. With no
        // terrain, or no height at this spot, the node's height is kept.
        matrix_t pose = getMatrix();
        float ground = 0.0f;
        if (AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
            terrain && terrain->getHeight(pose.getTrans().x, pose.getTrans().z, ground))
            pose.getTrans().y = ground + kGroundClearance;
        actuator->setActuatorMatrix(pose);
    }
    Point3D toNode = getPosition() - holder->position_;
    // A node exactly at the holder's position has no direction to normalize; the force is then
    // just force_up_.
    if (toNode.mag() != 0.0f) toNode.normalize();
    // The direction's vertical part is dropped after normalizing, so a steep offset weakens the
    // sideways push. An offset of (3, 4, 0) becomes (0.6, 0.8, 0); with force_directional_ 10 and
    // force_up_ 5 the force is (6, 5, 0).
    const Point3D force(toNode.x * force_directional_, force_up_, toNode.z * force_directional_);
    if (force.x != 0.0f || force.y != 0.0f || force.z != 0.0f) actuator->setActuatorForce(force);
}

void BikeEvent::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour, const RGBA_float&) {
    if (!primitives) return;
    const matrix_t& pose = getMatrix();
    primitives->drawBox(pose, Point3D(3.0f, 2.0f, 1.0f), colour);
    const Point3D origin = getPosition();
    primitives->drawVector(origin, pose.getSideways() * -3.0f, RGBA_float(1.0f, 0.0f, 0.0f, 1.0f), 2.0f);
    primitives->drawVector(origin, pose.getUpward() * 2.0f, RGBA_float(0.0f, 1.0f, 0.0f, 1.0f), 1.0f);
    primitives->drawVector(origin, pose.getForward(), RGBA_float(0.0f, 0.0f, 1.0f, 1.0f), 1.0f);
}

bool BikeEvent::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordIdentifier, kRecordVersion);
    writer.writeMatrix(getMatrix());
    writer.writeFloat(force_directional_);
    writer.writeFloat(force_up_);
    writer.writeBool(move_actuator_to_this_pose_);
    writer.writeBool(do_bail_);
    return true;
}

bool BikeEvent::onDeserializeEvent(ByteReader& reader) {
    const HeaderValidateResult header = reader.validateBuffer(kRecordIdentifier, kRecordVersion);
    // Any other header result passes only if the version matches exactly, so older and newer
    // records are refused.
    if (header == HEADER_WRONG_TYPE || header == HEADER_WRONG_PLATFORM ||
        reader.getValidatedVersion() != kRecordVersion) {
        LOG_ERROR(Log::LOADING, "Bike event: not an \"EVT_ZVR_BIKE_ID\" record of version 1");
        return false;
    }
    matrix_t pose;
    // Values go into locals first, so a record that is cut short leaves the event's pose and
    // settings unchanged.
    float directional = 0.0f, up = 0.0f;
    bool move = false, bail = false;
    if (!reader.readMatrix(pose) || !reader.readFloat(directional) || !reader.readFloat(up) || !reader.readBool(move) ||
        !reader.readBool(bail)) {
        LOG_ERROR(Log::LOADING, "Bike event: the record is cut short");
        return false;
    }
    setMatrix(pose);
    force_directional_ = directional;
    force_up_ = up;
    move_actuator_to_this_pose_ = move;
    do_bail_ = bail;
    return true;
}
