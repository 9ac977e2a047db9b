// A UDP relay between one client and one server on this machine, with the faults of a poor link: loss, delay
// with jitter, duplicates and reordering, drawn from a seed, and a burst in which every datagram is lost (so
// that an outage of a second or more can be had at will). The online tests put it between a joining game and
// its host. It listens on 127.0.0.1 at a port the system picks and prints it; the first address that sends to
// it is its client, datagrams of any other are refused. It runs until it is sent SIGTERM or SIGINT, then prints
// what it carried.
// Usage: UdpRelay --to <address>:<port> [--seed N] [--loss F] [--delay MS] [--jitter MS] [--duplicate F]
//                 [--reorder F] [--burst-at MS --burst-for MS]
// The burst counts from the first datagram the relay is sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "UdpRelayPlan.h"

namespace {

// The signal handler only sets this flag, in a type a handler may write, and the loop in main
// tests it between passes. The sending, the final counts and the closing of the sockets thus all
// happen outside the handler.
volatile std::sig_atomic_t g_stop = 0;

void onStop(int) { g_stop = 1; }

// Above the largest UDP payload, so that no datagram is cut on the way.
constexpr size_t kBufferBytes = 65536;

// One copy of a datagram waiting to be sent on. The queue in main is built with std::greater, so
// this comparison puts the earliest due time on top. Copies due at the same moment leave in the
// order they were queued, so equal times alone never reorder datagrams.
struct Pending {
    double due;
    uint64_t order;
    bool toServer;
    std::vector<char> bytes;
    bool operator>(const Pending& other) const { return due != other.due ? due > other.due : order > other.order; }
};

// A steady clock, so that a change of the system's time neither holds back nor hurries the queued
// datagrams. Only differences between two readings mean anything.
double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The whole text must be a number: "20" passes, while "20ms" fails because parsing stops at the m,
// before the end.
bool parseNumber(const char* text, double& out) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, out);
    return result.ec == std::errc() && result.ptr == end;
}

bool parseEndpoint(const std::string& text, sockaddr_in& out) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    unsigned port = 0;
    const char* first = text.c_str() + colon + 1;
    const char* last = text.c_str() + text.size();
    const auto result = std::from_chars(first, last, port);
    if (result.ec != std::errc() || result.ptr != last || port == 0 || port > 65535) return false;
    std::memset(&out, 0, sizeof(out));
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, text.substr(0, colon).c_str(), &out.sin_addr) == 1;
}

