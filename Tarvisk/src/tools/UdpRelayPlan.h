// What a lossy link does to each datagram it carries: lost, delayed by a base delay with jitter, sometimes held
// longer so that later ones overtake it, sometimes sent twice, and every one lost in a burst (an outage of a set
// length at a set time after the first datagram). Drawn from a seeded generator so that a run can be repeated;
// the relay program (UdpRelay.cpp) carries the datagrams, this decides their fate.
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
    double burstAtMs = 0.0;  // the burst begins this long after the first datagram
    double burstMs = 0.0;    // and loses every datagram for this long; 0: no burst

    // Chances are 0..1, times are finite, not negative and below a minute (the burst's start below a day); the
    // jitter is at most the delay.
    bool valid() const {
        auto chance = [](double p) { return p >= 0.0 && p <= 1.0; };
        auto time = [](double t) { return t >= 0.0 && t < 60000.0; };
        return chance(loss) && chance(duplicate) && chance(reorder) && time(delayMs) && time(jitterMs) &&
               jitterMs <= delayMs && time(burstMs) && burstAtMs >= 0.0 && burstAtMs < 86400000.0;
    }
    bool inBurst(double sinceFirstMs) const {
        return burstMs > 0.0 && sinceFirstMs >= burstAtMs && sinceFirstMs < burstAtMs + burstMs;
    }
};

class UdpRelayPlan {
public:
    explicit UdpRelayPlan(const UdpRelaySettings& settings) : settings_(settings), random_(settings.seed) {}

    // The delays in milliseconds after which the datagram arriving now, that long after the first one, is sent
    // on: none when it is lost, two when it is duplicated. A datagram lost to the burst draws its chances all
    // the same, so that a burst leaves the fates of the others as they were without it.
    std::vector<double> deliveries(double sinceFirstMs = 0.0) {
        std::vector<double> out;
        if (chance() < settings_.loss) return out;
        const int copies = chance() < settings_.duplicate ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            double delay = settings_.delayMs + (chance() * 2.0 - 1.0) * settings_.jitterMs;
            if (chance() < settings_.reorder) delay += std::max(settings_.delayMs, 1.0);
            out.push_back(std::max(delay, 0.0));
        }
        if (settings_.inBurst(sinceFirstMs)) out.clear();
        return out;
    }

private:
    double chance() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }

    UdpRelaySettings settings_;
    std::mt19937_64 random_;
};
