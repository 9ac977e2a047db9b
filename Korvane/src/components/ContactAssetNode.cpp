/*
 * Ties an asset's lifetime to a scene and turns what happens to it into output signals. Scene
 * preparation creates the asset and chooses between staying active and listening for contacts; the
 * scene's end or the destructor takes it out again. Starts, contacts and particle bursts all leave
 * through triggerOutput. Lights go dark at scene begin and are toggled by starts from the first
 * actuator or by a restart. Records are read by a chain of version readers, each building on the
 * one before.
 */
#include "Korvane/components/ContactAssetNode.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AttachedComponents.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/NodeSceneUpdater.h"
#include "Korvane/components/AssetAnimationHooks.h"
#include "Korvane/components/NodeAssetSource.h"
#include "ParticleModule/ParticleEffectInstance.h"

namespace {
constexpr float kDebugBoxSize = 2.0f;
constexpr float kDebugFillAlpha = 0.4f;
constexpr float kDebugLineAlpha = 1.0f;
// Longer paths than any media path are taken for damage.
constexpr uint32_t kMaxPathBytes = 1024;

// A NUL-terminated string of sensible length; an unterminated or oversized one is refused.
bool readPath(ByteReader& reader, std::string& out) {
    const uint32_t remaining = reader.getRemainingSize();
    const uint32_t limit = remaining < kMaxPathBytes + 1 ? remaining : kMaxPathBytes + 1;
    if (!std::memchr(reader.getCurrentPtr(), 0, limit)) return false;
    return reader.readString(out);
}
}  // namespace

ContactAssetNode::ContactAssetNode() : AbstractEvent(kTypeName) {}

// A copy is a new node of the same settings: it owns no asset yet.
ContactAssetNode::ContactAssetNode(const ContactAssetNode& other)
    : AbstractEvent(other),
      CollisionListener(),
      always_active_(other.always_active_),
      particle_burst_threshold_(other.particle_burst_threshold_),
      version3_flag_(other.version3_flag_),
      second_path_(other.second_path_),
      asset_path_(other.asset_path_) {}

ContactAssetNode::~ContactAssetNode() {
    clearAsset();
    // Whatever could not be taken out of a scene must not call back into a freed node.
    if (instance_) instance_->setCollisionListener(nullptr);
}

// Needs a registered asset source, and gives false without one or when the source makes no
// instance. Only the second path has its backslashes turned into slashes, so "a\b" becomes "a/b";
// the asset path is passed on as it is.
bool ContactAssetNode::initAsset() {
    NodeAssetSource* source = NodeAssetSource::find();
    if (!source) return false;
    std::replace(second_path_.begin(), second_path_.end(), '\\', '/');
    AssetInstanceDesc desc;
    desc.pose_ = getMatrix();
    instance_ = source->createNodeAssetInstance(asset_path_, desc);
    if (!instance_) {
        LOG_ERROR(Log::GAMEPLAY, "ContactAssetNode: no asset instance of \"" + asset_path_ + "\"");
        return false;
    }
    instance_->load();
    // One animation component is enough: the flag decides whether starts play idle animations and
    // whether scene begin leaves the lights alone.
    AnimationComponentCursor cursor(instance_->getAllComponents());
    has_animation_components_ = cursor.nextAnimationComponent() != nullptr;
    return true;
}

// The listener is removed first, so the asset cannot call this node while it is being deleted. The
// pointer is dropped only when the scene confirms the deletion; otherwise it is kept, and a later
// call can try again.
void ContactAssetNode::clearAsset() {
    NodeAssetSource* source = NodeAssetSource::find();
    if (!source || !instance_) return;
    instance_->setCollisionListener(nullptr);
    AssetInstanceScene* scene = source->getNodeAssetScene();
    if (scene && scene->deleteAssetInstance(instance_)) instance_ = nullptr;
}

