#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>

#include "Physic/FetchWait.h"

namespace {
using std::chrono::microseconds;

struct FetchWaitCase {
    const char* name;
    int lastRunUs;
    int sinceAskedUs;
    int cores;
    int sleepUs;
    int spinUs;
};

// Short steps are spun for throughout (half as long again as the last, within
// 50 us and 2 ms); longer ones are slept through until an eighth of the last
// (within 0.2 and 1 ms) before they are due, then spun for that and a quarter
// of the last, within 2 ms. On one core nothing is spun for or slept through
// apart from the wait on the condition.
const FetchWaitCase kCases[] = {
    {"short step", 300, 0, 2, 0, 450},
    {"tiny step spins the floor", 10, 0, 2, 0, 50},
    {"step near the ceiling spins the ceiling", 1900, 0, 2, 0, 2000},
    {"long step sleeps, then spins its end", 4000, 0, 2, 3500, 1500},
    {"a little over the ceiling", 2400, 0, 8, 2100, 900},
    {"asked a while ago sleeps the rest", 4000, 1000, 2, 2500, 1500},
    {"almost due spins at once", 4000, 3900, 2, 0, 1100},
    {"overdue spins a quarter of the last", 4000, 10000, 2, 0, 1000},
    {"very long step spins at most the ceiling", 20000, 0, 2, 19000, 2000},
    {"one core: a short step is not spun for", 300, 0, 1, 0, 0},
    {"one core: a tiny step is not spun for", 10, 0, 1, 0, 0},
    {"one core: a long step is not spun for", 4000, 0, 1, 0, 0},
    {"one core: an overdue step is not spun for", 4000, 10000, 1, 0, 0},
};

TEST(FetchWaitTest, SleepsThroughLongStepsAndSpinsTheirEnd) {
    for (const FetchWaitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const FetchWait wait = fetchWaitFor(microseconds(c.lastRunUs), microseconds(c.sinceAskedUs), c.cores);
        EXPECT_EQ(wait.sleep, microseconds(c.sleepUs));
        EXPECT_EQ(wait.spin, microseconds(c.spinUs));
    }
}

struct WorkerSpinCase {
    const char* name;
    int idleUs;
    int cores;
    int spinUs;
};

// The physic thread spins half as long again as its last wait, within 50 and
// 500 us, the floor past the ceiling; on one core not at all.
const WorkerSpinCase kWorkerCases[] = {
    {"short wait", 100, 2, 150},
    {"tiny wait spins the floor", 5, 2, 50},
    {"wait near the ceiling spins the ceiling", 400, 4, 500},
    {"long wait spins the floor", 20000, 2, 50},
    {"one core: a short wait", 100, 1, 0},
    {"one core: a tiny wait", 5, 1, 0},
    {"one core: a long wait", 20000, 1, 0},
};

TEST(FetchWaitTest, PhysicThreadSpinsOnlyBesideAnotherCore) {
    for (const WorkerSpinCase& c : kWorkerCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workerSpinFor(microseconds(c.idleUs), c.cores), microseconds(c.spinUs));
    }
}

// The thread's affinity set for the test's length, given back on every exit.
class AffinityScope {
public:
    AffinityScope() { ok_ = pthread_getaffinity_np(pthread_self(), sizeof(saved_), &saved_) == 0; }
    ~AffinityScope() {
        if (ok_) pthread_setaffinity_np(pthread_self(), sizeof(saved_), &saved_);
    }
    bool ok() const { return ok_; }
    const cpu_set_t& saved() const { return saved_; }

private:
    cpu_set_t saved_{};
    bool ok_ = false;
};

TEST(FetchWaitTest, CoresToRunOnFollowTheThreadsAffinity) {
    AffinityScope scope;
    ASSERT_TRUE(scope.ok());
    EXPECT_EQ(coresToRunOn(), CPU_COUNT(&scope.saved()));
    int first = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu) {
        if (CPU_ISSET(cpu, &scope.saved())) first = cpu;
    }
    ASSERT_GE(first, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(one), &one), 0);
    EXPECT_EQ(coresToRunOn(), 1);
}
}  // namespace
