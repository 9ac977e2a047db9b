#include "Tarvisk/players/GamePlayerDescription.h"

#include <algorithm>
#include <cstring>

#include "Core/Kernel/RNG.h"

namespace {
// Offsets of the image.
constexpr size_t kControllerType = 8, kPlayerClass = 12, kVehicleType = 16, kSelectedBurst = 20,
                 kSelectedRocketLauncher = 24, kSelectedSniper = 28, kTeamId = 32, kReservedShort = 34,
                 kPlayerName = 36, kTeamName = 100, kColor = 164, kPlayerGuid = 176, kPlayerIndex = 184,
                 kReservedInt = 192, kOnlineState = 196, kPlayingState = 200, kReservedDouble = 208, kYInverted = 216,
                 kDeployablesAt = 220, kHoldingWeapons = 264, kHoldingCars = 272, kGameplayFlag = 280,
                 kReservedFlagsAt = 284, kScoreRank = 292, kScoreTier = 296, kScoreXp = 300, kScoreMoney = 304,
                 kScoreCredits = 308, kScoreTeamPoints = 312, kTurretOrderKey = 316;

template <typename T>
void put(uint8_t* image, size_t offset, T value) {
    // Little-endian hosts only: the image is the value's bytes.
    std::memcpy(image + offset, &value, sizeof value);
}

template <typename T>
T take(const uint8_t* image, size_t offset) {
    T value;
    std::memcpy(&value, image + offset, sizeof value);
    return value;
}

// A name longer than the field is cut before the character that would cross
// its 63rd byte, so no peer receives half a UTF-8 sequence.
void putName(uint8_t* image, size_t offset, const std::string& name) {
    size_t n = std::min(name.size(), GamePlayerDescription::kNameSize - 1);
    if (n < name.size())
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    std::memcpy(image + offset, name.data(), n);
}

std::string takeName(const uint8_t* image, size_t offset) {
    const char* start = reinterpret_cast<const char*>(image + offset);
    return std::string(start, strnlen(start, GamePlayerDescription::kNameSize - 1));
}

float drawOrderKey() {
    RNG rng;
    return static_cast<float>(rng.rand_closed01());
}
}  // namespace

GamePlayerDescription::GamePlayerDescription() : turret_order_key_(drawOrderKey()) {}

GamePlayerDescription::GamePlayerDescription(const GamePlayerDescription& other) : Referenced() { *this = other; }

GamePlayerDescription& GamePlayerDescription::operator=(const GamePlayerDescription& other) {
    if (this == &other) return *this;
    controller_type_ = other.controller_type_;
    player_class_ = other.player_class_;
    vehicle_type_ = other.vehicle_type_;
    selected_burst_ = other.selected_burst_;
    selected_rocketlauncher_ = other.selected_rocketlauncher_;
    selected_sniper_ = other.selected_sniper_;
    team_id_ = other.team_id_;
    reserved_short_ = other.reserved_short_;
    player_name_ = other.player_name_;
    team_name_ = other.team_name_;
    color_ = other.color_;
    player_id_ = other.player_id_;
    reserved_int_ = other.reserved_int_;
    online_state_ = other.online_state_;
    playing_state_ = other.playing_state_;
    reserved_double_ = other.reserved_double_;
    y_inverted_ = other.y_inverted_;
    deployables_ = other.deployables_;
    holding_weapons_ = other.holding_weapons_;
    holding_cars_ = other.holding_cars_;
    gameplay_flag_ = other.gameplay_flag_;
    reserved_flags_ = other.reserved_flags_;
    score_rank_ = other.score_rank_;
    score_tier_ = other.score_tier_;
    score_xp_ = other.score_xp_;
    score_money_ = other.score_money_;
    score_credits_ = other.score_credits_;
    score_team_points_ = other.score_team_points_;
    turret_order_key_ = other.turret_order_key_;
    avatar_ = other.avatar_;
    return *this;
}

GamePlayerDescription::~GamePlayerDescription() { avatar_ = nullptr; }

void GamePlayerDescription::writeImage(uint8_t (&image)[kImageSize]) const {
    std::memset(image, 0, kImageSize);
    put<int32_t>(image, kControllerType, controller_type_);
    put<int32_t>(image, kPlayerClass, player_class_);
    put(image, kVehicleType, vehicle_type_);
    put(image, kSelectedBurst, selected_burst_);
    put(image, kSelectedRocketLauncher, selected_rocketlauncher_);
    put(image, kSelectedSniper, selected_sniper_);
    put(image, kTeamId, team_id_);
    put(image, kReservedShort, reserved_short_);
    putName(image, kPlayerName, player_name_);
    putName(image, kTeamName, team_name_);
    put(image, kColor, color_.x);
    put(image, kColor + 4, color_.y);
    put(image, kColor + 8, color_.z);
    put(image, kPlayerGuid, player_id_.guid_);
    put(image, kPlayerIndex, player_id_.index_);
    put(image, kReservedInt, reserved_int_);
    put(image, kOnlineState, online_state_);
    put(image, kPlayingState, playing_state_);
    put(image, kReservedDouble, reserved_double_);
    put<uint8_t>(image, kYInverted, y_inverted_ ? 1 : 0);
    for (size_t i = 0; i < kDeployables; ++i) put(image, kDeployablesAt + 4 * i, deployables_[i]);
    put(image, kHoldingWeapons, holding_weapons_);
    put(image, kHoldingCars, holding_cars_);
    put(image, kGameplayFlag, gameplay_flag_);
    std::memcpy(image + kReservedFlagsAt, reserved_flags_.data(), kReservedFlags);
    put(image, kScoreRank, score_rank_);
    put(image, kScoreTier, score_tier_);
    put(image, kScoreXp, score_xp_);
    put(image, kScoreMoney, score_money_);
    put(image, kScoreCredits, score_credits_);
    put(image, kScoreTeamPoints, score_team_points_);
    put(image, kTurretOrderKey, turret_order_key_);
}

