/*
 * Checks that the free functions in graphics_host answer null, false or nothing while no
 * GraphicsHost is installed, and pass the request on to the installed one otherwise. The fixture
 * takes out whatever host it finds before a test and puts it back afterwards. A test that needs an
 * engine builds a RecordingHost on the stack, which installs itself, and its destructor brings
 * back the host before it. The two restores nest, because a local host is gone before TearDown
 * runs. Answers are checked by address and actions by the host's records.
 */
#include "Graphics/gfx/GraphicsRunningHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GraphicsHost.h"
#include "Graphics/gfx/PerformanceSettings.h"

namespace {

// Distinct addresses standing for sub-engines: the answers are only passed on, never used.
alignas(16) unsigned char g_slots[6][16];
// T needs no definition here, since the address is only cast and no object is built. The index
// must lie between 0 and 5, and the result may be compared but not dereferenced.
template <class T>
T* slot(int index) {
    return reinterpret_cast<T*>(g_slots[index]);
}

// A host that answers with the sentinels above and records what it is asked to do; installed while it lives.
class RecordingHost final : public GraphicsHost {
public:
    // previous_ is read in the initialiser list, before the body installs this host; read
    // afterwards, it would name this host itself.
    RecordingHost() : previous_(GraphicsHost::installed()) { GraphicsHost::install(this); }
    ~RecordingHost() override {
        // Steps back only while it is still the installed one, so a host installed later is not
        // displaced.
        if (GraphicsHost::installed() == this) GraphicsHost::install(previous_);
    }
    // A copy would carry previous_ without ever having been installed itself.
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    GraphicsEngine* getGraphicsEngine() const override { return slot<GraphicsEngine>(0); }
    AudioEngine* getAudioEngine() const override { return slot<AudioEngine>(1); }
    InputEngine* getInputEngine() const override { return slot<InputEngine>(2); }
    CameraEngine* getCamera() const override { return slot<CameraEngine>(3); }
    PhysicEngine* getPhysicEngine() const override { return slot<PhysicEngine>(4); }
    ResourceEngine* getResourceEngine() const override { return slot<ResourceEngine>(5); }
    PerformanceSettings* getPerformanceSettings() const override { return &performance; }
    const ApplicationSettings& getSettings() const override { return settings; }

    bool addEntityByName(const std::string& name) override {
        added.push_back(name);
        return entity_answer;
    }
    // The answer is null whatever entity_answer says, so a look-up shows only in the recorded
    // name.
    ref_ptr<AbstractEntity> getEntity(const std::string& name) override {
        looked_up.push_back(name);
        return nullptr;
    }
    bool removeEntity(const std::string& name) override {
        removed.push_back(name);
        return entity_answer;
    }

    bool currentStateRenderable() const override { return renderable; }
    void toggleUIOnOff() override { ++toggles; }
    void Quit() override { ++quits; }
    void renderProfilerTweaker() override { ++profiler_draws; }

