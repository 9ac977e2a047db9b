// The shooter's hits, damage taken, ricochets, nitro for its driver, kills,
// kill events, stats and race results.
#include <algorithm>
#include <cmath>

#include "Audio/AudioEngine.h"
#include "Network/NetworkEntity.h"
#include "Asset/AssetInstance.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/components/HealthComponent.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/KestruneDamageHistory.h"
#include "Tarvisk/events/KestruneLevelSystem.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/events/LocalPlayerRaceResults.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

namespace {

// The result is null when no settings instance exists, so callers test it before reading. It
// points into the settings object, so callers must not delete it.
const Settings* gameConfig() {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? &settings->getGameConfig() : nullptr;
}

// A missing settings object or a missing key both read as off. This one switch governs the nitro
// for damage in onHitShootable and the nitro for a kill in onKilledEnemy.
bool nitroFromShooterSuccess() {
    const Settings* config = gameConfig();
    return config && config->getBool("nitro_from_shooter_success", false);
}

// A null player, a player who is no driver and a driver without a car all answer false, so callers
// may pass any player unchecked.
bool windshieldOf(GamePlayer* player) {
    auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player);
    return driver && driver->getCar() && driver->getCar()->getWindshieldHit();
}

bool isShooterPlayer(GamePlayer* player) {
    return player && player->getPlayerClass() == GamePlayerDescription::PC_SHOOTER;
}

bool isDriverPlayer(GamePlayer* player) {
    return player && player->getPlayerClass() == GamePlayerDescription::PC_DRIVER;
}

}  // namespace

// The answer follows the weapon in the turret at the moment of the call, not the one that fired
// the bullet. Any missing link, from turret to weapon type, counts as not homing.
bool KestruneTurretGamePlayer::isHomingWeapon() const {
    if (!current_turret_) return false;
    ref_ptr<WeaponInstance> weapon = current_turret_->getCurrentWeaponInstance();
    return weapon && weapon->getWeaponType() && weapon->getWeaponType()->bullet_.BulletHomingFactorMax > 0.0f;
}

// ---------------------------------------------------------------- hits dealt

void KestruneTurretGamePlayer::onBulletHit(AssetBullet* bullet, PhysicActor* actor, Shootable* target, const Point3D&,
                                           float damage) {
    (void)bullet;
    // The hit is noted before the early return, so hits_ also holds area hits on cars and health
    // components whose feedback arrives by the other route.
    hits_.emplace_back(target, damage);
    // An area hit reaches a car or a health component through its actor's contact as well, and those report
    // the hit to the shooter themselves; feeding it back a second time would count the hit twice.
    if (actor && (dynamic_cast<KestruneCar*>(target) || dynamic_cast<HealthComponent*>(target))) return;
    // With no actor there is no contact to report the hit, so even a car or health component gets
    // its feedback from here.
    onHitShootable(target, damage);
}

