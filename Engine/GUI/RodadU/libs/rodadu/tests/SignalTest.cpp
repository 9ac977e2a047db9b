/*
 * Checks signals and slot holders through one shared log: listeners append their name to heard()
 * when called, and the tests compare the log with the expected order. The fixture empties the log
 * before and after each test, as it outlives them. Signal and holder keep track of each other, so
 * the tests also watch the counts on both sides when one goes away, even in the middle of an emit.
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
    void destroySignal() {
        heard().push_back(name_ + " destroys");
        // The signal dies inside its own emit, so emit must not touch it once this slot returns.
        owned.reset();
    }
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
    // This counts signals, not connections: a is connected twice to one signal and reports 1. The
    // single disconnect then removes both connections and leaves b's.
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
        // Leaving the block destroys the holder, which takes its own connection off the signal.
        signal.connect(&gone, &Listener::ping);
    }
    EXPECT_EQ(signal.connectionCount(), 0u);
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
    // b left during the first emit, which still reached c; this second one calls just a and c.
    signal.emit();
    EXPECT_EQ(heard(), (std::vector<std::string>{"a", "b leaves", "c", "a", "c"}));
    heard().clear();
    Listener killer("k");
    killer.owned = std::make_unique<Rodad::Signal0>();
    killer.owned->connect(&killer, &Listener::destroySignal);
    Listener after("after");
    killer.owned->connect(&after, &Listener::ping);
    // The second listener is connected behind killer, but the signal is gone once killer's slot
    // has run, so it is not called and its count drops to 0.
    killer.owned->emit();
    EXPECT_EQ(heard(), (std::vector<std::string>{"k destroys"}));
    EXPECT_EQ(after.connectedSignalCount(), 0u);
}

TEST_F(RodaduSignal, CopiedSlotsCallTheSameConstMemberOnTheNewHolder) {
    Listener a("a"), b("b");
    Rodad::Signal0 signal;
    signal.connect(&a, &Listener::peek);
    signal.copySlots(&a, &b);
    signal.emit();
    EXPECT_EQ(heard(), (std::vector<std::string>{"a const", "b const"}));
}

}  // namespace
