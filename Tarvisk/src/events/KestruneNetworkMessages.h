// The messages of the game's network layer: player descriptions (38), team
// updates (58), the start of a game (47), the enter-game time (48), dropping
// a system (49), the race start time (41) and its request (53).
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/TimeStamp.h"
#include "Kernel/ref_ptr.h"
#include "Network/NetworkMessage.h"
#include "Tarvisk/players/GamePlayerDescription.h"

struct TimeAbsoluteRelative {
    double absolute = 0.0;  // on the sender's game timer
    double relative = 0.0;  // absolute minus the sender's present
};
static_assert(sizeof(TimeAbsoluteRelative) == 16, "sent as two doubles");

typedef NetworkMessageDataType<TimeStamp, 41> RaceStartTimeMessage;
typedef NetworkMessageDataType<int32_t, 47> StartGameMessage;
typedef NetworkMessageDataType<TimeAbsoluteRelative, 48> EnterGameTimeMessage;
typedef NetworkMessageDataType<uint64_t, 49> DropSystemMessage;
typedef NetworkMessageDataType<uint32_t, 53> RaceStartTimeRequestMessage;

// The owner's race start time once more, on the unreliable channel: the reliable one delivers in order, so on a
// lossy link its resends can hold the first send back past the start itself; nothing holds this one back. Read as
// a RaceStartTimeMessage (the same id and payload), and taken only when it is earlier than the time held; the
// time held once more is let be without a word.
class RaceStartTimeRepeat : public RaceStartTimeMessage {
public:
    using RaceStartTimeMessage::RaceStartTimeMessage;
    bool isReliable() const override { return false; }
};

// Version 20, the broadcast kind, the record size 328, the count, the records.
class PlayerBroadcastMessage : public NetworkMessage {
public:
    static constexpr uint32_t kTypeId = 38;
    static constexpr uint32_t kVersion = 20;
    // More players than a lobby can hold is a damaged message.
    static constexpr uint32_t kMaxDescriptions = 16;

    PlayerBroadcastMessage() = default;
    PlayerBroadcastMessage(int32_t kind, const std::vector<ref_ptr<GamePlayerDescription>>& descriptions);

    void write(ByteWriter& writer) const override;
    // Refuses a wrong version or record size, a count above the limit or one
    // the payload does not hold exactly, and any record that does not read.
    bool read(ByteReader& reader) override;
    uint32_t getTypeId() const override { return kTypeId; }
    NetworkMessage* create() const override { return new PlayerBroadcastMessage(); }
    uint32_t getInstanceSize() const override { return sizeof(PlayerBroadcastMessage); }

    int32_t getKind() const { return kind_; }
    const std::vector<ref_ptr<GamePlayerDescription>>& getDescriptions() const { return descriptions_; }

private:
    int32_t kind_ = 0;
    std::vector<ref_ptr<GamePlayerDescription>> descriptions_;
};

// Two team mates, the lower and the higher user GUID, and their team.
struct TeamUpdateData {
    static constexpr uint32_t kPayloadSize = 48;
    uint64_t lower_guid = 0;
    uint64_t higher_guid = 0;
    int32_t logo = 0;
    int32_t points = 0;
    uint8_t name_block[24] = {};

    void write(ByteWriter& writer) const;
    bool read(ByteReader& reader);
};
typedef NetworkMessageDataType<TeamUpdateData, 58> TeamUpdateMessage;