// The steps run from general to narrow: any target is recorded, shooters drop out halfway, and the
// nitro reward at the end has its own guards. A step moved across one of the returns changes which
// targets it applies to.
void KestruneTurretGamePlayer::onHitShootable(Shootable* target, float damage) {
    if (!target) return;
    shootable_hits_.emplace_back(target, damage);
    // The number pops up only if more than 10 health would be left after the damage: 50 health and
    // 30 damage leave 20 and show it, 35 and 30 leave 5 and do not.
    if (target->getHealth() - damage > 10.0f && turret_player_hud_)
        turret_player_hud_->invoke("root.show_damage",
                                   {damage, target->getShootablePose().getTrans().x,
                                    target->getShootablePose().getTrans().y, target->getShootablePose().getTrans().z});
    // Only the peer that controls this shooter opens the shortcut, and only for a component that
    // has a known physics identifier.
    if (auto* health = dynamic_cast<HealthComponent*>(target); health && !isNetworkControlled()) {
        if (health->getPhysicId() != HealthComponent::kUnknownPhysicId) onShortcutOpened(health->getPhysicId());
    }
    // Because of the network check here, this call takes the sending branch of onShotPowerup, not
    // the one that shoots the power-up.
    if (auto* powerup = dynamic_cast<PowerUp*>(target); powerup && !isNetworkControlled()) onShotPowerup(powerup);
    // A hit on another turret shooter ends here: it gives no damage label, adds nothing to the
    // damage statistics and earns no nitro.
    if (dynamic_cast<KestruneTurretGamePlayer*>(target)) return;
    if (isHomingWeapon() && turret_player_hud_) turret_player_hud_->sendMessage("target_hit");
    if (turret_player_hud_) turret_player_hud_->onTargetDamaged(target->getShootablePose().getTrans(), damage);
    if (isLocalHuman() && player_labels_hud_) player_labels_hud_->addDamage(target, damage);
    if (basic_stats_ && damage > 0.0f) basic_stats_->recordDamage(damage);
    bool friendly = false;
    if (auto* car = dynamic_cast<KestruneCar*>(target)) {
        // A car may have no player, in which case the hit counts as not friendly.
        KestruneVehiclePlayer* driver = car->getGamePlayer();
        if (driver && driver->getTeam() == getTeam()) {
            friendly = true;
            if (damage > 0.0f && turret_player_hud_) turret_player_hud_->sendMessage("friendly_fire");
        }
    }
    // Nitro is worked out only by the peer controlling the shooter. Damage of exactly 1 still
    // earns nothing.
    if (isNetworkControlled() || !nitroFromShooterSuccess() || friendly || damage <= 1.0f) return;
    KestruneVehiclePlayer* driver = partnerDriver();
    if (!driver || !driver->getCar()) return;
    const Settings* config = gameConfig();
    float amount = config ? config->getFloat("nitro_add_amount", 0.0f) : 0.0f;
    // A positive fixed amount wins over the share of the damage. Either way the value is capped at
    // 0.65 and then tripled, so one hit gives at most 1.95. With the default share of 0.1, damage
    // 4 gives 0.4 and then 1.2, while damage 20 gives 2.0, is cut to 0.65 and ends as 1.95.
    if (amount <= 0.0f) amount = (config ? config->getFloat("damage_percentage_as_nitro", 0.1f) : 0.1f) * damage;
    amount = std::min(amount, 0.65f) * 3.0f;
    driver->addNitroLoad(amount, false);
    // The message carries the final amount, after cap and factor, so a receiver needs neither the
    // damage nor the settings to apply it.
    SentMessage m;
    m.type = 57;
    m.player = getPlayerID();
    m.amount = amount;
    sendMessage(m, false);
}

// The amount is added as given, with no cap, factor or settings check, so it must already be the
// finished value.
void KestruneTurretGamePlayer::onDamagedShootableAsNetworkPlayer(float amount) {
    if (KestruneVehiclePlayer* driver = partnerDriver()) driver->addNitroLoad(amount, false);
}

void KestruneTurretGamePlayer::onShotPowerup(PowerUp* powerup) {
    if (!powerup) return;
    // For a shooter controlled by another peer the power-up is shot right here, without a bullet,
    // and nothing is sent, which keeps the news from being echoed back.
    if (isNetworkControlled()) {
        powerup->shot(nullptr);
        return;
    }
    // Without a target reference there is no identifier to name the power-up by, so nothing can be
    // sent.
    if (!peerConnected() || !powerup->getTargetRef()) return;
    SentMessage m;
    m.type = 56;
    m.player = getPlayerID();
    // The target is named by its asset identifier, which every peer's power-up manager finds it by.
    m.text = powerup->getTargetRef()->getGUID();
    // A weapon crate names the weapon type it shows after the hit, which the peers' copies then show as well.
    m.a = powerupWeaponKind(powerup);
    sendMessage(m, true);
}

// ---------------------------------------------------------------- hits taken