// The port stays zero in the cleared address, which makes bind pick a free one; portOf reads it
// back afterwards. Returns -1 on failure, with no descriptor left open.
int boundSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t portOf(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

// Both sides are in network byte order, so they compare without conversion. The port counts too: a
// client that comes back from another port is a stranger.
bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "UdpRelay: %s\nusage: UdpRelay --to <address>:<port> [--seed N] [--loss F] [--delay MS] "
                 "[--jitter MS] [--duplicate F] [--reorder F] [--burst-at MS --burst-for MS]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    UdpRelaySettings settings;
    sockaddr_in server{};
    bool haveServer = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return usage(("no value after " + option).c_str());
        const char* value = argv[++i];
        double number = 0.0;
        if (option == "--to") {
            haveServer = parseEndpoint(value, server);
            if (!haveServer) return usage("--to needs <IPv4 address>:<port>");
            continue;
        }
        if (!parseNumber(value, number)) return usage(("not a number after " + option).c_str());
        if (option == "--seed") {
            // The range is tested before the cast, and up to this limit a double holds every whole
            // number exactly. 1.5 fails because it comes back from the cast as 1.
            if (number < 0.0 || number > 9.0e15 || number != static_cast<double>(static_cast<uint64_t>(number)))
                return usage("--seed needs a whole number");
            settings.seed = static_cast<uint64_t>(number);
        } else if (option == "--loss") {
            settings.loss = number;
        } else if (option == "--delay") {
            settings.delayMs = number;
        } else if (option == "--jitter") {
            settings.jitterMs = number;
        } else if (option == "--duplicate") {
            settings.duplicate = number;
        } else if (option == "--reorder") {
            settings.reorder = number;
        } else if (option == "--burst-at") {
            // Has no effect without --burst-for, whose default length of 0 means no burst.
            settings.burstAtMs = number;
        } else if (option == "--burst-for") {
            settings.burstMs = number;
        } else {
            return usage(("unknown option " + option).c_str());
        }
    }
    if (!haveServer) return usage("--to is needed");
    // Tested once all options are read, because the jitter is held against the delay and the two
    // may come in either order.
    if (!settings.valid())
        return usage(
            "chances go from 0 to 1, times from 0 to 60000 ms (the burst's start to a day), and the jitter is at "
            "most the delay");

    const int clientSide = boundSocket();
    const int serverSide = boundSocket();
    if (clientSide < 0 || serverSide < 0 ||
        connect(serverSide, reinterpret_cast<sockaddr*>(&server), sizeof(server)) != 0) {
        std::fprintf(stderr, "UdpRelay: no sockets: %s\n", std::strerror(errno));
        return 1;
    }
    // Set before the port is printed, so whoever reads that line can already stop the relay and
    // still get its counts.
    std::signal(SIGTERM, onStop);
    std::signal(SIGINT, onStop);
    char serverText[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &server.sin_addr, serverText, sizeof(serverText));
    std::printf("UdpRelay: relays 127.0.0.1:%u to %s:%u\n", portOf(clientSide), serverText, ntohs(server.sin_port));
    // Into a pipe, stdout is normally held back until its buffer fills; a program waiting for the
    // port would not see it without this flush.
    std::fflush(stdout);

    UdpRelayPlan plan(settings);
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> queue;
    sockaddr_in client{};
    bool haveClient = false;
    uint64_t order = 0, received = 0, sent = 0, lost = 0, duplicated = 0, refused = 0, burst = 0;
    double first = -1.0;  // when the first datagram came, ms
    std::vector<char> buffer(kBufferBytes);
    while (!g_stop) {
        double wait = 100.0;
        // Sleeps until the next datagram is due, at most 100 ms. The lower bound matters for an
        // overdue one: poll takes a negative timeout as waiting without end.
        if (!queue.empty()) wait = std::max(0.0, std::min(wait, queue.top().due - nowMs()));
        pollfd fds[2] = {{clientSide, POLLIN, 0}, {serverSide, POLLIN, 0}};
        // Rounds up to whole milliseconds, so 0.3 ms left becomes 1 and the loop does not spin on
        // a timeout of 0. A signal gives EINTR, which passes on to the sending below and then to
        // the test of g_stop.
        const int ready = poll(fds, 2, static_cast<int>(wait + 0.999));
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "UdpRelay: poll failed: %s\n", std::strerror(errno));
            break;
        }
        for (int side = 0; side < 2 && ready > 0; ++side) {
            if (!(fds[side].revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t n =
                recvfrom(fds[side].fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
            // Zero is not an error here: an empty datagram is valid UDP and is relayed like the
            // others.
            if (n < 0) continue;
            // Only the client's side needs this test. The other socket is connected, so the system
            // hands it datagrams from the server alone.
            if (side == 0) {
                if (!haveClient) {
                    client = from;
                    haveClient = true;
                } else if (!sameEndpoint(client, from)) {
                    ++refused;
                    continue;
                }
            }
            ++received;
            const double now = nowMs();
            if (first < 0.0) first = now;
            // Asked once per accepted datagram, in order of arrival, since each call advances the
            // seeded generator. Refused datagrams never get here and so do not shift the fates of
            // the rest.
            const std::vector<double> delays = plan.deliveries(now - first);
            if (delays.empty()) ++lost;
            if (delays.size() > 1) ++duplicated;
            // The counter rises only inside the burst, and its old value of 0 marks the first such
            // datagram, so the line is printed once. These datagrams are also counted in lost.
            if (settings.inBurst(now - first) && burst++ == 0) {
                std::printf("UdpRelay: the burst begins %.0f ms after the first datagram\n", now - first);
                std::fflush(stdout);
            }
            // Each copy owns its bytes, because the next receive overwrites the buffer. Arriving
            // at 1000 with delays 20 and 35, a datagram is queued for 1020 and 1035.
            for (double delay : delays)
                queue.push(
                    Pending{now + delay, order++, side == 0, std::vector<char>(buffer.begin(), buffer.begin() + n)});
        }
        // Read again after receiving, so a datagram with no delay leaves in the same pass.
        const double now = nowMs();
        while (!queue.empty() && queue.top().due <= now) {
            // Refers into the queue, so the pop must come after the send.
            const Pending& next = queue.top();
            // Until a client has sent something there is no address to answer to, so what the
            // server sent is dropped and not counted as sent. A failed send is not tried again
            // either.
            const ssize_t n = !next.toServer && !haveClient ? -1
                              : next.toServer               ? send(serverSide, next.bytes.data(), next.bytes.size(), 0)
                                              : sendto(clientSide, next.bytes.data(), next.bytes.size(), 0,
                                                       reinterpret_cast<const sockaddr*>(&client), sizeof(client));
            if (n >= 0) ++sent;
            queue.pop();
        }
    }
    // Sent counts copies, while duplicated counts datagrams. Copies still queued at the stop are
    // in neither sent nor lost, so the figures need not add up.
    std::printf(
        "UdpRelay: %llu datagrams in, %llu sent on, %llu lost, %llu duplicated, %llu from strangers refused, "
        "%llu lost in the burst\n",
        static_cast<unsigned long long>(received), static_cast<unsigned long long>(sent),
        static_cast<unsigned long long>(lost), static_cast<unsigned long long>(duplicated),
        static_cast<unsigned long long>(refused), static_cast<unsigned long long>(burst));
    close(clientSide);
    close(serverSide);
    return 0;
}
