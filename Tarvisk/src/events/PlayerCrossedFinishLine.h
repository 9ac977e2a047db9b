// The finish of one driver, sent to every peer: the driver's description and
// its finish time (the largest double for a driver who did not finish).
#pragma once

#include <cstdint>

#include "Network/NetworkMessage.h"
#include "Tarvisk/players/GamePlayerDescription.h"

class PlayerCrossedFinishLine : public NetworkMessage {
public:
    static constexpr uint32_t kTypeId = 40;
    static constexpr uint32_t kPayloadTag = 20;
    static constexpr uint32_t kDescriptionBytes = GamePlayerDescription::kImageSize;

    PlayerCrossedFinishLine() = default;
    PlayerCrossedFinishLine(const GamePlayerDescription& description, double time);

    void write(ByteWriter& writer) const override;
    // False, the message unchanged, for another tag or size, a cut payload or
    // a description that does not read.
    bool read(ByteReader& reader) override;
    uint32_t getTypeId() const override { return kTypeId; }
    NetworkMessage* create() const override { return new PlayerCrossedFinishLine(); }
    uint32_t getInstanceSize() const override { return sizeof(PlayerCrossedFinishLine); }

    const GamePlayerDescription& getDescription() const { return description_; }
    double getTime() const { return time_; }

private:
    GamePlayerDescription description_;
    double time_ = 0.0;
};
