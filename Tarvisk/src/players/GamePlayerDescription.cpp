/*
 * Lays a description out at fixed byte offsets and reads it back, with eachNumberField driving
 * both directions so that they cannot drift apart. The enums, names, y flag and raw flag bytes are
 * not plain numbers, so writeImage and readImage handle them on their own. The rest copies
 * descriptions, restores the starting progress and works on the bit masks of cars, weapons and
 * gameplay flags. held_ref takes part in copying but in neither direction of the image.
 */
#include "Tarvisk/players/GamePlayerDescription.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Kernel/RNG.h"

namespace {
// Offsets of the image.
constexpr size_t kControllerType = 8, kPlayerClass = 12, kVehicleType = 16, kSelectedBurst = 20,
                 kSelectedRocketLauncher = 24, kSelectedSniper = 28, kTeamId = 32, kReservedShort = 34,
                 kPlayerName = 36, kTeamName = 100, kColor = 164, kPlayerGuid = 176, kPlayerIndex = 184,
                 kReservedInt = 192, kOnlineState = 196, kPlayingState = 200, kReservedDouble = 208, kYInverted = 216,
                 kDeployablesAt = 220, kHoldingWeapons = 264, kHoldingCars = 272, kGameplayFlag = 280,
                 kReservedFlagsAt = 284, kScoreRank = 292, kScoreTier = 296, kScoreXp = 300, kScoreMoney = 304,
                 kScoreCredits = 308, kScoreTeamPoints = 312, kTurretOrderKey = 316;

// The type of the value alone decides how many bytes are written, so widening a member in the
// header would overrun into the next field's offset.
template <typename T>
void put(uint8_t* image, size_t offset, T value) {
    // Little-endian hosts only: the image is the value's bytes.
    std::memcpy(image + offset, &value, sizeof value);
}

// Copying the bytes avoids a misaligned or wrongly typed read from the buffer. There is no bounds
// check here: readImage has already made sure of the full 328 bytes, and the last field ends at
// 320.
template <typename T>
T take(const uint8_t* image, size_t offset) {
    T value;
    std::memcpy(&value, image + offset, sizeof value);
    return value;
}

// A name longer than the field is cut before the character that would cross
// its 63rd byte, so no peer receives half a UTF-8 sequence.
void putName(uint8_t* image, size_t offset, const std::string& name) {
    // n is at most 63. If a two-byte character occupies bytes 62 and 63, name[63] is a
    // continuation byte (binary 10xxxxxx), so n steps back to 62, where the character starts, and
    // 62 bytes are copied.
    size_t n = std::min(name.size(), GamePlayerDescription::kNameSize - 1);
    if (n < name.size())
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    // No terminator is written. The field must already be zeroed, as writeImage does, and its 64th
    // byte is never touched.
    std::memcpy(image + offset, name.data(), n);
}

std::string takeName(const uint8_t* image, size_t offset) {
    const char* start = reinterpret_cast<const char*>(image + offset);
    // The length stops at the first zero or at 63 bytes, so a field without a terminator cannot
    // run on into the next one.
    return std::string(start, strnlen(start, GamePlayerDescription::kNameSize - 1));
}

// A new description and a progress reset draw a key here; copying or reading an image replaces the
// key with the source's.
float drawOrderKey() {
    RNG rng;
    return static_cast<float>(rng.rand_closed01());
}
}  // namespace

GamePlayerDescription::GamePlayerDescription() : turret_order_key(drawOrderKey()) {}

// The members get their in-class defaults first and are then overwritten, so the list of members
// to copy exists only in operator=. No order key is drawn for a copy.
GamePlayerDescription::GamePlayerDescription(const GamePlayerDescription& other) : Referenced() { *this = other; }

// The list is written by hand: a member added to the class must be added here too, or copies
// silently keep their old value.
GamePlayerDescription& GamePlayerDescription::operator=(const GamePlayerDescription& other) {
    if (this == &other) return *this;
    controller_type = other.controller_type;
    player_class = other.player_class;
    vehicle_type = other.vehicle_type;
    selected_burst = other.selected_burst;
    selected_rocketlauncher = other.selected_rocketlauncher;
    selected_sniper = other.selected_sniper;
    team_id = other.team_id;
    reserved_short = other.reserved_short;
    player_name = other.player_name;
    team_name = other.team_name;
    color = other.color;
    player_id = other.player_id;
    reserved_int = other.reserved_int;
    online_state = other.online_state;
    playing_state = other.playing_state;
    reserved_double = other.reserved_double;
    y_inverted = other.y_inverted;
    deployables = other.deployables;
    holding_weapons = other.holding_weapons;
    holding_cars = other.holding_cars;
    gameplay_flag = other.gameplay_flag;
    reserved_flags = other.reserved_flags;
    score_rank = other.score_rank;
    score_tier = other.score_tier;
    score_xp = other.score_xp;
    score_money = other.score_money;
    score_credits = other.score_credits;
    score_team_points = other.score_team_points;
    turret_order_key = other.turret_order_key;
    // Both descriptions now refer to the same object; the picture itself is not duplicated.
    held_ref = other.held_ref;
    return *this;
}

GamePlayerDescription::~GamePlayerDescription() { held_ref = nullptr; }

