/*
 * Checks signals and slots: connecting, emitting, disconnecting and copying, and what happens when
 * either side is destroyed. Listeners write each call into one shared log, and the tests compare
 * that log with the expected order; the fixture empties it around each test. Both sides keep track
 * of a connection, the signal by counting connections and the holder by counting signals, so the
 * tests look at both counts after a change. The later tests change the signal from inside a slot
 * and work through the base classes of signals and connections.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rodadu/core/Signal.h"
#include "rodadu/core/UTF8String.h"

namespace {

std::vector<std::string>& heard() {
    static std::vector<std::string> log;
    return log;
}

// Its slots cover the shapes a signal must be able to call: no argument, a const member, an
// argument by value and one by const reference. Deriving from SlotHolder is what lets a signal and
// a listener forget each other when one of them goes.
class Listener : public Rodad::SlotHolder {
public:
    explicit Listener(const std::string& name) : name_(name) {}
    void ping() { heard().push_back(name_); }
    void peek() const { heard().push_back(name_ + " const"); }
    void value(int v) { heard().push_back(name_ + std::to_string(v)); }
    void text(const Rodad::Core::UTF8String& t) { heard().push_back(name_ + t.bytes()); }
    // Leaves the signal while it is being emitted.
    void leave() {
        heard().push_back(name_ + " leaves");
        signal->disconnect(this);
    }
    // Deletes the signal whose emit() is still running further up the stack. The listener itself
    // is owned by the test and outlives the call.
    void destroySignal() {
        heard().push_back(name_ + " destroys");
        owned.reset();
    }
    // Not owned, and used by leave() without a null check, so a test must set it before emitting
    // to that slot.
    Rodad::Signal0* signal = nullptr;
    std::unique_ptr<Rodad::Signal0> owned;
    std::string name_;
};

class RodaduSignal : public ::testing::Test {
protected:
    void SetUp() override { heard().clear(); }
    void TearDown() override { heard().clear(); }
};

TEST_F(RodaduSignal, EmitCallsInConnectionOrderAndTwiceWhenConnectedTwice) {
    Listener a("a"), b("b");
    Rodad::Signal0 signal;
    signal.connect(&a, &Listener::ping);
    signal.connect(&b, &Listener::peek);
    signal.connect(&a, &Listener::ping);
    signal.emit();
    EXPECT_EQ(heard(), (std::vector<std::string>{"a", "b const", "a"}));
    // Two connections to the same signal count as one signal for the holder, while the signal
    // counts each connection. A single disconnect takes both of them away, so three connections
    // become one.
    EXPECT_EQ(a.connectedSignalCount(), 1u);
    signal.disconnect(&a);
    EXPECT_EQ(signal.connectionCount(), 1u);
    EXPECT_EQ(a.connectedSignalCount(), 0u);
    Rodad::Signal1<int> number;
    number.connect(&a, &Listener::value);
    number.emit(7);
    Rodad::Signal1<const Rodad::Core::UTF8String&> words;
    words.connect(&b, &Listener::text);
    words.emit(Rodad::Core::UTF8String("hi"));
    EXPECT_EQ(heard().back(), "bhi");
    EXPECT_EQ(heard()[heard().size() - 2], "a7");
}

TEST_F(RodaduSignal, WhicheverSideGoesFirstTheOtherIsLeftClean) {
    Rodad::Signal0 signal;
    {
        Listener gone("gone");
        signal.connect(&gone, &Listener::ping);
    }
    EXPECT_EQ(signal.connectionCount(), 0u);
    // If the dead listener's connection had stayed in the list, this would call through a dangling
    // pointer.
    signal.emit();
    EXPECT_TRUE(heard().empty());
    Listener holder("h");
    {
        Rodad::Signal0 shortLived;
        shortLived.connect(&holder, &Listener::ping);
        EXPECT_EQ(holder.connectedSignalCount(), 1u);
    }
    EXPECT_EQ(holder.connectedSignalCount(), 0u);
}

TEST_F(RodaduSignal, ASlotMayDisconnectOrDestroyDuringEmit) {
    Listener a("a"), b("b"), c("c");
    Rodad::Signal0 signal;
    b.signal = &signal;
    signal.connect(&a, &Listener::ping);
    signal.connect(&b, &Listener::leave);
    signal.connect(&c, &Listener::ping);
    signal.emit();
    signal.emit();
    // The first emission still reaches c although b removed itself in the middle of the list, and
    // the second one skips b.
    EXPECT_EQ(heard(), (std::vector<std::string>{"a", "b leaves", "c", "a", "c"}));
    heard().clear();
    Listener killer("k");
    killer.owned = std::make_unique<Rodad::Signal0>();
    killer.owned->connect(&killer, &Listener::destroySignal);
    Listener after("after");
    killer.owned->connect(&after, &Listener::ping);
    killer.owned->emit();
    // The listener connected after the killer is not called: emission ends when the signal is
    // destroyed under it. Its own count has still gone back to 0.
    EXPECT_EQ(heard(), (std::vector<std::string>{"k destroys"}));
    EXPECT_EQ(after.connectedSignalCount(), 0u);
}

TEST_F(RodaduSignal, CopiedSlotsCallTheSameConstMemberOnTheNewHolder) {
    Listener a("a"), b("b");
    Rodad::Signal0 signal;
    signal.connect(&a, &Listener::peek);
    // The source keeps its connection and the target gains one, so one emission logs both.
    signal.copySlots(&a, &b);
    signal.emit();
    EXPECT_EQ(heard(), (std::vector<std::string>{"a const", "b const"}));
}

}  // namespace

namespace {
// The list-keeping half of a signal, held by its base: a holder's connections go when it disconnects through the
// base, and connections are cloned through theirs.
TEST_F(RodaduSignal, TheBasicSignalKeepsTheConnectionsAndTheirClonesCallTheSameMember) {
    Listener a("a"), b("b");
    Rodad::Signal1<int> signal;
    signal.connect(&a, &Listener::value);
    signal.connect(&b, &Listener::value);
    Rodad::BasicSignal1<int>& basic = signal;
    basic.copySlots(&a, &b);
    // The two direct connections and the copy of a's for b make three. The copy goes to the end of
    // the list, which gives the order a4, b4, b4 below.
    EXPECT_EQ(basic.connectionCount(), 3u);
    signal.emit(4);
    EXPECT_EQ(heard(), (std::vector<std::string>{"a4", "b4", "b4"}));
    basic.disconnect(&b);
    // Disconnecting b removes its own connection and the copied one, 3 - 2 = 1.
    EXPECT_EQ(basic.connectionCount(), 1u);
    EXPECT_EQ(b.connectedSignalCount(), 0u);

    // Connections are used here without any signal: cloneFor() keeps the member function but
    // changes the holder, and clone() keeps both.
    Rodad::Connection0<Listener> ping(&a, &Listener::peek);
    Rodad::BasicConnection0& connection = ping;
    std::unique_ptr<Rodad::BasicConnection0> copy(connection.cloneFor(&b));
    std::unique_ptr<Rodad::BasicConnection0> same(connection.clone());
    // The log still holds the entries of emit(4), which would spoil the comparison below.
    heard().clear();
    copy->invoke();
    same->invoke();
    EXPECT_EQ(heard(), (std::vector<std::string>{"b const", "a const"}));
    EXPECT_EQ(copy->holder(), static_cast<Rodad::SlotHolder*>(&b));
    std::unique_ptr<Rodad::BasicSignal0> none = std::make_unique<Rodad::Signal0>();
    EXPECT_EQ(none->connectionCount(), 0u);
}
}  // namespace
