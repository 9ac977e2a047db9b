// The movie thread: one loop per hand-over, run beside the main thread and
// collected before the lists change, the movies draw or callbacks arrive.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Input/InputMessages.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformInvokeQueues.h"
#include "GUI/ScaleformMeshAnimation.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieCall.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Scene/FrameClock.h"

namespace {
ref_ptr<ScaleformMovieBase> headerOnlyMovie() {
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(std::string{'F', 'W', 'S', 10, 8, 0, 0, 0})) << file.error();
    return new ScaleformMovieBase(file);
}

struct CallbackListener {
    void heard(const std::string& name, const std::vector<ScaleformValue>&) { names.push_back(name); }
    std::vector<std::string> names;
};

// The platform's threads, as the program's entry installs them.
class ThreadInterfaceScope {
public:
    ThreadInterfaceScope() : previous_(Thread::getThreadOSInterface()) { Thread::setThreadOSInterface(&os_); }
    ~ThreadInterfaceScope() { Thread::setThreadOSInterface(previous_); }

private:
    Win32ThreadOS os_;
    ThreadOSInterface* previous_;
};

class MovieThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = std::make_unique<ScaleformModule>();
        ASSERT_TRUE(module_->hasMovieThread());
        movie_ = headerOnlyMovie()->createInstance();
        module_->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);
    }
    void TearDown() override {
        movie_ = nullptr;
        module_.reset();
    }
    // Lets one loop run and collects it.
    void loop() {
        module_->BeginUpdate();
        module_->FinishUpdate(false);
    }

    ThreadInterfaceScope threads_;
    std::unique_ptr<ScaleformModule> module_;
    ref_ptr<ScaleformMovieInstance> movie_;
};
}  // namespace

TEST_F(MovieThreadTest, TheLoopRunsOnTheMovieThreadAndIsCollectedByTheWait) {
    const uint64_t before = movie_->getAdvanceCount();
    // While the main thread holds the lock the loop cannot advance the movie:
    // run on the caller, the recursive lock would have let it through.
    module_->lock();
    module_->BeginUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(movie_->getAdvanceCount(), before);
    module_->unlock();
    module_->FinishUpdate(false);
    EXPECT_EQ(movie_->getAdvanceCount(), before + 1);
    EXPECT_FALSE(module_->isMovieThread());
    const uint32_t worker = engineThreadSlots[THREAD_SCALEFORM].load();
    EXPECT_NE(worker, 0u);
    EXPECT_NE(worker, GetCurrentThreadId());
}

TEST_F(MovieThreadTest, EachEntryAdvancesOnceALoopAndTwoBeginsRunTwoLoops) {
    module_->playMovie(movie_, 1, ScaleformModule::STAGE_OVERLAY);
    ref_ptr<ScaleformMovieInstance> hidden = headerOnlyMovie()->createInstance();
    hidden->setHidden(true);
    module_->playMovie(hidden, 0, ScaleformModule::STAGE_LABELS);
    const uint64_t before = movie_->getAdvanceCount(), hiddenBefore = hidden->getAdvanceCount();
    // The second begin waits for the first loop before it starts another.
    module_->BeginUpdate();
    module_->BeginUpdate();
    module_->FinishUpdate(false);
    EXPECT_EQ(movie_->getAdvanceCount(), before + 4) << "two entries, two loops";
    EXPECT_EQ(hidden->getAdvanceCount(), hiddenBefore);
    EXPECT_EQ(module_->getBegunUpdates(), 2u);
}

TEST_F(MovieThreadTest, OnlyTheMainThreadsWaitWithDeliveryHandsOutCallbacks) {
    CallbackListener listener;
    movie_->addCallbackListener("done", &listener, &CallbackListener::heard);
    ASSERT_TRUE(movie_->raiseExternalInterface("done"));
    loop();
    EXPECT_TRUE(listener.names.empty()) << "a wait without delivery";
    std::thread other([this] {
        module_->BeginUpdate();
        module_->FinishUpdate(true);
    });
    other.join();
    EXPECT_TRUE(listener.names.empty()) << "delivery off the main thread";
    module_->FinishUpdate(true);
    EXPECT_EQ(listener.names, std::vector<std::string>{"done"});
}