void ContactAssetNode::switchAssetLights(bool off) {
    if (!instance_) return;
    for (const ref_ptr<AssetComponent>& component : instance_->getAllComponents()) {
        if (component->getComponentType() != AssetComponent::COMPONENT_ATTACHED_LOCAL_LIGHT) continue;
        const ref_ptr<Light>& light = static_cast<AttachedLocalLight*>(component.get())->light_;
        if (!light) continue;
        // Each light toggles from its own state, so one that is on and one that is off swap rather
        // than ending up alike.
        light->setEnabled(off ? false : !light->isEnabled());
    }
}

void ContactAssetNode::triggerOutput() {
    for (EventNodeConnection* connection : getOutputConnections()) {
        // Each connection gets a fresh info, so nothing a receiver changes in it reaches the next
        // one.
        SourceNodeInfo info(this, nullptr, true, SourceNodeInfo::KIND_DIRECT);
        if (connection) connection->sendSignal(info);
    }
}

// Does nothing when an asset already exists, which lets a restart call it again. An always active
// node does not register for contacts here, and neither does one without output connections, where
// a contact would have nothing to signal.
void ContactAssetNode::onScenePrep() {
    if (instance_ || !initAsset()) return;
    if (always_active_)
        setActive(true, SourceNodeInfo());
    else if (!getOutputConnections().empty())
        instance_->setCollisionListener(this);
}

void ContactAssetNode::onSceneBegin() {
    if (instance_ && instance_->isDynamicPhysic()) instance_->resetPose();
    // Forgetting the holder lets the first start of the new run decide again which actuator
    // toggles the lights.
    first_actuator_ = nullptr;
    if (lights_off_at_scene_begin_ && !has_animation_components_) switchAssetLights(true);
}

// A restart first makes sure the asset exists, since onSceneEnd may have removed it. Without an
// asset, an ordinary start marks the node dead, while a restart just leaves it inactive. The
// active flag is cleared early and set again only for an always active node, so other starts act
// as a single pulse.
void ContactAssetNode::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)actuators;
    const bool restart = info.source_kind_ == SourceNodeInfo::KIND_RESTART;
    if (restart) onScenePrep();
    if (!first_actuator_ && info.actuator_holder_) first_actuator_ = info.actuator_holder_;
    setActiveFlag(false);
    if (!instance_) {
        if (!restart) setDead(true);
        return;
    }
    // Later actuators still fire the output but leave the lights alone. After scene begin has put
    // the lights out, the first toggle turns them on.
    if (toggle_lights_on_start_ && (restart || (info.actuator_holder_ && info.actuator_holder_ == first_actuator_)))
        switchAssetLights(false);
    if (always_active_) {
        setActiveFlag(true);
    } else {
        if (instance_->isDynamicPhysic()) instance_->wakeUpPhysic();
        if (has_animation_components_) {
            InstanceAnimationControl* control = InstanceAnimationControl::getInstance();
            // Without an animation control the start ends here, with no output signal and no
            // trigger notification.
            if (!control) return;
            control->playAllIdleAnimations(instance_.get());
        }
        triggerOutput();
    }
    PhysicTrigger none;
    instance_->notifyTrigger(none);
}

// The caller must make sure there is an instance, as onFrameMove does; it is not checked here.
int32_t ContactAssetNode::countParticles() const {
    int32_t sum = 0;
    for (const ref_ptr<AssetComponent>& component : instance_->getAllComponents()) {
        if (component->getComponentType() != AssetComponent::COMPONENT_ATTACHED_PARTICLE_EFFECT) continue;
        const auto* effect = static_cast<const AttachedParticleEffect*>(component.get());
        if (effect->effect_instance_) sum += effect->effect_instance_->getNumParticles();
    }
    return sum;
}

void ContactAssetNode::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    (void)dt;
    (void)actuators;
    if (!instance_) {
        setActiveFlag(false);
        return;
    }
    onParticleCount(countParticles());
}

