/*
 * Runs one target through standing, collapsed and standing again, with its health as the state
 * that decides between them. The constructor reads the definition's parameters and prepares the
 * sound and the idle effects; a hit or an event then leads to collapse(), which may set off other
 * collapsibles through the manager. update() has to be called regularly, for it stands the target
 * up after its deadline and moves the effects along with their pivots. Effect records outlive
 * their effect instances, so break effects can be made anew at each collapse.
 */
#include "Korvane/components/Collapsible.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Asset/AssetBase.h"
#include "Asset/AssetParticleDef.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Audio/SoundTools.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "Korvane/components/AssetWeaponManager.h"
#include "Korvane/components/AssetBullet.h"
#include "Korvane/components/CollapsibleManager.h"
#include "Korvane/components/CollapsibleNotifications.h"
#include "Korvane/components/ComponentEffects.h"
#include "ParticleModule/ParticleEffectInstance.h"

namespace {

constexpr const char* kBreakEffects = "break";
constexpr const char* kIdleCollapsedEffects = "idle_collapsed";
constexpr const char* kIdleStandingEffects = "idle_not_collapsed";
constexpr float kCollapseSoundValue = 1.0f;
constexpr unsigned kCollapseSoundFlags = 0;

// The C library's reading of a whole number: leading blanks, a sign, digits; no number gives 0. Values past
// the 32-bit range are held at its ends.
int32_t leadingInt(const std::string& text) {
    errno = 0;
    // Trailing text is ignored, so "12abc" gives 12. strtoll holds a longer number at the ends of
    // long long, which the tests below then narrow: "3000000000" gives 2147483647.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The same for a decimal number, in the "C" locale whatever the user's is.
float leadingFloat(const std::string& text) {
    // from_chars skips no blanks and takes no plus sign, so both are passed over by hand.
    size_t start = text.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string::npos) return 0.0f;
    if (text[start] == '+') ++start;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    (void)end;
    // Unlike the whole number reading, a value out of range is not held at an end: "1e50" gives 0.
    return error == std::errc() ? value : 0.0f;
}

std::string firstWord(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    return word;
}

bool soundLibraryReady() {
    return sound::SoundTools::hasInstance() && sound::SoundTools::instance().getFMODIsInitialized();
}

double gameTimeSeconds() {
    GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->getCurrentTimeWithoutPause() : 0.0;
}

void post(GSMessage* message) {
    GameEngine* engine = GameEngine::getGameEngine();
    MessageEngine* messages = engine ? engine->getMessageEngine() : nullptr;
    if (messages) {
        messages->sendMessage(message, false);
    } else {
        // With no message engine to hand the message to, this reference takes it and lets it go at
        // the end of the block.
        ref_ptr<GSMessage> unsent(message);
    }
}

}  // namespace

Collapsible::Collapsible(CollapsibleManager* manager, int32_t index, ref_ptr<AssetInstance> instance,
                         const ComponentParamList& params)
    : Shootable(kShootableName), index_(index), instance_(instance), manager_(manager) {
    health_ = initial_health_ = static_cast<float>(kDefaultHealth);
    using L = AssetComponentListener;
    L::getParamValueFromKey(params, "collapse_sound", collapse_sound_);
    L::getParamValueFromKey(params, "announcement_event_name", announcement_event_name_);
    // Needs both the instance and the sound's name, so it follows the lookup above.
    preloadCollapseSound();
    // A definition may repeat these keys, so the whole list is walked rather than looked up by
    // key.
    for (const auto& [key, value] : params) {
        if (key == "break_event") break_events_.push_back(firstWord(value));
        if (key == "message_sent_on_break") messages_on_break_.push_back(firstWord(value));
    }
    if (!break_events_.empty()) break_event_ = break_events_.front();
    loadParticleEffects(kIdleStandingEffects, idle_standing_effects_, true);
    loadParticleEffects(kIdleCollapsedEffects, idle_collapsed_effects_, true);
    readParams(params);
    // Copied only now, since readParams() may have changed the initial value.
    path_blocking_ = initially_path_blocking_;
}

Collapsible::~Collapsible() {
    releaseEffects(break_effects_);
    releaseEffects(idle_collapsed_effects_);
    releaseEffects(idle_standing_effects_);
}

void Collapsible::readParams(const ComponentParamList& params) {
    // For a repeated key the last single value wins, while weapons, impact frames and splines add
    // up. Weapon names are kept whole, not cut to their first word as the break events are.
    for (const auto& [key, value] : params) {
        if (key == "health") {
            health_ = initial_health_ = static_cast<float>(leadingInt(value));
        } else if (key == "reset_time") {
            reset_time_ = leadingFloat(value);
        } else if (key == "collapsible_by_weapon") {
            by_weapons_.push_back(value);
        } else if (key == "ignore_weapon") {
            ignored_weapons_.push_back(value);
        } else if (key == "initialy_path_blocking_") {
            // Only a number above 0 counts as blocking; the text "true" reads as 0 and so does
            // not.
            initially_path_blocking_ = leadingInt(value) > 0;
        } else if (key == "trigger_distance") {
            trigger_distance_ = leadingInt(value);
        } else if (key == "impact_frame") {
            impact_frames_.push_back(leadingInt(value));
        } else if (key == "SplineName") {
            spline_names_.push_back(value);
        }
    }
}