    // Mutable because the const getter above hands out a non-const pointer to it.
    mutable PerformanceSettings performance;
    ApplicationSettings settings;
    // Shared by addEntityByName and removeEntity; both record the name first and then return this.
    bool entity_answer = true;
    bool renderable = true;
    std::vector<std::string> added, looked_up, removed;
    int toggles = 0, quits = 0, profiler_draws = 0;

private:
    // Not owned: the earlier host must outlive this one, or the destructor would install a
    // dangling pointer.
    GraphicsHost* previous_;
};

class GraphicsRunningHostTest : public ::testing::Test {
protected:
    // Each test starts without an engine, whatever ran before it.
    void SetUp() override {
        previous_ = GraphicsHost::installed();
        GraphicsHost::install(nullptr);
    }
    void TearDown() override { GraphicsHost::install(previous_); }

private:
    GraphicsHost* previous_ = nullptr;
};

TEST_F(GraphicsRunningHostTest, WithoutAnEngineEveryAnswerIsNone) {
    EXPECT_FALSE(graphics_host::running());
    EXPECT_EQ(graphics_host::graphics(), nullptr);
    EXPECT_EQ(graphics_host::cameras(), nullptr);
    EXPECT_EQ(graphics_host::audio(), nullptr);
    EXPECT_EQ(graphics_host::input(), nullptr);
    EXPECT_EQ(graphics_host::physics(), nullptr);
    EXPECT_EQ(graphics_host::resources(), nullptr);
    EXPECT_EQ(graphics_host::performance(), nullptr);
    EXPECT_EQ(graphics_host::settings(), nullptr);
    EXPECT_FALSE(graphics_host::entity("SkyBox"));
    EXPECT_FALSE(graphics_host::entityAs<AbstractEntity>("SkyBox"));
    EXPECT_FALSE(graphics_host::addEntityByName("SkyBox"));
    EXPECT_FALSE(graphics_host::removeEntity("SkyBox"));
    EXPECT_FALSE(graphics_host::currentStateRenderable());
    // Nothing to act on: these return without effect.
    graphics_host::toggleUIOnOff();
    graphics_host::quit();
    graphics_host::renderProfilerTweaker();
    // The three actions above must not have brought a host into being.
    EXPECT_FALSE(graphics_host::running());
}

TEST_F(GraphicsRunningHostTest, ARunningEngineAnswersWithItsOwn) {
    RecordingHost host;
    host.settings.use_motion_blur_ = true;
    ASSERT_TRUE(graphics_host::running());
    EXPECT_EQ(graphics_host::graphics(), slot<GraphicsEngine>(0));
    EXPECT_EQ(graphics_host::audio(), slot<AudioEngine>(1));
    EXPECT_EQ(graphics_host::input(), slot<InputEngine>(2));
    EXPECT_EQ(graphics_host::cameras(), slot<CameraEngine>(3));
    EXPECT_EQ(graphics_host::physics(), slot<PhysicEngine>(4));
    EXPECT_EQ(graphics_host::resources(), slot<ResourceEngine>(5));
    EXPECT_EQ(graphics_host::performance(), &host.performance);
    // An ASSERT, because the next line reads through the pointer.
    ASSERT_EQ(graphics_host::settings(), &host.settings);
    EXPECT_TRUE(graphics_host::settings()->use_motion_blur_);
}

TEST_F(GraphicsRunningHostTest, EntityRequestsAndActionsReachTheEngine) {
    struct Case {
        bool engine_answer;
        bool renderable;
    };
    // Both answers are tried, so a function that returned a constant would fail in one of the
    // rounds.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.engine_answer);
        // Built inside the loop, so that each round starts with empty lists and zero counters and
        // ends with the host taken out again.
        RecordingHost host;
        host.entity_answer = c.engine_answer;
        host.renderable = c.renderable;
        EXPECT_FALSE(graphics_host::entity("CloudEntity"));
        EXPECT_EQ(graphics_host::addEntityByName("SkyDome"), c.engine_answer);
        EXPECT_EQ(graphics_host::removeEntity("SkyBox"), c.engine_answer);
        EXPECT_EQ(graphics_host::currentStateRenderable(), c.renderable);
        EXPECT_EQ(host.looked_up, std::vector<std::string>{"CloudEntity"});
        EXPECT_EQ(host.added, std::vector<std::string>{"SkyDome"});
        EXPECT_EQ(host.removed, std::vector<std::string>{"SkyBox"});
        graphics_host::toggleUIOnOff();
        graphics_host::quit();
        graphics_host::renderProfilerTweaker();
        // The second call tells a count per call (2) from a mere flag.
        graphics_host::renderProfilerTweaker();
        EXPECT_EQ(host.toggles, 1);
        EXPECT_EQ(host.quits, 1);
        EXPECT_EQ(host.profiler_draws, 2);
    }
    // The last host's destructor has put back the null that SetUp installed.
    EXPECT_FALSE(graphics_host::running());
}

}  // namespace
