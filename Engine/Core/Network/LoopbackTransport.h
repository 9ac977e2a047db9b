// A transport between network entities of one process: each delivery is
// queued at the receiver together with the id of the peer that sent it.
// A test can make the link slow and unreliable (delay, jitter, reordering,
// loss) with a seeded generator, so lag handling runs the same every time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <vector>

class LoopbackTransport {
public:
    struct Packet {
        uint64_t sender;
        std::vector<uint8_t> bytes;
        bool reliable;
    };

    // How the link treats every packet sent from now on. Probabilities lie in
    // [0, 1]. A lost unreliable packet is gone; a lost reliable one arrives one
    // more delay later, as a resend would. A reordered packet is held back by
    // twice the delay plus the jitter, so packets sent after it overtake it.
    struct LinkConditions {
        int64_t delay_ms = 0;
        int64_t jitter_ms = 0;  // each packet waits a further 0 to jitter_ms, drawn uniformly
        double reorder = 0.0;
        double loss = 0.0;
        uint32_t seed = 1;
    };

    // False when the peer id is 0 or taken.
    bool attach(uint64_t peer);
    void detach(uint64_t peer);
    // Target 0 reaches every other attached peer; false when nobody received it.
    // A packet the link loses still counts as received by its target.
    bool send(uint64_t sender, uint64_t target, const std::vector<uint8_t>& bytes, bool reliable);
    bool isAttached(uint64_t peer);
    // True when a peer other than the given one is attached.
    bool hasOtherPeer(uint64_t peer);
    std::vector<uint64_t> getAttachedPeers();
    // The packets due for the peer by now, in arrival order; they leave the queue.
    std::vector<Packet> receive(uint64_t peer);

    // Values out of range are brought into it (negative times to 0, probabilities into [0, 1]).
    void setLinkConditions(const LinkConditions& conditions);
    // The millisecond clock arrivals are measured on (null: the steady clock).
    void setClock(std::function<int64_t()> clockMs);

private:
    struct Queued {
        int64_t due_ms;
        Packet packet;
    };

    int64_t now() const;
    double draw();

    std::mutex lock_;
    std::map<uint64_t, std::deque<Queued>> inboxes_;
    LinkConditions conditions_;
    std::mt19937 random_{1};
    std::function<int64_t()> clock_ms_;
};