void Collapsible::preloadCollapseSound() {
    if (collapse_sound_.empty() || !instance_) return;
    sound::SoundToolsLockScope lock;
    if (!soundLibraryReady()) return;
    sound::SoundTools& tools = sound::SoundTools::instance();
    // Looked up once so that the event is loaded before the collapse; the result is not kept.
    if (FMOD::EventGroup* group = tools.getSingleEventGroup(kSoundGroup, true, instance_->getBaseFileName()))
        tools.getSingleEvent(group, collapse_sound_, 0, "Collapsible::Collapsible", true);
}

void Collapsible::releaseEffects(EffectList& effects) {
    for (const ref_ptr<AttachedParticleEffect>& effect : effects) {
        if (effect && effect->effect_instance_) effect->effect_instance_->release();
    }
    effects.clear();
}

bool Collapsible::loadParticleEffects(const std::string& name, EffectList& out, bool create) {
    const ref_ptr<AssetBase>& base = instance_ ? instance_->getAssetBase() : ref_ptr<AssetBase>();
    std::vector<AssetParticleDef> definitions;
    if (!base || !base->getParticleEffectDefinition(name, definitions) || definitions.empty()) return false;
    AssetRenderInstance* render = instance_->getRenderInstance();
    if (render && render->getType() == AssetRenderInstance::ASSET_RENDER_INSTANCE_M3D) {
        auto* m3d = static_cast<AssetRenderInstanceM3D*>(render);
        // One record is made for each level of detail that has the pivot mesh, so a definition
        // whose mesh is found in three levels gives three records.
        for (const AssetParticleDef& def : definitions) {
            if (!m3d->getM3DInstance()) break;
            for (const ref_ptr<M3DInstance>& level : m3d->getLodInstances()) {
                if (!def.effect_) break;
                const int mesh = level ? level->getMeshID(def.pivot_mesh_) : -1;
                if (mesh < 0) continue;
                ref_ptr<AttachedParticleEffect> record(new AttachedParticleEffect());
                record->mesh_index_ = mesh;
                record->model_ = level;
                record->pivot_mesh_ = def.pivot_mesh_;
                record->effect_type_ = def.effect_;
                record->attachment_type_ = def.attachment_type_;
                // Without an effect instance the record still keeps its effect type, from which
                // collapse() makes one later.
                if (create) record->effect_instance_ = makeComponentEffect(def.effect_, level->getMeshPose(mesh));
                out.push_back(record);
            }
        }
        return true;
    }
    // These records are given no model, so pivotPose() falls back to the instance's pose for them.
    for (const AssetParticleDef& def : definitions) {
        if (!def.effect_) continue;
        ref_ptr<AttachedParticleEffect> record(new AttachedParticleEffect());
        record->effect_type_ = def.effect_;
        record->attachment_type_ = def.attachment_type_;
        if (create) record->effect_instance_ = makeComponentEffect(def.effect_, instance_->getPose());
        out.push_back(record);
    }
    return true;
}

bool Collapsible::shotByWeapon(const std::string& weaponTypeName, float damage) {
    if (!instance_ || health_ <= 0.0f) return false;
    if (!acceptsWeapon(weaponTypeName)) return false;
    // With health 3, a hit of 2.7 takes 2 and leaves 1; a hit of 0.9 takes nothing yet still
    // counts as taken.
    health_ -= std::trunc(damage);
    if (health_ <= 0.0f) collapse();
    return true;
}

bool Collapsible::shot(AssetBullet* bullet) {
    return bullet && shotByWeapon(bullet->getWeaponTypeName(), bullet->getDamage());
}

matrix_t Collapsible::getShootablePose() {
    if (instance_) return instance_->getPose();
    matrix_t zero;
    for (float& element : zero.m) element = 0.0f;
    return zero;
}

int32_t Collapsible::getHealthAsPercentage() {
    if (health_ <= 0.0f || initial_health_ <= 0.0f) return 0;
    // 2 of 3 points gives 66, and 1 of 300 gives 0 although the target still stands.
    return static_cast<int32_t>(health_ / initial_health_ * 100.0f);
}