TEST_F(MovieThreadTest, ListEditsWaitForTheRunningLoop) {
    // The main thread edits the lists while the loop may run; the edit
    // waits, so the loop never walks a list being changed.
    std::vector<ref_ptr<ScaleformMovieInstance>> movies;
    for (int i = 0; i < 8; ++i) movies.push_back(headerOnlyMovie()->createInstance());
    for (int round = 0; round < 50; ++round) {
        module_->BeginUpdate();
        for (size_t i = 0; i < movies.size(); ++i) {
            module_->playMovie(movies[i], static_cast<int>(i % 4), ScaleformModule::STAGE_HUD);
            module_->BeginUpdate();
        }
        module_->BeginUpdate();
        module_->removeMovies(2);
        module_->BeginUpdate();
        for (const auto& movie : movies) module_->removeMovie(movie);
    }
    module_->FinishUpdate(false);
    EXPECT_EQ(module_->getMovieCount(0), 1u);
    // Each edit waits for the loop before it, so a round's loops see a movie
    // from its play on: ten for the first, seven for the one on viewport 2,
    // taken off with its viewport; one advance was the first frame's.
    EXPECT_EQ(movies[0]->getAdvanceCount(), 1u + 50u * 10u);
    EXPECT_EQ(movies[2]->getAdvanceCount(), 1u + 50u * 7u);
}

TEST_F(MovieThreadTest, InputHidingAndTheFrameTimeMayOverlapTheLoop) {
    MsgKeyboardDown press('k', 0);
    MsgKeyboardChar key('k', 0);
    for (int round = 0; round < 200; ++round) {
        module_->BeginUpdate();
        module_->onMessage(&press);
        module_->onMessage(&key);
        movie_->handleMouse(static_cast<float>(round), 1.0f, 1u);
        movie_->setHidden(round % 2 == 1);
        module_->FrameMoveNoPhysic(FrameClock::frame());
    }
    EXPECT_EQ(movie_->getKeys().size(), swf::MovieState::kMaxKeys);
    EXPECT_EQ(movie_->getMouse(), (swf::MovieState::Mouse{199.0f, 1.0f, 1u}));
}

