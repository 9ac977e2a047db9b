// What a lossy link does to each datagram it carries: lost, delayed by a base delay with jitter, sometimes held
// longer so that later ones overtake it, sometimes sent twice. Drawn from a seeded generator so that a run can be
// repeated; the relay program (UdpRelay.cpp) carries the datagrams, this decides their fate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

struct UdpRelaySettings {
    uint64_t seed = 1;
    double loss = 0.0;       // chance a datagram is lost, 0..1
    double delayMs = 0.0;    // base one-way delay
    double jitterMs = 0.0;   // the delay varies evenly by up to this much either way
    double duplicate = 0.0;  // chance a datagram is delivered twice
    double reorder = 0.0;    // chance a datagram is held one more base delay (at least 1 ms), so later ones pass it

    // Chances are 0..1, times are finite, not negative and below a minute; the jitter is at most the delay.
    bool valid() const {
        auto chance = [](double p) { return p >= 0.0 && p <= 1.0; };
        auto time = [](double t) { return t >= 0.0 && t < 60000.0; };
        return chance(loss) && chance(duplicate) && chance(reorder) && time(delayMs) && time(jitterMs) &&
               jitterMs <= delayMs;
    }
};

class UdpRelayPlan {
public:
    explicit UdpRelayPlan(const UdpRelaySettings& settings) : settings_(settings), random_(settings.seed) {}

    // The delays in milliseconds after which the datagram arriving now is sent on: none when it is lost, two
    // when it is duplicated.
    std::vector<double> deliveries() {
        std::vector<double> out;
        if (chance() < settings_.loss) return out;
        const int copies = chance() < settings_.duplicate ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            double delay = settings_.delayMs + (chance() * 2.0 - 1.0) * settings_.jitterMs;
            if (chance() < settings_.reorder) delay += std::max(settings_.delayMs, 1.0);
            out.push_back(std::max(delay, 0.0));
        }
        return out;
    }

private:
    double chance() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }

    UdpRelaySettings settings_;
    std::mt19937_64 random_;
};