bool Collapsible::acceptsWeapon(const std::string& name) const {
    if (name.empty()) return true;
    if (by_weapons_.empty() && ignored_weapons_.empty()) return true;
    // The accepting list is asked first, so a weapon named in both lists is taken. With only "gun"
    // ignored, "laser" is taken; once a weapon is listed as accepted, one that is in neither list
    // is refused by the last line.
    for (const std::string& weapon : by_weapons_)
        if (weapon == name) return true;
    for (const std::string& weapon : ignored_weapons_)
        if (weapon == name) return false;
    return by_weapons_.empty();
}

void Collapsible::collapse() {
    if (collapsing_) return;
    collapsing_ = true;
    // Down, it is no target for homing bullets any more.
    if (AssetWeaponManager* weapons = AssetWeaponManager::getInstance()) weapons->releaseHomingShootable(this);
    if (break_effects_.empty()) loadParticleEffects(kBreakEffects, break_effects_, false);
    health_ = 0.0f;
    if (instance_) instance_->startAnimation(false, -1, -1, 0);
    // Set from the initial value, not toggled, so collapsing twice without a reset gives the same
    // result.
    path_blocking_ = !initially_path_blocking_;
    // Measured from this collapse, so a further one while the target is down puts the deadline
    // off.
    reset_deadline_ = gameTimeSeconds() + static_cast<double>(reset_time_);
    if (!collapse_sound_.empty() && instance_) {
        sound::SoundToolsLockScope lock;
        if (soundLibraryReady())
            sound::SoundTools::instance().startSingleFmod3DEvent(kSoundGroup, collapse_sound_, kCollapseSoundValue,
                                                                 instance_->getPose().getTrans(), kCollapseSoundFlags);
    }
    const matrix_t pose = instance_ ? instance_->getPose() : matrix_t();
    for (const ref_ptr<AttachedParticleEffect>& effect : break_effects_) {
        // A collapse again while the last one's effects still run starts them afresh.
        if (effect->effect_instance_) effect->effect_instance_->release();
        ref_ptr<ParticleEffectInstance> made = makeComponentEffect(effect->effect_type_, pose);
        effect->effect_instance_ = made;
        if (!made) continue;
        // Played once and left to advance by themselves, which is why update() moves these effects
        // but does not advance them.
        made->setLoop(false);
        made->setAutoUpdate(true);
    }
    if (manager_) {
        for (const std::string& message : messages_on_break_) manager_->sendEventToCollapsibles(message);
    }
    // Posted after the chained events, so the targets they bring down post their messages first.
    post(new CollapsibleKillNotification(index_, this));
    collapsing_ = false;
}

void Collapsible::reset() {
    // Only the effect instances go; the records stay for the next collapse, which then need not
    // load them again.
    for (const ref_ptr<AttachedParticleEffect>& effect : break_effects_) {
        if (!effect->effect_instance_) continue;
        effect->effect_instance_->release();
        effect->effect_instance_ = nullptr;
    }
    if (instance_) instance_->stopAnimation();
    health_ = initial_health_;
    path_blocking_ = initially_path_blocking_;
    post(new CollapsibleResetNotification(index_));
}

matrix_t Collapsible::pivotPose(const AttachedParticleEffect& effect) const {
    if (effect.model_ && effect.mesh_index_ >= 0 && effect.mesh_index_ < effect.model_->getNumMeshes())
        return effect.model_->getMeshPose(static_cast<uint32_t>(effect.mesh_index_));
    return instance_ ? instance_->getPose() : matrix_t();
}

void Collapsible::followPivots(EffectList& effects, bool advance, float frameTime) const {
    for (const ref_ptr<AttachedParticleEffect>& effect : effects) {
        if (!effect->effect_instance_) continue;
        effect->effect_instance_->setGlobalPose(pivotPose(*effect));
        if (advance) effect->effect_instance_->frameMove(frameTime, true, true, true);
    }
}

void Collapsible::update(float frameTimeMs) {
    // A height of 0 stands for not yet worked out, since the render instance may be missing on
    // earlier updates. Once set to another height, the point is kept and does not follow the
    // instance.
    if (top_center_.y == 0.0f && instance_ && instance_->getRenderInstance()) {
        AABB bound = instance_->getRenderInstance()->getAABB();
        const Point3D centre = bound.GetCenter();
        top_center_ = Point3D(centre.x, bound.GetMax().y, centre.z);
    }
    followPivots(break_effects_, false, 0.0f);
    // With a reset time of 5, a collapse at 100 sets the deadline to 105, and the first update
    // past it stands the target up. A reset time of 0 leaves it down, and so does an initial
    // health of 0, which the health of a collapsed target equals.
    if (health_ <= 0.0f && health_ != initial_health_ && reset_time_ > 0.0f && gameTimeSeconds() > reset_deadline_)
        reset();
    // Chosen after the reset check, so a target stood up in this update runs its standing effects
    // at once.
    followPivots(health_ == initial_health_ ? idle_standing_effects_ : idle_collapsed_effects_, true, frameTimeMs);
}