bool KestruneTurretGamePlayer::shot(AssetBullet* bullet) {
    if (!bullet) return false;
    // The count goes up before the ricochet test, so an own bullet that is then ignored is counted
    // too.
    ++shot_times_;
    ricochet_hit_ = false;
    const bool ricochet = bullet->getShooter() == static_cast<Shooter*>(this);
    if (ricochet) {
        // The own bullet counts only once it has flown long enough to have come back from something.
        auto* flying = dynamic_cast<Bullet*>(bullet);
        // The flight time must exceed the minimum; a bullet exactly at it is still ignored.
        // Leaving here skips damage, hit direction and impact effects, so firing does not hurt the
        // shooter.
        if (!flying || flying->getAge() <= kRicochetMinFlight) return false;
        if (turret_player_hud_) turret_player_hud_->sendMessage("ricochet");
        // onHitByBullet reads this flag so as not to start the ricochet sound a second time for
        // the same hit.
        ricochet_hit_ = true;
        if (isLocalHuman()) startSFX("ricochet", false, true);
    }
    auto* attacker = dynamic_cast<KestruneTurretGamePlayer*>(bullet->getShooter());
    showHitDirection(bullet);
    // A shooter already at zero health still gets the hit direction and impact effects, but cannot
    // be killed a second time.
    if (getHealth() > 0.0f) {
        const float damage = bullet->getDamage();
        // Only an own bullet come back lowers the health here. A damaging hit from another turret
        // shooter raises an alert with that shooter's name instead.
        if (ricochet) {
            setHealth(getHealth() - damage);
        } else if (attacker && attacker != this && damage > 0.0f && turret_player_hud_) {
            turret_player_hud_->showAlert(std::string("You are attacked by ") + attacker->getPlayerName());
        }
        if (getHealth() <= 0.0f) {
            // An overshoot is cut off: 5 health less 20 damage would leave -15 and is stored as 0.
            setHealth(0.0f);
            if (attacker) {
                // The killer is told first because killed() reads the victim's current turret for
                // the takeover, and died() can make the victim leave it. For a ricochet the
                // attacker is this shooter, so killed() is skipped and died() takes its ricochet
                // route.
                if (attacker != this) attacker->killed(this);
                died(attacker);
            }
        }
    }
    onHitByBullet(bullet, ricochet);
    return false;
}

// The ring round the sight: the side is taken in the view the player looks along, the source being where the
// bullet's shooter fires from; an own bullet come back, or one naming no shooter, comes from where it flew from.
void KestruneTurretGamePlayer::showHitDirection(AssetBullet* bullet) {
    if (!radial_damage_hud_ || !current_turret_) return;
    const matrix_t view = current_turret_->getCameraPose();
    Shooter* shooter = bullet->getShooter();
    auto* flying = dynamic_cast<Bullet*>(bullet);
    Point3D source;
    if (shooter && shooter != static_cast<Shooter*>(this))
        source = shooter->getShooterPosition();
    else if (flying)
        source = view.getTrans() - flying->getDirection();
    else
        return;
    // When only the flight direction is known, the source lies one direction vector behind the
    // view, so this comes out as the reverse of the flight: a direction of (0, 0, 2) gives (0, 0,
    // -2), and (0, 0, -1) once scaled to length 1.
    Point3D towards = source - view.getTrans();
    const float length = towards.mag();
    // The negated comparison also catches a length that is not a number. A zero length would
    // otherwise divide by zero below.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    radial_damage_hud_->showHitDirection(view.getForwardFast(), towards * (1.0f / length), bullet->getDamage());
}

void KestruneTurretGamePlayer::onHitByBullet(AssetBullet* bullet, bool ricochet) {
    Point3D position = getShooterPosition();
    if (isLocalHuman()) {
        if (current_turret_ && current_turret_->getTurretSound())
            current_turret_->getTurretSound()->triggerTurretImpactSound("imp_bullet", position);
        if (!ricochet_hit_) startSFX("ricochet", false, true);
        setDSPEffect("DSP_EFFECT_BULLET_IMPACT", true, 0.1);
    } else if (!ricochet && current_turret_ && current_turret_->getTurretSound()) {
        // Shooters other than the local human use a separate impact sound, and make none for their
        // own ricochets.
        current_turret_->getTurretSound()->triggerTurretImpactSound("imp_bullet_ai", position);
    }
    auto* flying = dynamic_cast<Bullet*>(bullet);
    if (camera_ && flying) camera_->applyCameraShake(flying->getDirection());
    if (isLocalHuman()) setDSPEffect("DSP_EFFECT_BULLET_IMPACT", true, 0.1);
}

// The killer decides the route: the shooter's own bullet or another turret shooter. With any other
// killer, or null, neither route runs and the turret is not left from here.
void KestruneTurretGamePlayer::died(Shooter* killer) {
    if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(killer)) {
        if (shooter == this)
            triggerDiedByRicochet();
        else
            onKilledByShooter(shooter);
    }
    if (current_turret_) current_turret_->enableTeamLogoShot();
}

