/*
 * Checks a list of callbacks, each an object with one of its methods, which are called in the
 * order they were added. The small listener types write to a shared log string, so one comparison
 * shows who was called, in what order and with which text. The later tests change the list from
 * inside a running call: removal takes effect at once, while additions wait for the next call.
 */
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/Delegate.h"

namespace {
// The second text is marked in the log when it is not null, so the plain logs below also prove
// that it was left null.
struct Listener {
    std::string* log;
    std::string tag;
    void onEvent(const char* text, const char* second) {
        *log += tag + ":" + (text ? text : "null") + (second ? "+second" : "") + ";";
    }
    void onOther(const char*, const char*) { *log += tag + "!other;"; }
};
}  // namespace

TEST(Delegate, InvokesInOrderWithNullSecondText) {
    std::string log;
    Listener a{&log, "a"}, b{&log, "b"};
    Delegate d(&a, &Listener::onEvent);
    d.add(&b, &Listener::onEvent);
    // One object may be bound more than once, here with another method.
    d.add(&a, &Listener::onOther);
    d.invoke("go");
    EXPECT_EQ(log, "a:go;b:go;a!other;");
    log.clear();
    d.invoke(nullptr);
    EXPECT_EQ(log, "a:null;b:null;a!other;");

    Delegate empty;
    empty.invoke("x");
    EXPECT_EQ(empty.size(), 0u);
}

TEST(Delegate, CopiesAreIndependentClones) {
    std::string log;
    Listener a{&log, "a"}, b{&log, "b"};
    auto* source = new Delegate(&a, &Listener::onEvent);
    source->add(&b, &Listener::onEvent);
    Delegate copy(*source);
    // The copy is called after its source is gone, so it must own its callbacks and not share
    // them.
    delete source;
    EXPECT_EQ(copy.size(), 2u);
    copy.invoke("t");
    EXPECT_EQ(log, "a:t;b:t;");

    Delegate one(&b, &Listener::onOther);
    // Assignment replaces the two callbacks held before; assigning to itself, further down, must
    // not empty the list.
    copy = one;
    EXPECT_EQ(copy.size(), 1u);
    log.clear();
    copy.invoke("t");
    EXPECT_EQ(log, "b!other;");
    copy = copy;
    EXPECT_EQ(copy.size(), 1u);
}

TEST(Delegate, RemoveDropsEveryBindingOfTheObject) {
    std::string log;
    Listener a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    Delegate d(&a, &Listener::onEvent);
    d.add(&b, &Listener::onEvent);
    d.add(&a, &Listener::onOther);
    d.add(&c, &Listener::onEvent);
    d.remove(&a);
    EXPECT_EQ(d.size(), 2u);
    // The object is matched by its address; one that was not bound changes nothing.
    d.remove(&log);
    EXPECT_EQ(d.size(), 2u);
    d.invoke("x");
    EXPECT_EQ(log, "b:x;c:x;");
}

namespace {
// A listener that, when called, removes a chosen object from the delegate it is bound to.
struct Remover {
    std::string* log;
    std::string tag;
    Delegate* delegate = nullptr;
    void* victim = nullptr;
    void onEvent(const char*, const char*) {
        *log += tag + ";";
        // Runs again in the second invoke, where the victim is already gone and removing it has no
        // effect.
        if (delegate && victim) delegate->remove(victim);
    }
};

struct RemovalCase {
    const char* name;
    int remover;  // index of the callback that removes
    int victim;   // index of the object it removes
    // The log of the call in which the removal happens, followed by the log of the next call. When
    // r2 removes r0, r3 moves from place 3 to place 2; a plain index going on to 3 would miss it,
    // yet the first log must still hold r3.
    const char* expectedFirst;
    const char* expectedSecond;
};
}  // namespace

TEST(Delegate, RemovalDuringInvokeSkipsOnlyTheRemovedCallbacks) {
    const RemovalCase cases[] = {
        {"removes itself", 0, 0, "r0;r1;r2;r3;", "r1;r2;r3;"},
        {"removes the next", 1, 2, "r0;r1;r3;", "r0;r1;r3;"},
        {"removes an earlier one", 2, 0, "r0;r1;r2;r3;", "r1;r2;r3;"},
        {"last removes itself", 3, 3, "r0;r1;r2;r3;", "r0;r1;r2;"},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        Remover r[4] = {{&log, "r0"}, {&log, "r1"}, {&log, "r2"}, {&log, "r3"}};
        Delegate d;
        for (Remover& each : r) d.add(&each, &Remover::onEvent);
        r[c.remover].delegate = &d;
        r[c.remover].victim = &r[c.victim];
        d.invoke("x");
        EXPECT_EQ(log, c.expectedFirst);
        EXPECT_EQ(d.size(), 3u);
        log.clear();
        d.invoke("x");
        EXPECT_EQ(log, c.expectedSecond);
    }
}

namespace {
struct Reentrant {
    std::string* log;
    Delegate* delegate;
    int depth = 0;
    void onEvent(const char*, const char*) {
        *log += "outer;";
        // The count lets the removal and the inner call happen once, so a callback wrongly reached
        // again would show in the log without endless recursion.
        if (depth++ == 0) {
            delegate->remove(this);
            delegate->invoke("inner");
        }
    }
};
}  // namespace

TEST(Delegate, NestedInvokeAfterSelfRemovalCallsEachOtherOnce) {
    std::string log;
    Delegate d;
    Reentrant first{&log, &d};
    Listener a{&log, "a"};
    d.add(&first, &Reentrant::onEvent);
    d.add(&a, &Listener::onEvent);
    d.invoke("top");
    // The inner invoke no longer sees the removed callback; the outer one still reaches a.
    EXPECT_EQ(log, "outer;a:inner;a:top;");
    EXPECT_EQ(d.size(), 1u);
}

TEST(Delegate, CallbacksAddedDuringInvokeWaitForTheNext) {
    std::string log;
    Delegate d;
    Listener a{&log, "a"};
    struct Adder {
        Delegate* delegate;
        Listener* added;
        void onEvent(const char*, const char*) { delegate->add(added, &Listener::onEvent); }
    } adder{&d, &a};
    d.add(&adder, &Adder::onEvent);
    d.invoke("one");
    EXPECT_EQ(log, "");
    // The new callback is in the list already, though the call that added it passed it by.
    EXPECT_EQ(d.size(), 2u);
    d.invoke("two");
    // The second call adds a once more, and that third binding waits too, so a is logged once.
    EXPECT_EQ(log, "a:two;");
}
