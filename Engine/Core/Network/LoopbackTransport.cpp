/*
 * Keeps one queue of packets for each attached peer and moves bytes between these queues inside
 * the process. Sending works out a due time for every receiver and files the packet by it;
 * receiving takes from the front what is due on the same clock. Every public method takes the one
 * lock, while the clock and the random draw run with it already held.
 */
#include "Network/LoopbackTransport.h"

#include <algorithm>
#include <chrono>

bool LoopbackTransport::attach(uint64_t peer) {
    std::lock_guard<std::mutex> guard(lock_);
    if (peer == 0 || inboxes_.count(peer)) return false;
    // Indexing the map creates the empty queue, and having a queue is what counts as being
    // attached.
    inboxes_[peer];
    return true;
}

void LoopbackTransport::detach(uint64_t peer) {
    std::lock_guard<std::mutex> guard(lock_);
    inboxes_.erase(peer);
}

bool LoopbackTransport::send(uint64_t sender, uint64_t target, const std::vector<uint8_t>& bytes, bool reliable) {
    std::lock_guard<std::mutex> guard(lock_);
    const int64_t sent = now();
    bool delivered = false;
    for (auto& [peer, inbox] : inboxes_) {
        if (peer == sender || (target != 0 && peer != target)) continue;
        delivered = true;
        int64_t due = sent + conditions_.delay_ms;
        // A draw lies below 1, so with a jitter of 20 the product lies below 21 and the cast
        // leaves a whole 0 to 20.
        if (conditions_.jitter_ms > 0) due += static_cast<int64_t>(draw() * double(conditions_.jitter_ms + 1));
        if (conditions_.loss > 0.0 && draw() < conditions_.loss) {
            if (!reliable) continue;
            due += conditions_.delay_ms;
        }
        // With delay 50 and jitter 20 the packet waits 121 ms more: sent at 1000 it is due at 1171
        // or later, after the 1070 that an ordinary packet sent with it can reach.
        if (conditions_.reorder > 0.0 && draw() < conditions_.reorder)
            due += 2 * conditions_.delay_ms + conditions_.jitter_ms + 1;
        // Arrival order is due time, then send order for equal times.
        auto at = std::upper_bound(inbox.begin(), inbox.end(), due,
                                   [](int64_t time, const Queued& queued) { return time < queued.due_ms; });
        inbox.insert(at, Queued{due, Packet{sender, bytes, reliable}});
    }
    return delivered;
}

std::vector<LoopbackTransport::Packet> LoopbackTransport::receive(uint64_t peer) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Packet> out;
    auto it = inboxes_.find(peer);
    if (it == inboxes_.end()) return out;
    const int64_t time = now();
    // The queue is sorted by due time, so the first packet that is not yet due ends the search.
    while (!it->second.empty() && it->second.front().due_ms <= time) {
        out.push_back(std::move(it->second.front().packet));
        it->second.pop_front();
    }
    return out;
}

bool LoopbackTransport::hasOtherPeer(uint64_t peer) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& entry : inboxes_)
        if (entry.first != peer) return true;
    return false;
}

std::vector<uint64_t> LoopbackTransport::getAttachedPeers() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<uint64_t> peers;
    for (const auto& entry : inboxes_) peers.push_back(entry.first);
    return peers;
}

bool LoopbackTransport::isAttached(uint64_t peer) {
    std::lock_guard<std::mutex> guard(lock_);
    return inboxes_.count(peer) != 0;
}

void LoopbackTransport::setLinkConditions(const LinkConditions& conditions) {
    std::lock_guard<std::mutex> guard(lock_);
    conditions_ = conditions;
    conditions_.delay_ms = std::max<int64_t>(conditions_.delay_ms, 0);
    conditions_.jitter_ms = std::max<int64_t>(conditions_.jitter_ms, 0);
    // The comparisons also turn a value that is not a number into 0.
    conditions_.reorder = conditions_.reorder > 0.0 ? std::min(conditions_.reorder, 1.0) : 0.0;
    conditions_.loss = conditions_.loss > 0.0 ? std::min(conditions_.loss, 1.0) : 0.0;
    // Seeding starts the draws over, so equal conditions followed by equal sends give equal losses
    // and delays.
    random_.seed(conditions_.seed);
}

void LoopbackTransport::setClock(std::function<int64_t()> clockMs) {
    std::lock_guard<std::mutex> guard(lock_);
    // The function is called while lock_ is held, so it must not call back into this transport.
    clock_ms_ = std::move(clockMs);
}

int64_t LoopbackTransport::now() const {
    if (clock_ms_) return clock_ms_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double LoopbackTransport::draw() { return double(random_()) / 4294967296.0; }
