/*
 * Checks that a delegate calls its bindings in the order they were added, that copies do not
 * depend on their source, and that removal goes by object. The listeners of a test share one log
 * string, so its exact text shows who was called, in what order and with which texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "Engine/Delegate.h"

namespace {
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
    // The source is gone before the copy is invoked, so the copy has to hold bindings of its own.
    delete source;
    EXPECT_EQ(copy.size(), 2u);
    copy.invoke("t");
    EXPECT_EQ(log, "a:t;b:t;");

    Delegate one(&b, &Listener::onOther);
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
    // The log's address was never bound, so removing it must leave both remaining bindings in
    // place.
    d.remove(&log);
    EXPECT_EQ(d.size(), 2u);
    d.invoke("x");
    EXPECT_EQ(log, "b:x;c:x;");
}