void KestruneTurretGamePlayer::triggerDiedByRicochet() {
    if (isLocalHuman()) {
        if (turret_player_hud_) turret_player_hud_->sendMessage("ricochet");
        startSFX("ricochet", false, false);
    }
    if (basic_stats_) basic_stats_->recordKilled();
    // While map_timer_ is running the map is not toggled and the turret is not left.
    // onKilledByShooter has no such condition.
    if (map_timer_ <= 0.0f) {
        toggleTurretMap();
        leaveCurrentTurret();
    }
    // The driver whose car the bullet bounced off is credited with the kill.
    if (has_ricochet_player_ && player_manager_) {
        // The driver is looked up by identifier at the time of death, so one who can no longer be
        // found simply gets no credit.
        ref_ptr<GamePlayer> bouncer = player_manager_->getPlayerByID(ricochet_player_);
        if (bouncer && bouncer->getPlayerClass() == GamePlayerDescription::PC_DRIVER)
            if (auto* driver = dynamic_cast<KestruneVehiclePlayer*>(bouncer.get()))
                driver->OnRicochetKilledTurret(this);
    }
}

// ---------------------------------------------------------------- kills

void KestruneTurretGamePlayer::killed(Shootable* victim) {
    kills_.push_back(victim);
    onKillShootable(victim);
    // Only another turret shooter's turret can be taken over, so killing a car or oneself sets up
    // no takeover.
    if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(victim); shooter && shooter != this) {
        if (current_turret_) current_turret_->enableTeamLogoCelebration();
        setTakeOverTurret(shooter->getCurrentTurret(), shooter, kTakeOverSeconds);
    }
}

void KestruneTurretGamePlayer::onKillShootable(Shootable* victim) {
    // Kills by a shooter under another peer's control are left to onKillShootableAsNetworkPlayer;
    // handling them here as well would count them twice.
    if (isNetworkControlled() || !victim) return;
    GamePlayer* player = playerFromShootable(victim);
    if (player) {
        if (isLocalHuman()) {
            if (KestruneTelemetry* telemetry = KestruneTelemetry::getInstance()) {
                TurretManager* turrets = TurretManager::getInstance();
                // The position is -1 when there is no turret manager or no current turret.
                const int position =
                    turrets && current_turret_ ? turrets->getArrayPositionFromTurret(current_turret_) : -1;
                telemetry->addKill(position, current_weapon_id_);
            }
        }
        if (player->getTeam() == getTeam())
            onKilledFriend(player);
        else
            onKilledEnemy(player);
    }
    // Shooters do not raise the kill counter, whether known by player class or by type. A victim
    // without any player behind it does.
    if (!isShooterPlayer(player) && !dynamic_cast<KestruneTurretGamePlayer*>(victim)) {
        ++num_kills_;
        if (isLocalHuman() && turret_player_hud_) turret_player_hud_->invoke("root.kills", {num_kills_});
    }
    SentMessage m;
    m.type = 50;
    m.player = getPlayerID();
    // A victim without a player is still announced, with the other player left at its default.
    if (player) m.other = player->getPlayerID();
    sendMessage(m, false);
}

// This mirrors onKillShootable for a shooter controlled elsewhere, but sends no message and writes
// no telemetry. An identifier that matches no player changes nothing, not even the counter.
void KestruneTurretGamePlayer::onKillShootableAsNetworkPlayer(const PlayerID& victimId) {
    if (!player_manager_) return;
    ref_ptr<GamePlayer> victim = player_manager_->getPlayerByID(victimId);
    if (!victim) return;
    if (!isShooterPlayer(victim.get())) ++num_kills_;
    if (victim->getTeam() == getTeam())
        onKilledFriend(victim.get());
    else
        onKilledEnemy(victim.get());
}

void KestruneTurretGamePlayer::onKilledFriend(GamePlayer* victim) {
    // A killed teammate restarts this time just as an enemy does, even without a HUD to show the
    // message.
    time_since_last_kill_ = 0.0f;
    if (!turret_player_hud_) return;
    if (isDriverPlayer(victim))
        turret_player_hud_->sendMessage("player_killed_by_self",
                                        {victim->getPlayerName(), static_cast<int>(victim->getTeam()) * 2,
                                         victim->getTeam() == getTeam(), windshieldOf(victim)});
    else
        turret_player_hud_->sendMessage("player_killed_by_self", {"somebody", 1, false, false});
}

