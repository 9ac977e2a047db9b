// Everything known of a player before the player exists: identity, class,
// controller, team and earned progress. Peers exchange descriptions as a
// fixed 328-byte little-endian image, written and read field by field.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

// A player within a game and across peers: the network identity and an index.
struct PlayerID {
    uint64_t guid_ = 0;
    uint32_t index_ = 0;

    bool operator==(const PlayerID& other) const { return guid_ == other.guid_ && index_ == other.index_; }
    bool operator!=(const PlayerID& other) const { return !(*this == other); }
};

class GamePlayerDescription : public Referenced {
public:
    enum ControllerType : int32_t { CT_HUMAN = 0, CT_AI = 1, CT_NETWORK = 2, CT_UNKNOWN = 3 };
    enum PlayerClass : int32_t { PC_NONE = 0, PC_DRIVER = 1, PC_SHOOTER = 2, PC_SPECTATOR = 3 };
    enum OnlineState : int32_t { OS_LEFT_GAME = 4 };
    enum PlayingState : int32_t { PS_NONE = 0, PS_COUNTDOWN = 2, PS_RACING = 3, PS_RANKED = 4 };
    typedef uint32_t UnlockableCarTypes;

    static constexpr size_t kImageSize = 328;
    static constexpr size_t kNameSize = 64;
    static constexpr size_t kDeployables = 11;
    static constexpr size_t kReservedFlags = 7;
    static constexpr uint32_t kFreshWeapons = 1049601;  // bits 0, 10 and 20
    static constexpr uint64_t kFreshCars = 1025;        // bits 0 and 10
    static constexpr uint32_t kFreshGameplayFlags = 2;  // bit 1

    GamePlayerDescription();
    GamePlayerDescription(const GamePlayerDescription& other);
    GamePlayerDescription& operator=(const GamePlayerDescription& other);
    ~GamePlayerDescription() override;

    // The 328-byte image: header, count, avatar reference and padding as zeros.
    void writeImage(uint8_t (&image)[kImageSize]) const;
    // Takes the fields of a received image (never its header, count or
    // avatar). False, with nothing changed, when the image is not whole.
    // Names end at their 64th byte at the latest; unknown controller types
    // and classes read as unknown.
    bool readImage(const uint8_t* image, size_t size);

    void resetProgress();
    // A car kind of 64 or more sets nothing; a bit of 32 or more sets nothing.
    void setCarAvailable(UnlockableCarTypes type);
    bool isCarAvailable(UnlockableCarTypes type) const;
    void setWeaponAvailable(uint32_t bit);
    void setGameplayFlag(uint32_t bit);

    static const char* controllerTypeName(int32_t type);

    ControllerType controller_type = CT_UNKNOWN;
    PlayerClass player_class = PC_NONE;
    int32_t vehicle_type = 0;
    int32_t selected_burst = 0;
    int32_t selected_rocketlauncher = 20;
    int32_t selected_sniper = 10;
    uint16_t team_id = 0;
    int16_t reserved_short = -1;
    std::string player_name;  // at most 63 bytes travel
    std::string team_name;
    Point3D color;
    PlayerID player_id;
    int32_t reserved_int = 0;
    int32_t online_state = 0;
    int32_t playing_state = PS_NONE;
    double reserved_double = 0.0;
    bool y_inverted = false;
    std::array<uint32_t, kDeployables> deployables{};
    uint32_t holding_weapons = kFreshWeapons;
    uint64_t holding_cars = kFreshCars;
    uint32_t gameplay_flag = kFreshGameplayFlags;
    std::array<uint8_t, kReservedFlags> reserved_flags{1, 1, 1, 1, 1, 1, 0};
    uint32_t score_rank = 0;
    uint32_t score_tier = 0;
    uint32_t score_xp = 0;
    uint32_t score_money = 0;
    uint32_t score_credits = 0;
    uint32_t score_team_points = 0;
    float turret_order_key = 0.0f;
    // The description's held reference: the player's avatar picture (a texture), kept on this computer only;
    // null until it arrives. It never travels, and a received image never sets it.
    ref_ptr<Referenced> held_ref;
};