namespace {
// The image's fields of plain numbers, each at its offset: the one list writing and reading go through.
template <typename Description, typename Visit>
void eachNumberField(Description& d, Visit&& visit) {
    // Description is deduced as const when called from writeImage and as non-const from readImage,
    // so one list can hand out both readable and writable fields.
    visit(kVehicleType, d.vehicle_type);
    visit(kSelectedBurst, d.selected_burst);
    visit(kSelectedRocketLauncher, d.selected_rocketlauncher);
    visit(kSelectedSniper, d.selected_sniper);
    visit(kTeamId, d.team_id);
    visit(kReservedShort, d.reserved_short);
    visit(kColor, d.color.x);
    visit(kColor + 4, d.color.y);
    visit(kColor + 8, d.color.z);
    visit(kPlayerGuid, d.player_id.guid_);
    // The index fills bytes 184 to 187; 188 to 191 belong to no field and stay zero.
    visit(kPlayerIndex, d.player_id.index_);
    visit(kReservedInt, d.reserved_int);
    visit(kOnlineState, d.online_state);
    visit(kPlayingState, d.playing_state);
    visit(kReservedDouble, d.reserved_double);
    // Entry i lies at 220 + 4 * i, so the eleventh starts at 260 and ends right where the weapons
    // begin, at 264.
    for (size_t i = 0; i < GamePlayerDescription::kDeployables; ++i) visit(kDeployablesAt + 4 * i, d.deployables[i]);
    visit(kHoldingWeapons, d.holding_weapons);
    visit(kHoldingCars, d.holding_cars);
    visit(kGameplayFlag, d.gameplay_flag);
    visit(kScoreRank, d.score_rank);
    visit(kScoreTier, d.score_tier);
    visit(kScoreXp, d.score_xp);
    visit(kScoreMoney, d.score_money);
    visit(kScoreCredits, d.score_credits);
    visit(kScoreTeamPoints, d.score_team_points);
    visit(kTurretOrderKey, d.turret_order_key);
}
}  // namespace

void GamePlayerDescription::writeImage(uint8_t (&image)[kImageSize]) const {
    // Must come first: it zeroes the bytes no field covers and supplies the terminators of both
    // names.
    std::memset(image, 0, kImageSize);
    put<int32_t>(image, kControllerType, controller_type);
    put<int32_t>(image, kPlayerClass, player_class);
    putName(image, kPlayerName, player_name);
    putName(image, kTeamName, team_name);
    put<uint8_t>(image, kYInverted, y_inverted ? 1 : 0);
    std::memcpy(image + kReservedFlagsAt, reserved_flags.data(), kReservedFlags);
    eachNumberField(*this, [&](size_t offset, const auto& field) { put(image, offset, field); });
}

bool GamePlayerDescription::readImage(const uint8_t* image, size_t size) {
    // The only way to fail, and it comes before the first assignment; past it the whole image is
    // taken.
    if (!image || size != kImageSize) return false;
    const int32_t controller = take<int32_t>(image, kControllerType);
    // The range is tested before the cast, so a received 7 becomes CT_UNKNOWN instead of an enum
    // value without a name. The class below is treated alike and falls back to PC_NONE.
    controller_type = controller >= CT_HUMAN && controller <= CT_UNKNOWN ? ControllerType(controller) : CT_UNKNOWN;
    const int32_t playerClass = take<int32_t>(image, kPlayerClass);
    player_class = playerClass >= PC_NONE && playerClass <= PC_SPECTATOR ? PlayerClass(playerClass) : PC_NONE;
    player_name = takeName(image, kPlayerName);
    team_name = takeName(image, kTeamName);
    // Any nonzero byte counts as true, though writeImage writes only 0 or 1.
    y_inverted = image[kYInverted] != 0;
    std::memcpy(reserved_flags.data(), image + kReservedFlagsAt, kReservedFlags);
    // decltype(field) is a reference type; decay_t strips it so that take can declare a plain
    // local of the field's type.
    eachNumberField(*this,
                    [&](size_t offset, auto& field) { field = take<std::decay_t<decltype(field)>>(image, offset); });
    return true;
}

// Identity, controller, class, names, colour, the three weapon selections, the online and playing
// states and the avatar are kept. The values repeat the header's defaults, so the two must be
// changed together.
void GamePlayerDescription::resetProgress() {
    team_id = 0;
    deployables.fill(0);
    reserved_flags = {1, 1, 1, 1, 1, 1, 0};
    holding_cars = kFreshCars;
    holding_weapons = kFreshWeapons;
    gameplay_flag = kFreshGameplayFlags;
    score_rank = score_tier = score_xp = score_money = score_credits = score_team_points = 0;
    vehicle_type = 0;
    reserved_double = 0.0;
    turret_order_key = drawOrderKey();
}

void GamePlayerDescription::setCarAvailable(UnlockableCarTypes type) {
    // The 1 is widened to 64 bits before the shift, since shifting a 32-bit one by 40 would be
    // undefined. The bound keeps out shifts of 64 or more, which are undefined as well.
    if (type < 64) holding_cars |= uint64_t(1) << type;
}

bool GamePlayerDescription::isCarAvailable(UnlockableCarTypes type) const {
    // The bound is tested before the shift. With the fresh mask 1025, kind 10 gives 1025 >> 10 =
    // 1, so true; kind 1 gives 512, whose lowest bit is 0, so false.
    return type < 64 && (holding_cars >> type & 1) != 0;
}

void GamePlayerDescription::setWeaponAvailable(uint32_t bit) {
    if (bit < 32) holding_weapons |= uint32_t(1) << bit;
}

void GamePlayerDescription::setGameplayFlag(uint32_t bit) {
    // Bits are only ever added here; resetProgress is what takes them away.
    if (bit < 32) gameplay_flag |= uint32_t(1) << bit;
}

const char* GamePlayerDescription::controllerTypeName(int32_t type) {
    switch (type) {
    case CT_HUMAN: return "CT_HUMAN";
    case CT_AI: return "CT_AI";
    case CT_NETWORK: return "CT_NETWORK";
    // Covers CT_UNKNOWN itself and numbers outside the enum, so the result is never null.
    default: return "CT_UNKNOWN";
    }
}