void KestruneTurretGamePlayer::onKilledEnemy(GamePlayer* victim) {
    std::string name = "somebody";
    int icon = 0;
    int team = 0;
    time_since_last_kill_ = 0.0f;
    if (isHomingWeapon() && turret_player_hud_) turret_player_hud_->sendMessage("target_destroyed");
    // Hovering at any height or sliding sideways faster than 0.001 marks the kill as made on the
    // move, for both vehicle and turret kills.
    const bool moving =
        current_turret_ && (current_turret_->getHoverDistance() > 0.0f || current_turret_->getSideMoveSpeed() > 0.001f);
    bool windshield = false;
    if (isDriverPlayer(victim)) {
        auto* driver = dynamic_cast<KestruneVehiclePlayer*>(victim);
        windshield = windshieldOf(victim);
        name = victim->getPlayerName();
        // In this method drivers get even icons and shooters odd ones: team 1 gives 2 for a driver
        // and 3 for a shooter. A victim of neither class keeps icon 0 and the name "somebody".
        icon = victim->getTeam() * 2;
        team = victim->getTeam();
        if (isLocalHuman() && isRacing()) {
            startVoiceOver("vo_wrecked", 25);
            startSFX("death_stinger", false, true);
        }
        if (basic_stats_ && current_turret_ && driver && driver->getCar()) {
            const float distance =
                current_turret_->getGunPosition().dist(driver->getCar()->getShootablePose().getTrans());
            basic_stats_->recordVehicleKill(team == getTeam(), distance > long_shot_distance_, moving);
        }
        if (damage_history_) {
            // The kill goes into the history before the queries below read from it.
            damage_history_->recordKill(getPlayerID(), victim->getPlayerID(), current_weapon_id_,
                                        windshield ? KestruneDamageHistory::kWindshieldKill : 0);
            // The assist goes to whoever did more than half of the damage when the killer did less
            // than half. With the killer at 0.3 and another shooter at 0.6, the other gets it; if
            // the highest share is 0.4, nobody does. A top damager who is not a turret shooter
            // gets none either.
            if (damage_history_->getDamageShare(victim->getPlayerID(), getPlayerID()) < 0.5f) {
                PlayerID top;
                float share = 0.0f;
                damage_history_->getTopDamager(victim->getPlayerID(), top, share);
                if (!(top == getPlayerID()) && share > 0.5f && player_manager_) {
                    ref_ptr<GamePlayer> helper = player_manager_->getPlayerByID(top);
                    auto* helperShooter = dynamic_cast<KestruneTurretGamePlayer*>(helper.get());
                    if (helperShooter && helperShooter->getKestruneBasicStats())
                        helperShooter->getKestruneBasicStats()->recordKillAssist();
                }
            }
            int32_t flags = 0;
            const float kills = damage_history_->sumKillEvents(getPlayerID(), victim->getPlayerID(), flags,
                                                               KestruneDamageHistory::kAnyWeapon, 180, false);
            // The test is for equality, so a sum of 3 is reported and a sum of 4 is not reported
            // again.
            if (basic_stats_ && kills == 3.0f) basic_stats_->recordDominating();
        }
        // The count holds the further kills in a chain, not the first: the first kill finds the
        // timer at zero and only starts it, so three quick kills leave 2. Each kill resets the
        // timer to 2 seconds, so a chain can last much longer than that.
        if (multi_kill_timer_ > 0.0f) ++multi_kill_count_;
        multi_kill_timer_ = 2.0f;
        if (windshield) {
            // This value is what the HUD shows when there are no statistics to supply one.
            float value = 13.0f;
            if (basic_stats_) {
                value = basic_stats_->getWindshieldHitXP();
                basic_stats_->recordWindshieldHit();
            }
            // The local shooter hears the voice-over; for any other shooter the victim's driver is
            // told instead, if a human plays it.
            if (isLocalHuman())
                startVoiceOver("vo_windshield_hit_vehicle", 20);
            else if (driver && driver->getControllerType() == GamePlayerDescription::CT_HUMAN)
                driver->onVehicleKilledByWindshieldHit();
            if (turret_player_hud_) turret_player_hud_->sendMessage("windshield_shot", {name, value});
        }
    } else if (isShooterPlayer(victim)) {
        name = victim->getPlayerName();
        icon = victim->getTeam() * 2 + 1;
        team = victim->getTeam();
        if (basic_stats_ && current_turret_) {
            // The cast is unchecked and relies on every player of the shooter class being a
            // KestruneTurretGamePlayer. A new type using that class would break it.
            const float distance = current_turret_->getGunPosition().dist(
                static_cast<KestruneTurretGamePlayer*>(victim)->getShootablePose().getTrans());
            basic_stats_->recordTurretKill(team == getTeam(), distance > long_shot_distance_, moving);
        }
    }
    // A windshield kill has already shown its own message above, so the general one would be a
    // second notice for the same kill.
    if (!windshield && turret_player_hud_)
        turret_player_hud_->sendMessage("player_killed_by_self", {name, icon, team == getTeam(), false});
    // The partner hears of every victim that gets here. The nitro for a kill is a flat 1.0,
    // outside the cap used for hits, and goes out in no message of its own:
    // onKillShootableAsNetworkPlayer also leads here, so a peer adds it when it handles the kill.
    if (KestruneVehiclePlayer* driver = partnerDriver()) {
        driver->onTeamShooterKilledSomeone(victim, windshield);
        if (nitroFromShooterSuccess()) driver->addNitroLoad(1.0f, false);
    }
}