bool GamePlayerDescription::readImage(const uint8_t* image, size_t size) {
    if (!image || size != kImageSize) return false;
    const int32_t controller = take<int32_t>(image, kControllerType);
    controller_type_ = controller >= CT_HUMAN && controller <= CT_UNKNOWN ? ControllerType(controller) : CT_UNKNOWN;
    const int32_t playerClass = take<int32_t>(image, kPlayerClass);
    player_class_ = playerClass >= PC_NONE && playerClass <= PC_SPECTATOR ? PlayerClass(playerClass) : PC_NONE;
    vehicle_type_ = take<int32_t>(image, kVehicleType);
    selected_burst_ = take<int32_t>(image, kSelectedBurst);
    selected_rocketlauncher_ = take<int32_t>(image, kSelectedRocketLauncher);
    selected_sniper_ = take<int32_t>(image, kSelectedSniper);
    team_id_ = take<uint16_t>(image, kTeamId);
    reserved_short_ = take<int16_t>(image, kReservedShort);
    player_name_ = takeName(image, kPlayerName);
    team_name_ = takeName(image, kTeamName);
    color_ = Point3D(take<float>(image, kColor), take<float>(image, kColor + 4), take<float>(image, kColor + 8));
    player_id_.guid_ = take<uint64_t>(image, kPlayerGuid);
    player_id_.index_ = take<uint32_t>(image, kPlayerIndex);
    reserved_int_ = take<int32_t>(image, kReservedInt);
    online_state_ = take<int32_t>(image, kOnlineState);
    playing_state_ = take<int32_t>(image, kPlayingState);
    reserved_double_ = take<double>(image, kReservedDouble);
    y_inverted_ = image[kYInverted] != 0;
    for (size_t i = 0; i < kDeployables; ++i) deployables_[i] = take<uint32_t>(image, kDeployablesAt + 4 * i);
    holding_weapons_ = take<uint32_t>(image, kHoldingWeapons);
    holding_cars_ = take<uint64_t>(image, kHoldingCars);
    gameplay_flag_ = take<uint32_t>(image, kGameplayFlag);
    std::memcpy(reserved_flags_.data(), image + kReservedFlagsAt, kReservedFlags);
    score_rank_ = take<uint32_t>(image, kScoreRank);
    score_tier_ = take<uint32_t>(image, kScoreTier);
    score_xp_ = take<uint32_t>(image, kScoreXp);
    score_money_ = take<uint32_t>(image, kScoreMoney);
    score_credits_ = take<uint32_t>(image, kScoreCredits);
    score_team_points_ = take<uint32_t>(image, kScoreTeamPoints);
    turret_order_key_ = take<float>(image, kTurretOrderKey);
    return true;
}

void GamePlayerDescription::resetProgress() {
    team_id_ = 0;
    deployables_.fill(0);
    reserved_flags_ = {1, 1, 1, 1, 1, 1, 0};
    holding_cars_ = kFreshCars;
    holding_weapons_ = kFreshWeapons;
    gameplay_flag_ = kFreshGameplayFlags;
    score_rank_ = score_tier_ = score_xp_ = score_money_ = score_credits_ = score_team_points_ = 0;
    vehicle_type_ = 0;
    reserved_double_ = 0.0;
    turret_order_key_ = drawOrderKey();
}

void GamePlayerDescription::setCarAvailable(UnlockableCarTypes type) {
    if (type < 64) holding_cars_ |= uint64_t(1) << type;
}

bool GamePlayerDescription::isCarAvailable(UnlockableCarTypes type) const {
    return type < 64 && (holding_cars_ >> type & 1) != 0;
}

void GamePlayerDescription::setWeaponAvailable(uint32_t bit) {
    if (bit < 32) holding_weapons_ |= uint32_t(1) << bit;
}

void GamePlayerDescription::setGameplayFlag(uint32_t bit) {
    if (bit < 32) gameplay_flag_ |= uint32_t(1) << bit;
}

const char* GamePlayerDescription::controllerTypeName(int32_t type) {
    switch (type) {
    case CT_HUMAN: return "CT_HUMAN";
    case CT_AI: return "CT_AI";
    case CT_NETWORK: return "CT_NETWORK";
    default: return "CT_UNKNOWN";
    }
}
