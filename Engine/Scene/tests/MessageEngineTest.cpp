/*
 * Checks the order in which a message engine delivers, and when it lets go of messages. Recorders
 * and the messages' destructors write to one shared journal, so each expected list fixes
 * deliveries and deletions against each other. Queued messages (second argument false) wait for
 * dispatch(), while immediate ones (true) are delivered inside sendMessage. Actions run from
 * within onMessage let the tests send, subscribe and unsubscribe in the middle of a delivery. The
 * last test drops the journal and counts messages sent from several threads instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "Scene/MessageEngine.h"

namespace {
// Global because a message's destructor has no other way to reach the running test's list. It may
// be null for destructors, but must be set whenever a Recorder can receive a TextMessage.
std::vector<std::string>* g_journal = nullptr;

class TextMessage : public GSMessage {
public:
    explicit TextMessage(std::string t) : text(std::move(t)) { ++alive; }
    ~TextMessage() override {
        --alive;
        if (g_journal) g_journal->push_back("delete " + text);
    }
    std::string text;
    // Atomic because messages are created and destroyed on several threads in the last test.
    static std::atomic<int> alive;
};
std::atomic<int> TextMessage::alive{0};

// Adds no behaviour; it exists to have a different typeid from its base.
class DerivedTextMessage : public TextMessage {
public:
    using TextMessage::TextMessage;
};

// Records what it receives; an optional action runs inside onMessage.
class Recorder : public MessageSubscriber {
public:
    explicit Recorder(std::string n) : name(std::move(n)) {}
    void onMessage(GSMessage* message) override {
        // Class identity, as the engine's receivers do it.
        if (typeid(*message) != typeid(TextMessage)) return;
        // The exact typeid match above is what makes this static_cast valid.
        const std::string& text = static_cast<TextMessage*>(message)->text;
        // Written before the action runs, so a message sent from the action appears after the one
        // that caused it.
        g_journal->push_back(name + " " + text);
        if (action) action(static_cast<TextMessage*>(message));
    }
    std::string name;
    std::function<void(TextMessage*)> action;
};

class MessageEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_journal = &journal_;
        // The counter is static and outlives each test, so a leak in one would otherwise spoil the
        // next one's count.
        TextMessage::alive = 0;
    }
    // journal_ dies with the fixture; a message destroyed later must not write to it.
    void TearDown() override { g_journal = nullptr; }
    std::vector<std::string> journal_;
    typedef std::vector<std::string> Lines;
};
}  // namespace

TEST_F(MessageEngineTest, QueuedMessagesWaitForDispatchAndKeepOrder) {
    MessageEngine engine;
    Recorder a("a"), b("b");
    engine.addSubscriber(&a);
    engine.addSubscriber(&b);
    engine.sendMessage(new TextMessage("1"), false);
    engine.sendMessage(new TextMessage("2"), false);
    EXPECT_TRUE(journal_.empty());
    EXPECT_EQ(engine.queuedMessageCount(), 2u);
    engine.dispatch();
    // Delivered in order to everyone, then released together after the batch.
    EXPECT_EQ(journal_, (Lines{"a 1", "b 1", "a 2", "b 2", "delete 1", "delete 2"}));
    journal_.clear();
    engine.dispatch();
    EXPECT_TRUE(journal_.empty());
    EXPECT_EQ(TextMessage::alive, 0);
}

TEST_F(MessageEngineTest, EmptyDispatchCallsNobody) {
    MessageEngine engine;
    Recorder a("a");
    engine.addSubscriber(&a);
    engine.dispatch();
    EXPECT_TRUE(journal_.empty());
}

TEST_F(MessageEngineTest, MessageQueuedDuringDispatchWaitsForTheNext) {
    MessageEngine engine;
    Recorder a("a");
    a.action = [&](TextMessage* m) {
        if (m->text == "1") engine.sendMessage(new TextMessage("later"), false);
    };
    engine.addSubscriber(&a);
    engine.sendMessage(new TextMessage("1"), false);
    engine.dispatch();
    // "later" is neither delivered nor deleted here: dispatch() works on the messages that were
    // queued when it began.
    EXPECT_EQ(journal_, (Lines{"a 1", "delete 1"}));
    journal_.clear();
    engine.dispatch();
    EXPECT_EQ(journal_, (Lines{"a later", "delete later"}));
}

TEST_F(MessageEngineTest, ImmediateFromInsideReachesAllBeforeTheNextSubscriber) {
    MessageEngine engine;
    Recorder a("a"), b("b");
    a.action = [&](TextMessage* m) {
        if (m->text == "outer") engine.sendMessage(new TextMessage("inner"), true);
    };
    engine.addSubscriber(&a);
    engine.addSubscriber(&b);
    engine.sendMessage(new TextMessage("outer"), false);
    engine.dispatch();
    // The inner message runs its whole course, deletion included, while a is still handling the
    // outer one. Only then does b see "outer", so b receives the two in the opposite order to a.
    EXPECT_EQ(journal_, (Lines{"a outer", "a inner", "b inner", "delete inner", "b outer", "delete outer"}));
}

TEST_F(MessageEngineTest, SubscriberAddedDuringDeliveryGetsTheNextMessage) {
    MessageEngine engine;
    Recorder a("a"), late("late");
    a.action = [&](TextMessage* m) {
        if (m->text == "1") engine.addSubscriber(&late);
    };
    engine.addSubscriber(&a);
    engine.sendMessage(new TextMessage("1"), false);
    engine.sendMessage(new TextMessage("2"), false);
    engine.dispatch();
    // The new subscriber misses "1", whose delivery had already begun, but gets "2" from the same
    // dispatch. The subscriber list is thus settled per message, not per batch.
    EXPECT_EQ(journal_, (Lines{"a 1", "a 2", "late 2", "delete 1", "delete 2"}));
}

TEST_F(MessageEngineTest, SubscriberRemovedDuringDeliveryStillGetsThatMessage) {
    MessageEngine engine;
    Recorder a("a"), b("b");
    a.action = [&](TextMessage* m) {
        if (m->text == "1") engine.removeSubscriber(&b);
    };
    engine.addSubscriber(&a);
    engine.addSubscriber(&b);
    engine.sendMessage(new TextMessage("1"), false);
    engine.sendMessage(new TextMessage("2"), false);
    engine.dispatch();
    // b still gets "1" although a removed it first, so a subscriber must stay alive until the
    // current delivery is over, even after removal.
    EXPECT_EQ(journal_, (Lines{"a 1", "b 1", "a 2", "delete 1", "delete 2"}));
    journal_.clear();
    engine.removeSubscriber(&b);  // not there any more: ignored
    engine.sendMessage(new TextMessage("3"), true);
    EXPECT_EQ(journal_, (Lines{"a 3", "delete 3"}));
}

TEST_F(MessageEngineTest, DuplicateSubscriptions) {
    MessageEngine engine;
    Recorder a("a"), b("b");
    engine.addSubscriber(&a);
    engine.addSubscriber(&a);
    engine.sendMessage(new TextMessage("1"), true);
    // Subscribing again directly after itself adds nothing: one delivery, not two.
    EXPECT_EQ(journal_, (Lines{"a 1", "delete 1"}));
    journal_.clear();
    engine.addSubscriber(&b);
    engine.addSubscriber(&a);
    engine.sendMessage(new TextMessage("2"), true);
    // With b in between, the repeat is accepted. The list is now a, b, a, and a receives the
    // message twice.
    EXPECT_EQ(journal_, (Lines{"a 2", "b 2", "a 2", "delete 2"}));
    journal_.clear();
    engine.removeSubscriber(&a);
    engine.sendMessage(new TextMessage("3"), true);
    // A single removal takes out both entries of a.
    EXPECT_EQ(journal_, (Lines{"b 3", "delete 3"}));
}

TEST_F(MessageEngineTest, NullSubscriberIsRefused) {
    MessageEngine engine;
    Recorder a("a");
    // Must leave no entry behind, since either kind of delivery below would then call through
    // null.
    engine.addSubscriber(nullptr);
    engine.addSubscriber(&a);
    engine.sendMessage(new TextMessage("1"), true);
    engine.sendMessage(new TextMessage("2"), false);
    engine.dispatch();
    EXPECT_EQ(journal_, (Lines{"a 1", "delete 1", "a 2", "delete 2"}));
}

TEST_F(MessageEngineTest, KeptMessagesSurviveDelivery) {
    MessageEngine engine;
    Recorder keeper("k");
    std::vector<ref_ptr<GSMessage>> kept;
    keeper.action = [&](TextMessage* m) {
        // Storing the raw pointer in a ref_ptr takes a reference, which is what keeps the message
        // alive after the engine releases its own.
        if (m->text != "drop") kept.push_back(m);
    };
    engine.addSubscriber(&keeper);
    engine.sendMessage(new TextMessage("queued"), false);
    engine.sendMessage(new TextMessage("drop"), false);
    engine.dispatch();
    // The immediate message is held during delivery, so the kept reference
    // is to a live message, not a deleted one.
    engine.sendMessage(new TextMessage("immediate"), true);
    // Only "drop" is deleted, as nobody kept it; the two kept messages have no delete line yet.
    EXPECT_EQ(journal_, (Lines{"k queued", "k drop", "delete drop", "k immediate"}));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(static_cast<TextMessage*>(kept[0].get())->text, "queued");
    EXPECT_EQ(static_cast<TextMessage*>(kept[1].get())->text, "immediate");
    // One reference, the test's own: the engine's hold during delivery has been given back.
    EXPECT_EQ(kept[1]->referenceCount(), 1);
    kept.clear();
    EXPECT_EQ(TextMessage::alive, 0);
}

TEST_F(MessageEngineTest, SubclassOfAHandledClassIsIgnored) {
    MessageEngine engine;
    Recorder a("a");
    engine.addSubscriber(&a);
    engine.sendMessage(new DerivedTextMessage("derived"), true);
    // The message is delivered, but Recorder compares exact types and returns before writing, so
    // only its deletion shows.
    EXPECT_EQ(journal_, (Lines{"delete derived"}));
}

TEST_F(MessageEngineTest, DestroyingTheEngineReleasesQueuedMessagesUndelivered) {
    // Declared outside the block so that the subscriber outlives the engine.
    Recorder a("a");
    {
        MessageEngine engine;
        // A live engine is reachable through msgAccess(); its destruction sets that back to null,
        // as checked after the block.
        EXPECT_EQ(msgAccess(), &engine);
        engine.addSubscriber(&a);
        engine.sendMessage(new TextMessage("1"), false);
        engine.sendMessage(new TextMessage("2"), false);
    }
    EXPECT_EQ(msgAccess(), nullptr);
    EXPECT_EQ(journal_, (Lines{"delete 1", "delete 2"}));
}

TEST_F(MessageEngineTest, OtherThreadsSendWhileTheMainThreadDispatches) {
    MessageEngine engine;
    int received = 0;
    class Counter : public MessageSubscriber {
    public:
        explicit Counter(int& c) : count(c) {}
        // Counts any message without looking at its type and without touching the journal, which
        // is null in this test.
        void onMessage(GSMessage*) override { ++count; }
        int& count;
    } counter(received);
    engine.addSubscriber(&counter);
    g_journal = nullptr;  // the messages' destructors run on several threads
    constexpr int kSenders = 3, kEach = 2000;
    std::atomic<int> finished{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&] {
            // Every fourth message is immediate: 500 of each sender's 2000. Immediate and queued
            // sends therefore overlap with the main thread's dispatching.
            for (int i = 0; i < kEach; ++i) engine.sendMessage(new TextMessage("x"), i % 4 == 0);
            ++finished;
        });
    }
    while (finished.load() < kSenders) engine.dispatch();
    for (auto& t : senders) t.join();
    // The loop may end with messages queued after its last dispatch began; with all senders
    // joined, this call collects the rest.
    engine.dispatch();
    EXPECT_EQ(engine.queuedMessageCount(), 0u);
    // 3 * 2000 = 6000, of which 1500 are immediate and 4500 queued. A lost or repeated delivery
    // would change the sum.
    EXPECT_EQ(received, kSenders * kEach);
}