void KestruneTurretGamePlayer::checkMultiKillEvent(float seconds) {
    if (multi_kill_timer_ <= 0.0f) return;
    multi_kill_timer_ -= seconds;
    // Nothing is reported until the timer has run out, so a chain of kills yields one report with
    // its total rather than one for each kill.
    if (multi_kill_timer_ > 0.0f) return;
    if (damage_history_) {
        PlayerID excluded;
        if (player_manager_) {
            // The first driver found on the shooter's own team is left out of the sum. If there is
            // none, the identifier stays at its default.
            for (const ref_ptr<GamePlayer>& p : player_manager_->getAllPlayers())
                if (p->getTeam() == getTeam() && isDriverPlayer(p.get())) {
                    excluded = p->getPlayerID();
                    break;
                }
        }
        int32_t flags = KestruneDamageHistory::kWindshieldKill;
        // The span grows with the chain: up to 2 seconds for each further kill, plus the 2 the
        // timer takes to run out. Two further kills give 6, which reaches back to about the first
        // one. The flags are read again afterwards to see whether a windshield kill was among
        // them.
        const float count = damage_history_->sumKillsOnOthers(
            getPlayerID(), excluded, flags, KestruneDamageHistory::kAnyWeapon, multi_kill_count_ * 2 + 2, false);
        const int n = static_cast<int>(count);
        // A single kill also starts the timer and arrives here, but is not a multi-kill.
        if (basic_stats_ && n >= 2)
            basic_stats_->recordMultiKill(n, (flags & KestruneDamageHistory::kWindshieldKill) != 0);
    }
    // The count is cleared even without a damage history, or the next chain would start from the
    // old value.
    multi_kill_count_ = 0;
}

void KestruneTurretGamePlayer::onKilledByShooter(Shooter* killer) {
    const std::string killerName = killer ? killer->getShooterName() : std::string();
    if (basic_stats_) basic_stats_->recordKilled();
    GamePlayer* killerPlayer = killer ? killer->getGamePlayer() : nullptr;
    if (turret_player_hud_ && killerPlayer)
        turret_player_hud_->sendMessage(
            "player_killed_self", {killerName, killerPlayer->getTeam() * 2 + 1, killerPlayer->getTeam() == getTeam()});
    toggleTurretMap();
    // The time of death must be stamped before the turret is left, while current_turret_ still
    // names the one the shooter died in.
    if (current_turret_) current_turret_->setWasKilledAt(host().frame().clock);
    leaveCurrentTurret();
    take_over_turret_name_ = killer ? killerName : std::string("unknown");
}

void KestruneTurretGamePlayer::onTeamDriverDied(GamePlayer* driver, WeaponID weapon) {
    auto* vehicle = dynamic_cast<KestruneVehiclePlayer*>(driver);
    // The notice is built from the killer stored on the car, so it is shown only if that has been
    // set by the time of this call.
    if (!turret_player_hud_ || !vehicle || !vehicle->getCar() || !vehicle->getCar()->getKiller()) return;
    Shooter* killer = vehicle->getCar()->getKiller();
    GamePlayer* killerPlayer = killer->getGamePlayer();
    turret_player_hud_->sendMessage("turret_driver_killed",
                                    {killer->getShooterName(), killerPlayer ? killerPlayer->getTeam() * 2 + 1 : 0,
                                     killerPlayer ? killerPlayer->getTeam() == getTeam() : false,
                                     vehicle->getCar()->getWindshieldHit(), static_cast<int>(weapon)});
}