TEST_F(MovieThreadTest, StoppingWaitsForTheRunningLoop) {
    const uint64_t before = movie_->getAdvanceCount();
    ScaleformModule* module = module_.release();
    module->lock();
    module->BeginUpdate();
    // The destructor cannot end the thread before the loop, held up by the
    // lock, has advanced the movie; until then the module stays whole.
    std::thread stopper([module] { delete module; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(movie_->getAdvanceCount(), before);
    module->unlock();
    stopper.join();
    EXPECT_EQ(movie_->getAdvanceCount(), before + 1);
}

TEST(MovieThread, AModuleEndsAThreadThatNeverRanALoopAndTheNextStartsAgain) {
    ThreadInterfaceScope threads;
    for (int i = 0; i < 3; ++i) {
        ScaleformModule module;
        EXPECT_TRUE(module.hasMovieThread());
    }
    ScaleformModule first;
    // The process has one movie thread: a second module runs its loop itself.
    ScaleformModule second;
    EXPECT_TRUE(first.hasMovieThread());
    EXPECT_FALSE(second.hasMovieThread());
    ref_ptr<ScaleformMovieInstance> movie = headerOnlyMovie()->createInstance();
    second.playMovie(movie, 0, ScaleformModule::STAGE_HUD);
    const uint64_t before = movie->getAdvanceCount();
    second.BeginUpdate();
    EXPECT_EQ(movie->getAdvanceCount(), before + 1);
}

TEST(MovieThread, WithoutThePlatformsThreadsTheLoopRunsInTheHandOver) {
    ASSERT_EQ(Thread::getThreadOSInterface(), nullptr);
    ScaleformModule module;
    EXPECT_FALSE(module.hasMovieThread());
    ref_ptr<ScaleformMovieInstance> movie = headerOnlyMovie()->createInstance();
    module.playMovie(movie, 0, ScaleformModule::STAGE_HUD);
    const uint64_t before = movie->getAdvanceCount();
    module.BeginUpdate();
    EXPECT_EQ(movie->getAdvanceCount(), before + 1);
}

namespace {
// Two meshes, "screen" and "sign"; each frame's matrix carries the mesh id
// and the number of updates in its last row.
class CountingAnimation : public ScaleformMeshAnimation {
public:
    explicit CountingAnimation(bool animated) : animated_(animated) {}
    int getMeshID(const std::string& name) const override { return name == "screen" ? 0 : name == "sign" ? 1 : -1; }
    bool hasAnimation() const override { return animated_; }
    void update(double) override { ++updates_; }
    void getMeshMatrix(int id, float matrix[16]) const override {
        matrix[12] = static_cast<float>(id);
        matrix[13] = static_cast<float>(updates_);
    }

private:
    bool animated_;
    int updates_ = 0;
};
}  // namespace

TEST_F(MovieThreadTest, ABoundMovieFollowsItsMeshFromTheNextLoopOn) {
    ref_ptr<ScaleformMovieInstance> lost = headerOnlyMovie()->createInstance();
    module_->animateMovieByMesh(movie_, "sign");
    module_->animateMovieByMesh(lost, "nowhere");
    ASSERT_EQ(module_->getMeshBindings().size(), 2u);
    EXPECT_EQ(module_->getMeshBindings()[0].mesh_id, -1) << "no animation yet";
    module_->set3DAnimation(new CountingAnimation(true));
    EXPECT_EQ(module_->getMeshBindings()[0].mesh_id, 1);
    EXPECT_EQ(module_->getMeshBindings()[1].mesh_id, -1);
    // Renamed, not bound twice.
    module_->animateMovieByMesh(movie_, "screen");
    ASSERT_EQ(module_->getMeshBindings().size(), 2u);
    EXPECT_EQ(module_->getMeshBindings()[0].mesh_id, 0);
    EXPECT_FALSE(movie_->isTransform3DSet());
    loop();
    loop();
    ASSERT_TRUE(movie_->isTransform3DSet());
    const std::array<float, 16> placed = movie_->getTransform3D();
    EXPECT_EQ(placed[0], 1.0f) << "from the identity";
    EXPECT_EQ(placed[12], 0.0f);
    EXPECT_EQ(placed[13], 2.0f) << "moved on once a loop";
    EXPECT_FALSE(lost->isTransform3DSet());

    // A null animation keeps the one in force; one without frames stops the placing.
    module_->set3DAnimation(ref_ptr<ScaleformMeshAnimation>());
    EXPECT_EQ(module_->getMeshBindings()[0].mesh_id, 0);
    module_->set3DAnimation(new CountingAnimation(false));
    EXPECT_EQ(module_->getMeshBindings()[0].mesh_id, -1);
    loop();
    EXPECT_EQ(movie_->getTransform3D()[13], 2.0f);
}

TEST_F(MovieThreadTest, TakingAMovieOffAListDropsItsBinding) {
    module_->playMovie(movie_, 1, ScaleformModule::STAGE_OVERLAY);
    ref_ptr<ScaleformMovieInstance> other = headerOnlyMovie()->createInstance();
    module_->playMovie(other, 2, ScaleformModule::STAGE_HUD);
    module_->animateMovieByMesh(movie_, "screen");
    module_->animateMovieByMesh(other, "sign");
    // The stage does not match: no entry goes, the binding still does.
    module_->removeMovie(movie_, 0, ScaleformModule::STAGE_OVERLAY);
    EXPECT_TRUE(module_->isPlaying(movie_, 0));
    ASSERT_EQ(module_->getMeshBindings().size(), 1u);
    EXPECT_EQ(module_->getMeshBindings()[0].movie.get(), other.get());
    module_->removeMovies(3);
    EXPECT_EQ(module_->getMeshBindings().size(), 1u);
    module_->removeMovies(2);
    EXPECT_TRUE(module_->getMeshBindings().empty());
    module_->animateMovieByMesh(movie_, "screen");
    module_->stop3DAnimationOnInstance(movie_);
    EXPECT_TRUE(module_->getMeshBindings().empty());
}

// Watches every call made on a movie, with the thread that made it.
class CallThreads {
public:
    CallThreads() {
        ScaleformMovieInstance::setCallObserver([this](const ScaleformMovieInstance&, const ScaleformMovieCall& call) {
            std::lock_guard<std::mutex> hold(mutex_);
            calls_.push_back({call.toText(), std::this_thread::get_id()});
        });
    }
    ~CallThreads() { ScaleformMovieInstance::setCallObserver(nullptr); }
    std::vector<std::pair<std::string, std::thread::id>> calls() {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::thread::id>> calls_;
};

TEST_F(MovieThreadTest, QueuedCallsAreMadeOnTheMovieThreadAtTheStartOfItsLoop) {
    ref_ptr<ScaleformMovieBase> base = headerOnlyMovie();
    base->declareObject("team_info");
    ref_ptr<ScaleformMovieInstance> movie = base->createInstance();
    module_->playMovie(movie, 1, ScaleformModule::STAGE_HUD);
    ref_ptr<ScaleformActionscriptObject> team = movie->getActionscriptObject("team_info");
    ASSERT_TRUE(team);
    CallThreads watch;
    queueObjectInvoke(team, "set", 1, "Rook");
    module_->FrameMoveNoPhysic(FrameClock::frame());
    // Recorded from another thread while a loop runs.
    module_->BeginUpdate();
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) movie->queueInvoke("root.count", i);
    });
    other.join();
    module_->FinishUpdate(false);
    loop();
    const auto calls = watch.calls();
    ASSERT_EQ(calls.size(), 21u);
    EXPECT_EQ(calls[0].first, "team_info.set(1, \"Rook\")");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(calls[1 + i].first, "root.count(" + std::to_string(i) + ")");
    for (const auto& call : calls) EXPECT_NE(call.second, std::this_thread::get_id()) << call.first;
    team = nullptr;
    module_->removeMovie(movie);
}
