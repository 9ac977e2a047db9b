// Two network entities, each over its own UDP host on 127.0.0.1 with a port the system picks, so test runs side
// by side never meet; and the frame loop the tests drive them with.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Network/NetworkEntity.h"
#include "Network/RakNetBackend.h"

namespace two_hosts {

// Frames on the entities until the condition holds. The limit only ends a run whose condition never comes; it
// is generous, since a loaded machine may be slow to hand over what was sent (a sanitized run beside full builds
// once took more than 30 s for a join that takes half a second alone).
inline bool framesUntil(std::vector<NetworkEntity*> entities, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        for (NetworkEntity* e : entities) e->FrameMove();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The port of an "address:port" text.
inline uint16_t portOf(const std::string& address) {
    return static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
}

// Two entities on their own hosts; `first` and `second` as the tests name them, the back end of the second kept
// for its counters.
struct TwoHosts : ::testing::Test {
    NetworkEntity first, second;
    RakNetBackend* secondBackend = nullptr;

    void SetUp() override {
        first.setNetworkBackend(std::make_unique<RakNetBackend>("127.0.0.1", 0));
        auto owned = std::make_unique<RakNetBackend>("127.0.0.1", 0);
        secondBackend = owned.get();
        second.setNetworkBackend(std::move(owned));
        ASSERT_TRUE(first.hasNetworkBackend());
        ASSERT_TRUE(second.hasNetworkBackend());
    }

    // The first connects to the second's host and then asks to become its peer; the second must be networking.
    void connectAsPeers() {
        ASSERT_TRUE(first.connectToAddress("127.0.0.1", portOf(second.getLocalAddress())));
        ASSERT_TRUE(framesUntil({&first, &second}, [&] { return first.isSystemConnected(second.getLocalPeer()); }));
        ASSERT_TRUE(first.connectToPeer(second.getLocalPeer()));
        ASSERT_TRUE(framesUntil({&first, &second}, [&] { return first.isPeerConnection(second.getLocalPeer()); }));
    }
};

}  // namespace two_hosts