bool ContactAssetNode::onParticleCount(int32_t sum) {
    // The rise must exceed the threshold: with 5, going from 10 to 15 stays quiet and 10 to 16
    // fires. The subtraction is done in 64 bits so that extreme counts cannot overflow.
    const bool burst = static_cast<int64_t>(sum) - last_particle_count_ > particle_burst_threshold_;
    // Updated on falls too, so the next rise is measured from the lower count: after 40, 3 and
    // then 9, the last step is a rise of 6.
    last_particle_count_ = sum;
    if (burst) triggerOutput();
    return burst;
}

void ContactAssetNode::onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)actuators;
    // Animations are stopped only when a restart ends; after other starts they keep playing.
    if (info.source_kind_ != SourceNodeInfo::KIND_RESTART || !instance_ || !has_animation_components_) return;
    if (InstanceAnimationControl* control = InstanceAnimationControl::getInstance())
        control->stopAllAnimations(instance_.get());
}

void ContactAssetNode::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                     const RGBA_float& activeColour) {
    if (!primitives) return;
    // Without an asset, a small box at the node's own position keeps the node visible in the debug
    // view.
    const AABB box =
        instance_ ? instance_->getBound() : AABB(getPosition(), kDebugBoxSize, kDebugBoxSize, kDebugBoxSize);
    RGBA_float shown = isActive() ? activeColour : colour;
    shown.a = kDebugFillAlpha;
    primitives->drawAABBSolid(box, shown, true);
    shown.a = kDebugLineAlpha;
    primitives->drawAABB(box, shown, false);
}

// The order of the fields is the record format and must match what deserializeV3 reads through its
// chain: both paths, the active flag, the threshold, then the last flag.
bool ContactAssetNode::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeString(asset_path_);
    writer.writeString(second_path_);
    writer.writeBool(always_active_);
    writer.writeInt(particle_burst_threshold_);
    writer.writeBool(version3_flag_);
    return true;
}

bool ContactAssetNode::onDeserializeEvent(ByteReader& reader) {
    int32_t version = 0;
    const HeaderValidateResult header = reader.validateBufferAnyVersion(kRecordName, version);
    // A differing version is let through because older records are still readable; the switch
    // below decides which versions are known.
    if (header != HEADER_VALID && header != HEADER_WRONG_VERSION) {
        LOG_ERROR(Log::GAMEPLAY, std::string("ContactAssetNode: the record is not a ") + kRecordName + " record");
        return false;
    }
    bool read = false;
    switch (version) {
    case 1: read = deserializeV1(reader); break;
    case 2: read = deserializeV2(reader); break;
    case 3: read = deserializeV3(reader); break;
    default:
        LOG_ERROR(Log::GAMEPLAY, "ContactAssetNode: record version " + std::to_string(version) + " is not known");
        return false;
    }
    if (!read) LOG_ERROR(Log::GAMEPLAY, "ContactAssetNode: the record is cut short");
    return read;
}

// Both paths are read into locals first, so a record cut within them leaves the node's paths
// unchanged.
bool ContactAssetNode::deserializeV1(ByteReader& reader) {
    std::string path;
    std::string second;
    if (!readPath(reader, path) || !readPath(reader, second)) return false;
    asset_path_ = path;
    second_path_ = second;
    return true;
}

// Version 2 appends its fields to those of version 1, so the older reader has to run first to
// bring the reader to the right position. Version 3 extends version 2 in the same way.
bool ContactAssetNode::deserializeV2(ByteReader& reader) {
    bool always = false;
    int32_t threshold = 0;
    if (!deserializeV1(reader) || !reader.readBool(always) || !reader.readInt(threshold)) return false;
    always_active_ = always;
    particle_burst_threshold_ = threshold;
    return true;
}

bool ContactAssetNode::deserializeV3(ByteReader& reader) {
    bool flag = false;
    if (!deserializeV2(reader) || !reader.readBool(flag)) return false;
    version3_flag_ = flag;
    return true;
}
