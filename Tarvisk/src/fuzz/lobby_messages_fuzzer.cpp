// Feeds messages 38, 41 and 53 (and the other session messages) to the game's
// network layer of a computer that has joined a lobby, as the network entity
// delivers them. The input is a list of records: a byte picking the sender
// (bit 7: the third computer instead of the lobby's owner) and the message
// type, a 16-bit length, then that many payload bytes. Whatever arrives, the
// stored race start time stays unset or within its window, every stored
// description names the system that sent it, and nothing crashes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "Network/KestruneNetwork.h"
#include "Network/LoopbackLobbyHost.h"
#include "Network/NetworkEntity.h"
#include "Tarvisk/players/GamePlayerDescription.h"

using fuzz_support::check;

namespace {

constexpr uint32_t kTypes[] = {38, 41, 53, 48, 49, 47, 58};
constexpr double kNow = 500.0;

struct Computer {
    Computer(LoopbackTransport& transport, LoopbackLobbyHost& host, uint64_t guid) : entity(&transport, guid) {
        entity.setGameClock([] { return kNow; });
        entity.setClock([] { return int64_t(kNow * 1000); });
        entity.setLobbyBackend(std::make_unique<LoopbackLobbyBackend>(host, guid));
        net = std::make_unique<KestruneNetwork>(&entity);
        net->setLevelCount(2);
    }
    NetworkEntity entity;
    std::unique_ptr<KestruneNetwork> net;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    LoopbackTransport transport;
    LoopbackLobbyHost host;
    Computer owner(transport, host, 1), local(transport, host, 2), third(transport, host, 3);
    Computer* all[] = {&owner, &local, &third};
    auto pump = [&] {
        for (int r = 0; r < 4; ++r)
            for (Computer* c : all) c->entity.FrameMove();
    };
    owner.net->setAcceptNewPlayers(true);
    local.net->setAcceptNewPlayers(true);
    check(owner.net->createAndJoinLobby("fuzz", 1, 1, 2));
    pump();
    const uint64_t lobby = owner.net->getJoinedLobbyData().lobby_id_;
    for (Computer* c : {&local, &third}) {
        c->net->downloadLobbyList("");
        pump();
        check(c->net->joinLobby(lobby, false));
        pump();
    }
    check(local.net->getConnectedSystems().size() == 2);

    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t pick = data[at];
        const size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        const size_t n = std::min(length, size - at);
        std::vector<uint8_t> bytes;
        const uint32_t type = kTypes[(pick & 0x7F) % (sizeof(kTypes) / sizeof(kTypes[0]))];
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(type >> (8 * k)));
        bytes.insert(bytes.end(), data + at, data + at + n);
        at += n;
        transport.send((pick & 0x80) ? 3 : 1, 2, bytes, true);
        pump();
    }

    const double start = local.net->getRaceStartTime().seconds;
    check(start == KestruneNetwork::kUnsetTime || (start >= kNow + KestruneNetwork::kEarliestProposal &&
                                                   start <= kNow + KestruneNetwork::kLatestRaceStartTime));
    const double enter = local.net->getEnterGameTime().seconds;
    check(enter == KestruneNetwork::kUnsetTime || (enter >= kNow + KestruneNetwork::kEarliestProposal &&
                                                   enter <= kNow + KestruneNetwork::kLatestEnterGameTime));
    for (const KestruneNetwork::GConnectedSystem& system : local.net->getConnectedSystems())
        for (const ref_ptr<GamePlayerDescription>& d : system.players)
            // A peer's players are held as it describes them, but only as a kind the record knows.
            check(d && d->player_id.guid_ == system.connection->getGUID() &&
                  d->controller_type >= GamePlayerDescription::CT_HUMAN &&
                  d->controller_type <= GamePlayerDescription::CT_UNKNOWN && d->team_id <= 3);
    return 0;
}
