/*
 * Checks the life of reference-counted objects through their handles: handles raise and lower a
 * count stored in the object, and the last one to let go triggers its deletion. A destructor that
 * bumps a shared counter makes deletions visible after the object is gone. The counter is atomic
 * because the last test deletes from several threads, and it is reset before each test so that
 * exact totals can be expected.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Kernel/ref_ptr.h"

namespace {
std::atomic<int> g_deleted{0};

class Counted : public Referenced {
public:
    ~Counted() override { ++g_deleted; }
};

// Returning true from the hook claims the destruction, so the object outlives its last handle and
// can still be read through a raw pointer.
class SelfDeleting : public Referenced {
public:
    mutable bool asked = false;
    bool customReferencedDelete() const override {
        asked = true;
        return true;
    }
};

class RefPtrTest : public ::testing::Test {
protected:
    void SetUp() override { g_deleted = 0; }
};
}  // namespace

TEST_F(RefPtrTest, FirstHandleCountsOneAndLastDropDeletes) {
    Counted* raw = new Counted;
    EXPECT_EQ(raw->referenceCount(), 0);
    {
        ref_ptr<Counted> handle(raw);
        EXPECT_EQ(raw->referenceCount(), 1);
        ref_ptr<Counted> copy = handle;
        EXPECT_EQ(raw->referenceCount(), 2);
    }
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(RefPtrTest, SelfAssignmentKeepsCount) {
    ref_ptr<Counted> handle(new Counted);
    Counted* raw = handle.get();
    ref_ptr<Counted>& alias = handle;
    handle = alias;
    // Releasing before taking the new reference would drop the sole count to zero and delete the
    // object being assigned.
    handle = raw;
    EXPECT_EQ(raw->referenceCount(), 1);
    EXPECT_EQ(g_deleted, 0);
}

TEST_F(RefPtrTest, CopyOfObjectStartsAtZero) {
    ref_ptr<Counted> a(new Counted), b(a), c(a);
    ASSERT_EQ(a->referenceCount(), 3);
    // The count belongs to the object and not to its value: neither copying nor assigning from an
    // object with three handles may carry the 3 over.
    Counted* copy = new Counted(*a);
    EXPECT_EQ(copy->referenceCount(), 0);
    *copy = *a;
    EXPECT_EQ(copy->referenceCount(), 0);
    // No handle ever owned this copy, so it has to be deleted by hand.
    copy->referencedDelete();
}

TEST_F(RefPtrTest, CustomDeleteTakesOverDestruction) {
    SelfDeleting* raw = new SelfDeleting;
    { ref_ptr<SelfDeleting> handle(raw); }
    EXPECT_TRUE(raw->asked);
    EXPECT_EQ(raw->referenceCount(), 0);
    raw->referencedDelete();
}

TEST_F(RefPtrTest, ReleaseNeverDeletes) {
    Counted* raw = new Counted;
    raw->ref();
    // Unlike dropping a handle, release lets the count reach zero and leaves the object alive, so
    // the caller must delete it or hand it on.
    raw->release();
    EXPECT_EQ(raw->referenceCount(), 0);
    EXPECT_EQ(g_deleted, 0);
    raw->referencedDelete();
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(RefPtrTest, ReassignReleasesOldAfterTakingNew) {
    ref_ptr<Counted> handle(new Counted);
    handle = new Counted;
    EXPECT_EQ(g_deleted, 1);
    handle = nullptr;
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(RefPtrTest, ConcurrentCopiesDeleteExactlyOnce) {
    for (int round = 0; round < 20; ++round) {
        ref_ptr<Counted> shared(new Counted);
        std::vector<std::thread> threads;
        std::atomic<bool> go{false};
        for (int t = 0; t < 8; ++t) {
            // The captured copy gives every thread a handle of its own before the start, so nine
            // exist once all eight threads are created.
            threads.emplace_back([&, local = shared]() mutable {
                while (!go) std::this_thread::yield();
                for (int i = 0; i < 2000; ++i) {
                    ref_ptr<Counted> copy = local;
                    ref_ptr<Counted> other(copy);
                }
                local.reset();
            });
        }
        go = true;
        // This drop races with those in the threads; whichever of the nine comes last must delete,
        // and no other.
        shared.reset();
        for (auto& t : threads) t.join();
        // The total is read after the joins, when no handle is left, and it grows by one each
        // round because the reset happens once per test.
        EXPECT_EQ(g_deleted, round + 1);
    }
}
