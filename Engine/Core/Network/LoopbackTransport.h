// A transport between network entities of one process: each delivery is
// queued at the receiver together with the id of the peer that sent it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

class LoopbackTransport {
public:
    struct Packet {
        uint64_t sender;
        std::vector<uint8_t> bytes;
        bool reliable;
    };

    // False when the peer id is 0 or taken.
    bool attach(uint64_t peer);
    void detach(uint64_t peer);
    // Target 0 reaches every other attached peer; false when nobody received it.
    bool send(uint64_t sender, uint64_t target, const std::vector<uint8_t>& bytes, bool reliable);
    bool isAttached(uint64_t peer);
    // True when a peer other than the given one is attached.
    bool hasOtherPeer(uint64_t peer);
    // The packets waiting for the peer, oldest first; the queue is emptied.
    std::vector<Packet> receive(uint64_t peer);

private:
    std::mutex lock_;
    std::map<uint64_t, std::deque<Packet>> inboxes_;
};