void KestruneTurretGamePlayer::onOtherVehicleKilled(KestruneVehiclePlayer* driver) {
    if (!turret_player_hud_ || !driver) return;
    turret_player_hud_->sendMessage("player_killed_other", {driver->getPlayerName(), driver->getTeam() * 2 + 1,
                                                            driver->getTeam() == getTeam(), windshieldOf(driver)});
}

void KestruneTurretGamePlayer::onVehicleKillAssist(KestruneVehiclePlayer*) {
    if (basic_stats_) basic_stats_->recordKillAssist();
}

void KestruneTurretGamePlayer::playerIsAboutToBlow(KestruneVehiclePlayer* driver) {
    if (!turret_player_hud_ || !driver) return;
    if (driver->getTeam() == getTeam())
        turret_player_hud_->sendMessage("about_to_blow_team", {driver->getPlayerName(), driver->getTeam() * 2 + 1});
    else
        turret_player_hud_->sendMessage("about_to_blow_other",
                                        {driver->getPlayerName(), driver->getTeam() * 2 + 1, false});
}

void KestruneTurretGamePlayer::playerTakesTheLead(KestruneVehiclePlayer* driver) {
    if (!turret_player_hud_ || !driver) return;
    turret_player_hud_->sendMessage("takes_lead",
                                    {driver->getPlayerName(), driver->getTeam() * 2, driver->getTeam() == getTeam()});
}

void KestruneTurretGamePlayer::notifyDisconnectedPlayer(const ref_ptr<GamePlayer>& player) {
    if (!turret_player_hud_ || !player) return;
    turret_player_hud_->sendMessage("player_disconnect", {player->getPlayerName(), iconOf(player.get())});
}

// ---------------------------------------------------------------- race end

void KestruneTurretGamePlayer::onSetFinishRanking(unsigned rank, double) {
    // The rank is stored first because onRaceFinished reads it to work out the credits.
    finish_rank_ = static_cast<int32_t>(rank);
    setPlayingState(GamePlayerDescription::PS_RANKED);
    onRaceFinished();
}

void KestruneTurretGamePlayer::onRaceFinished() {
    if (map_screen_hud_) map_screen_hud_->playerHudSetMapVisible(false);
    // The qualified name runs the base class version directly, without virtual dispatch.
    GamePlayer::setPlayingState(GamePlayerDescription::PS_RANKED);
    // With fewer than two players the race leaves no finish record, though the map is hidden and
    // the state is set all the same.
    if (!player_manager_ || player_manager_->getNumPlayers() < 2 || !basic_stats_) return;
    // Suppression is lifted just for the finish record and put back on right after it, whatever it
    // was before.
    basic_stats_->setSuppressed(false);
    const KestruneSettings* settings = KestruneSettings::getInstance();
    basic_stats_->recordRaceFinished(settings ? settings->getLevelSystem().getCreditsForFinishedRace(
                                                    raceClassLevel(), static_cast<unsigned>(finish_rank_))
                                              : 1.0f);
    basic_stats_->setSuppressed(true);
}

ref_ptr<LocalPlayerRaceResults> KestruneTurretGamePlayer::getLocalRaceResults() const {
    ref_ptr<LocalPlayerRaceResults> results(new LocalPlayerRaceResults());
    if (basic_stats_) {
        // Gains are the difference from the starting values, and the cast drops the fraction:
        // 120.7 less 100 is reported as 20. Without statistics both gains keep the values the
        // result object was created with.
        results->xp_gained_ = static_cast<int32_t>(basic_stats_->getXP() - basic_stats_->getInitialXP());
        results->points_gained_ = static_cast<int32_t>(basic_stats_->getPoints() - basic_stats_->getInitialPoints());
    }
    // A level is reported as one above the stored number, so a stored 4 appears as 5, and only if
    // a level was gained. The class below works the same way, decided by the lowest bit of the
    // flag: 3 has it set, 2 does not.
    results->new_level_ = leveled_up_ ? static_cast<int32_t>(skill_level_) + 1 : LocalPlayerRaceResults::kUnchanged;
    results->new_class_ = (getPlayerDesc().gameplay_flag & 1u) ? static_cast<int32_t>(class_level_) + 1
                                                               : LocalPlayerRaceResults::kUnchanged;
    return results;
}
