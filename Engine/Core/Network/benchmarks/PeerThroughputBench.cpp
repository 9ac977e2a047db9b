// Game messages between two processes on this machine: a batch of reliable messages of one payload size goes
// out and the batch is timed until every one has come back from an echoing process. Once through the network
// entity's sendMessage and the RakNet back end, once as plain ENet packets of the same payload on a bare ENet
// host, so both are measured in the same run on the same machine. Every loop on both sides polls and yields the
// processor in the same way, so neither side waits on the scheduler more than the other. The counters report messages per second and
// the bytes each side put on the wire per payload byte sent (headers, acknowledgements and resends included).
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Network/NetworkEntity.h"
#include "Network/RakNetBackend.h"

namespace {

constexpr int kBatch = 64;

// A message of a given payload, as a game message of the entity is.
class Payload : public NetworkMessage {
public:
    explicit Payload(uint32_t size = 0) : bytes_(size, 0x5a) {}
    uint32_t getTypeId() const override { return 90; }
    uint32_t getInstanceSize() const override { return sizeof(Payload); }
    NetworkMessage* create() const override { return new Payload; }
    // One block, as a record's byte blocks travel (a car update's drive state): the stream's per-call cost is
    // the record's own business, not the transport's.
    void write(ByteWriter& writer) const override {
        writer.write8(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    }
    bool read(ByteReader& reader) override {
        bytes_.resize(reader.getRemainingSize());
        return reader.read8(bytes_.data(), 1, static_cast<uint32_t>(bytes_.size()));
    }
    std::vector<uint8_t> bytes_;
};

struct Counter : UserNetworkListener {
    int got = 0;
    void onNetworkMessage(NetworkMessage*) override { ++got; }
};

// The echoing process: sends every message back to its sender until its parent closes the pipe.
struct Echo : UserNetworkListener {
    NetworkEntity* entity = nullptr;
    void onNetworkMessage(NetworkMessage* message) override {
        entity->sendMessage(*message, 0, false, message->getSenderPeer(), 0);
    }
};

// Runs the child's loop in a forked process; the child writes its port to the pipe and serves until the parent
// ends it.
template <class Serve>
pid_t forkServer(uint16_t& port, Serve serve) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        serve(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &port, sizeof(port)) != static_cast<ssize_t>(sizeof(port))) port = 0;
    close(fds[0]);
    return pid;
}

void endServer(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

void EntityEcho(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    uint16_t port = 0;
    const pid_t child = forkServer(port, [](int out) {
        NetworkEntity entity;
        entity.setNetworkBackend(std::make_unique<RakNetBackend>("127.0.0.1", 0));
        entity.registerMessageType(new Payload, true);
        Echo echo;
        echo.entity = &entity;
        entity.addUserListener(&echo);
        entity.startNetworking(0);
        const std::string address = entity.getLocalAddress();
        const uint16_t p = static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
        if (write(out, &p, sizeof(p)) != static_cast<ssize_t>(sizeof(p))) return;
        close(out);
        for (;;) {
            entity.FrameMove();
            sched_yield();
        }
    });
    NetworkEntity entity;
    entity.setNetworkBackend(std::make_unique<RakNetBackend>("127.0.0.1", 0));
    entity.registerMessageType(new Payload, true);
    Counter counter;
    entity.addUserListener(&counter);
    const auto until = [&](const auto& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < end) {
            entity.FrameMove();
            sched_yield();
        }
        return done();
    };
    uint64_t peer = 0;
    bool up = port != 0 && entity.connectToAddress("127.0.0.1", port) && until([&] {
                  for (uint64_t guid : entity.getNetworkBackend()->getConnectedSystems()) peer = guid;
                  return peer != 0;
              });
    up = up && entity.connectToPeer(peer) && until([&] { return entity.isPeerConnection(peer); });
    if (!up) {
        state.SkipWithError("the echoing process cannot be reached");
        endServer(child);
        return;
    }
    const Payload message(size);
    const uint64_t sentBefore = entity.getNumBytesSent();
    int64_t messages = 0;
    for (auto _ : state) {
        counter.got = 0;
        for (int i = 0; i < kBatch; ++i) entity.sendMessage(message, 0, false, peer, 0);
        if (!until([&] { return counter.got == kBatch; })) {
            state.SkipWithError("the echoes stopped coming");
            break;
        }
        messages += kBatch;
    }
    state.SetItemsProcessed(messages);
    state.counters["wire_bytes_per_payload_byte"] =
        double(entity.getNumBytesSent() - sentBefore) / double(std::max<int64_t>(1, messages) * size);
    endServer(child);
}

void PlainEnetEcho(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    enet_initialize();
    uint16_t port = 0;
    const pid_t child = forkServer(port, [](int out) {
        ENetAddress address{};
        address.host = htonl(INADDR_LOOPBACK);
        address.port = 0;
        ENetHost* host = enet_host_create(&address, 4, 2, 0, 0);
        if (!host) return;
        const uint16_t p = host->address.port;
        if (write(out, &p, sizeof(p)) != static_cast<ssize_t>(sizeof(p))) return;
        close(out);
        ENetEvent event;
        for (;;) {
            sched_yield();
            while (enet_host_service(host, &event, 0) > 0) {
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                ENetPacket* back =
                    enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE);
                enet_peer_send(event.peer, 0, back);
                enet_packet_destroy(event.packet);
            }
        }
    });
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress address{};
    address.host = htonl(INADDR_LOOPBACK);
    address.port = port;
    ENetPeer* peer = host && port ? enet_host_connect(host, &address, 2, 0) : nullptr;
    ENetEvent event;
    bool up = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (peer && !up && std::chrono::steady_clock::now() < end)
        up = enet_host_service(host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
    if (!up) {
        state.SkipWithError("the echoing process cannot be reached");
        if (host) enet_host_destroy(host);
        endServer(child);
        return;
    }
    // The entity's datagram is its framing byte, its type word and the payload: the same bytes go here.
    const std::vector<uint8_t> bytes(size + 5, 0x5a);
    const uint32_t sentBefore = host->totalSentData;
    int64_t messages = 0;
    for (auto _ : state) {
        int got = 0;
        for (int i = 0; i < kBatch; ++i)
            enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got < kBatch && std::chrono::steady_clock::now() < stop) {
            sched_yield();
            while (enet_host_service(host, &event, 0) > 0) {
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                ++got;
                enet_packet_destroy(event.packet);
            }
        }
        if (got < kBatch) {
            state.SkipWithError("the echoes stopped coming");
            break;
        }
        messages += kBatch;
    }
    state.SetItemsProcessed(messages);
    state.counters["wire_bytes_per_payload_byte"] =
        double(host->totalSentData - sentBefore) / double(std::max<int64_t>(1, messages) * int64_t(size));
    enet_host_destroy(host);
    endServer(child);
}

}  // namespace

// The payload sizes of the game's messages: a car's state, a player description, a time, a pair of times.
BENCHMARK(EntityEcho)->Arg(296)->Arg(328)->Arg(8)->Arg(16)->UseRealTime();
BENCHMARK(PlainEnetEcho)->Arg(296)->Arg(328)->Arg(8)->Arg(16)->UseRealTime();
