// Computers of a network game inside one test: each peer is a network entity
// on a shared loopback transport with a lobby back end on a shared lobby host,
// a game clock of its own, and the game's network layer over them.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Network/KestruneNetwork.h"
#include "Network/LoopbackLobbyHost.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/Delegate.h"
#include "Tarvisk/players/GamePlayerDescription.h"

// The members are destroyed from the bottom up: the network layer goes before the entity it points
// to, and the entity before the time its clock reads. Keep them in this order.
struct NetworkPeer {
    // Without a host the entity gets no lobby back end, and the layer has to make lobbies on its
    // own.
    NetworkPeer(LoopbackTransport& transport, LoopbackLobbyHost* host, uint64_t guid, double startTime)
        : time(startTime), entity(&transport, guid) {
        // The clock reads `time` through this object's address, so a peer must not be copied or
        // moved once it is built.
        entity.setGameClock([this] { return time; });
        if (host) entity.setLobbyBackend(std::make_unique<LoopbackLobbyBackend>(*host, guid));
        net = std::make_unique<KestruneNetwork>(&entity);
        // Three levels, so the indexes 0 to 2 are allowed.
        net->setLevelCount(3);
    }
    uint64_t guid() const { return entity.getLocalPeer(); }

    // In seconds. It stands still until a test changes it.
    double time;
    NetworkEntity entity;
    std::unique_ptr<KestruneNetwork> net;
};

// Counts the calls of each of the layer's delegates by name.
struct DelegateCalls {
    // Holds a name once its delegate has called. Reading a name with [] adds it with 0, so the
    // size of the map counts delegates only before such reads.
    std::map<std::string, int> n;
    // The address that came with the last created lobby. It is only compared, never read through.
    const void* created = nullptr;

    void playerList(const char*, const char*) { ++n["playerList"]; }
    void gameList(const char*, const char*) { ++n["gameList"]; }
    void joined(const char*, const char*) { ++n["joined"]; }
    void createdLobby(const char* entry, const char*) {
        ++n["created"];
        created = entry;
    }
    void joinFailed(const char*, const char*) { ++n["joinFailed"]; }
    void createFailed(const char*, const char*) { ++n["createFailed"]; }
    void noGames(const char*, const char*) { ++n["noGames"]; }
    void paramsUpdate(const char*, const char*) { ++n["paramsUpdate"]; }
    void entersGame(const char*, const char*) { ++n["entersGame"]; }
    void disconnected(const char*, const char*) { ++n["disconnected"]; }
    void askForJoin(const char*, const char*) { ++n["askForJoin"]; }

    // The delegates keep this object's address, so `unbind` has to run before either side goes
    // away.
    void bind(KestruneNetwork& net) {
        net.onPlayerListChangedDelegate().add(this, &DelegateCalls::playerList);
        net.onGameListChangedDelegate().add(this, &DelegateCalls::gameList);
        net.onLobbyJoinedDelegate().add(this, &DelegateCalls::joined);
        net.onLobbyCreatedDelegate().add(this, &DelegateCalls::createdLobby);
        net.onLobbyJoinFailedDelegate().add(this, &DelegateCalls::joinFailed);
        net.onLobbyCreateFailedDelegate().add(this, &DelegateCalls::createFailed);
        net.onQuickmatchNoGamesFound().add(this, &DelegateCalls::noGames);
        net.onJoinedLobbyParamsUpdateDelegate().add(this, &DelegateCalls::paramsUpdate);
        net.onRemotePlayerEntersGame().add(this, &DelegateCalls::entersGame);
        net.onGotDisconnected().add(this, &DelegateCalls::disconnected);
        net.onLobbyAskForJoinDelegate().add(this, &DelegateCalls::askForJoin);
    }
    void unbind(KestruneNetwork& net) {
        Delegate* all[] = {&net.onPlayerListChangedDelegate(), &net.onGameListChangedDelegate(),
                           &net.onLobbyJoinedDelegate(),       &net.onLobbyCreatedDelegate(),
                           &net.onLobbyJoinFailedDelegate(),   &net.onLobbyCreateFailedDelegate(),
                           &net.onQuickmatchNoGamesFound(),    &net.onJoinedLobbyParamsUpdateDelegate(),
                           &net.onRemotePlayerEntersGame(),    &net.onGotDisconnected(),
                           &net.onLobbyAskForJoinDelegate()};
        // Removes by object alone, so the method bound to a delegate need not be named. A delegate
        // added to `bind` must join this list as well.
        for (Delegate* d : all) d->remove(this);
    }
};

// Nothing is checked here, so a test can also build a class or team that the receiver must refuse.
// An owner of 0 suits local players, whose guid and index are written by the layer that takes
// them.
inline ref_ptr<GamePlayerDescription> makeDescription(uint64_t owner, uint32_t index, int32_t playerClass,
                                                      uint16_t team, const std::string& name) {
    ref_ptr<GamePlayerDescription> d(new GamePlayerDescription());
    d->controller_type = GamePlayerDescription::CT_HUMAN;
    d->player_class = GamePlayerDescription::PlayerClass(playerClass);
    d->team_id = team;
    d->player_name = name;
    d->player_id.guid_ = owner;
    d->player_id.index_ = index;
    return d;
}
